// The page scripts in WebKitGTK, for the behaviour in which the engines differ: script scoping
// (a page's own globals of the scripts' names), the middle click that WebKit gives only as an
// auxclick, the keys as this engine sends them on Linux, user activation, constructed style
// sheets under a content-security policy, where the find bar leaves the focus, and the toasts'
// live regions.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { page } from '../harness.mjs';
import { declarations } from '../fixtures/globals.mjs';
import { startServer, launchWebKit, openApp, By, Button, Key, WAIT_MS } from './harness.mjs';

const EXTERNAL = 'https://external.example';

let webkit;
let site;
let frames;
before(async () => {
  webkit = await launchWebKit();
  site = await startServer();
  frames = await startServer();
});
after(async () => {
  await webkit?.close();
  await site?.close();
  await frames?.close();
});

const config = () => ({ url: `${site.origin}/`, enable_find: true });
const opened = (records) => records.calls.filter((c) => c.command === 'shell_open').map((c) => c.args.path);

test('a page declaring the shared names with let, const or function loads; routing unchanged', async () => {
  for (const kind of ['let', 'const', 'function']) {
    site.route(`/${kind}.html`, page(`
      <a id="ext" href="${EXTERNAL}/${kind}">ext</a> <a id="login" href="/login">login</a>
      <script>${declarations(kind)}
        window.pageRan = true;
      </script>`));
    const app = await openApp(webkit, `${site.origin}/${kind}.html`, { config: config() });
    assert.equal(await app.driver.executeScript('return window.pageRan === true'), true, kind);
    await app.click('#ext');
    const records = await app.waitFor((r) => opened(r).length === 1, `the ${kind} page's link`);
    assert.deepEqual(opened(records), [`${EXTERNAL}/${kind}`]);
    await app.click('#login');
    await app.driver.wait(async () => (await app.driver.getCurrentUrl()) === `${site.origin}/login`, WAIT_MS);
  }
});

test('a middle click on an external link in a cross-origin frame is forwarded', async () => {
  frames.route('/frame.html', page(`<a id="plain" href="${EXTERNAL}/plain">plain</a>`));
  site.route('/framed.html', page(`<iframe id="f" src="${frames.origin}/frame.html"></iframe>`));
  const app = await openApp(webkit, `${site.origin}/framed.html`, { config: config() });
  await app.driver.switchTo().frame(await app.driver.findElement(By.id('f')));
  await app.click('#plain', Button.MIDDLE);
  const records = await app.waitFor((r) => opened(r).length === 1, 'the forwarded link');
  assert.deepEqual(opened(records), [`${EXTERNAL}/plain`]);
  await app.driver.switchTo().frame(await app.driver.findElement(By.id('f')));
  assert.equal(await app.driver.executeScript('return location.href'), `${frames.origin}/frame.html`);
});

test('external opens need a user action; a click gives one', async () => {
  site.route('/auto.html', page(`<a id="ext" href="${EXTERNAL}/clicked">ext</a><script>
    window.addEventListener('load', () => { window.autoOpen = window.open('${EXTERNAL}/auto'); });
  </script>`));
  const app = await openApp(webkit, `${site.origin}/auto.html`, { config: config() });
  await app.driver.wait(() => app.driver.executeScript("return 'autoOpen' in window"), WAIT_MS);
  await app.click('#ext');
  const records = await app.waitFor((r) => opened(r).length === 1, 'the clicked link');
  assert.deepEqual(opened(records), [`${EXTERNAL}/clicked`]);
  assert.ok(records.logs.includes(`[Orlo] Dropped an external window.open without a user action: ${EXTERNAL}/auto`));
});

test('Linux keys: the page keeps the keys it handled on keydown, the rest are the program\'s', async () => {
  site.route('/editor.html', page(`<div id="ed" contenteditable>text</div><input id="plain"><script>
    document.getElementById('ed').addEventListener('keydown', (e) => {
      if (e.ctrlKey && (e.key === '[' || e.key === '=')) e.preventDefault();
    });</script>`));
  const app = await openApp(webkit, `${site.origin}/editor.html`, { config: config() });
  const press = async (key) => app.driver.actions().keyDown(Key.CONTROL).sendKeys(key).keyUp(Key.CONTROL).perform();
  await app.click('#ed');
  await press('[');
  await press('=');
  await app.click('#plain');
  await press('=');
  const records = await app.waitFor((r) => r.calls.some((c) => c.command === 'set_zoom'), 'the zoom');
  assert.deepEqual(records.calls.map((c) => [c.command, c.args]), [['set_zoom', { percent: 110 }]]);
});

test('styles are adopted sheets: a policy against inline styles sees no violation', async () => {
  site.route('/csp.html', page('<p id="p">p</p><script>window.violations = [];' +
    "document.addEventListener('securitypolicyviolation', (e) => violations.push(e.violatedDirective));</script>"),
  { headers: { 'content-security-policy': "style-src 'self'" } });
  const app = await openApp(webkit, `${site.origin}/csp.html`, { config: { ...config(), hide_window_decorations: true } });
  const state = await app.driver.executeAsyncScript(`const done = arguments[0];
    window.orloFind.open();
    setTimeout(() => done({
      violations: window.violations,
      elements: document.querySelectorAll('style').length,
      adopted: document.adoptedStyleSheets.length,
      strip: getComputedStyle(document.getElementById('orlo-top-dom')).position,
      panel: getComputedStyle(document.getElementById('orlo-find-panel')).position,
    }), 200);`);
  assert.deepEqual(state, { violations: [], elements: 0, adopted: 3, strip: 'fixed', panel: 'fixed' });
});

test('closing the find bar gives the keys back where they were; Tab goes on in the page', async () => {
  site.route('/links.html', page(
    '<a id="one" href="#1">one</a> <a id="two" href="#2">two</a> <a id="three" href="#3">three</a>'));
  const active = (app) => app.driver.executeScript(
    'return document.hasFocus() && (document.activeElement.id || document.activeElement.tagName)');
  for (const [focused, back, tab] of [['two', 'two', 'three'], [null, 'BODY', 'one']]) {
    const app = await openApp(webkit, `${site.origin}/links.html`, { config: config() });
    if (focused) await app.driver.executeScript(`document.getElementById('${focused}').focus()`);
    await app.driver.actions().keyDown(Key.CONTROL).sendKeys('f').keyUp(Key.CONTROL).perform();
    await app.driver.wait(() => app.driver.executeScript(
      "return document.activeElement === document.querySelector('#orlo-find-panel input')"), WAIT_MS);
    await app.driver.actions().sendKeys(Key.ESCAPE).perform();
    assert.equal(await active(app), back, `focused: ${focused}`);
    await app.driver.actions().sendKeys(Key.TAB).perform();
    assert.equal(await active(app), tab, `focused: ${focused}`);
  }
});

test('toasts are told to screen readers through live regions', async () => {
  site.route('/toast.html', page('<p>toast</p>'));
  const app = await openApp(webkit, `${site.origin}/toast.html`, { config: config() });
  await app.driver.executeScript(`
    orloToast('Start downloading~');
    orloToast('Download failed~', null, 'alert');`);
  const regions = () => app.driver.executeScript(`return [...document.querySelectorAll('[aria-live]')]
    .map((r) => [r.getAttribute('role'), r.getAttribute('aria-live'), r.textContent])`);
  await app.driver.wait(async () => (await regions()).every(([, , text]) => text), WAIT_MS);
  assert.deepEqual(await regions(), [
    ['status', 'polite', 'Start downloading~'], ['alert', 'assertive', 'Download failed~'],
  ]);
});
