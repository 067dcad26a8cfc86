// The page scripts in WebKitGTK, the engine the program runs: WebKit's MiniBrowser driven by
// WebKitWebDriver through selenium-webdriver, under the X server the test command starts. The
// engine has no way to add a script at document creation from outside, so the test servers put
// the scripts first in every page they serve, as a script of its own before any of the page's:
// it runs in the page's global scope as the program's scripts do. A stub of the shell's internals
// object records the commands in the top window and answers as the test says.
import http from 'node:http';
import assert from 'node:assert/strict';
import selenium from 'selenium-webdriver';
import remote from 'selenium-webdriver/remote/index.js';
import { injectedSource, programMainFrameScripts } from '../harness.mjs';

const { Builder, By, Button, Key } = selenium;
export { By, Button, Key };

const DRIVER = process.env.ORLO_WEBKIT_DRIVER || '/usr/bin/WebKitWebDriver';
const MINIBROWSER = process.env.ORLO_MINIBROWSER ||
  '/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/MiniBrowser';
const INJECT_PATH = '/__orlo_scripts__.js';
// Generous: a web process started on a machine busy with other tests can be slow to load.
export const WAIT_MS = 60000;

// What the servers inject, set by openApp: one application at a time per test file.
let injected = '';

// Runs first in every frame: the stub internals object answering from a table, and records of
// commands, window.open calls and console lines, kept in the top window.
function stubSource(answers, openResult) {
  return `(function () {
  const top = window.top === window ? window : null;
  const record = (list, entry) => {
    try {
      (window.top.__orloRecords = window.top.__orloRecords || { calls: [], opens: [], logs: [] })[list].push(entry);
    } catch (error) {
      (window.__orloRecords = window.__orloRecords || { calls: [], opens: [], logs: [] })[list].push(entry);
    }
  };
  const answers = ${JSON.stringify(answers)};
  window.__ORLO_SHELL_INTERNALS__ = {
    metadata: { currentWindow: { label: 'orlo' } },
    invoke(command, args) {
      record('calls', { command, args: args === undefined ? null : args, top: !!top });
      const answer = answers[command];
      if (answer && answer.reject !== undefined) return Promise.reject(answer.reject);
      return Promise.resolve(answer === undefined ? null : answer);
    },
  };
  window.open = function (url, name, specs) {
    record('opens', { url: url === undefined ? null : String(url), top: !!top });
    return ${JSON.stringify(openResult)} === 'null' ? null : { fakeWindow: true };
  };
  for (const level of ['log', 'warn', 'error']) {
    const original = console[level].bind(console);
    console[level] = (...args) => {
      record('logs', args.map(String).join(' '));
      original(...args);
    };
  }
})();`;
}

// A test server whose HTML pages get the scripts first. Routes: path -> HTML text, or a
// function (req, res) that answers itself; headers per route.
export async function startServer() {
  const routes = new Map();
  const server = http.createServer((req, res) => {
    const url = new URL(req.url, 'http://127.0.0.1');
    if (url.pathname === INJECT_PATH) {
      res.writeHead(200, { 'content-type': 'text/javascript', 'cache-control': 'no-store' });
      res.end(injected);
      return;
    }
    const route = routes.get(url.pathname);
    if (typeof route === 'function') return route(req, res);
    const body = route ? route.body : `<!doctype html><title>${url.pathname}</title><p>${url.pathname}</p>`;
    res.writeHead(200, {
      'content-type': 'text/html; charset=utf-8', 'cache-control': 'no-store',
      ...((route && route.headers) || {}),
    });
    // After the doctype, which must come first, and before anything of the page.
    const doctype = /^<!doctype html>/i.exec(body);
    const at = doctype ? doctype[0].length : 0;
    res.end(body.slice(0, at) + `<script src="${INJECT_PATH}"></script>` + body.slice(at));
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  const { port } = server.address();
  return {
    origin: `http://127.0.0.1:${port}`,
    otherSite: `http://localhost:${port}`,
    route(pathname, body, options = {}) {
      routes.set(pathname, typeof body === 'function' ? body : { body, ...options });
    },
    close: () => new Promise((resolve) => {
      server.closeAllConnections();
      server.close(resolve);
    }),
  };
}

// One MiniBrowser for a test file.
export async function launchWebKit() {
  // The driver listens on loopback only; without this the client would look for it on the
  // machine's first network address.
  const service = new remote.DriverService.Builder(DRIVER).setLoopback(true).build();
  const driver = await new Builder().usingServer(await service.start()).withCapabilities({
    browserName: 'MiniBrowser',
    'webkitgtk:browserOptions': { binary: MINIBROWSER, args: ['--automation'] },
  }).build();
  await driver.manage().setTimeouts({ script: WAIT_MS, pageLoad: WAIT_MS });
  return {
    driver,
    close: async () => {
      await driver.quit();
      await service.kill();
    },
  };
}

// Sets the scripts that the servers inject from now on and opens `url`. Options: config (the
// configuration line), answers ({command: value | {reject: text}}), openResult ("window" or
// "null"), mainFrameScripts (default: every main-frame script of the program for the config).
export async function openApp(webkit, url, options = {}) {
  const { config = {}, answers = {}, openResult = 'window' } = options;
  const mainFrameScripts = options.mainFrameScripts || programMainFrameScripts(config);
  injected = stubSource(answers, openResult) + '\n;\n' +
    injectedSource(config, null, false, mainFrameScripts);
  const { driver } = webkit;
  await driver.switchTo().defaultContent();
  await driver.get(url);
  const records = async () => {
    await driver.switchTo().defaultContent();
    return driver.executeScript('return window.__orloRecords || { calls: [], opens: [], logs: [] };');
  };
  return {
    driver,
    records,
    commands: async (name) => (await records()).calls.filter((call) => call.command === name),
    // Waits until `predicate` holds for the records.
    waitFor: async (predicate, what) => {
      const end = Date.now() + WAIT_MS;
      for (;;) {
        const now = await records();
        if (predicate(now)) return now;
        if (Date.now() > end) assert.fail(`timed out waiting for ${what}: ${JSON.stringify(now)}`);
        await new Promise((resolve) => setTimeout(resolve, 50));
      }
    },
    // A real click (trusted, with user activation) at the middle of an element.
    click: async (selector, button = Button.LEFT) => {
      const element = await driver.findElement(By.css(selector));
      await driver.actions().move({ origin: element }).press(button).release(button).perform();
    },
  };
}

