// Link policy and sign-in detection: the pop-up request test, sites, the internal-address matcher,
// protocol links and the sign-in address test.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { launchBrowser, startServer, openApp, page } from './harness.mjs';

let browser;
let site;
let app;
before(async () => {
  browser = await launchBrowser();
  site = await startServer();
  site.route('/app/', page('<p>app</p>'));
  app = await openApp(browser, { config: { url: 'https://www.example.co.uk/app/' } });
  await app.page.goto(`${site.origin}/app/`);
});
after(async () => {
  await app?.close();
  await browser?.close();
  await site?.close();
});

const evaluate = (fn, arg) => app.page.evaluate(fn, arg);

test('normalizePopupUrl replaces a missing or blank address only', async () => {
  const results = await evaluate(() => [
    normalizePopupUrl(undefined), normalizePopupUrl(''), normalizePopupUrl('  \t'),
    normalizePopupUrl(null), normalizePopupUrl('/x'),
  ]);
  assert.deepEqual(results, ['about:blank', 'about:blank', 'about:blank', null, '/x']);
});

test('requestsPopupWindow recognises real pop-up requests', async () => {
  const cases = [
    ['', 'width=500,height=600', true],
    [undefined, 'width = 500 , height = 600', true],
    ['x', 'width=500,height=600,noopener', false],
    ['x', 'width=500,noreferrer=1', false],
    ['x', 'width=500,noopener=no', true],
    ['x', 'popup', true],
    ['x', 'popup=yes', true],
    ['x', 'popup=no,width=500', false],
    ['x', 'popup=0,width=500', false],
    ['x', 'popup=false,width=500', false],
    ['x', 'width=0,height=0', false],
    ['x', 'innerHeight=12.5px', true],
    ['x', 'left=10,top=10', false],
    ['x', 'width=-5', false],
    ['_self', 'width=500', false],
    ['_TOP', 'width=500', false],
    ['_Parent', 'popup', false],
    ['x', undefined, false],
    ['x', { width: 500 }, false],
    ['x', 'width=5=6', true],
    ['x', 'width=10,width=0', false],
  ];
  const results = await evaluate((cases) => cases.map(([name, specs]) =>
    requestsPopupWindow(name === null ? undefined : name, specs === null ? undefined : specs)),
  cases.map(([n, s]) => [n === undefined ? null : n, s === undefined ? null : s]));
  assert.deepEqual(results, cases.map((c) => c[2]));
});

// Our pop-up windows keep their opener on Linux too, so sign-in pop-ups get real windows there.
test('opensSignInPopups holds on every platform, Linux included', async () => {
  for (const [platform, expected] of [['Windows', true], ['macOS', true], ['Linux', true]]) {
    const other = await openApp(browser, { platform });
    try {
      await other.page.goto(`${site.origin}/app/`);
      assert.equal(await other.page.evaluate(() => opensSignInPopups()), expected, platform);
    } finally {
      await other.close();
    }
  }
});

test('getRootDomain gives the site of a host name', async () => {
  const cases = [
    ['www.example.co.uk', 'example.co.uk'],
    ['a.b.example.com.au', 'example.com.au'],
    ['co.uk', 'co.uk'],
    ['alice.github.io', 'alice.github.io'],
    ['docs.alice.gitlab.io', 'alice.gitlab.io'],
    ['my-app.pages.dev', 'my-app.pages.dev'],
    ['Mail.Google.COM', 'google.com'],
    ['localhost', 'localhost'],
    ['', ''],
    ['192.168.0.1', '0.1'],
    ['10.20.0.1', '0.1'],
    ['a..example.com.', 'example.com'],
  ];
  const results = await evaluate((hosts) => hosts.map((h) => getRootDomain(h)), cases.map((c) => c[0]));
  assert.deepEqual(results, cases.map((c) => c[1]));
});

test('the internal-address matcher compares sites, or applies the pattern alone', async () => {
  const results = await evaluate(() => {
    const bySite = createInternalUrlMatcher('');
    const byPattern = createInternalUrlMatcher('example\\.org/app');
    return {
      sameSite: bySite('https://mail.example.com/x', 'https://www.example.com/'),
      reverse: bySite('https://www.example.com/', 'https://mail.example.com/x'),
      otherSite: bySite('https://example.net/', 'https://example.com/'),
      sameIpSite: bySite('http://10.0.0.1/', 'http://192.168.0.1/'),
      unreadable: bySite('not a url', 'https://example.com/'),
      patternMatch: byPattern('https://cdn.example.org/app/1', 'https://other.test/'),
      patternIgnoresHost: byPattern('https://www.example.com/', 'https://www.example.com/'),
    };
  });
  assert.deepEqual(results, {
    sameSite: true, reverse: true, otherSite: false, sameIpSite: true, unreadable: false,
    patternMatch: true, patternIgnoresHost: false,
  });
  const logsBefore = app.logs.length;
  const invalid = await evaluate(() => {
    const matcher = createInternalUrlMatcher('(');
    return [matcher('https://a.example.com/', 'https://b.example.com/'),
      matcher('https://a.example.com/', 'https://example.net/')];
  });
  assert.deepEqual(invalid, [true, false]);
  await app.sync();
  assert.ok(app.logs.slice(logsBefore).some((l) =>
    l.type === 'error' && l.text.startsWith('[Orlo] Invalid internal_url_regex pattern:')));
});

