// Find in page: matching, highlighting, stepping, the find bar and its keys, page changes, and the
// window without enable_find.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import {
  launchBrowser, startServer, openApp, page, programMainFrameScripts, waitFor,
} from './harness.mjs';

const MAC_AGENT = 'Mozilla/5.0 (Macintosh; Intel Mac OS X 10_15_7) AppleWebKit/537.36 ' +
  '(KHTML, like Gecko) Chrome/130.0.0.0 Safari/537.36';

let browser;
let site;
before(async () => {
  browser = await launchBrowser();
  site = await startServer();
  site.route('/f.html', page(`
    <p id="text">ab xx ab yy ab</p>
    <script>
      window.pageKeys = [];
      window.addEventListener('keydown', (e) => window.pageKeys.push(e.key));
    </script>`));
  site.route('/own-find.html', page(`<p>ab</p><script>
    document.addEventListener('keydown', (e) => { if (e.ctrlKey && e.key === 'f') e.preventDefault(); });
  </script>`));
});
after(async () => {
  await browser?.close();
  await site?.close();
});

async function withFind(options, fn, pathname = '/f.html') {
  const config = { url: `${site.origin}/`, enable_find: true, ...(options.config || {}) };
  const app = await openApp(browser, {
    mainFrameScripts: programMainFrameScripts(config), ...options, config,
  });
  try {
    await fn(app, async () => app.page.goto(`${site.origin}${pathname}`));
    assert.deepEqual(app.errors, []);
  } finally {
    await app.close();
  }
}

const state = (app) => app.page.evaluate(() => window.orloFind.getState());
const bar = (app) => app.page.evaluate(() => {
  const panel = document.getElementById('orlo-find-panel');
  if (!panel) return null;
  return {
    visible: panel.getAttribute('data-visible'),
    counter: panel.querySelector('[data-orlo-find-counter]').textContent,
    status: panel.querySelector('[data-orlo-find-status]').textContent,
    value: panel.querySelector('input').value,
    focused: document.activeElement === panel.querySelector('input'),
  };
});
const waitForCounter = (app, counter) =>
  waitFor(async () => (await bar(app))?.counter === counter, `counter ${counter}`);

test('matches: case-insensitive, never overlapping, never across nodes, only visible text', async () => {
  const cases = [
    ['<p>abab</p>', 'ab', 2],
    ['<p>aaaa</p>', 'aa', 2],
    ['<p>Hello hello HELLO</p>', 'hElLo', 3],
    ['<p><b>wo</b>rd</p>', 'word', 0],
    ['<p>needle</p><p style="display:none">needle</p><p style="visibility:hidden">needle</p>' +
      '<input value="needle"><textarea>needle</textarea><select><option>needle</option></select>' +
      '<script>"needle"</script><style>/* needle */</style><noscript>needle</noscript>' +
      '<div contenteditable>needle <b>needle</b></div><div contenteditable="true">needle</div>' +
      '<div hidden><p>needle</p></div><div aria-hidden="true"><span>needle</span></div>' +
      '<div aria-hidden="false">needle</div>', 'NEEDLE', 4],
    ['<p>abc</p>', '', 0],
  ];
  await withFind({}, async (app, load) => {
    await load();
    for (const [html, query, count] of cases) {
      const result = await app.page.evaluate(([html, query]) => {
        document.body.innerHTML = html;
        const found = window.orloFind.search(query);
        const ranges = window.CSS.highlights.get('orlo-find-match');
        return { found, texts: ranges ? [...ranges].map((r) => r.toString()) : [] };
      }, [html, query]);
      assert.equal(result.found.matchCount, count, `${query} in ${html}`);
      assert.equal(result.found.activeIndex, count > 0 ? 0 : -1);
      assert.equal(result.found.query, query);
      assert.ok(result.texts.every((t) => t.toLowerCase() === query.toLowerCase()), result.texts.join());
    }
    // The panel's own texts are never matched ("0/0" holds a slash).
    await app.page.evaluate(() => window.orloFind.open());
    assert.equal((await app.page.evaluate(() => window.orloFind.search('/'))).matchCount, 0);
  });
});

