// Keyboard shortcuts, zoom, clipboard keys, full screen and the drag strip.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { launchBrowser, startServer, openApp, page, reject, waitFor } from './harness.mjs';

let browser;
let site;
before(async () => {
  browser = await launchBrowser();
  site = await startServer();
  site.route('/k.html', page(`
    <input id="input"><textarea id="area"></textarea><div id="editable" contenteditable>some text</div>
    <button id="fs">full screen</button><div style="height: 3000px">tall</div>
    <script>
      document.getElementById('fs').onclick = () => document.documentElement.requestFullscreen();
      window.addEventListener('load', () => window.addEventListener('keydown', (e) => {
        window.lastKey = { key: e.key, prevented: e.defaultPrevented };
      }));
      document.getElementById('input').addEventListener('keydown', (e) => {
        window.inputKeys = (window.inputKeys || []).concat(e.key);
      });
    </script>`));
  site.route('/grab.html', page(`<script>window.addEventListener('keydown', (e) => {
    if (e.ctrlKey && e.key === 'w') e.preventDefault(); });</script><p>grab</p>`));
  // Fields of several lines well down a long page, scrolled to 300 px; an editor that takes
  // Ctrl+ArrowDown itself.
  site.route('/fields.html', page(`<div style="height: 400px"></div>
    <textarea id="area" rows="6">one\ntwo\nthree</textarea><input id="line" value="single line">
    <div id="rich" contenteditable><p>one</p><p>two</p><p>three</p></div>
    <div id="own" contenteditable>one<br>two</div><div style="height: 3000px"></div>
    <script>
      document.getElementById('own').addEventListener('keydown', (e) => {
        if (e.ctrlKey && e.key === 'ArrowDown') { e.preventDefault(); window.ownKeys = (window.ownKeys || 0) + 1; }
      });
    </script>`));
  // A map in the top half that zooms itself on Ctrl+wheel, above a long page.
  site.route('/map.html', page(`<div id="map" style="height: 300px; background: #ccc"></div>
    <div style="height: 3000px"></div><script>
      document.getElementById('map').addEventListener('wheel', (e) => {
        if (e.ctrlKey) { e.preventDefault(); window.mapWheels = (window.mapWheels || 0) + 1; }
      }, { passive: false });
    </script>`));
  // An editor that takes Ctrl+[ and Ctrl+= itself, on keydown.
  site.route('/editor.html', page(`<div id="ed" contenteditable>text</div><script>
    document.getElementById('ed').addEventListener('keydown', (e) => {
      if (e.ctrlKey && (e.key === '[' || e.key === '=')) e.preventDefault();
    });</script>`));
});
after(async () => {
  await browser?.close();
  await site?.close();
});

// Runs `fn` on a fresh page; without a platform, once as Windows and once as Linux, the two
// desktops on which the keys apply.
async function withKeys(options, fn, path = '/k.html') {
  if (options.platform === undefined) {
    for (const platform of ['Windows', 'Linux']) await withKeys({ ...options, platform }, fn, path);
    return;
  }
  const app = await openApp(browser, {
    ...options, config: { url: `${site.origin}/k.html`, ...(options.config || {}) },
  });
  try {
    await app.page.goto(`${site.origin}${path}`);
    await fn(app);
    assert.deepEqual(app.errors, [], options.platform);
  } finally {
    await app.close();
  }
}

const commandsOf = (app) => app.calls.map((c) => [c.command, c.args]);

test('navigation keys go to webview_navigate and fall back to the page when refused', async () => {
  await withKeys({}, async (app) => {
    for (const key of ['Control+BracketLeft', 'Control+BracketRight', 'Control+r', 'Alt+ArrowLeft', 'Alt+ArrowRight']) {
      await app.page.keyboard.press(key);
    }
    await app.page.keyboard.press('Control+Shift+R');
    await app.sync();
    assert.deepEqual(commandsOf(app), [
      ['webview_navigate', { action: 'back' }], ['webview_navigate', { action: 'forward' }],
      ['webview_navigate', { action: 'reload' }], ['webview_navigate', { action: 'back' }],
      ['webview_navigate', { action: 'forward' }],
    ]);
    await app.page.keyboard.press('Control+ArrowDown');
    await waitFor(() => app.page.evaluate(() => window.scrollY > 1000), 'scrolled to the bottom');
    await app.page.keyboard.press('Control+ArrowUp');
    await waitFor(() => app.page.evaluate(() => window.scrollY === 0), 'scrolled to the top');
  });
  await withKeys({ answer: (command) => (command === 'webview_navigate' ? reject('not allowed') : null) }, async (app) => {
    await app.page.goto(`${site.origin}/second.html`);
    await app.page.keyboard.press('Control+BracketLeft');
    await app.page.waitForURL(`${site.origin}/k.html`);
  });
});

