// Test harness for the page scripts: the system Chromium driven through playwright-core, small
// pages served on 127.0.0.1, the scripts injected at document creation in the program's order, and
// a stub of the shell's internals object that records every command and answers as a test says.
import { chromium } from 'playwright-core';
import fs from 'node:fs';
import http from 'node:http';
import path from 'node:path';
import assert from 'node:assert/strict';

const SCRIPT_DIR = path.resolve(import.meta.dirname, '../../src/app/scripts');
export const EVERY_FRAME_SCRIPTS = ['link_policy', 'auth_policy', 'frame_links'];
export const MAIN_FRAME_SCRIPTS = ['native_handle', 'inject_style', 'toast', 'event'];
// Every main-frame script in the program's order; `find` is registered only with enable_find.
export const ALL_MAIN_FRAME_SCRIPTS = [
  'native_handle', 'inject_style', 'find', 'toast', 'event', 'page_style', 'theme_sync',
];
export const programMainFrameScripts = (config = {}) =>
  ALL_MAIN_FRAME_SCRIPTS.filter((name) => name !== 'find' || config.enable_find === true);
// Generous: the suite runs its files in parallel, each with a browser of its own.
export const WAIT_MS = 15000;

// A page script: its file, or the parts of its folder joined as the build joins them (in the
// order of parts.txt, inside one closure).
export function scriptSource(name) {
  const folder = path.join(SCRIPT_DIR, name);
  if (!fs.existsSync(path.join(folder, 'parts.txt'))) {
    return fs.readFileSync(path.join(SCRIPT_DIR, `${name}.js`), 'utf8');
  }
  const parts = fs.readFileSync(path.join(folder, 'parts.txt'), 'utf8').split('\n')
    .map((line) => line.replace(/#.*$/, '').trim()).filter(Boolean);
  const body = parts.map((part) => `// ---- ${part}\n` + fs.readFileSync(path.join(folder, part), 'utf8'));
  return `(function () {\n${body.join('')}})();\n`;
}

export async function launchBrowser() {
  return chromium.launch({
    executablePath: process.env.ORLO_CHROMIUM || '/usr/bin/chromium',
    args: [
      '--headless', '--no-sandbox', '--disable-gpu', '--disable-background-networking',
      '--disable-component-update', '--disable-sync', '--no-first-run', '--disable-quic',
    ],
    timeout: 60000,
  });
}

// A small HTTP server: routes by path; unknown paths get a plain page naming the path.
export async function startServer() {
  const routes = new Map();
  const requests = [];
  const server = http.createServer((req, res) => {
    const url = new URL(req.url, 'http://127.0.0.1');
    requests.push(url.pathname + url.search);
    const route = routes.get(url.pathname);
    if (typeof route === 'function') return route(req, res);
    if (!route) {
      res.writeHead(200, { 'content-type': 'text/html; charset=utf-8' });
      res.end(`<!doctype html><title>${url.pathname}</title><p>${url.pathname}</p>`);
      return;
    }
    res.writeHead(route.status || 200, {
      'content-type': route.type || 'text/html; charset=utf-8', ...(route.headers || {}),
    });
    res.end(route.body);
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  const { port } = server.address();
  return {
    port,
    origin: `http://127.0.0.1:${port}`,
    // The same server under another host name: another site for the internal-address test.
    otherSite: `http://localhost:${port}`,
    requests,
    route(pathname, body, options = {}) {
      routes.set(pathname, typeof body === 'function' ? body : { body, ...options });
    },
    close: () => new Promise((resolve) => {
      server.closeAllConnections();
      server.close(resolve);
    }),
  };
}

export const page = (body, head = '') =>
  `<!doctype html><html><head><meta charset="utf-8">${head}</head><body>${body}</body></html>`;

const PLATFORMS = {
  Windows: { platform: 'Win32', data: 'Windows' },
  macOS: { platform: 'MacIntel', data: 'macOS' },
  Linux: { platform: 'Linux x86_64', data: 'Linux' },
};

// Runs first in every frame: the platform string, the stub internals object and a recording
// window.open that the scripts take as the web view's own.
function stubScript(options) {
  const { platform, label, internals, openResult } = options;
  if (platform) {
    Object.defineProperty(Navigator.prototype, 'platform', {
      get: () => platform.platform, configurable: true,
    });
    Object.defineProperty(Navigator.prototype, 'userAgentData', {
      get: () => ({ platform: platform.data, brands: [], mobile: false }), configurable: true,
    });
  }
  if (internals) {
    window.__ORLO_SHELL_INTERNALS__ = {
      metadata: { currentWindow: { label } },
      invoke(command, args, invokeOptions) {
        return window
          .__orloTestInvoke({ command, args, hasArgs: args !== undefined, options: invokeOptions })
          .then((answer) => {
            if (answer && answer.__reject !== undefined) {
              throw answer.asError ? new Error(answer.__reject) : answer.__reject;
            }
            return answer;
          });
      },
    };
  }
  window.__orloOpenResult = openResult;
  window.open = function (url, name, specs) {
    window.__orloTestLog({
      kind: 'open',
      url: url === undefined ? null : String(url),
      name: name === undefined ? null : String(name),
      specs: specs === undefined ? null : String(specs),
      top: window.top === window,
    });
    return window.__orloOpenResult === 'null' ? null : { fakeWindow: true };
  };
}

// The scripts, joined into one init script: the configuration line, the every-frame scripts,
// then the main-frame scripts for the top document only. Each script keeps its code in a closure
// of its own and shares only what it puts on window, so joining them changes nothing.
export function injectedSource(config, only, mainFrameEverywhere, mainFrameScripts = MAIN_FRAME_SCRIPTS) {
  const wanted = (name) => !only || only.includes(name);
  const everyFrame = EVERY_FRAME_SCRIPTS.filter(wanted).map(scriptSource).join('\n;\n');
  const mainFrame = mainFrameScripts.filter(wanted).map(scriptSource).join('\n;\n');
  return [
    `window.orloConfig = ${JSON.stringify(sortKeys(config))}; window.orloNativeDownloads = true;`,
    everyFrame,
    mainFrameEverywhere ? mainFrame : `if (window.top === window) {\n${mainFrame}\n}`,
  ].join('\n;\n');
}

const sortKeys = (value) => Object.fromEntries(Object.keys(value).sort().map((k) => [k, value[k]]));

// Opens a fresh browser context with the scripts injected. Options:
//   config       window.orloConfig (the configuration line)
//   platform     "Windows" (default), "macOS", "Linux", or null for Chromium's own
//   internals    false: no shell internals object
//   openResult   "window" (default: window.open answers a fake window) or "null" (refused)
//   answer       (command, args) => value | reject(text) | promise; default answers null
//   mainFrameEverywhere  run the main-frame scripts in subframes too, as WebView2 does
//   only         restrict to these script names
//   preScript    a function run in every frame after the stub and before the scripts
//   contextOptions extra Playwright context options (locale, colorScheme, ...)
//   mainFrameScripts the main-frame scripts in order (default MAIN_FRAME_SCRIPTS; see
//                programMainFrameScripts for the program's full list)
export async function openApp(browser, options = {}) {
  const {
    config = {}, platform = 'Windows', internals = true, openResult = 'window', label = 'orlo',
    answer = () => null, mainFrameEverywhere = false, only = null, contextOptions = {},
    preScript = null, mainFrameScripts = MAIN_FRAME_SCRIPTS,
  } = options;
  const context = await browser.newContext({ acceptDownloads: true, ...contextOptions });
  const app = {
    context, calls: [], opens: [], logs: [], errors: [], downloads: [], answer,
  };
  await context.exposeBinding('__orloTestInvoke', async (source, payload) => {
    app.calls.push({ ...payload, top: source.frame === source.page.mainFrame() });
    return app.answer(payload.command, payload.args);
  });
  await context.exposeBinding('__orloTestLog', (source, entry) => {
    if (entry.kind === 'open') app.opens.push(entry);
  });
  await context.addInitScript(stubScript, {
    platform: platform ? PLATFORMS[platform] : null, label, internals, openResult,
  });
  if (preScript) await context.addInitScript(preScript);
  await context.addInitScript({ content: injectedSource(config, only, mainFrameEverywhere, mainFrameScripts) });
  app.page = await context.newPage();
  app.page.setDefaultTimeout(WAIT_MS);
  app.page.on('pageerror', (error) => app.errors.push(error));
  app.page.on('console', (message) => app.logs.push({ type: message.type(), text: message.text() }));
  app.page.on('download', (download) => app.downloads.push(download));
  app.close = () => context.close();
  // Waits until every command sent so far has reached the test.
  app.sync = async () => {
    await app.page.evaluate(() => new Promise((resolve) => setTimeout(resolve, 0)));
    await app.page.evaluate(() => window.__orloTestLog({ kind: 'sync' }));
  };
  app.commands = (name) => app.calls.filter((call) => call.command === name);
  app.waitForCall = async (name, count = 1) => {
    await waitFor(() => app.commands(name).length >= count, `${count} × ${name}`);
    return app.commands(name)[count - 1];
  };
  return app;
}

export const reject = (text, asError = false) => ({ __reject: text, asError });

export async function waitFor(predicate, what, timeout = WAIT_MS) {
  const end = Date.now() + timeout;
  while (!(await predicate())) {
    if (Date.now() > end) assert.fail(`timed out waiting for ${what}`);
    await new Promise((resolve) => setTimeout(resolve, 20));
  }
}

// A deferred answer that the test settles later.
export function deferred() {
  let resolve;
  const promise = new Promise((r) => {
    resolve = r;
  });
  return { promise, resolve };
}