test('more than 1000 occurrences stop at 1000 and the counter says so', async () => {
  await withFind({}, async (app, load) => {
    await load();
    const found = await app.page.evaluate(() => {
      document.body.innerHTML = `<p>${'ab '.repeat(700)}</p><p>${'ab '.repeat(700)}</p>`;
      window.orloFind.open();
      return window.orloFind.search('ab');
    });
    assert.deepEqual([found.matchCount, found.truncated], [1000, true]);
    assert.equal((await bar(app)).counter, '1/1000+');
    const previous = await app.page.evaluate(() => window.orloFind.previous());
    assert.equal(previous.activeIndex, 999);
    assert.equal((await bar(app)).counter, '1000/1000+');
  });
});

test('the find bar: keys, buttons, wrapping, closing and opening again', async () => {
  await withFind({}, async (app, load) => {
    await load();
    assert.equal(await bar(app), null, 'no panel before first use');
    await app.page.keyboard.press('Control+f');
    await waitFor(async () => (await bar(app))?.focused, 'the field focused');
    const structure = await app.page.evaluate(() => {
      const panel = document.getElementById('orlo-find-panel');
      const attrs = (el) => Object.fromEntries([...el.attributes].map((a) => [a.name, a.value]));
      return {
        parent: panel.parentElement.tagName,
        panel: attrs(panel),
        children: [...panel.children].map((el) => [el.tagName, el.textContent, attrs(el)]),
        spellcheck: panel.querySelector('input').spellcheck,
        // An adopted sheet, no inline style element.
        style: document.querySelectorAll('style').length === 0 && document.adoptedStyleSheets.length > 0,
        look: (({ position, top, right, zIndex, display }) => ({ position, top, right, zIndex, display }))(
          getComputedStyle(panel)),
      };
    });
    assert.deepEqual(structure, {
      parent: 'BODY',
      panel: { id: 'orlo-find-panel', role: 'search', 'aria-label': 'Find in page', 'data-visible': 'true' },
      children: [
        ['INPUT', '', { type: 'search', autocomplete: 'off', spellcheck: 'false', placeholder: 'Find', 'aria-label': 'Find in page' }],
        ['SPAN', '0/0', { 'data-orlo-find-counter': '' }],
        ['BUTTON', '<', { type: 'button', title: 'Find Previous', 'aria-label': 'Find Previous' }],
        ['BUTTON', '>', { type: 'button', title: 'Find Next', 'aria-label': 'Find Next' }],
        ['BUTTON', 'x', { type: 'button', title: 'Close Find', 'aria-label': 'Close Find' }],
        ['SPAN', '', { 'data-orlo-find-status': '' }],
      ],
      spellcheck: false,
      style: true,
      look: { position: 'fixed', top: '14px', right: '14px', zIndex: '2147483647', display: 'flex' },
    });

    await app.page.keyboard.type('AB');
    // On a busy machine "A" alone may be searched first (it has the same count).
    await waitFor(async () => (await state(app)).query === 'AB', 'the search for AB');
    await waitForCounter(app, '1/3');
    const activeStart = () => app.page.evaluate(() =>
      [...window.CSS.highlights.get('orlo-find-active')][0].startOffset);
    assert.equal(await activeStart(), 0);
    assert.equal(await app.page.evaluate(() => window.CSS.highlights.get('orlo-find-match').size), 3);

    const steps = [
      ['Enter', '2/3'], ['Enter', '3/3'], ['Enter', '1/3'], ['Shift+Enter', '3/3'],
      ['Control+g', '1/3'], ['Control+Shift+G', '3/3'], ['button:>', '1/3'], ['button:<', '3/3'],
    ];
    for (const [key, counter] of steps) {
      if (key.startsWith('button:')) {
        await app.page.click(`#orlo-find-panel button:text-is("${key.slice(7)}")`);
        await app.page.focus('#orlo-find-panel input');
      } else {
        await app.page.keyboard.press(key);
      }
      assert.equal((await bar(app)).counter, counter, key);
    }
    assert.equal(await activeStart(), 12);
    // Enter and Escape in the field stay in the field.
    assert.ok(!(await app.page.evaluate(() => window.pageKeys)).includes('Enter'));

    await app.page.keyboard.press('Escape');
    assert.deepEqual(await bar(app), { visible: null, counter: '0/0', status: '', value: 'AB', focused: false });
    assert.deepEqual(await state(app), {
      enabled: true, isOpen: false, query: 'AB', matchCount: 0, activeIndex: -1, truncated: false,
    });
    assert.deepEqual(await app.page.evaluate(() => [window.CSS.highlights.has('orlo-find-match'),
      window.CSS.highlights.has('orlo-find-active'),
      getComputedStyle(document.getElementById('orlo-find-panel')).display]), [false, false, 'none']);
    assert.ok(!(await app.page.evaluate(() => window.pageKeys)).includes('Escape'));

    // Opening again searches the same text, focuses and selects it; so does Ctrl+F while open.
    for (let round = 0; round < 2; round += 1) {
      await app.page.keyboard.press('Control+f');
      await waitForCounter(app, '1/3');
      await waitFor(() => app.page.evaluate(() => {
        const input = document.querySelector('#orlo-find-panel input');
        return document.activeElement === input && input.selectionStart === 0 && input.selectionEnd === 2;
      }), 'the field focused and selected');
      await app.page.keyboard.press('Enter');
      assert.equal((await bar(app)).counter, '2/3');
      await app.page.evaluate(() => document.querySelector('#orlo-find-panel input').blur());
    }

    await app.page.evaluate(() => window.orloFind.search('zzz'));
    assert.deepEqual(await bar(app), { visible: 'true', counter: '0/0', status: 'No results', value: 'zzz', focused: false });
    await app.page.evaluate(() => window.orloFind.search(''));
    assert.deepEqual(await bar(app), { visible: 'true', counter: '0/0', status: '', value: '', focused: false });
    await app.page.click('#orlo-find-panel button[title="Close Find"]');
    assert.equal((await state(app)).isOpen, false);
  });
});

