// The subframe link bridge: a real cross-origin frame forwards external destinations, and the top
// page checks the sender and opens them in the system browser.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { launchBrowser, startServer, openApp, page, waitFor, WAIT_MS } from './harness.mjs';

let browser;
let site;
let frames;
const EXTERNAL = 'https://external.example';

before(async () => {
  browser = await launchBrowser();
  site = await startServer();
  frames = await startServer();
  frames.route('/frame.html', page(`
    <a id="plain" href="${EXTERNAL}/plain">plain</a>
    <a id="self" href="${EXTERNAL}/self" target="_self">self</a>
    <a id="blank" href="${EXTERNAL}/blank" target="_blank">blank</a>
    <a id="new" href="${EXTERNAL}/new" target="_new">new</a>
    <a id="internal" href="${site.origin}/inner.html">internal</a>
    <a id="signin" href="${EXTERNAL}/login?client_id=1">signin</a>
    <a id="download" href="${EXTERNAL}/f.zip" download>download</a>
    <a id="named" href="${EXTERNAL}/named" target="other">named</a>
    <a id="mail" href="mailto:x@example.com">mail</a>
    <button id="opens">opens</button>
    <button id="opens-twice">opens twice</button>
    <script>
      document.getElementById('opens').addEventListener('click', () => {
        window.openResults = [
          window.open('${EXTERNAL}/open'),
          window.open('${EXTERNAL}/framed', 'someframe')?.fakeWindow,
          window.open('https://accounts.google.com/o/oauth2/auth', 'g', 'width=500,height=600')?.fakeWindow,
          window.open()?.fakeWindow,
        ];
      });
      document.getElementById('opens-twice').addEventListener('click', () => {
        window.twice = [window.open('${EXTERNAL}/first'), window.open('${EXTERNAL}/second')];
      });
      window.addEventListener('load', () => window.addEventListener('click', (e) => {
        window.lastClick = { id: e.target.id, prevented: e.defaultPrevented };
        e.preventDefault();
      }));
    </script>`));
  site.route('/top.html', page(`<iframe id="f" src="${frames.origin}/frame.html"></iframe>`));
});
after(async () => {
  await browser?.close();
  await site?.close();
  await frames?.close();
});

async function withFrame(options, fn) {
  const app = await openApp(browser, {
    ...options, config: { url: `${site.origin}/`, ...(options.config || {}) },
  });
  try {
    await app.page.goto(`${site.origin}/top.html`);
    const frame = app.page.frames().find((f) => f.url() === `${frames.origin}/frame.html`);
    assert.ok(frame, 'the frame loaded');
    await frame.waitForFunction(() => document.readyState === 'complete', null, { timeout: WAIT_MS });
    await fn(app, frame);
    assert.deepEqual(app.errors, []);
  } finally {
    await app.close();
  }
}

const opened = (app) => app.commands('shell_open').map((c) => c.args.path);
const clickInFrame = (frame, id) => frame.click(`#${id}`);

test('external links of a cross-origin frame open in the browser from the top page', async () => {
  await withFrame({}, async (app, frame) => {
    for (const id of ['plain', 'self', 'blank', 'new', 'mail']) await clickInFrame(frame, id);
    await waitFor(() => opened(app).length >= 5, 'five forwarded links');
    assert.deepEqual(opened(app), [`${EXTERNAL}/plain`, `${EXTERNAL}/self`, `${EXTERNAL}/blank`,
      `${EXTERNAL}/new`, 'mailto:x@example.com']);
    // Only the top page called the shell; the frame stayed where it was.
    assert.ok(app.calls.every((c) => c.top));
    assert.equal(frame.url(), `${frames.origin}/frame.html`);
  });
});

test('internal, sign-in, download and frame-name links are left to the frame', async () => {
  await withFrame({}, async (app, frame) => {
    for (const id of ['internal', 'signin', 'download', 'named']) {
      await clickInFrame(frame, id);
      assert.deepEqual(await frame.evaluate(() => window.lastClick), { id, prevented: false }, id);
    }
    await app.sync();
    assert.deepEqual(opened(app), []);
  });
});

