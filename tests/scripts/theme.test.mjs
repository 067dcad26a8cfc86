// Theme sync: explicit dark or light markers on the root and body elements are reported with
// update_theme_mode; time is driven by a paused fake clock, so the waits are exact.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import {
  launchBrowser, startServer, openApp, programMainFrameScripts, reject, waitFor,
} from './harness.mjs';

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

const doc = (htmlAttrs, bodyAttrs, body = '<div id="child">text</div>') =>
  `<!doctype html><html ${htmlAttrs}><head><meta charset="utf-8"></head><body ${bodyAttrs}>${body}</body></html>`;

// Opens the page with every program script, the clock paused at document creation.
async function withTheme(pathname, html, fn, options = {}) {
  if (html !== undefined) site.route(pathname, html);
  const app = await openApp(browser, {
    config: { url: `${site.origin}/` }, mainFrameScripts: programMainFrameScripts({}), ...options,
  });
  try {
    await app.page.clock.install({ time: 1_000_000 });
    await app.page.clock.pauseAt(1_001_000);
    await app.page.goto(`${site.origin}${pathname}`);
    await fn(app);
    assert.deepEqual(app.errors, []);
  } finally {
    await app.close();
  }
}

// Every command sent so far has reached the test (no page timers: the clock is paused).
const flush = (app) => app.page.evaluate(() => window.__orloTestLog({ kind: 'sync' }));
const modes = async (app) => {
  await flush(app);
  return app.commands('update_theme_mode').map((call) => call.args);
};

test('markers on the root and body: dark wins, then light; no marker sends nothing', async () => {
  const cases = [
    ['class="light"', 'class="dark"', 'dark'],
    ['class="dark"', 'class="light"', 'dark'],
    ['class="light other"', '', 'light'],
    ['data-theme="light"', '', 'light'],
    ['', 'data-theme="dark"', 'dark'],
    ['', 'class="light"', 'light'],
    ['style="color-scheme: dark"', '', 'dark'],
    ['style="color-scheme: light"', 'data-theme="nope"', 'light'],
    // Not markers: body's inline colour scheme, other class names, other data-theme values,
    // markers on descendants.
    ['', 'style="color-scheme: dark"', null],
    ['class="theme-dark"', 'data-theme="Dark"', null],
    ['', '', null],
  ];
  const body = '<div class="dark" data-theme="dark">child</div>';
  cases.forEach(([htmlAttrs, bodyAttrs], index) => site.route(`/m${index}.html`, doc(htmlAttrs, bodyAttrs, body)));
  await withTheme('/m0.html', undefined, async (app) => {
    for (const [index, [htmlAttrs, bodyAttrs, expected]] of cases.entries()) {
      const what = `${htmlAttrs} | ${bodyAttrs}`;
      if (index > 0) await app.page.goto(`${site.origin}/m${index}.html`);
      const before = (await modes(app)).length;
      await app.page.clock.runFor(499);
      assert.equal((await modes(app)).length, before, `${what}: not before 500 ms`);
      await app.page.clock.runFor(1);
      const sent = (await modes(app)).slice(before);
      assert.deepEqual(sent, expected ? [{ mode: expected }] : [], what);
    }
    assert.ok(app.commands('update_theme_mode').every((call) => call.top));
  });
});

test('attribute changes on root and body: one check after 200 ms of quiet', async () => {
  await withTheme('/changes.html', doc('class="light"', ''), async (app) => {
    await app.page.clock.runFor(500);
    assert.deepEqual(await modes(app), [{ mode: 'light' }]);

    // A burst of toggles, 100 ms apart: one check, 200 ms after the last.
    const toggle = () => app.page.evaluate(() => document.body.classList.toggle('dark'));
    await toggle();
    await app.page.clock.runFor(100);
    await toggle();
    await app.page.clock.runFor(100);
    await toggle();
    await app.page.clock.runFor(199);
    assert.equal((await modes(app)).length, 1, 'still quiet');
    await app.page.clock.runFor(1);
    assert.deepEqual(await modes(app), [{ mode: 'light' }, { mode: 'dark' }]);

    // The same marker found again is sent again; each watched attribute starts a check, also
    // body's style, whose colour scheme is no marker.
    const changes = [
      () => document.documentElement.setAttribute('data-theme', 'other'),
      () => document.body.setAttribute('style', 'color-scheme: light'),
      () => document.documentElement.classList.add('extra'),
    ];
    for (const [index, change] of changes.entries()) {
      await app.page.evaluate(change);
      await app.page.clock.runFor(200);
      assert.equal((await modes(app)).length, 3 + index, String(change));
    }
    assert.deepEqual((await modes(app)).slice(-1), [{ mode: 'dark' }]);

    // Descendants and other attributes are not watched.
    await app.page.evaluate(() => {
      document.getElementById('child').className = 'light';
      document.body.setAttribute('title', 'x');
      document.documentElement.setAttribute('lang', 'en');
    });
    await app.page.clock.runFor(1000);
    assert.equal((await modes(app)).length, 5);
  });
});

test('the first check runs 500 ms after load even when a change came before it', async () => {
  await withTheme('/early.html', doc('', 'class="light"'), async (app) => {
    await app.page.clock.runFor(100);
    await app.page.evaluate(() => document.body.classList.replace('light', 'dark'));
    await app.page.clock.runFor(200);
    assert.deepEqual(await modes(app), [{ mode: 'dark' }]);
    await app.page.clock.runFor(199);
    assert.equal((await modes(app)).length, 1);
    await app.page.clock.runFor(1);
    assert.deepEqual(await modes(app), [{ mode: 'dark' }, { mode: 'dark' }]);
  });
});

test('a change of the colour-scheme preference checks at once', async () => {
  await withTheme('/pref.html', doc('data-theme="dark"', ''), async (app) => {
    await app.page.clock.runFor(500);
    await app.page.emulateMedia({ colorScheme: 'dark' });
    await waitFor(async () => (await modes(app)).length === 2, 'a second report');
    await app.page.emulateMedia({ colorScheme: 'light' });
    await waitFor(async () => (await modes(app)).length === 3, 'a third report');
    assert.deepEqual(await modes(app), Array(3).fill({ mode: 'dark' }));
  }, { contextOptions: { colorScheme: 'light' } });
});

test('a refused command, a missing shell or a missing handle stay silent', async () => {
  const variants = [
    { answer: () => reject('update_theme_mode not allowed') },
    { answer: () => reject('failed', true) },
    { internals: false },
    { mainFrameScripts: programMainFrameScripts({}).filter((name) => name !== 'native_handle') },
  ];
  for (const [index, options] of variants.entries()) {
    await withTheme(`/silent${index}.html`, doc('class="dark"', ''), async (app) => {
      await app.page.clock.runFor(500);
      await flush(app);
      // Reaching here with no page error is the point; with the shell the call was made.
      assert.equal(app.commands('update_theme_mode').length, options.answer ? 1 : 0);
    }, options);
  }
});

test('a document without a body gets no theme sync', async () => {
  site.route('/image.svg', '<svg xmlns="http://www.w3.org/2000/svg" class="dark" data-theme="dark"><text y="20">x</text></svg>',
    { type: 'image/svg+xml' });
  await withTheme('/image.svg', undefined, async (app) => {
    assert.equal(await app.page.evaluate(() => document.body), null);
    await app.page.clock.runFor(1000);
    assert.deepEqual(await modes(app), []);
  });
});