test('closing gives the keys back where they were, and Tab goes on from there', async () => {
  site.route('/links.html', page(
    '<a id="one" href="#1">one</a> <a id="two" href="#2">two</a> <a id="three" href="#3">three</a>'));
  const focus = (app, id) => app.page.evaluate((id) => document.getElementById(id).focus(), id);
  const openBar = async (app) => {
    await app.page.keyboard.press('Control+f');
    await waitFor(async () => (await bar(app))?.focused, 'the field focused');
  };
  const cases = [
    { name: 'a focused link, Escape', before: (app) => focus(app, 'two'), back: 'two', tab: 'three' },
    { name: 'nothing focused: the page keeps the keys', back: 'BODY', tab: 'one' },
    {
      name: 'the close button',
      before: (app) => focus(app, 'two'),
      close: (app) => app.page.click('#orlo-find-panel button[title="Close Find"]'),
      back: 'two',
      tab: 'three',
    },
    {
      name: 'the element went away meanwhile',
      before: (app) => focus(app, 'two'),
      during: (app) => app.page.evaluate(() => document.getElementById('two').remove()),
      back: 'BODY',
      tab: 'one',
    },
    {
      name: 'Ctrl+F again from another element',
      before: (app) => focus(app, 'one'),
      during: async (app) => {
        await focus(app, 'two');
        await openBar(app);
      },
      back: 'two',
      tab: 'three',
    },
    {
      name: 'focus the user moved stays',
      before: (app) => focus(app, 'one'),
      during: (app) => focus(app, 'two'),
      close: (app) => app.page.evaluate(() => window.orloFind.close()),
      back: 'two',
      tab: 'three',
    },
  ];
  const active = (app) => app.page.evaluate(() =>
    document.hasFocus() && (document.activeElement.id || document.activeElement.tagName));
  await withFind({}, async (app, load) => {
    for (const c of cases) {
      await load();
      if (c.before) await c.before(app);
      await openBar(app);
      if (c.during) await c.during(app);
      await (c.close ? c.close(app) : app.page.keyboard.press('Escape'));
      assert.equal((await state(app)).isOpen, false, c.name);
      assert.equal(await active(app), c.back, c.name);
      await app.page.keyboard.press('Tab');
      assert.equal(await active(app), c.tab, c.name);
    }
  }, '/links.html');
});