test('window.open in a frame: external forwarded, named and sign-in pop-ups kept', async () => {
  await withFrame({}, async (app, frame) => {
    await clickInFrame(frame, 'opens');
    assert.deepEqual(await frame.evaluate(() => window.openResults), [null, true, true, true]);
    await waitFor(() => opened(app).length === 1, 'the forwarded pop-up');
    assert.deepEqual(opened(app), [`${EXTERNAL}/open`]);
    assert.deepEqual(app.opens.map((o) => [o.url, o.top]), [
      [`${EXTERNAL}/framed`, false],
      ['https://accounts.google.com/o/oauth2/auth', false],
      ['about:blank', false],
    ]);
  });
});

test('a frame opens one external link for each user action inside it', async () => {
  await withFrame({}, async (app, frame) => {
    // The top page's click is no action of the frame's.
    await app.page.mouse.click(400, 400);
    assert.equal(await frame.evaluate((e) => window.open(`${e}/after-top-click`), EXTERNAL), null);
    await clickInFrame(frame, 'opens-twice');
    assert.deepEqual(await frame.evaluate(() => window.twice), [null, null]);
    await clickInFrame(frame, 'plain');
    await waitFor(() => opened(app).length >= 2, 'the second action\'s link');
    assert.deepEqual(opened(app), [`${EXTERNAL}/first`, `${EXTERNAL}/plain`]);
    const dropped = app.logs.filter((l) => l.text.startsWith('[Orlo] Dropped')).map((l) => l.text);
    assert.deepEqual(dropped, [
      `[Orlo] Dropped an external link without a user action: ${EXTERNAL}/after-top-click`,
      `[Orlo] Dropped an external link without a user action: ${EXTERNAL}/second`,
    ]);
  });
});

test('with force_internal_navigation nothing is forwarded and nothing opens', async () => {
  await withFrame({ config: { force_internal_navigation: true } }, async (app, frame) => {
    await clickInFrame(frame, 'plain');
    assert.deepEqual(await frame.evaluate(() => window.lastClick), { id: 'plain', prevented: false });
    assert.equal(await frame.evaluate((e) => window.open(`${e}/x`)?.fakeWindow, EXTERNAL), true);
    // A message sent anyway is not opened either.
    await frame.evaluate((e) => parent.postMessage({ type: 'orlo:frame-external-link', url: `${e}/m` }, '*'), EXTERNAL);
    await app.sync();
    assert.deepEqual(opened(app), []);
  });
});

test('the receiver drops messages that fail its checks', async () => {
  await withFrame({}, async (app, frame) => {
    const send = (url) => frame.evaluate((url) =>
      parent.postMessage({ type: 'orlo:frame-external-link', url }, '*'), url);
    await send('javascript:alert(1)');
    await send('data:text/html,x');
    await send('blob:https://external.example/1');
    await send(42);
    await send(`${site.origin}/inner.html`);
    await send(`${EXTERNAL}/login?client_id=1`);
    await app.page.evaluate((e) => {
      window.postMessage({ type: 'orlo:frame-external-link', url: `${e}/self` }, '*');
      // A frame that is gone by the time the message is delivered.
      const doomed = document.createElement('iframe');
      document.body.appendChild(doomed);
      doomed.contentWindow.eval(
        `parent.postMessage({ type: 'orlo:frame-external-link', url: '${e}/gone' }, '*')`);
      doomed.remove();
    }, EXTERNAL);
    await send(`${EXTERNAL}/last`);
    await waitFor(() => opened(app).length >= 1, 'the last message');
    await app.sync();
    assert.deepEqual(opened(app), [`${EXTERNAL}/last`]);
  });
});