test('the keyup keys judge Ctrl by its state when the letter went down', async () => {
  await withKeys({}, async (app) => {
    // Ctrl released a moment before the letter, as fast typists and key-sending tools do.
    for (const key of ['Equal', 'r', 'BracketLeft']) {
      await app.page.keyboard.down('Control');
      await app.page.keyboard.down(key);
      await app.page.keyboard.up('Control');
      await app.page.keyboard.up(key);
    }
    // Ctrl pressed only after the letter went down is no shortcut.
    await app.page.keyboard.down('Equal');
    await app.page.keyboard.down('Control');
    await app.page.keyboard.up('Equal');
    await app.page.keyboard.up('Control');
    // A release whose press the page never saw (the window took it) does nothing.
    await app.page.evaluate(() => document.dispatchEvent(
      new KeyboardEvent('keyup', { key: 'r', code: 'KeyR', ctrlKey: true, bubbles: true })));
    await app.sync();
    assert.deepEqual(commandsOf(app), [
      ['set_zoom', { percent: 110 }], ['webview_navigate', { action: 'reload' }],
      ['webview_navigate', { action: 'back' }],
    ]);
  });
});

test('Ctrl+ArrowUp and Ctrl+ArrowDown move a field\'s caret by paragraphs and leave the page still', async () => {
  // Where the caret is, as [start, end] in the field's text, and how far the page is scrolled.
  const caretOf = (app, id) => app.page.evaluate((id) => {
    const field = document.getElementById(id);
    if (field.isContentEditable) {
      const range = getSelection().getRangeAt(0);
      const before = document.createRange();
      before.setStart(field, 0);
      before.setEnd(range.startContainer, range.startOffset);
      return [before.toString().length, before.toString().length + range.toString().length, scrollY];
    }
    return [field.selectionStart, field.selectionEnd, scrollY];
  }, id);
  // [field, keys pressed from its start, caret after them]
  const cases = [
    ['area', ['Control+ArrowDown'], [4, 4]],
    ['area', ['Control+ArrowDown', 'Control+ArrowDown', 'Control+ArrowUp'], [4, 4]],
    ['area', ['Control+ArrowDown', 'Control+Shift+ArrowDown'], [4, 8]],
    ['line', ['Control+ArrowDown'], [11, 11]],
    ['rich', ['Control+ArrowDown'], [3, 3]],
  ];
  for (const config of [{}, { disabled_web_shortcuts: true }]) {
    await withKeys({ config }, async (app) => {
      for (const [id, keys, caret] of cases) {
        const what = JSON.stringify({ config, id, keys });
        await app.page.evaluate((id) => {
          scrollTo(0, 300);
          const field = document.getElementById(id);
          field.focus();
          if (field.setSelectionRange) field.setSelectionRange(0, 0);
          else getSelection().collapse(field.firstChild.firstChild || field.firstChild, 0);
        }, id);
        for (const key of keys) await app.page.keyboard.press(key);
        await app.sync();
        assert.deepEqual(await caretOf(app, id), [...caret, 300], what);
      }
      // An editor that takes the key keeps it; nothing scrolls either.
      await app.page.focus('#own');
      await app.page.keyboard.press('Control+ArrowDown');
      await app.sync();
      assert.deepEqual(await app.page.evaluate(() => [window.ownKeys, scrollY]), [1, 300]);
      assert.deepEqual(app.calls, []);
    }, '/fields.html');
  }
});

