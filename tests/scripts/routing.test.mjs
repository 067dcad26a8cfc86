// Link and pop-up routing in the main page: clicks, browser gestures, middle clicks, held new-tab
// links, downloads from links, window.open and the close wait.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { launchBrowser, startServer, openApp, page, reject, waitFor, WAIT_MS } from './harness.mjs';

let browser;
let site;
const EXTERNAL = 'https://external.example';
const AUTH_FEATURES = 'width=1200,height=800,scrollbars=yes,resizable=yes';

before(async () => {
  browser = await launchBrowser();
  site = await startServer();
  site.route('/links.html', page(`
    <a id="ext" href="${EXTERNAL}/x">ext</a>
    <a id="extBlank" href="${EXTERNAL}/b" target="_blank">extBlank</a>
    <a id="extNew" href="${EXTERNAL}/n" target="_new">extNew</a>
    <a id="extLocal" href="${site.otherSite}/outer.html">extLocal</a>
    <a id="int" href="/inner.html">int</a>
    <a id="intBlank" href="/inner.html" target="_blank">intBlank</a>
    <a id="intBlankCancel" href="/inner.html" target="_blank">intBlankCancel</a>
    <a id="login" href="/login">login</a>
    <a id="loginBlank" href="/login" target="_blank">loginBlank</a>
    <a id="pdf" href="${site.otherSite}/files/report.pdf">pdf</a>
    <a id="pdfSame" href="/files/report.pdf">pdfSame</a>
    <a id="img" href="${site.otherSite}/pic.png">img</a>
    <a id="dlAttr" href="/file.bin" download="named.bin">dlAttr</a>
    <a id="dlExtBlank" href="${EXTERNAL}/f.zip" target="_blank" download>dlExtBlank</a>
    <a id="hash" href="#sec">hash</a>
    <a id="js" href="javascript:void(0)">js</a>
    <a id="mail" href="mailto:x@example.com">mail</a>
    <a id="noaddr" target="_blank">noaddr</a>
    <a id="top" href="${site.otherSite}/topped.html" target="_top">top</a>
    <a id="extLocalBlank" href="${site.otherSite}/outer.html" target="_blank">extLocalBlank</a>
    <p id="sec">section</p>
    <script>
      window.seen = {};
      for (const a of document.querySelectorAll('a')) {
        a.addEventListener('click', (e) => {
          window.seen[a.id] = { prevented: e.defaultPrevented };
          if (a.id === 'intBlankCancel') e.preventDefault();
          const late = window.lateHref;
          if (a.id === 'noaddr' && late) {
            a.setAttribute('href', late.href);
            if (late.cancel) e.preventDefault();
          }
        });
      }
      window.addEventListener('load', () => window.addEventListener('click', (e) => {
        window.lastClick = { prevented: e.defaultPrevented };
      }));
    </script>`));
  site.route('/forms.html', page(`
    <form action="${site.otherSite}/search" target="_blank"><input name="q" value="a b">
      <button id="getOther">get</button></form>
    <form method="post" action="${site.otherSite}/posted.html" target="_blank">
      <button id="postOther">post</button></form>
    <form action="/inner.html" target="_blank"><input name="q" value="1">
      <button id="getSame">same</button></form>
    <form action="/inner.html"><button id="formtarget" formtarget="_blank"
      formaction="${site.otherSite}/found">formtarget</button></form>
    <form action="${site.otherSite}/search" target="_blank" id="cancelled">
      <button id="getCancelled">cancelled</button></form>
    <script>
      document.getElementById('cancelled').addEventListener('submit', (e) => e.preventDefault());
      window.addEventListener('load', () => {
        if (location.hash === '#auto') window.autoOpen = window.open('${EXTERNAL}/auto');
      });
    </script>`));
  site.route('/file.bin', 'binary', { type: 'application/octet-stream' });
  site.route('/files/report.pdf', 'pdf', {
    type: 'application/pdf', headers: { 'content-disposition': 'attachment' },
  });
});
after(async () => {
  await browser?.close();
  await site?.close();
});

