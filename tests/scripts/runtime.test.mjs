// The shared runtime: all scripts load, the native handle, the style injector and the toast.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { launchBrowser, startServer, openApp, page, waitFor } from './harness.mjs';

let browser;
let site;
let frameSite;
before(async () => {
  browser = await launchBrowser();
  site = await startServer();
  frameSite = await startServer();
});
after(async () => {
  await browser?.close();
  await site?.close();
  await frameSite?.close();
});

test('every script loads in the main page and a cross-origin frame without a page error', async () => {
  frameSite.route('/frame.html', page('<a href="https://example.invalid/">x</a>'));
  site.route('/all.html', page(`<iframe src="${frameSite.origin}/frame.html"></iframe>`));
  const app = await openApp(browser, { config: { url: `${site.origin}/` } });
  try {
    await app.page.goto(`${site.origin}/all.html`);
    const globals = await app.page.evaluate(() => ({
      policy: [typeof normalizePopupUrl, typeof requestsPopupWindow, typeof opensSignInPopups,
        typeof getRootDomain, typeof createInternalUrlMatcher, typeof handleProtocolLinkClick,
        Array.isArray(MULTI_PART_PUBLIC_SUFFIXES) && MULTI_PART_PUBLIC_SUFFIXES.length],
      auth: [typeof window.matchesAuthUrl, typeof window.isAuthLink, typeof window.isAuthPopup],
      native: typeof window.__ORLO_NATIVE__,
      style: typeof window.__ORLO_INJECT_STYLE__,
      toast: typeof window.orloToast,
      event: [typeof getFilenameFromUrl, typeof isDownloadableFile, typeof hasImmersiveHeader,
        typeof getDesktopPlatform, typeof isNonMacDesktop, typeof getUserLanguage,
        typeof isChineseLanguage, typeof setZoom, typeof nativeNavigate],
      notification: window.Notification.name,
      badge: typeof navigator.setAppBadge,
    }));
    assert.deepEqual(globals, {
      policy: ['function', 'function', 'function', 'function', 'function', 'function', 20],
      auth: ['function', 'function', 'function'],
      native: 'object',
      style: 'function',
      toast: 'function',
      event: Array(9).fill('function'),
      notification: 'Notification',
      badge: 'function',
    });
    const frame = app.page.frames().find((f) => f.url().startsWith(frameSite.origin));
    assert.ok(frame, 'the cross-origin frame loaded');
    // The frame gets the every-frame scripts only.
    assert.deepEqual(await frame.evaluate(() => [typeof isAuthPopup, typeof window.__ORLO_NATIVE__]),
      ['function', 'undefined']);
    assert.deepEqual(app.errors, []);
    assert.deepEqual(app.logs.filter((l) => l.type === 'error'), []);
  } finally {
    await app.close();
  }
});