test('zoom steps of 10 between 30 and 200, stored under "htmlZoom"', async () => {
  const cases = [
    ['195%', 'Equal', 200], ['200%', 'Equal', 200], ['35%', 'Minus', 30], ['abc', 'Equal', 110],
    ['500%', 'Equal', 200], ['500%', 'Minus', 490], ['150%', 'Digit0', 100], [null, '+', 110],
  ];
  await withKeys({}, async (app) => {
    for (const [stored, key, expected] of cases) {
      await app.page.evaluate((stored) => {
        if (stored === null) localStorage.removeItem('htmlZoom');
        else localStorage.setItem('htmlZoom', stored);
      }, stored);
      const before = app.commands('set_zoom').length;
      await app.page.keyboard.down('Control');
      await app.page.keyboard.press(key);
      await app.page.keyboard.up('Control');
      const call = await app.waitForCall('set_zoom', before + 1);
      assert.deepEqual(call.args, { percent: expected }, `${stored} ${key}`);
      assert.equal(await app.page.evaluate(() => localStorage.getItem('htmlZoom')), `${expected}%`);
    }
  });
});

test('Ctrl+wheel zooms in the steps of the zoom keys; a page that prevents the wheel keeps it', async () => {
  const percents = (app) => app.commands('set_zoom').map((c) => c.args.percent);
  await withKeys({}, async (app) => {
    await app.page.mouse.move(100, 500);
    await app.page.keyboard.down('Control');
    // A notch each way, then a touchpad's glide: a step for each 50 px in one direction.
    await app.page.mouse.wheel(0, -100);
    await app.waitForCall('set_zoom', 1);
    await app.page.mouse.wheel(0, 100);
    await app.waitForCall('set_zoom', 2);
    for (let i = 0; i < 4; i++) await app.page.mouse.wheel(0, -10);
    await app.page.mouse.wheel(0, 10);
    for (let i = 0; i < 5; i++) await app.page.mouse.wheel(0, -10);
    await app.waitForCall('set_zoom', 3);
    // Over the map the wheel is the map's; the key after it is the next step from 110.
    await app.page.mouse.move(100, 100);
    await app.page.mouse.wheel(0, -100);
    await app.page.keyboard.press('Equal');
    await app.waitForCall('set_zoom', 4);
    await app.page.keyboard.up('Control');
    // Without Ctrl the wheel scrolls.
    await app.page.mouse.move(100, 500);
    await app.page.mouse.wheel(0, 200);
    await waitFor(() => app.page.evaluate(() => window.scrollY > 0), 'the page scrolled');
    await app.sync();
    assert.deepEqual(percents(app), [110, 100, 110, 120]);
    assert.deepEqual(await app.page.evaluate(() => [localStorage.getItem('htmlZoom'), window.mapWheels]),
      ['120%', 1]);
  }, '/map.html');
});

test('a key that the page handled on keydown is the page\'s', async () => {
  await withKeys({}, async (app) => {
    await app.page.focus('#ed');
    for (const key of ['Control+BracketLeft', 'Control+Equal']) await app.page.keyboard.press(key);
    await app.sync();
    assert.deepEqual(app.calls, []);
    // The same keys outside the editor are the program's.
    await app.page.evaluate(() => document.activeElement.blur());
    for (const key of ['Control+BracketLeft', 'Control+Equal']) await app.page.keyboard.press(key);
    await app.sync();
    assert.deepEqual(commandsOf(app), [['webview_navigate', { action: 'back' }], ['set_zoom', { percent: 110 }]]);
  }, '/editor.html');
});

test('the zoom keys work where local storage throws; only remembering is skipped', async () => {
  const storageThrows = () => {
    for (const name of ['getItem', 'setItem']) {
      Storage.prototype[name] = () => {
        throw new DOMException('storage disabled', 'SecurityError');
      };
    }
  };
  await withKeys({ preScript: storageThrows, config: { zoom: 120 } }, async (app) => {
    for (const key of ['Control+Equal', 'Control+Equal', 'Control+Minus']) await app.page.keyboard.press(key);
    await app.sync();
    assert.deepEqual(app.commands('set_zoom').map((c) => c.args.percent), [120, 130, 140, 130]);
  });
});

test('the default zoom at load: the stored value, else a configured zoom other than 100', async () => {
  for (const [config, stored, expected] of [[{ zoom: 100 }, null, []], [{ zoom: 120 }, null, [120]], [{ zoom: 120 }, '500%', [500]], [{}, null, []]]) {
    await withKeys({ config }, async (app) => {
      if (stored) {
        await app.page.evaluate((s) => localStorage.setItem('htmlZoom', s), stored);
        await app.page.reload();
      }
      await app.sync();
      const percents = app.commands('set_zoom').map((c) => c.args.percent);
      assert.deepEqual(stored ? percents.slice(-1) : percents, expected, JSON.stringify({ config, stored }));
    });
  }
});