async function withLinks(options, fn) {
  const app = await openApp(browser, { ...options, config: { url: `${site.origin}/`, ...(options.config || {}) } });
  try {
    await app.page.goto(`${site.origin}/links.html`);
    await fn(app);
    assert.deepEqual(app.errors, []);
  } finally {
    await app.close();
  }
}

const opened = (app) => app.commands('shell_open').map((c) => c.args.path);
const waitForPath = (app, pathname) =>
  app.page.waitForURL((url) => url.pathname === pathname, { timeout: WAIT_MS });

test('Ctrl-click and middle click open http links in the browser, the own site included', async () => {
  for (const config of [{}, { force_internal_navigation: true }]) {
    await withLinks({ config }, async (app) => {
      await app.page.click('#int', { modifiers: ['Control'] });
      await app.page.click('#ext', { modifiers: ['Control'] });
      await app.page.click('#int', { button: 'middle' });
      await app.sync();
      assert.deepEqual(opened(app), [`${site.origin}/inner.html`, `${EXTERNAL}/x`, `${site.origin}/inner.html`]);
      assert.equal(app.page.url(), `${site.origin}/links.html`);
      assert.equal(await app.page.evaluate(() => window.seen.int), undefined);
    });
  }
});

test('browser gestures leave downloads, protocol links, "#" and javascript: links alone', async () => {
  await withLinks({}, async (app) => {
    const download = app.page.waitForEvent('download', { timeout: WAIT_MS });
    await app.page.click('#dlAttr', { modifiers: ['Control'] });
    assert.equal((await download).suggestedFilename(), 'named.bin');
    await app.page.click('#mail', { modifiers: ['Control'] });
    await app.page.click('#hash', { modifiers: ['Control'] });
    await app.page.click('#js', { modifiers: ['Control'] });
    await app.sync();
    assert.deepEqual(opened(app), ['mailto:x@example.com']);
    assert.deepEqual(app.commands('download_file'), []);
  });
});

test('on macOS the Command key opens in the browser and Ctrl does not', async () => {
  await withLinks({ platform: 'macOS' }, async (app) => {
    await app.page.click('#int', { modifiers: ['Meta'] });
    await app.sync();
    assert.deepEqual(opened(app), [`${site.origin}/inner.html`]);
    await app.page.click('#int', { modifiers: ['Control'] });
    await app.sync();
    assert.deepEqual(await app.page.evaluate(() => window.lastClick), { prevented: false });
    assert.deepEqual(opened(app), [`${site.origin}/inner.html`]);
  });
});

test('sign-in links navigate in place, or ask for a sign-in window with new_window on Windows and Linux', async () => {
  for (const id of ['#login', '#loginBlank']) {
    await withLinks({}, async (app) => {
      await app.page.click(id);
      await waitForPath(app, '/login');
      assert.deepEqual(app.opens, []);
    });
  }
  await withLinks({ config: { new_window: true } }, async (app) => {
    await app.page.click('#loginBlank');
    await app.sync();
    assert.deepEqual(app.opens.map(({ url, name, specs }) => ({ url, name, specs })),
      [{ url: `${site.origin}/login`, name: '_blank', specs: AUTH_FEATURES }]);
    assert.equal(app.page.url(), `${site.origin}/links.html`);
    assert.ok(app.logs.some((l) => l.text === `[Orlo] Handling OAuth navigation in-app: ${site.origin}/login`));
  });
  await withLinks({ config: { new_window: true }, openResult: 'null' }, async (app) => {
    await app.page.click('#login');
    await waitForPath(app, '/login');
    assert.equal(app.opens.length, 1);
  });
  await withLinks({ config: { new_window: true }, platform: 'Linux' }, async (app) => {
    await app.page.click('#loginBlank');
    await app.sync();
    assert.deepEqual(app.opens.map(({ url, specs }) => ({ url, specs })),
      [{ url: `${site.origin}/login`, specs: AUTH_FEATURES }]);
    assert.equal(app.page.url(), `${site.origin}/links.html`);
  });
  await withLinks({ config: { new_window: true }, platform: 'macOS' }, async (app) => {
    await app.page.click('#loginBlank');
    await waitForPath(app, '/login');
    assert.deepEqual(app.opens, []);
  });
});