test('next and previous search the field first when nothing was searched yet', async () => {
  await withFind({}, async (app, load) => {
    await load();
    await app.page.evaluate(() => {
      window.orloFind.open();
      document.querySelector('#orlo-find-panel input').value = 'ab';
    });
    assert.equal((await app.page.evaluate(() => window.orloFind.next())).activeIndex, 1);
    await app.page.evaluate(() => {
      window.orloFind.close();
      window.orloFind.search('');
      document.querySelector('#orlo-find-panel input').value = 'ab';
    });
    assert.equal((await app.page.evaluate(() => window.orloFind.previous())).activeIndex, 2);
    // With no matches nothing moves.
    const none = await app.page.evaluate(() => window.orloFind.search('zz') && window.orloFind.next());
    assert.deepEqual([none.matchCount, none.activeIndex], [0, -1]);
  });
});

test('without custom highlights matches are marks, and closing restores the text nodes', async () => {
  const preScript = () => {
    delete window.Highlight;
  };
  await withFind({ preScript }, async (app, load) => {
    await app.page.clock.install({ time: 1_000_000 });
    await app.page.clock.pauseAt(1_001_000);
    await load();
    const marks = () => app.page.evaluate(() => [...document.querySelectorAll('mark[data-orlo-find]')]
      .map((m) => [m.textContent, m.hasAttribute('data-orlo-find-active')]));
    const original = await app.page.evaluate(() => {
      document.body.insertAdjacentHTML('beforeend', '<p id="m">xAb ab <i>ab</i>y</p>');
      return document.getElementById('m').childNodes.length;
    });
    await app.page.evaluate(() => window.orloFind.open());
    await app.page.evaluate(() => window.orloFind.search('ab'));
    assert.equal((await state(app)).matchCount, 6);
    assert.deepEqual(await marks(), [['ab', true], ['ab', false], ['ab', false], ['Ab', false],
      ['ab', false], ['ab', false]]);
    await app.page.evaluate(() => window.orloFind.previous());
    assert.deepEqual((await marks()).map(([, active]) => active), [false, false, false, false, false, true]);
    assert.equal((await bar(app)).counter, '6/6');
    // Marks do not trigger another search by themselves.
    await app.page.clock.runFor(1000);
    assert.equal((await state(app)).activeIndex, 5);

    await app.page.evaluate(() => window.orloFind.close());
    assert.deepEqual(await marks(), []);
    assert.deepEqual(await app.page.evaluate(() => {
      const p = document.getElementById('m');
      return [p.childNodes.length, p.innerHTML, document.getElementById('text').childNodes.length];
    }), [original, 'xAb ab <i>ab</i>y', 1]);
  });
});