test('window keys: close, quit, copy address, home; a page that takes Ctrl+W keeps it', async () => {
  await withKeys({ contextOptions: { permissions: ['clipboard-read', 'clipboard-write'] } }, async (app) => {
    await app.page.keyboard.down('Control');
    await app.page.keyboard.down('w');
    await app.page.keyboard.down('w');
    await app.page.keyboard.up('w');
    await app.page.keyboard.up('Control');
    await app.page.keyboard.press('Control+q');
    await app.page.keyboard.press('Control+l');
    await app.page.keyboard.press('Control+Shift+H');
    await app.sync();
    assert.deepEqual(commandsOf(app), [
      ['shell_window_command:close', { label: 'orlo' }], ['quit_app', undefined],
      ['webview_navigate', { action: 'home' }],
    ]);
    await waitFor(async () => (await app.page.evaluate(() => navigator.clipboard.readText())) === `${site.origin}/k.html`,
      'the copied address');
  });
  await withKeys({}, async (app) => {
    await app.page.keyboard.press('Control+w');
    await app.sync();
    assert.deepEqual(app.calls, []);
  }, '/grab.html');
  await withKeys({ config: { page_popup: true } }, async (app) => {
    await app.page.keyboard.press('Control+Shift+H');
    await app.sync();
    assert.deepEqual(app.calls, []);
  });
  // Home on a page of another origin, where the command is refused: the configured address.
  await withKeys({ answer: (command) => (command === 'webview_navigate' ? reject('not allowed') : null) }, async (app) => {
    await app.page.goto(`${site.otherSite}/elsewhere.html`);
    await app.page.keyboard.press('Control+Shift+H');
    await app.page.waitForURL(`${site.origin}/k.html`);
  });
});

test('the home address of a local window is under the local asset origin', async () => {
  for (const [platform, expected] of [['Windows', 'http://orlo.localhost/index.html'], ['Linux', 'orlo://localhost/index.html']]) {
    await withKeys({ platform, config: { url: 'index.html', url_type: 'local' } }, async (app) => {
      assert.equal(await app.page.evaluate(() => packagedHomeUrl()), expected);
    });
  }
});

test('F11 toggles the window full screen, or ends the page full screen first', async () => {
  await withKeys({ answer: (command) => (command === 'shell_window_command:is_fullscreen' ? false : null) }, async (app) => {
    await app.page.keyboard.press('F11');
    const call = await app.waitForCall('shell_window_command:set_fullscreen');
    assert.deepEqual(call.args, { label: 'orlo', value: true });
    assert.equal(await app.page.evaluate(() => window.lastKey), undefined);

    await app.page.click('#fs');
    await waitFor(() => app.page.evaluate(() => !!document.fullscreenElement), 'page full screen');
    await app.page.keyboard.press('F11');
    await waitFor(() => app.page.evaluate(() => !document.fullscreenElement), 'page full screen ended');
    await app.sync();
    assert.equal(app.commands('shell_window_command:set_fullscreen').length, 1);
    assert.equal(app.commands('shell_window_command:is_fullscreen').length, 2);
  });
});

test('with disabled_web_shortcuts the page keys are off, the clipboard and input-method rules stay', async () => {
  await withKeys({ config: { disabled_web_shortcuts: true } }, async (app) => {
    for (const key of ['Control+r', 'F11', 'Control+w', 'Control+Equal']) await app.page.keyboard.press(key);
    await app.sync();
    assert.deepEqual(app.calls, []);
    await app.page.focus('#input');
    await app.page.keyboard.type('abc');
    await app.page.keyboard.press('Control+a');
    assert.deepEqual(await app.page.evaluate(() => {
      const input = document.getElementById('input');
      return [window.lastKey, input.selectionStart, input.selectionEnd];
    }), [{ key: 'a', prevented: true }, 0, 3]);
    await app.page.evaluate(() => {
      window.inputKeys = [];
      const input = document.getElementById('input');
      input.dispatchEvent(new KeyboardEvent('keydown', { key: 'Process', bubbles: true }));
      input.dispatchEvent(new KeyboardEvent('keydown', { key: 'Enter', keyCode: 229, bubbles: true }));
      input.dispatchEvent(new KeyboardEvent('keydown', { key: 'Enter', bubbles: true }));
    });
    assert.deepEqual(await app.page.evaluate(() => window.inputKeys), ['Enter']);
  });
});