test('external new-tab links open in the browser; "_new" lets the page see the cancelled click', async () => {
  await withLinks({}, async (app) => {
    await app.page.click('#extBlank');
    await app.page.click('#extNew');
    await app.page.click('#dlExtBlank');
    await app.sync();
    assert.deepEqual(opened(app), [`${EXTERNAL}/b`, `${EXTERNAL}/n`, `${EXTERNAL}/f.zip`]);
    const seen = await app.page.evaluate(() => window.seen);
    assert.equal(seen.extBlank, undefined);
    assert.deepEqual(seen.extNew, { prevented: true });
    assert.deepEqual(app.opens, []);
  });
});

test('internal new-tab links stay in the window, or open an application window with new_window', async () => {
  await withLinks({}, async (app) => {
    await app.page.click('#intBlankCancel');
    await app.sync();
    assert.equal(await app.page.getAttribute('#intBlankCancel', 'target'), '_self');
    assert.equal(app.page.url(), `${site.origin}/links.html`);
    await app.page.click('#intBlank');
    await waitForPath(app, '/inner.html');
    assert.deepEqual(app.opens, []);
  });
  await withLinks({ config: { new_window: true } }, async (app) => {
    await app.page.click('#intBlank');
    await app.page.click('#intBlankCancel');
    await app.sync();
    assert.deepEqual(app.opens.map(({ url, name }) => ({ url, name })),
      [{ url: `${site.origin}/inner.html`, name: '_blank' }]);
    assert.equal(await app.page.getAttribute('#intBlank', 'target'), '_blank');
    assert.equal(await app.page.getAttribute('#intBlankCancel', 'target'), '_blank');
    assert.equal(app.page.url(), `${site.origin}/links.html`);
  });
});

test('a new-tab link without an address is routed by the address it has at the end of the click', async () => {
  await withLinks({}, async (app) => {
    await app.page.evaluate((url) => { window.lateHref = { href: url, cancel: true }; }, `${EXTERNAL}/late`);
    await app.page.click('#noaddr');
    await app.sync();
    assert.deepEqual(opened(app), []);
    assert.equal(await app.page.getAttribute('#noaddr', 'target'), '_blank');
    await app.page.evaluate((url) => { window.lateHref = { href: url, cancel: false }; }, `${EXTERNAL}/late`);
    await app.page.click('#noaddr');
    await app.sync();
    assert.deepEqual(opened(app), [`${EXTERNAL}/late`]);
    assert.deepEqual(app.opens, []);
  });
  await withLinks({ config: { new_window: true } }, async (app) => {
    await app.page.evaluate(() => { window.lateHref = { href: '/inner.html', cancel: false }; });
    await app.page.click('#noaddr');
    await app.sync();
    assert.deepEqual(app.opens.map((o) => o.url), [`${site.origin}/inner.html`]);
  });
});

test('file links download; media on another site loads in the window', async () => {
  await withLinks({}, async (app) => {
    await app.page.click('#pdf');
    const call = await app.waitForCall('download_file');
    assert.deepEqual(call.args, {
      params: {
        url: `${site.otherSite}/files/report.pdf`, filename: 'report.pdf', language: 'en-US',
        user_agent: await app.page.evaluate(() => navigator.userAgent),
        page_url: `${site.origin}/links.html`,
      },
    });
    const download = app.page.waitForEvent('download', { timeout: WAIT_MS });
    await app.page.click('#pdfSame');
    assert.equal((await download).url(), `${site.origin}/files/report.pdf`);
    await app.page.click('#img');
    await waitForPath(app, '/pic.png');
    assert.equal(app.commands('download_file').length, 1);
    assert.deepEqual(opened(app), []);
  });
});

