// The page scripts never collide with the page: each keeps its code in a closure of its own, the
// names they share are configurable properties of window, and the routing uses private copies.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { launchBrowser, startServer, openApp, page, programMainFrameScripts, WAIT_MS } from './harness.mjs';
import { GLOBAL_NAMES, declarations } from './fixtures/globals.mjs';
const EXTERNAL = 'https://external.example';

let browser;
let site;
before(async () => {
  browser = await launchBrowser();
  site = await startServer();
});
after(async () => {
  await browser?.close();
  await site?.close();
});

const declaringPage = (kind) => page(`
  <a id="ext" href="${EXTERNAL}/x">ext</a> <a id="login" href="/login">login</a>
  <script>${declarations(kind)}
    window.pageRan = true;
  </script>`);

test('a page declaring the shared names with let, const or function loads and the routing is unchanged', async () => {
  const config = { url: `${site.origin}/`, enable_find: true };
  for (const kind of ['let', 'const', 'function']) {
    site.route(`/${kind}.html`, declaringPage(kind));
    const app = await openApp(browser, { config, mainFrameScripts: programMainFrameScripts(config) });
    try {
      await app.page.goto(`${site.origin}/${kind}.html`);
      assert.equal(await app.page.evaluate(() => window.pageRan), true, kind);
      assert.deepEqual(app.errors, [], kind);
      await app.page.click('#ext');
      await app.sync();
      assert.deepEqual(app.commands('shell_open').map((c) => c.args.path), [`${EXTERNAL}/x`], kind);
      // The find keys use the find bar's own operations, not the page's orloFind.
      await app.page.keyboard.press('Control+f');
      await app.page.waitForSelector('#orlo-find-panel[data-visible="true"]', { timeout: WAIT_MS });
      await app.page.click('#login');
      await app.page.waitForURL(`${site.origin}/login`, { timeout: WAIT_MS });
    } finally {
      await app.close();
    }
  }
});

test('the shared names are configurable and writable properties of window', async () => {
  site.route('/plain.html', page('<p>plain</p>'));
  const config = { url: `${site.origin}/`, enable_find: true };
  const app = await openApp(browser, { config, mainFrameScripts: programMainFrameScripts(config) });
  try {
    await app.page.goto(`${site.origin}/plain.html`);
    const wrong = await app.page.evaluate((names) => names.filter((name) => {
      const own = Object.getOwnPropertyDescriptor(window, name);
      return !own || !own.configurable || !('value' in own ? own.writable : own.set);
    }), GLOBAL_NAMES);
    assert.deepEqual(wrong, []);
  } finally {
    await app.close();
  }
});