test('a link clicked before DOMContentLoaded opens at DOMContentLoaded', async () => {
  let releaseScript;
  const released = new Promise((resolve) => { releaseScript = resolve; });
  frames.route('/early.html', page(`<a id="early" href="${EXTERNAL}/early">early</a><script>
    // Before the bridge, which stops the click.
    window.addEventListener('click', () =>
      setTimeout(() => fetch('${site.origin}/posted', { mode: 'no-cors' }), 0), true);
  </script>`));
  site.route('/posted', (req, res) => {
    releaseScript();
    res.writeHead(204, { 'access-control-allow-origin': '*' });
    res.end();
  });
  // The top page's DOMContentLoaded waits for a script that is served once the frame has posted.
  site.route('/slow.js', async (req, res) => {
    await released;
    res.writeHead(200, { 'content-type': 'text/javascript' });
    res.end('window.slowLoaded = true;');
  });
  site.route('/early-top.html', page(`<iframe src="${frames.origin}/early.html"></iframe>
    <script src="/slow.js"></script>`));
  const app = await openApp(browser, { config: { url: `${site.origin}/` } });
  try {
    await app.page.goto(`${site.origin}/early-top.html`, { waitUntil: 'commit' });
    await app.page.frameLocator('iframe').locator('#early').click();
    await waitFor(() => opened(app).length === 1, 'the early link');
    assert.deepEqual(opened(app), [`${EXTERNAL}/early`]);
    assert.equal(await app.page.evaluate(() => window.slowLoaded), true);
  } finally {
    await app.close();
  }
});

test('a frame sending external links with no user action has them dropped', async () => {
  // At load: a window.open through the bridge, and a message posted by the frame itself.
  frames.route('/auto.html', page(`<a id="plain" href="${EXTERNAL}/clicked">plain</a><script>
    window.open('${EXTERNAL}/auto-open');
    parent.postMessage({ type: 'orlo:frame-external-link', url: '${EXTERNAL}/auto-post' }, '*');
    window.sent = true;
  </script>`));
  site.route('/auto-top.html', page(`<iframe src="${frames.origin}/auto.html"></iframe>`));
  const app = await openApp(browser, { config: { url: `${site.origin}/` } });
  try {
    await app.page.goto(`${site.origin}/auto-top.html`);
    const frame = app.page.frames().find((f) => f.url() === `${frames.origin}/auto.html`);
    await frame.waitForFunction(() => window.sent === true, null, { timeout: WAIT_MS });
    // A click afterwards is forwarded: once it has opened, the earlier messages were handled.
    await frame.click('#plain');
    await waitFor(() => opened(app).length >= 1, 'the clicked link');
    assert.deepEqual(opened(app), [`${EXTERNAL}/clicked`]);
    const dropped = app.logs.filter((l) => l.text.startsWith('[Orlo] Dropped')).map((l) => l.text);
    assert.deepEqual(dropped, [
      `[Orlo] Dropped an external link without a user action: ${EXTERNAL}/auto-open`,
      `[Orlo] Dropped a frame link without a user action: ${EXTERNAL}/auto-post`,
    ]);
  } finally {
    await app.close();
  }
});

test('a middle click on an external link in a frame is forwarded like the click', async () => {
  await withFrame({}, async (app, frame) => {
    await frame.click('#plain', { button: 'middle' });
    await waitFor(() => opened(app).length >= 1, 'the forwarded link');
    assert.deepEqual(opened(app), [`${EXTERNAL}/plain`]);
    assert.equal(frame.url(), `${frames.origin}/frame.html`);
  });
});

test('in the top window frame_links changes nothing', async () => {
  site.route('/plain-top.html', page(`<a id="ext" href="${EXTERNAL}/x">x</a><script>
    window.addEventListener('load', () => window.addEventListener('click', (e) => {
      window.lastClick = e.defaultPrevented; e.preventDefault(); }));</script>`));
  const app = await openApp(browser, {
    config: { url: `${site.origin}/` }, only: ['link_policy', 'auth_policy', 'frame_links'],
  });
  try {
    await app.page.goto(`${site.origin}/plain-top.html`);
    assert.equal(await app.page.evaluate(() => window.open.toString().includes('__orloTestLog')), true);
    await app.page.click('#ext');
    assert.equal(await app.page.evaluate(() => window.lastClick), false);
    await app.sync();
    assert.deepEqual(app.calls, []);
  } finally {
    await app.close();
  }
});

test('where the main-frame scripts also run in subframes, a frame link still opens once', async () => {
  await withFrame({ mainFrameEverywhere: true }, async (app, frame) => {
    await clickInFrame(frame, 'blank');
    assert.equal(await frame.evaluate((e) => window.open(`${e}/open`), EXTERNAL), null);
    await waitFor(() => opened(app).length >= 2, 'both links');
    await app.sync();
    assert.deepEqual(opened(app), [`${EXTERNAL}/blank`, `${EXTERNAL}/open`]);
    assert.ok(app.calls.every((c) => c.top));
  });
});