test('external links leave for the browser, or load in the window with force_internal_navigation', async () => {
  await withLinks({}, async (app) => {
    await app.page.click('#extLocal');
    await app.sync();
    assert.deepEqual(opened(app), [`${site.otherSite}/outer.html`]);
    // Other targets ("_top", "_parent", frame names) are left to the web view.
    await app.page.click('#top');
    await app.page.waitForURL(`${site.otherSite}/topped.html`, { timeout: WAIT_MS });
    assert.equal(opened(app).length, 1);
  });
  for (const id of ['#extLocal', '#extLocalBlank']) {
    await withLinks({ config: { force_internal_navigation: true } }, async (app) => {
      await app.page.click(id);
      await app.page.waitForURL(`${site.otherSite}/outer.html`, { timeout: WAIT_MS });
      assert.deepEqual(opened(app), []);
      assert.deepEqual(app.opens, []);
    });
  }
});

test('window.open routes blank, fragment, external and internal addresses', async () => {
  await withLinks({}, async (app) => {
    const results = await app.page.evaluate(() => {
      const kind = (w) => (w === window ? 'self' : w === null ? 'null' : w && w.fakeWindow ? 'window' : typeof w);
      return [
        kind(window.open()), kind(window.open('  ')), kind(window.open('ABOUT:BLANK#x')),
        kind(window.open('#sec')), location.hash,
        kind(window.open('https://external.example/open')),
        kind(window.open('javascript:void(0)')),
      ];
    });
    assert.deepEqual(results, ['window', 'window', 'window', 'self', '#sec', 'null', 'window']);
    await app.sync();
    assert.deepEqual(app.opens.map((o) => o.url), ['about:blank', 'about:blank', 'ABOUT:BLANK#x', 'javascript:void(0)']);
    assert.deepEqual(opened(app), ['https://external.example/open']);
    assert.equal(await app.page.evaluate(() => window.open('/inner.html') === window), true);
    await waitForPath(app, '/inner.html');
  });
  await withLinks({ config: { new_window: true } }, async (app) => {
    assert.equal(await app.page.evaluate(() => window.open('inner.html', 'x').fakeWindow), true);
    assert.deepEqual(app.opens.map(({ url, name }) => ({ url, name })), [{ url: `${site.origin}/inner.html`, name: 'x' }]);
  });
  await withLinks({ config: { force_internal_navigation: true } }, async (app) => {
    assert.equal(await app.page.evaluate(() => window.open('https://external.example/f').fakeWindow), true);
    assert.deepEqual(opened(app), []);
  });
});

test('window.open of a sized sign-in address or own-site pop-up gets a real window on every platform', async () => {
  for (const platform of ['Windows', 'macOS', 'Linux']) {
    await withLinks({ platform }, async (app) => {
      const result = await app.page.evaluate(() =>
        window.open('https://accounts.google.com/o/oauth2/auth?x=1', 'g', 'width=500,height=600').fakeWindow);
      assert.equal(result, true, platform);
      assert.deepEqual(app.opens.map((o) => o.url), ['https://accounts.google.com/o/oauth2/auth?x=1']);
    });
  }
  await withLinks({ platform: 'Linux' }, async (app) => {
    assert.equal(await app.page.evaluate(() => window.open('/login', 'g', 'width=500,height=600').fakeWindow), true);
    assert.deepEqual(app.opens.map((o) => o.url), [`${site.origin}/login`]);
    assert.equal(app.page.url(), `${site.origin}/links.html`);
  });
  // A refused sign-in window gives the page null, as a browser's refused pop-up does; the
  // window stays where it is.
  await withLinks({ openResult: 'null' }, async (app) => {
    assert.equal(await app.page.evaluate(() => window.open('/login?x=1')), null);
    await app.sync();
    assert.deepEqual(app.opens.map((o) => o.url), [`${site.origin}/login?x=1`]);
    assert.equal(app.page.url(), `${site.origin}/links.html`);
  });
  // A sized pop-up of the own site gets a real window without new_window.
  for (const platform of ['Windows', 'Linux']) {
    await withLinks({ platform }, async (app) => {
      assert.equal(await app.page.evaluate(() => window.open('/inner.html', 'p', 'popup').fakeWindow), true);
    });
  }
});

