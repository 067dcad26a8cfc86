// The scripts the program runs in extension settings pages and application windows, taken from
// the C++ header that holds them: what each answers and does in a real page.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { launchBrowser, startServer, page, waitFor, WAIT_MS } from './harness.mjs';

// The string constants of the extension headers (adjacent C++ literals joined).
function headerScripts() {
  const dir = path.resolve(import.meta.dirname, '../../src/extensions');
  const scripts = {};
  const constant = /inline constexpr const char\* (k\w+) =\s*((?:"(?:[^"\\]|\\.)*"\s*)+);/g;
  for (const file of fs.readdirSync(dir).filter((name) => name.endsWith('.hpp'))) {
    const text = fs.readFileSync(path.join(dir, file), 'utf8');
    for (const [, name, literals] of text.matchAll(constant)) {
      scripts[name] = literals.match(/"(?:[^"\\]|\\.)*"/g).map((l) => JSON.parse(l)).join('');
    }
  }
  return scripts;
}
const SCRIPTS = headerScripts();
const script = (name) => {
  assert.ok(SCRIPTS[name], `${name} is not a string constant of src/extensions/*.hpp`);
  return SCRIPTS[name];
};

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

async function withPage(fn) {
  const context = await browser.newContext();
  const tab = await context.newPage();
  tab.setDefaultTimeout(WAIT_MS);
  const errors = [];
  tab.on('pageerror', (error) => errors.push(error));
  try {
    await fn(tab);
    assert.deepEqual(errors, []);
  } finally {
    await context.close();
  }
}

// A settings page as an extension writes it: `orloSettings` set by its own script, or absent.
const settingsPage = (settings) =>
  page(settings === undefined ? '' : `<script>window.orloSettings = ${settings};</script>`);

test('the status and snapshot questions answer empty without settings, else what the page says', async () => {
  const cases = [
    [undefined, '', ''],
    [`{state: 'ready', version: '1', id: 'w-1', snapshot: '{"theme":"dark"}'}`, 'ready 1 w-1',
      '{"theme":"dark"}'],
    [`{state: 'written', version: 2, id: 'c-1'}`, 'written 2 c-1', undefined],
  ];
  for (const [i, [settings, status, snapshot]] of cases.entries()) {
    site.route(`/settings-${i}.html`, settingsPage(settings));
    await withPage(async (tab) => {
      await tab.goto(`${site.origin}/settings-${i}.html`);
      assert.equal(await tab.evaluate(script('kStatusQuestion')), status, String(settings));
      assert.equal(await tab.evaluate(script('kSnapshotQuestion')), snapshot, String(settings));
    });
  }
});

test('the restart call restarts the page\'s extension once and always answers 0', async () => {
  site.route('/restart.html', settingsPage(
    `{state: 'written', restarts: 0, restart() { this.restarts += 1; }}`));
  site.route('/plain.html', settingsPage(undefined));
  await withPage(async (tab) => {
    await tab.goto(`${site.origin}/restart.html`);
    assert.equal(await tab.evaluate(script('kRestartCall')), 0);
    assert.equal(await tab.evaluate(() => window.orloSettings.restarts), 1);
    await tab.goto(`${site.origin}/plain.html`);
    assert.equal(await tab.evaluate(script('kRestartCall')), 0);
  });
});

test('the window reload reloads a loaded page, and a loading page once its load ends', async () => {
  const served = [];
  let count = 0;
  site.route('/app.html', (req, res) => {
    served.push(`page ${count += 1}`);
    res.writeHead(200, { 'content-type': 'text/html; charset=utf-8' });
    res.end(page('<p>app</p>'));
  });
  await withPage(async (tab) => {
    await tab.goto(`${site.origin}/app.html`);
    await tab.evaluate(script('kWindowReload'));
    await waitFor(() => count === 2, 'the reload');
  });

  // The page's image is held, so the page is still loading when the script runs.
  let releaseImage;
  const imageHeld = new Promise((resolve) => {
    releaseImage = resolve;
  });
  served.length = 0;
  count = 0;
  site.route('/slow.png', async (req, res) => {
    await imageHeld;
    served.push('image');
    res.writeHead(404);
    res.end();
  });
  site.route('/loading.html', (req, res) => {
    served.push(`page ${count += 1}`);
    res.writeHead(200, { 'content-type': 'text/html; charset=utf-8' });
    res.end(page(count === 1 ? '<img src="/slow.png">' : '<p>again</p>'));
  });
  await withPage(async (tab) => {
    await tab.goto(`${site.origin}/loading.html`, { waitUntil: 'domcontentloaded' });
    assert.equal(await tab.evaluate(() => document.readyState), 'interactive');
    await tab.evaluate(script('kWindowReload'));
    // Still the first document: nothing reloaded it while its load was pending.
    assert.equal(await tab.evaluate(() => document.readyState), 'interactive');
    releaseImage();
    await waitFor(() => count === 2, 'the reload after the load');
    assert.deepEqual(served, ['page 1', 'image', 'page 2']);
  });
});
