// Page styles: the root scrollbar rule, per-site content styles on their own hosts, and the
// immersive header sheet with the drag strip.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { launchBrowser, openApp, page, programMainFrameScripts } from './harness.mjs';

const MAC_AGENT = 'Mozilla/5.0 (Macintosh; Intel Mac OS X 10_15_7) AppleWebKit/537.36 ' +
  '(KHTML, like Gecko) Chrome/130.0.0.0 Safari/537.36';
const SCROLLBAR_RULE = 'html::-webkit-scrollbar { display: none !important; }\n' +
  'html { scrollbar-width: none !important; }';

// Elements that rows of the site table style: a YouTube advert and masthead, a Stack Exchange
// footer.
const FIXTURE = page(`
  <ytd-ad-slot-renderer id="yt-ad">advert</ytd-ad-slot-renderer>
  <div id="masthead-container">masthead</div>
  <div id="footer">footer</div>
  <p id="plain">plain</p>`);

let browser;
before(async () => {
  browser = await launchBrowser();
});
after(async () => {
  await browser?.close();
});

// Keeps the text of each constructed sheet on it, so that a test can read what was adopted.
function recordSheetText() {
  const replaceSync = CSSStyleSheet.prototype.replaceSync;
  CSSStyleSheet.prototype.replaceSync = function (text) {
    this.orloText = text;
    return replaceSync.call(this, text);
  };
}

// Serves the fixture under any host name, optionally with extra response headers.
async function openSite(options, url, headers = {}) {
  const config = { url, ...(options.config || {}) };
  const app = await openApp(browser, {
    preScript: recordSheetText, ...options, config,
    mainFrameScripts: options.mainFrameScripts || programMainFrameScripts(config),
  });
  await app.context.route(() => true, (route) => route.fulfill({
    status: 200, contentType: 'text/html; charset=utf-8', headers, body: FIXTURE,
  }));
  await app.page.goto(url);
  return app;
}

function readStyles(app) {
  return app.page.evaluate(() => {
    const shown = (id) => getComputedStyle(document.getElementById(id)).display !== 'none';
    // An injected sheet: a style element of that id, else the adopted sheet whose text fits.
    const text = (id, fits) => {
      const element = document.getElementById(id);
      if (element) return element.textContent;
      const sheet = [...document.adoptedStyleSheets].find((s) => fits(s.orloText || ''));
      return sheet ? sheet.orloText : null;
    };
    return {
      content: text('orlo-content-style', (css) => css.startsWith('html::-webkit-scrollbar')),
      top: text('orlo-top-padding-style', (css) => css.includes('#orlo-top-dom')),
      ytAd: shown('yt-ad'),
      footer: shown('footer'),
      masthead: getComputedStyle(document.getElementById('masthead-container')).paddingTop,
      strip: !!document.getElementById('orlo-top-dom'),
    };
  });
}

test('content styles load on their hosts and subdomains only, and only with site_styles', async () => {
  const cases = [
    // [address, config, YouTube content, Stack Exchange content]
    ['http://youtube.com/watch', {}, true, false],
    ['http://www.youtube.com/', {}, true, false],
    ['http://m.youtube.com/', { site_styles: true }, true, false],
    ['http://math.stackexchange.com/q/1', {}, false, true],
    ['http://notyoutube.com/', {}, false, false],
    ['http://youtube.com.example.org/', {}, false, false],
    ['http://127.0.0.1:9/', {}, false, false],
    ['http://www.youtube.com/', { site_styles: false }, false, false],
    // Only exactly false turns them off.
    ['http://www.youtube.com/', { site_styles: 0 }, true, false],
  ];
  for (const [url, config, youtube, stack] of cases) {
    const what = `${url} ${JSON.stringify(config)}`;
    const app = await openSite({ config }, url);
    try {
      const styles = await readStyles(app);
      assert.equal(styles.ytAd, !youtube, what);
      assert.equal(styles.footer, !stack, what);
      if (!youtube && !stack) assert.equal(styles.content, SCROLLBAR_RULE, what);
      else assert.ok(styles.content.startsWith(SCROLLBAR_RULE + '\n'), what);
      assert.equal(styles.top, null, `${what}: no immersive header`);
      assert.deepEqual(app.errors, []);
    } finally {
      await app.close();
    }
  }
});

