// The notification and badge bridge: ids, tags, the cap, answers that come late, click by focus,
// the automatic count and the Badging API.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { launchBrowser, startServer, openApp, page, reject, deferred, waitFor } from './harness.mjs';

let browser;
let site;
before(async () => {
  browser = await launchBrowser();
  site = await startServer();
  site.route('/n.html', page('<p>notifications</p>'));
});
after(async () => {
  await browser?.close();
  await site?.close();
});

const SHOWN = { nativeClick: false, suppressed: false };

// answers: command -> answer; send_notification answers can be held per test.
async function withBridge(options, fn) {
  const app = await openApp(browser, {
    answer: options.answer || ((command) => (command === 'send_notification' ? SHOWN : null)),
    // A page in the background unless a test says otherwise.
    preScript: options.focused ? null : () => { document.hasFocus = () => false; },
  });
  try {
    await app.page.goto(`${site.origin}/n.html`);
    await fn(app);
    assert.deepEqual(app.errors, []);
  } finally {
    await app.close();
  }
}

const names = (app) => app.calls.map((c) => c.command);

test('a notification is sent with its id and fields and dispatches "show"', async () => {
  await withBridge({}, async (app) => {
    const seen = await app.page.evaluate(() => new Promise((resolve) => {
      const n = new Notification('Hello', { body: 'World', icon: '/icon.png', tag: null, silent: true });
      n.onshow = (e) => resolve({
        target: e.target === n, id: n._id, keys: Object.keys(n).includes('_id'),
        fields: [n.title, n.body, n.tag, n.data, n.dir, n.lang, n.silent, n.requireInteraction],
      });
    }));
    assert.match(seen.id, /^orlo-1-[0-9a-z]{0,8}$/);
    assert.equal(seen.target, true);
    assert.equal(seen.keys, false);
    assert.deepEqual(seen.fields, ['Hello', 'World', '', null, 'auto', '', true, false]);
    const call = app.commands('send_notification')[0];
    assert.deepEqual(call.args, {
      params: { id: seen.id, title: 'Hello', body: 'World', icon: `${site.origin}/icon.png`, silent: true },
    });
  });
});

test('Notification has the web platform\'s shape: prototype accessors and methods, its own name', async () => {
  await withBridge({}, async (app) => {
    const shape = await app.page.evaluate(() => {
      const proto = Notification.prototype;
      const describe = (holder, name) => {
        const d = Object.getOwnPropertyDescriptor(holder, name);
        if (!d) return null;
        return [d.enumerable, d.configurable, typeof d.get, typeof d.set, typeof d.value,
          (d.get || d.value || {}).name, (d.value || d.get || {}).length];
      };
      const n = new Notification('t', { body: 'b' });
      let brand = null;
      try {
        Object.getOwnPropertyDescriptor(proto, 'title').get.call({});
      } catch (error) {
        brand = error.constructor.name;
      }
      let withoutNew = null;
      try {
        Notification('t');
      } catch (error) {
        withoutNew = error.constructor.name;
      }
      return {
        name: Notification.name,
        length: Notification.length,
        string: String(n),
        tag: Object.prototype.toString.call(proto),
        inherits: Object.getPrototypeOf(proto) === EventTarget.prototype,
        ownKeys: Object.keys(n),
        title: describe(proto, 'title'),
        onclick: describe(proto, 'onclick'),
        close: describe(proto, 'close'),
        permission: describe(Notification, 'permission'),
        requestPermission: describe(Notification, 'requestPermission'),
        window: describe(window, 'Notification').slice(0, 2),
        brand,
        withoutNew,
        values: [n.title, n.body, n.silent, n.vibrate.length, Object.isFrozen(n.actions)],
      };
    });
    assert.deepEqual(shape, {
      name: 'Notification',
      length: 1,
      string: '[object Notification]',
      tag: '[object Notification]',
      inherits: true,
      ownKeys: [],
      title: [true, true, 'function', 'undefined', 'undefined', 'get title', 0],
      onclick: [true, true, 'function', 'function', 'undefined', 'get onclick', 0],
      close: [true, true, 'undefined', 'undefined', 'function', 'close', 0],
      permission: [true, true, 'function', 'undefined', 'undefined', 'get permission', 0],
      requestPermission: [true, true, 'undefined', 'undefined', 'function', 'requestPermission', 0],
      window: [false, true],
      brand: 'TypeError',
      withoutNew: 'TypeError',
      values: ['t', 'b', false, 0, true],
    });
  });
});