test('the native handle is fixed, frozen and sends the shell window and open commands', async () => {
  site.route('/handle.html', page('<p>handle</p>'));
  const app = await openApp(browser, { label: 'orlo-popup-3' });
  try {
    await app.page.goto(`${site.origin}/handle.html`);
    const checks = await app.page.evaluate(() => {
      const handle = window.__ORLO_NATIVE__;
      const results = {};
      results.enumerable = Object.keys(window).includes('__ORLO_NATIVE__');
      window.__ORLO_NATIVE__ = { replaced: true };
      delete window.__ORLO_NATIVE__;
      results.kept = window.__ORLO_NATIVE__ === handle;
      results.frozen = [handle, handle.core, handle.window, handle.shell,
        handle.window.getCurrentWindow()].every(Object.isFrozen);
      results.sameWindow = handle.window.getCurrentWindow() === handle.window.getCurrentWindow();
      try {
        'use strict';
        handle.core.invoke = null;
      } catch (error) {
        // Strict-mode assignment to a frozen object throws; either way nothing changes.
      }
      results.invokeKept = typeof handle.core.invoke === 'function';
      return results;
    });
    assert.deepEqual(checks, {
      enumerable: false, kept: true, frozen: true, sameWindow: true, invokeKept: true,
    });

    await app.page.evaluate(async () => {
      const win = window.__ORLO_NATIVE__.window.getCurrentWindow();
      await win.setFullscreen(true);
      await win.close();
      await win.setResizable(false);
      await window.__ORLO_NATIVE__.shell.open('https://example.com/', 'firefox');
      await window.__ORLO_NATIVE__.core.invoke('set_zoom', { percent: 120 }, { headers: {} });
    });
    assert.deepEqual(app.calls.map(({ command, args, hasArgs, options }) => ({ command, args, hasArgs, options })), [
      { command: 'shell_window_command:set_fullscreen', args: { label: 'orlo-popup-3', value: true }, hasArgs: true, options: undefined },
      { command: 'shell_window_command:close', args: { label: 'orlo-popup-3' }, hasArgs: true, options: undefined },
      { command: 'shell_window_command:set_resizable', args: { label: 'orlo-popup-3', value: false }, hasArgs: true, options: undefined },
      { command: 'shell_open', args: { path: 'https://example.com/', with: 'firefox' }, hasArgs: true, options: undefined },
      { command: 'set_zoom', args: { percent: 120 }, hasArgs: true, options: { headers: {} } },
    ]);
  } finally {
    await app.close();
  }
});

test('without the shell internals every call rejects; internals installed later are used', async () => {
  site.route('/bare.html', page('<p>bare</p>'));
  const app = await openApp(browser, { internals: false });
  try {
    await app.page.goto(`${site.origin}/bare.html`);
    const messages = await app.page.evaluate(async () => {
      const handle = window.__ORLO_NATIVE__;
      const reasons = [];
      for (const call of [() => handle.core.invoke('quit_app'),
        () => handle.window.getCurrentWindow().close(), () => handle.shell.open('x')]) {
        reasons.push(await call().then(() => 'resolved', (error) => error.message));
      }
      window.__ORLO_SHELL_INTERNALS__ = {
        metadata: { currentWindow: { label: 'late' } },
        invoke: (command, args) => Promise.resolve({ command, args }),
      };
      reasons.push(await handle.window.getCurrentWindow().minimize());
      return reasons;
    });
    assert.deepEqual(messages, [
      '[Orlo] native bridge unavailable', '[Orlo] native bridge unavailable',
      '[Orlo] native bridge unavailable',
      { command: 'shell_window_command:minimize', args: { label: 'late' } },
    ]);
  } finally {
    await app.close();
  }
});

test('style injection adopts one sheet per id and returns the first; imports get an element', async () => {
  site.route('/style.html', page('<p id="p">styled</p>'));
  const app = await openApp(browser);
  try {
    await app.page.goto(`${site.origin}/style.html`);
    const result = await app.page.evaluate(() => {
      const first = __ORLO_INJECT_STYLE__('#p { color: rgb(1, 2, 3); }', 'one');
      const second = __ORLO_INJECT_STYLE__('#p { color: rgb(9, 9, 9); }', 'one');
      // A constructed sheet drops import rules: such CSS keeps a style element.
      const imports = __ORLO_INJECT_STYLE__('@import url(none.css); #p { margin-left: 7px; }', 'two');
      const importsAgain = __ORLO_INJECT_STYLE__('#p { margin-left: 9px; }', 'two');
      return {
        same: first === second,
        sheet: first instanceof CSSStyleSheet,
        adopted: document.adoptedStyleSheets.filter((sheet) => sheet === first).length,
        color: getComputedStyle(document.getElementById('p')).color,
        importElement: imports instanceof HTMLStyleElement && imports.parentNode === document.head,
        importSame: imports === importsAgain,
        elements: document.querySelectorAll('style').length,
        margin: getComputedStyle(document.getElementById('p')).marginLeft,
      };
    });
    assert.deepEqual(result, {
      same: true, sheet: true, adopted: 1, color: 'rgb(1, 2, 3)', importElement: true,
      importSame: true, elements: 1, margin: '7px',
    });
  } finally {
    await app.close();
  }
});