test('the scrollbar rules hide the root scrollbar of a page that scrolls', async () => {
  const app = await openSite({}, 'http://127.0.0.1:9/');
  try {
    const rules = await app.page.evaluate(() => {
      const sheet = [...document.adoptedStyleSheets].find((s) => s.orloText.startsWith('html::'));
      const [pseudo, standard] = sheet.cssRules;
      return [sheet.cssRules.length,
        pseudo.selectorText, pseudo.style.getPropertyValue('display'),
        pseudo.style.getPropertyPriority('display'),
        standard.selectorText, standard.style.getPropertyValue('scrollbar-width'),
        standard.style.getPropertyPriority('scrollbar-width')];
    });
    assert.deepEqual(rules, [2, 'html::-webkit-scrollbar', 'none', 'important',
      'html', 'none', 'important']);
    // The page scrolls, and no scrollbar takes room beside it (a page's own scrollbar styles
    // included).
    const scroll = await app.page.evaluate(() => {
      const own = document.createElement('style');
      own.textContent = 'html { scrollbar-width: auto; } html::-webkit-scrollbar { width: 40px; }';
      document.head.appendChild(own);
      document.body.style.height = '5000px';
      window.scrollTo(0, 1000);
      return [window.innerWidth - document.documentElement.clientWidth, window.scrollY];
    });
    assert.deepEqual(scroll, [0, 1000]);
  } finally {
    await app.close();
  }
});

test('immersive header: drag strip everywhere, site rows only on macOS, whatever site_styles', async () => {
  const cases = [
    // [platform, config, address, top sheet: null | 'strip' | 'site+strip']
    ['Windows', { hide_window_decorations: true }, 'http://www.youtube.com/', 'strip'],
    ['Linux', { hide_window_decorations: true }, 'http://127.0.0.1:9/', 'strip'],
    ['Windows', { hide_title_bar: true }, 'http://www.youtube.com/', null],
    ['Windows', {}, 'http://www.youtube.com/', null],
    ['macOS', { hide_title_bar: true }, 'http://www.youtube.com/', 'site+strip'],
    ['macOS', { hide_title_bar: true, site_styles: false }, 'http://www.youtube.com/', 'site+strip'],
    ['macOS', { hide_title_bar: true }, 'http://notyoutube.com/', 'strip'],
    ['macOS', { hide_window_decorations: true }, 'http://www.youtube.com/', null],
  ];
  for (const [platform, config, url, expected] of cases) {
    const what = `${platform} ${JSON.stringify(config)} ${url}`;
    const contextOptions = platform === 'macOS' ? { userAgent: MAC_AGENT } : {};
    const app = await openSite({ platform, config, contextOptions }, url);
    try {
      const styles = await readStyles(app);
      assert.equal(styles.top !== null, expected !== null, what);
      assert.equal(styles.strip, expected !== null, what);
      assert.equal(styles.masthead, expected === 'site+strip' ? '20px' : '0px', what);
      // site_styles governs the content sheet only.
      assert.equal(styles.ytAd, config.site_styles === false || !url.includes('.youtube.'), what);
      if (expected === 'strip') assert.ok(styles.top.trimStart().startsWith('#orlo-top-dom'), what);
      if (expected !== null) {
        const strip = await app.page.evaluate(() => {
          const style = getComputedStyle(document.getElementById('orlo-top-dom'));
          return [style.position, style.top, style.width === `${window.innerWidth}px`, style.height,
            style.cursor, style.userSelect, style.zIndex, style.backgroundColor];
        });
        assert.deepEqual(strip, ['fixed', '0px', true, '20px', 'grab', 'none', '99999',
          'rgba(0, 0, 0, 0)'], what);
      }
      assert.deepEqual(app.errors, []);
    } finally {
      await app.close();
    }
  }
});

test('sheets go through the injector, which survives a policy against inline styles', async () => {
  const url = 'http://www.youtube.com/';
  const config = { hide_window_decorations: true };
  const app = await openSite({ config }, url, { 'content-security-policy': "style-src 'none'" });
  try {
    const state = await app.page.evaluate(() => ({
      elements: document.querySelectorAll('#orlo-content-style, #orlo-top-padding-style').length,
      adopted: document.adoptedStyleSheets.length,
      ytAd: getComputedStyle(document.getElementById('yt-ad')).display,
      strip: getComputedStyle(document.getElementById('orlo-top-dom')).position,
    }));
    assert.deepEqual(state, { elements: 0, adopted: 2, ytAd: 'none', strip: 'fixed' });
  } finally {
    await app.close();
  }
});

test('without the injector the sheets are plain style elements in the head', async () => {
  const config = { hide_window_decorations: true };
  const scripts = programMainFrameScripts(config).filter((name) => name !== 'inject_style');
  const app = await openSite({ config, mainFrameScripts: scripts }, 'http://www.youtube.com/');
  try {
    const state = await app.page.evaluate(() => ({
      injector: typeof window.__ORLO_INJECT_STYLE__,
      inHead: [...document.head.querySelectorAll('style')].map((style) => style.id),
      ytAd: getComputedStyle(document.getElementById('yt-ad')).display,
    }));
    assert.deepEqual(state, {
      injector: 'undefined', inHead: ['orlo-content-style', 'orlo-top-padding-style'], ytAd: 'none',
    });
    assert.deepEqual(app.errors, []);
  } finally {
    await app.close();
  }
});