test('on macOS window.close waits 150 ms and two calls close once; on Windows it acts at once', async () => {
  const countCloses = () => {
    window.__closes = 0;
    window.close = () => {
      window.__closes += 1;
    };
  };
  await withLinks({ platform: 'macOS', preScript: countCloses }, async (app) => {
    await app.page.clock.install({ time: 1_000_000 });
    await app.page.clock.pauseAt(1_001_000);
    const closes = () => app.page.evaluate(() => window.__closes);
    await app.page.evaluate(() => {
      window.close();
      window.close();
    });
    await app.page.clock.runFor(149);
    assert.equal(await closes(), 0);
    await app.page.clock.runFor(1);
    assert.equal(await closes(), 1);
    await app.page.clock.runFor(1000);
    assert.equal(await closes(), 1);
  });
  await withLinks({ platform: 'Windows', preScript: countCloses }, async (app) => {
    assert.equal(await app.page.evaluate(() => {
      window.close();
      return window.__closes;
    }), 1);
  });
});

test('a new-tab GET form to another origin opens in the browser; other new-tab forms load in place', async () => {
  const at = async (pathname, fn) => withLinks({}, async (app) => {
    await app.page.goto(`${site.origin}${pathname}`);
    await fn(app);
  });
  await at('/forms.html', async (app) => {
    await app.page.click('#getOther');
    await app.page.click('#formtarget');
    await app.page.click('#getCancelled');
    await app.sync();
    assert.deepEqual(opened(app), [`${site.otherSite}/search?q=a+b`, `${site.otherSite}/found`]);
    assert.equal(app.page.url(), `${site.origin}/forms.html`);
    assert.equal(await app.page.getAttribute('form', 'target'), '_blank');
  });
  await at('/forms.html', async (app) => {
    await app.page.click('#postOther');
    await app.page.waitForURL(`${site.otherSite}/posted.html`, { timeout: WAIT_MS });
  });
  await at('/forms.html', async (app) => {
    await app.page.click('#getSame');
    await app.page.waitForURL(`${site.origin}/inner.html?q=1`, { timeout: WAIT_MS });
    assert.deepEqual(opened(app), []);
  });
});

test('where the shell refuses an address, the link is followed in place', async () => {
  const refused = { answer: (command) => (command === 'shell_open' ? reject('Not allowed to open path') : null) };
  await withLinks(refused, async (app) => {
    await app.page.click('#extLocal');
    await app.page.waitForURL(`${site.otherSite}/outer.html`, { timeout: WAIT_MS });
    assert.deepEqual(opened(app), [`${site.otherSite}/outer.html`]);
  });
  await withLinks(refused, async (app) => {
    assert.equal(await app.page.evaluate((url) => window.open(url), `${site.otherSite}/opened.html`), null);
    await app.page.waitForURL(`${site.otherSite}/opened.html`, { timeout: WAIT_MS });
  });
});

test('window.open of an external address without a user action opens nothing', async () => {
  await withLinks({}, async (app) => {
    await app.page.goto(`${site.origin}/forms.html#auto`);
    await app.page.waitForFunction(() => 'autoOpen' in window, null, { timeout: WAIT_MS });
    assert.equal(await app.page.evaluate(() => window.autoOpen), null);
    await app.sync();
    assert.deepEqual(opened(app), []);
    assert.ok(app.logs.some((l) => l.text === `[Orlo] Dropped an external window.open without a user action: ${EXTERNAL}/auto`));
  });
});