test('the same tag replaces a notification; close() withdraws and dispatches "close" later', async () => {
  await withBridge({}, async (app) => {
    const result = await app.page.evaluate(async () => {
      const events = [];
      const first = new Notification('a', { tag: 't' });
      first.addEventListener('close', () => events.push('close-first'));
      const second = new Notification('b', { tag: 't' });
      events.push('constructed');
      await new Promise((resolve) => setTimeout(resolve, 0));
      return { events, first: first._id, second: second._id };
    });
    assert.deepEqual(result.events, ['constructed', 'close-first']);
    // Withdrawn at once, and again when the answer to its own sending comes.
    await app.waitForCall('close_notification', 2);
    await app.sync();
    assert.deepEqual(app.commands('close_notification').map((c) => c.args),
      [{ id: result.first }, { id: result.first }]);
  });
});

test('with 200 live notifications the next one closes the oldest', async () => {
  await withBridge({}, async (app) => {
    const ids = await app.page.evaluate(() => {
      const all = [];
      for (let i = 0; i < 201; i += 1) all.push(new Notification(`n${i}`)._id);
      return all;
    });
    // Withdrawn at once, and again when its late answer comes.
    await app.waitForCall('send_notification', 201);
    await app.waitForCall('close_notification', 2);
    await app.sync();
    assert.deepEqual(app.commands('close_notification').map((c) => c.args.id), [ids[0], ids[0]]);
  });
});

test('a notification closed before its answer is withdrawn again when the answer comes', async () => {
  const held = deferred();
  await withBridge({ answer: (command) => (command === 'send_notification' ? held.promise : null) }, async (app) => {
    const id = await app.page.evaluate(() => {
      const n = new Notification('x');
      window.shown = 0;
      n.onshow = () => { window.shown += 1; };
      n.close();
      return n._id;
    });
    await app.waitForCall('close_notification');
    held.resolve(SHOWN);
    await app.waitForCall('close_notification', 2);
    assert.deepEqual(app.commands('close_notification').map((c) => c.args.id), [id, id]);
    assert.equal(await app.page.evaluate(() => window.shown), 0);
  });
});

test('a failed send dispatches "error"; a suppressed one shows nothing and counts nothing', async () => {
  await withBridge({ answer: (command, args) => {
    if (command !== 'send_notification') return null;
    return args.params.title === 'fail' ? reject('bad id') : { nativeClick: false, suppressed: true };
  } }, async (app) => {
    await app.page.evaluate(() => new Promise((resolve) => {
      window.seen = [];
      const failed = new Notification('fail');
      failed.onerror = () => { window.seen.push('error'); resolve(); };
      const suppressed = new Notification('dup');
      suppressed.onshow = () => window.seen.push('show');
    }));
    // The answer for "dup" came back before the answer to this later round trip.
    await app.sync();
    assert.deepEqual(await app.page.evaluate(() => window.seen), ['error']);
    assert.equal(names(app).includes('increment_dock_badge'), false);
    // The suppressed copy was counted elsewhere; an interaction here clears it.
    await app.page.click('p');
    await app.waitForCall('clear_dock_badge');
  });
});

test('click by focus: background, no interaction, within 60 s, once', async () => {
  await withBridge({}, async (app) => {
    const clicked = () => app.page.evaluate(() => window.clicks);
    const raise = () => app.page.evaluate(() => new Promise((resolve) => {
      window.clicks = 0;
      const n = new Notification('m');
      n.onclick = () => { window.clicks += 1; };
      n.onshow = () => resolve();
    }));
    const focus = () => app.page.evaluate(() => window.dispatchEvent(new Event('focus')));

    await raise();
    await focus();
    await focus();
    assert.equal(await clicked(), 1);

    // An interaction inside the page before the focus cancels it.
    await raise();
    await app.page.keyboard.press('Shift');
    await focus();
    assert.equal(await clicked(), 0);

    // Exactly 60 s still clicks; later does not.
    for (const [shift, expected] of [[60000, 1], [60001, 0]]) {
      await app.page.evaluate(() => {
        window.realNow = window.realNow || Date.now;
        window.fakeNow = window.realNow.call(Date);
        Date.now = () => window.fakeNow;
      });
      await raise();
      await app.page.evaluate((shift) => { window.fakeNow += shift; }, shift);
      await focus();
      assert.equal(await clicked(), expected, `after ${shift} ms`);
      await app.page.evaluate(() => { Date.now = window.realNow; });
    }
  });
  await withBridge({ focused: true }, async (app) => {
    await app.page.evaluate(() => new Promise((resolve) => {
      window.clicks = 0;
      const n = new Notification('m');
      n.onclick = () => { window.clicks += 1; };
      n.onshow = () => resolve();
    }));
    await app.page.evaluate(() => window.dispatchEvent(new Event('focus')));
    assert.equal(await app.page.evaluate(() => window.clicks), 0);
  });
});