test('sign-in addresses: providers, paths, query keys and twice-encoded values', async () => {
  const base = 'https://www.example.co.uk/app/';
  const cases = [
    // Providers, whatever the path.
    ['https://accounts.google.com/o/x', true],
    ['https://accounts.google.de/', true],
    ['https://accounts.google.com.br/', true],
    ['https://accounts.google.co.jp/', true],
    ['https://accounts.google.co.jp.evil.test/', false],
    ['https://login.microsoftonline.com/common', true],
    ['https://login.microsoftonline.com.evil.test/', false],
    ['https://appleid.apple.com/auth/authorize', true],
    ['https://appleid.apple.com/auth', true],
    ['https://appleid.apple.com/account', false],
    ['https://www.facebook.com/v18.0/dialog/oauth?x=1', true],
    ['https://facebook.com/dialog/oauth', true],
    ['https://www.facebook.com/dialog/oauthx', false],
    ['https://www.facebook.com/a/b/dialog/oauth', false],
    ['https://acme.okta.com/', true],
    ['https://www.okta.com/', false],
    ['https://a.b.okta.com/', false],
    ['https://acme.onelogin.com/x', true],
    // Sign-in paths on this site (the page's or the configured one).
    [`${base}../login`, true],
    ['https://id.example.co.uk/a/b/LOGIN/', true],
    ['https://www.example.co.uk/login-tips', false],
    ['https://www.example.co.uk/settings/sso/providers', false],
    ['https://www.example.co.uk/saml2/SSOService', true],
    ['https://www.example.co.uk/sso/oidc-start', true],
    ['https://www.example.co.uk/adfs/ls/?wa=1', true],
    ['https://www.example.co.uk/adfs/lsx', false],
    ['https://www.example.co.uk/x/oauth2', true],
    ['https://www.example.co.uk/search?q=/login', false],
    ['https://www.example.co.uk/page#/login', false],
    // Another site's sign-in path counts only when the request names this site or a protocol key.
    ['https://other.test/login', false],
    ['https://other.test/login?Client_ID=abc', true],
    ['https://other.test/login?next=https%3A%2F%2Fwww.example.co.uk%2Fdone', true],
    ['https://other.test/login?next=https%253A%252F%252Fwww.example.co.uk%252Fdone', true],
    ['https://other.test/login?next=https%3A%2F%2Fexample.net%2F', false],
    ['https://other.test/login?next=ftp%3A%2F%2Fwww.example.co.uk%2F', false],
    ['https://other.test/login?bad=%E0%A4%A', false],
    ['https://other.test/account?client_id=abc', false],
    ['not a url at all', false],
  ];
  const results = await evaluate(({ cases, base }) =>
    cases.map(([url]) => window.matchesAuthUrl(url, base)), { cases, base });
  cases.forEach(([url, expected], i) => assert.equal(results[i], expected, url));
  // The configured address names this site too, also on a page of another site.
  assert.equal(await evaluate(() =>
    matchesAuthUrl('https://www.example.co.uk/login', 'https://unrelated.test/')), true);
  const before = app.logs.length;
  await evaluate(() => matchesAuthUrl('https://acme.okta.com/'));
  await app.sync();
  assert.ok(app.logs.slice(before).some((l) => l.text === '[Orlo] OAuth URL detected: https://acme.okta.com/'));
});

test('isAuthPopup takes the sign-in window names exactly, else the address test', async () => {
  const results = await evaluate(() => [
    isAuthPopup('https://other.test/', 'login'),
    isAuthPopup('https://other.test/', 'AppleAuthentication'),
    isAuthPopup('https://other.test/', 'Login'),
    isAuthPopup('https://login.microsoftonline.com/', 'Login'),
    isAuthPopup('https://other.test/', undefined),
    isAuthLink(`${location.origin}/oauth/authorize`),
  ]);
  assert.deepEqual(results, [true, true, false, true, false, true]);
});

test('mailto: and tel: links open externally unless cancelled, targeted, downloads or internal', async () => {
  site.route('/links.html', page(`
    <a id="mail" href="mailto:a@example.com">mail</a>
    <a id="tel" href="tel:+123" target="_blank">tel</a>
    <a id="top" href="mailto:a@example.com" target="_top">top</a>
    <a id="download" href="mailto:a@example.com" download>download</a>
    <a id="cancelled" href="mailto:a@example.com"><span id="inner">cancelled</span></a>
    <script>
      document.getElementById('cancelled').addEventListener('click', (e) => e.preventDefault());
      window.addEventListener('load', () => window.addEventListener('click', (e) => {
        window.lastPrevented = e.defaultPrevented;
        if (!e.defaultPrevented) e.preventDefault();
      }));
    </script>`));
  const cases = [
    ['#mail', {}, 'mailto:a@example.com'],
    ['#tel', {}, 'tel:+123'],
    ['#top', {}, null],
    ['#download', {}, null],
    ['#inner', {}, null],
    ['#mail', { force_internal_navigation: true }, null],
    ['#mail', { internal_url_regex: '^mailto:' }, null],
  ];
  for (const [selector, config, expected] of cases) {
    const links = await openApp(browser, { config: { url: `${site.origin}/`, ...config } });
    try {
      await links.page.goto(`${site.origin}/links.html`);
      await links.page.click(selector);
      await links.sync();
      const opened = links.commands('shell_open').map((c) => c.args.path);
      assert.deepEqual(opened, expected ? [expected] : [], `${selector} ${JSON.stringify(config)}`);
      if (expected) assert.equal(await links.page.evaluate(() => window.lastPrevented), true);
    } finally {
      await links.close();
    }
  }
});