test('find keys: left to a page that prevents them, none with Shift or Alt, none on macOS', async () => {
  const decide = (app) => app.page.evaluate(() => [
    { key: 'f' }, { key: 'F', shiftKey: true }, { key: 'f', altKey: true }, { key: 'f', metaKey: true },
    { key: 'g' }, { key: 'G', shiftKey: true }, { key: 'x' }, { key: 'f', ctrlKey: false },
  ].map((event) => window.orloFind.getFindShortcutAction({ ctrlKey: true, ...event })));
  await withFind({}, async (app, load) => {
    await load();
    assert.deepEqual(await decide(app), ['open', '', '', '', 'next', 'previous', '', '']);
    for (const key of ['Control+Shift+F', 'Control+Alt+f', 'Meta+f']) await app.page.keyboard.press(key);
    assert.equal(await bar(app), null);
  });
  await withFind({}, async (app, load) => {
    await load();
    await app.page.keyboard.press('Control+f');
    assert.equal(await bar(app), null, 'the page kept its own Ctrl+F');
  }, '/own-find.html');
  await withFind({ contextOptions: { userAgent: MAC_AGENT }, platform: 'macOS' }, async (app, load) => {
    await load();
    assert.deepEqual(await decide(app), Array(8).fill(''));
    await app.page.keyboard.press('Control+f');
    assert.equal(await bar(app), null);
  });
  // Page shortcuts off leaves the find keys on.
  await withFind({ config: { disabled_web_shortcuts: true } }, async (app, load) => {
    await load();
    await app.page.keyboard.press('Control+f');
    await waitFor(async () => (await bar(app))?.visible === 'true', 'the panel open');
  });
});

test('page changes while open search again 120 ms after the last; own updates do not', async () => {
  await withFind({}, async (app, load) => {
    await app.page.clock.install({ time: 1_000_000 });
    await app.page.clock.pauseAt(1_001_000);
    await load();
    await app.page.evaluate(() => window.orloFind.open());
    await app.page.clock.runFor(20);
    await app.page.evaluate(() => window.orloFind.search('ab') && window.orloFind.next());
    // The counter changed under the watcher: no search follows.
    await app.page.clock.runFor(1000);
    assert.deepEqual(await state(app).then((s) => [s.matchCount, s.activeIndex]), [3, 1]);

    const add = (text) => app.page.evaluate((text) => {
      document.body.insertAdjacentHTML('beforeend', `<p>${text}</p>`);
    }, text);
    await add('ab');
    await app.page.clock.runFor(100);
    await add('more ab');
    await app.page.clock.runFor(119);
    assert.equal((await state(app)).matchCount, 3, 'not yet');
    await app.page.clock.runFor(1);
    // The refreshed search keeps the current match.
    assert.deepEqual(await state(app).then((s) => [s.matchCount, s.activeIndex]), [5, 1]);
    assert.equal((await bar(app)).counter, '2/5');
    // Text added before it moves it along: the same match stays current.
    await app.page.evaluate(() => document.body.insertAdjacentHTML('afterbegin', '<p>ab</p>'));
    await app.page.clock.runFor(120);
    assert.deepEqual(await state(app).then((s) => [s.matchCount, s.activeIndex]), [6, 2]);
    await app.page.evaluate(() => document.body.firstElementChild.remove());
    await app.page.clock.runFor(120);
    assert.deepEqual(await state(app).then((s) => [s.matchCount, s.activeIndex]), [5, 1]);
    // Changed text counts too.
    await app.page.evaluate(() => {
      document.getElementById('text').firstChild.data = 'no match here';
    });
    await app.page.clock.runFor(120);
    assert.equal((await state(app)).matchCount, 2);

    // A search from outside with the panel closed highlights but does not follow changes.
    await app.page.evaluate(() => window.orloFind.close() && window.orloFind.search('ab'));
    assert.equal((await state(app)).matchCount, 2);
    await add('ab');
    await app.page.clock.runFor(1000);
    assert.deepEqual(await state(app).then((s) => [s.isOpen, s.matchCount]), [false, 2]);
  });
});

test('the current match is scrolled to the middle of the view', async () => {
  site.route('/tall.html', page('<div style="height: 4000px">top</div><p id="far">far away</p><div style="height: 4000px"></div>'));
  await withFind({}, async (app, load) => {
    await load();
    await app.page.evaluate(() => window.orloFind.search('away'));
    await waitFor(() => app.page.evaluate(() => {
      const rect = document.getElementById('far').getBoundingClientRect();
      return Math.abs(rect.top + rect.height / 2 - window.innerHeight / 2) < 5;
    }), 'the match centred');
  }, '/tall.html');
});