test('on macOS only Command+ArrowUp and Command+ArrowDown apply', async () => {
  await withKeys({ platform: 'macOS' }, async (app) => {
    for (const key of ['Control+r', 'Meta+r', 'F11', 'Control+w', 'Meta+BracketLeft']) await app.page.keyboard.press(key);
    await app.page.keyboard.press('Meta+ArrowDown');
    await waitFor(() => app.page.evaluate(() => window.scrollY > 1000), 'scrolled to the bottom');
    await app.sync();
    assert.deepEqual(app.calls, []);
  });
});

test('clipboard keys: copy only with something to copy, select all in editable elements', async () => {
  await withKeys({}, async (app) => {
    await app.page.keyboard.press('Control+c');
    assert.deepEqual(await app.page.evaluate(() => window.lastKey), { key: 'c', prevented: false });
    await app.page.focus('#editable');
    await app.page.keyboard.press('Control+a');
    assert.equal(await app.page.evaluate(() => getSelection().toString()), 'some text');
    await app.page.keyboard.press('Control+c');
    assert.deepEqual(await app.page.evaluate(() => window.lastKey), { key: 'c', prevented: true });
  });
});

test('the paste fallback pastes at the key release when the web view fired no paste event', async () => {
  const permissions = { contextOptions: { permissions: ['clipboard-read', 'clipboard-write'] } };
  // The page hides the paste event from the scripts and cancels the engine's own paste, which is
  // what a web view that fires no paste event looks like to them.
  // It also counts the fallback's clipboard reads: the fallback decides at the key's release
  // whether to read, so a count of 0 then proves that nothing more will be pasted.
  const hidePaste = () => {
    window.addEventListener('paste', (e) => {
      if (!window.hidePaste) return;
      e.preventDefault();
      e.stopImmediatePropagation();
    }, true);
    window.clipboardReads = 0;
    const readText = Clipboard.prototype.readText;
    Clipboard.prototype.readText = function () {
      window.clipboardReads += 1;
      return readText.call(this);
    };
  };
  // [paste event hidden, ms between press and release, pasted text, fallback reads]
  const cases = [[false, 0, 'clip', 0], [true, 5000, 'clip', 1], [true, 5001, '', 0]];
  for (const [hide, held, expected, reads] of cases) {
    await withKeys({ ...permissions, preScript: hidePaste }, async (app) => {
      const what = JSON.stringify({ hide, held });
      await app.page.clock.install({ time: 1_000_000 });
      await app.page.clock.pauseAt(1_001_000);
      await app.page.evaluate((hide) => {
        window.hidePaste = hide;
        return navigator.clipboard.writeText('clip');
      }, hide);
      await app.page.focus('#area');
      await app.page.keyboard.down('Control');
      await app.page.keyboard.down('v');
      await app.page.clock.runFor(held);
      await app.page.keyboard.up('v');
      await app.page.keyboard.up('Control');
      assert.equal(await app.page.evaluate(() => window.clipboardReads), reads, what);
      if (expected) {
        await waitFor(() => app.page.evaluate(() => document.getElementById('area').value !== ''), what);
      }
      assert.equal(await app.page.evaluate(() => document.getElementById('area').value), expected, what);
    });
  }
});

test('the drag strip of a window without decorations drags and toggles full screen', async () => {
  await withKeys({ config: { hide_window_decorations: true }, answer: (c) => (c.endsWith('is_fullscreen') ? true : null) }, async (app) => {
    assert.equal(await app.page.evaluate(() => !!document.getElementById('orlo-top-dom')), true);
    await app.page.evaluate(() => Object.assign(document.getElementById('orlo-top-dom').style,
      { position: 'fixed', top: '0', left: '0', width: '100%', height: '20px', zIndex: '99999' }));
    await app.page.mouse.click(50, 5);
    await app.page.mouse.dblclick(50, 5);
    await app.waitForCall('shell_window_command:set_fullscreen');
    await app.sync();
    assert.deepEqual(app.calls.map((c) => c.command), [
      'shell_window_command:start_dragging', 'shell_window_command:start_dragging',
      'shell_window_command:is_fullscreen', 'shell_window_command:set_fullscreen',
    ]);
    assert.equal(app.commands('shell_window_command:set_fullscreen')[0].args.value, false);
  });
  await withKeys({}, async (app) => {
    assert.equal(await app.page.evaluate(() => document.getElementById('orlo-top-dom')), null);
  });
});