test('the automatic count: unread notifications raise the badge, the next interaction clears it', async () => {
  const held = deferred();
  let sent = 0;
  await withBridge({ answer: (command) => {
    if (command !== 'send_notification') return null;
    sent += 1;
    return sent === 2 ? held.promise : SHOWN;
  } }, async (app) => {
    await app.page.evaluate(() => new Promise((resolve) => { new Notification('one').onshow = resolve; }));
    await app.waitForCall('increment_dock_badge');
    // Answered after an interaction: shown but not counted.
    await app.page.evaluate(() => {
      const second = new Notification('two');
      window.secondShown = new Promise((resolve) => { second.onshow = resolve; });
    });
    await app.waitForCall('send_notification', 2);
    await app.page.click('p');
    await app.waitForCall('clear_dock_badge');
    held.resolve(SHOWN);
    await app.page.evaluate(() => window.secondShown.then(() => true));
    await app.sync();
    assert.equal(app.commands('increment_dock_badge').length, 1);
    assert.equal(app.commands('clear_dock_badge').length, 1);
  });
});

test('setAppBadge and clearAppBadge normalise the count; a page-managed badge stops the count', async () => {
  await withBridge({}, async (app) => {
    const results = await app.page.evaluate(async () => {
      const outcome = async (p) => p.then(() => 'ok', (e) => `${e.name}: ${e.message}`);
      return [
        await outcome(navigator.setAppBadge()),
        await outcome(navigator.setAppBadge(0)),
        await outcome(navigator.setAppBadge(-3)),
        await outcome(navigator.setAppBadge(2.9)),
        await outcome(navigator.setAppBadge(250000)),
        await outcome(navigator.setAppBadge('3')),
        await outcome(navigator.setAppBadge(NaN)),
        await outcome(navigator.setAppBadge(null)),
        await outcome(navigator.setAppBadge(Infinity)),
      ];
    });
    const typeError = 'TypeError: Badge count must be a finite number.';
    assert.deepEqual(results, ['ok', 'ok', 'ok', 'ok', 'ok', typeError, typeError, typeError, typeError]);
    assert.deepEqual(app.calls.map((c) => [c.command, c.args]), [
      ['set_dock_badge_label', { label: '•' }],
      ['clear_dock_badge', undefined],
      ['clear_dock_badge', undefined],
      ['set_dock_badge', { count: 2 }],
      ['set_dock_badge', { count: 99999 }],
    ]);
    app.calls.length = 0;
    await app.page.evaluate(() => navigator.setAppBadge(5));
    await app.page.evaluate(() => new Promise((resolve) => { new Notification('x').onshow = resolve; }));
    await app.page.click('p');
    await app.page.evaluate(() => navigator.clearAppBadge());
    await app.page.evaluate(() => new Promise((resolve) => { new Notification('y').onshow = resolve; }));
    await app.sync();
    assert.deepEqual(app.calls.map((c) => c.command), [
      'set_dock_badge', 'send_notification', 'clear_dock_badge', 'send_notification', 'increment_dock_badge',
    ]);
  });
});

test('permission is "granted", read-only as the platform\'s, and never stops a notification', async () => {
  await withBridge({}, async (app) => {
    const result = await app.page.evaluate(async () => {
      const order = [];
      const promise = Notification.requestPermission((p) => order.push(`callback ${p}`));
      order.push('returned');
      order.push(`resolved ${await promise}`);
      try {
        Notification.permission = 'denied';
      } catch (error) {
        order.push(error.constructor.name);
      }
      order.push(`now ${Notification.permission} ${await Notification.requestPermission()}`);
      new Notification('still sent');
      return order;
    });
    assert.deepEqual(result, ['callback granted', 'returned', 'resolved granted', 'now granted granted']);
    await app.waitForCall('send_notification');
  });
});