test('without enable_find: no script in the window; the script itself stays inert', async () => {
  const config = { url: `${site.origin}/`, enable_find: false };
  const app = await openApp(browser, { config, mainFrameScripts: programMainFrameScripts(config) });
  try {
    await app.page.goto(`${site.origin}/f.html`);
    assert.equal(await app.page.evaluate(() => typeof window.orloFind), 'undefined');
  } finally {
    await app.close();
  }
  const inert = { enabled: false, isOpen: false, query: '', matchCount: 0, activeIndex: -1, truncated: false };
  await withFind({ config: { enable_find: false }, mainFrameScripts: ['native_handle', 'inject_style', 'find', 'toast', 'event'] }, async (app, load) => {
    await load();
    const results = await app.page.evaluate(() => ['open', 'search', 'next', 'previous', 'close', 'getState']
      .map((name) => window.orloFind[name]('ab')));
    assert.deepEqual(results, Array(6).fill(inert));
    await app.page.keyboard.press('Control+f');
    assert.deepEqual(await app.page.evaluate(() => [
      !!document.getElementById('orlo-find-panel'), !!document.getElementById('orlo-find-style'),
      window.CSS.highlights.size]), [false, false, 0]);
  });
  // Once per document: a second copy of the script does nothing.
  await withFind({ preScript: () => { window.__ORLO_FIND_SCRIPT__ = true; } }, async (app, load) => {
    await load();
    assert.equal(await app.page.evaluate(() => typeof window.orloFind), 'undefined');
  });
});

test('every program script loads together, also in a subframe as WebView2 runs them', async () => {
  const config = { url: `${site.origin}/`, enable_find: true, hide_window_decorations: true };
  site.route('/framed.html', page(`<p>ab</p><iframe src="${site.origin}/f.html"></iframe>`));
  const app = await openApp(browser, {
    config, mainFrameScripts: programMainFrameScripts(config), mainFrameEverywhere: true,
  });
  try {
    await app.page.goto(`${site.origin}/framed.html`);
    const frame = app.page.frames().find((f) => f.url().endsWith('/f.html'));
    assert.ok(frame, 'the frame loaded');
    for (const target of [app.page, frame]) {
      await waitFor(() => target.evaluate(() =>
        document.adoptedStyleSheets.length > 0 && typeof window.orloFind === 'object'),
      'the styles and the find bar installed');
    }
    assert.equal((await app.page.evaluate(() => window.orloFind.search('ab'))).matchCount, 1);
    assert.deepEqual(app.errors, []);
  } finally {
    await app.close();
  }
});

test('a page that replaces its body keeps the find panel and the drag strip', async () => {
  const replaceBody = (app, html) => app.page.evaluate((html) => {
    const body = document.createElement('body');
    body.innerHTML = html;
    document.body.replaceWith(body);
  }, html);
  await withFind({ config: { hide_window_decorations: true } }, async (app, load) => {
    await load();
    await app.page.keyboard.press('Control+f');
    await waitFor(async () => (await bar(app))?.visible === 'true', 'the panel');
    await app.page.keyboard.press('Escape');
    await replaceBody(app, '<p>ab and ab</p>');
    await waitFor(() => app.page.evaluate(() =>
      document.getElementById('orlo-find-panel')?.isConnected &&
      document.getElementById('orlo-top-dom')?.isConnected), 'the panel and the strip back');
    await app.page.keyboard.press('Control+f');
    await waitFor(async () => (await bar(app))?.visible === 'true', 'the panel shown again');
    assert.equal((await app.page.evaluate(() => window.orloFind.search('ab'))).matchCount, 2);
    // Replaced while open: the search follows the new body.
    await replaceBody(app, '<p>ab ab ab</p>');
    await waitFor(async () => (await state(app)).matchCount === 3, 'the new body searched');
  });
});