test('under a policy that blocks inline styles the injector adopts a sheet unless the CSS imports', async () => {
  site.route('/csp.html', page('<p id="p">styled</p>'), {
    headers: { 'content-security-policy': "style-src 'self'" },
  });
  const app = await openApp(browser);
  try {
    await app.page.goto(`${site.origin}/csp.html`);
    await app.page.evaluate(() => {
      window.violations = [];
      document.addEventListener('securitypolicyviolation', (e) => window.violations.push(e.violatedDirective));
    });
    const cases = [
      { id: 'plain', css: '#p { color: rgb(1, 2, 3); }', adopted: true },
      { id: 'caps', css: '@IMPORT url(x.css); #p { color: rgb(4, 4, 4); }', adopted: false },
      { id: 'escaped', css: '@\\69 mport url(x.css); #p { color: rgb(4, 4, 4); }', adopted: false },
      { id: 'escaped-letter', css: '@imp\\ort url(x.css);', adopted: false },
      { id: 'comment', css: '/* @import url(x.css); */ #p { margin-left: 7px; }', adopted: true },
      { id: 'string', css: '#p::after { content: "@import"; } #p { margin-top: 5px; }', adopted: true },
      { id: 'other-at', css: '@media screen { #p { padding-left: 3px; } } @importance {}', adopted: true },
    ];
    for (const { id, css, adopted } of cases) {
      const result = await app.page.evaluate(({ id, css }) => {
        const held = __ORLO_INJECT_STYLE__(css, id);
        return {
          sheet: held instanceof CSSStyleSheet,
          elementLeft: !!document.getElementById(id),
          adopted: document.adoptedStyleSheets.includes(held),
          again: __ORLO_INJECT_STYLE__('#p{}', id) === held,
        };
      }, { id, css });
      assert.deepEqual(result, {
        sheet: adopted, elementLeft: !adopted, adopted, again: true,
      }, `case ${id}`);
    }
    const applied = await app.page.evaluate(() => {
      const style = getComputedStyle(document.getElementById('p'));
      return [style.color, style.marginLeft, style.marginTop, style.paddingLeft];
    });
    assert.deepEqual(applied, ['rgb(1, 2, 3)', '7px', '5px', '3px']);
    // Only the three style elements of CSS with an import rule met the policy; adopted sheets
    // raise no violation (each would go to the site's report address).
    await waitFor(() => app.page.evaluate(() => window.violations.length >= 3), 'the violations');
    await app.sync();
    assert.deepEqual(await app.page.evaluate(() => window.violations), Array(3).fill('style-src-elem'));
    // A sheet that the page drops from the list is forgotten and injected afresh.
    const again = await app.page.evaluate(() => {
      const held = __ORLO_INJECT_STYLE__('', 'plain');
      document.adoptedStyleSheets = document.adoptedStyleSheets.filter((s) => s !== held);
      const fresh = __ORLO_INJECT_STYLE__('#p { color: rgb(7, 7, 7); }', 'plain');
      return fresh !== held && getComputedStyle(document.getElementById('p')).color;
    });
    assert.equal(again, 'rgb(7, 7, 7)');
  } finally {
    await app.close();
  }
});

test('toasts show markup, fade after 3 s or 6 s with an action, and call the action', async () => {
  site.route('/toast.html', page('<p>toast</p>'));
  const app = await openApp(browser);
  try {
    await app.page.goto(`${site.origin}/toast.html`);
    const result = await app.page.evaluate(() => {
      const delays = [];
      const realSetTimeout = window.setTimeout;
      window.setTimeout = (fn, delay, ...rest) => {
        delays.push(delay);
        return realSetTimeout(fn, delay, ...rest);
      };
      orloToast('<b>Saved</b>');
      orloToast('Open it', 'reveal_download');
      window.setTimeout = realSetTimeout;
      const toasts = Array.from(document.body.children)
        .filter((el) => el.tagName === 'DIV' && !el.hasAttribute('aria-live'));
      toasts[0].click();
      toasts[1].click();
      return {
        delays,
        bold: toasts[0].querySelector('b')?.textContent,
        cursors: toasts.map((t) => t.style.cursor),
        bottom: toasts[1].style.bottom,
        // Nothing but the look: what screen readers are told goes elsewhere.
        attributes: toasts.map((t) => t.getAttributeNames()),
      };
    });
    assert.deepEqual(result, {
      // The first delay is the new live region's (next test).
      delays: [100, 3000, 6000], bold: 'Saved', cursors: ['', 'pointer'], bottom: '24px',
      attributes: [['style'], ['style']],
    });
    const call = await app.waitForCall('reveal_download');
    assert.equal(call.hasArgs, false);
    assert.equal(app.calls.length, 1);
  } finally {
    await app.close();
  }
});

test('each toast is a line of a live region, an alert for failures, until the toast goes', async () => {
  site.route('/toast.html', page('<p>toast</p>'));
  const app = await openApp(browser);
  try {
    await app.page.clock.install({ time: 1_000_000 });
    await app.page.clock.pauseAt(1_001_000);
    await app.page.goto(`${site.origin}/toast.html`);
    const regions = () => app.page.evaluate(() => [...document.querySelectorAll('[aria-live]')]
      .map((region) => {
        const box = region.getBoundingClientRect();
        return {
          parent: region.parentElement.tagName,
          role: region.getAttribute('role'),
          live: region.getAttribute('aria-live'),
          atomic: region.getAttribute('aria-atomic'),
          hidden: box.width <= 1 && box.height <= 1 && getComputedStyle(region).overflow === 'hidden',
          lines: [...region.children].map((line) => line.textContent),
        };
      }));
    const status = (lines) => ({
      parent: 'BODY', role: 'status', live: 'polite', atomic: 'false', hidden: true, lines,
    });
    const alert = (lines) => ({
      parent: 'BODY', role: 'alert', live: 'assertive', atomic: 'false', hidden: true, lines,
    });

    // A new region is there first, empty: its text then reads as a change.
    await app.page.evaluate(() => orloToast('<b>Saved</b> it'));
    assert.deepEqual(await regions(), [status([])]);
    await app.page.clock.runFor(99);
    assert.deepEqual(await regions(), [status([])]);
    await app.page.clock.runFor(1);
    assert.deepEqual(await regions(), [status(['Saved it'])], 'the text, not the markup');

    // The same text again is a line of its own, at once; a failure goes to an alert.
    await app.page.clock.runFor(1000);
    await app.page.evaluate(() => {
      orloToast('Saved it', 'reveal_download');
      orloToast('Download failed~', null, 'alert');
    });
    assert.deepEqual(await regions(), [status(['Saved it', 'Saved it']), alert([])]);
    await app.page.clock.runFor(100);
    assert.deepEqual(await regions(),
      [status(['Saved it', 'Saved it']), alert(['Download failed~'])]);

    // Each line goes with its toast (3.5 s, 6.5 s with an action); the regions stay.
    await app.page.clock.runFor(2299);
    assert.deepEqual(await regions(), [status(['Saved it', 'Saved it']), alert(['Download failed~'])]);
    await app.page.clock.runFor(1);
    assert.deepEqual(await regions(), [status(['Saved it']), alert(['Download failed~'])]);
    await app.page.clock.runFor(1100);
    assert.deepEqual(await regions(), [status(['Saved it']), alert([])]);
    await app.page.clock.runFor(3000);
    assert.deepEqual(await regions(), [status([]), alert([])]);

    // A page that replaces its body takes the regions along: the next toast makes a new one.
    await app.page.evaluate(() => {
      document.body.replaceWith(document.createElement('body'));
      orloToast('Start downloading~');
    });
    await app.page.clock.runFor(100);
    assert.deepEqual(await regions(), [status(['Start downloading~'])]);
  } finally {
    await app.close();
  }
});
