// Find in page: a small find bar of the program's own (Ctrl+F), highlighting every occurrence of
// the typed text regardless of case and stepping through them. Highlights use the CSS Custom
// Highlight API where the page offers it, so the page's DOM stays untouched; elsewhere matches
// are wrapped in mark elements, which closing removes again.
(function () {
  if (window.__ORLO_FIND_SCRIPT__) return;
  window.__ORLO_FIND_SCRIPT__ = true;

  const PANEL_ID = 'orlo-find-panel';
  const STYLE_ID = 'orlo-find-style';
  const MARK_ATTR = 'data-orlo-find';
  const ACTIVE_ATTR = 'data-orlo-find-active';
  const MATCH_HIGHLIGHT = 'orlo-find-match';
  const ACTIVE_HIGHLIGHT = 'orlo-find-active';
  const COUNTER_ATTR = 'data-orlo-find-counter';
  const STATUS_ATTR = 'data-orlo-find-status';
  const MAX_MATCHES = 1000;
  const SEARCH_DEBOUNCE_MS = 120;
  const SKIPPED_TAGS = ['script', 'style', 'noscript', 'input', 'textarea', 'select', 'option'];

  const config = window.orloConfig || {};
  const state = {
    enabled: config.enable_find === true,
    panel: null,
    input: null,
    counter: null,
    status: null,
    matches: [],
    activeIndex: -1,
    query: '',
    truncated: false,
    domMarks: [],
    observer: null,
    searchTimer: null,
    isOpen: false,
    // Where the keyboard focus goes back to on closing: the page's element that had it
    // before the bar took it, or null for the document.
    returnFocus: null,
  };

  function getState() {
    return {
      enabled: state.enabled,
      isOpen: state.isOpen,
      query: state.query,
      matchCount: state.matches.length,
      activeIndex: state.activeIndex,
      truncated: state.truncated,
    };
  }

  // No find keys on macOS, where the system's own find key is Cmd+F.
  function getFindShortcutAction(event) {
    const userAgent = (window.navigator && window.navigator.userAgent) || '';
    if (/macintosh|mac os x/i.test(userAgent)) return '';
    if (!event || !event.ctrlKey || event.metaKey || event.altKey) return '';
    const key = typeof event.key === 'string' ? event.key.toLowerCase() : '';
    if (key === 'f') return event.shiftKey ? '' : 'open';
    if (key === 'g') return event.shiftKey ? 'previous' : 'next';
    return '';
  }

  if (!state.enabled) {
    window.orloFind = {
      open: getState,
      close: getState,
      next: getState,
      previous: getState,
      search: getState,
      getState: getState,
      getFindShortcutAction: getFindShortcutAction,
    };
    return;
  }

  const FONT_FAMILY = '-apple-system, BlinkMacSystemFont, "Segoe UI", sans-serif';
  const PANEL = '#' + PANEL_ID;
  const COUNTER = `${PANEL} [${COUNTER_ATTR}]`;
  const STATUS = `${PANEL} [${STATUS_ATTR}]`;
  const STYLE_CSS = `
${PANEL} {
  position: fixed;
  top: 14px;
  right: 14px;
  z-index: 2147483647;
  display: none;
  align-items: center;
  gap: 6px;
  box-sizing: border-box;
  min-width: 278px;
  max-width: min(420px, calc(100vw - 28px));
  padding: 8px;
  border: 1px solid rgba(0, 0, 0, 0.14);
  border-radius: 8px;
  background: rgba(255, 255, 255, 0.96);
  color: #1f2328;
  box-shadow: 0 10px 26px rgba(0, 0, 0, 0.18);
  font: 13px/1.4 ${FONT_FAMILY};
  backdrop-filter: blur(16px);
}
${PANEL}[data-visible="true"] { display: flex; }
${PANEL} input {
  min-width: 0;
  flex: 1 1 auto;
  height: 28px;
  box-sizing: border-box;
  border: 1px solid rgba(0, 0, 0, 0.16);
  border-radius: 6px;
  padding: 0 8px;
  background: #fff;
  color: #1f2328;
  font: inherit;
  outline: none;
}
${PANEL} input:focus {
  border-color: #3b82f6;
  box-shadow: 0 0 0 2px rgba(59, 130, 246, 0.16);
}
${COUNTER} {
  flex: 0 0 auto;
  min-width: 42px;
  color: #5f6b7a;
  text-align: center;
  font-size: 12px;
  white-space: nowrap;
}
${PANEL} button {
  flex: 0 0 auto;
  width: 28px;
  height: 28px;
  border: 0;
  border-radius: 6px;
  background: transparent;
  color: #30363d;
  font: 15px/1 ${FONT_FAMILY};
  cursor: pointer;
}
${PANEL} button:hover { background: rgba(0, 0, 0, 0.08); }
${STATUS} {
  position: absolute;
  left: 10px;
  top: calc(100% + 4px);
  color: #d1242f;
  font-size: 12px;
  white-space: nowrap;
}
@media (prefers-color-scheme: dark) {
  ${PANEL} {
    border-color: rgba(255, 255, 255, 0.16);
    background: rgba(31, 35, 40, 0.94);
    color: #f0f3f6;
    box-shadow: 0 10px 26px rgba(0, 0, 0, 0.36);
  }
  ${PANEL} input {
    border-color: rgba(255, 255, 255, 0.18);
    background: rgba(255, 255, 255, 0.08);
    color: #f0f3f6;
  }
  ${COUNTER} { color: #b7c0cc; }
  ${PANEL} button { color: #f0f3f6; }
  ${PANEL} button:hover { background: rgba(255, 255, 255, 0.12); }
}
::highlight(${MATCH_HIGHLIGHT}) {
  background-color: rgba(255, 214, 10, 0.58);
  color: inherit;
}
mark[${MARK_ATTR}] {
  background: rgba(255, 214, 10, 0.58);
  color: inherit;
  padding: 0;
}
::highlight(${ACTIVE_HIGHLIGHT}) {
  background-color: rgba(255, 149, 0, 0.9);
  color: inherit;
}
mark[${MARK_ATTR}][${ACTIVE_ATTR}] { background: rgba(255, 149, 0, 0.9); }
`;

  // ---------------------------------------------------------------- panel

  function injectStyle() {
    if (document.getElementById(STYLE_ID)) return;
    if (typeof window.__ORLO_INJECT_STYLE__ === 'function') {
      window.__ORLO_INJECT_STYLE__(STYLE_CSS, STYLE_ID);
      return;
    }
    const style = document.createElement('style');
    style.id = STYLE_ID;
    style.textContent = STYLE_CSS;
    (document.head || document.body || document.documentElement).appendChild(style);
  }

  function makeButton(text, label, action) {
    const button = document.createElement('button');
    button.type = 'button';
    button.textContent = text;
    button.title = label;
    button.setAttribute('aria-label', label);
    button.addEventListener('click', () => action());
    return button;
  }

  // Pages that replace <body> (Turbo, pjax) take the panel away with the old one: it comes back,
  // and an open panel follows the new body's changes.
  function reattachPanel() {
    if (!state.panel || state.panel.isConnected) return;
    injectStyle();
    (document.body || document.documentElement).appendChild(state.panel);
    if (!state.isOpen) return;
    stopWatching();
    watchChanges();
    if (state.query) debounceSearch(state.query, true);
  }

  function buildPanel() {
    if (state.panel) {
      reattachPanel();
      return;
    }
    if (typeof MutationObserver === 'function') {
      new MutationObserver(reattachPanel).observe(document.documentElement, { childList: true });
    }
    injectStyle();
    const panel = document.createElement('div');
    panel.id = PANEL_ID;
    panel.setAttribute('role', 'search');
    panel.setAttribute('aria-label', 'Find in page');

    const input = document.createElement('input');
    input.type = 'search';
    input.autocomplete = 'off';
    input.spellcheck = false;
    input.placeholder = 'Find';
    input.setAttribute('aria-label', 'Find in page');
    input.addEventListener('input', () => debounceSearch(input.value));
    input.addEventListener('keydown', (event) => {
      if (event.key === 'Enter') {
        event.preventDefault();
        event.stopPropagation();
        if (event.shiftKey) previous();
        else next();
      } else if (event.key === 'Escape') {
        event.preventDefault();
        event.stopPropagation();
        close();
      }
    });

    const counter = document.createElement('span');
    counter.setAttribute(COUNTER_ATTR, '');
    counter.textContent = '0/0';

    const status = document.createElement('span');
    status.setAttribute(STATUS_ATTR, '');

    panel.append(
      input,
      counter,
      makeButton('<', 'Find Previous', previous),
      makeButton('>', 'Find Next', next),
      makeButton('x', 'Close Find', close),
      status,
    );
    (document.body || document.documentElement).appendChild(panel);
    Object.assign(state, { panel, input, counter, status });
  }

  function updateCounter() {
    if (!state.counter) return;
    const position = state.activeIndex >= 0 ? state.activeIndex + 1 : 0;
    state.counter.textContent =
      `${position}/${state.matches.length}${state.truncated ? '+' : ''}`;
    if (state.status) {
      state.status.textContent = state.query && state.matches.length === 0 ? 'No results' : '';
    }
  }

  // ---------------------------------------------------------------- searching

  const NODE_FILTER = {
    SHOW_ELEMENT: 1,
    SHOW_TEXT: 4,
    FILTER_ACCEPT: 1,
    FILTER_REJECT: 2,
    FILTER_SKIP: 3,
  };
  const nodeFilter = (name) =>
    typeof NodeFilter !== 'undefined' && typeof NodeFilter[name] === 'number'
      ? NodeFilter[name]
      : NODE_FILTER[name];

  function isSkippedElement(element) {
    if (element === state.panel || element.id === PANEL_ID) return true;
    const tag = String(element.tagName || '').toLowerCase();
    if (SKIPPED_TAGS.includes(tag)) return true;
    if (element.isContentEditable === true) return true;
    if (element.getAttribute('contenteditable') === 'true') return true;
    if (element.hidden === true || element.getAttribute('aria-hidden') === 'true') return true;
    return false;
  }

  // Text nodes under the body in document order; a skipped element hides its whole subtree.
  function searchableTextNodes() {
    const body = document.body;
    if (!body || typeof document.createTreeWalker !== 'function') return [];
    const accept = nodeFilter('FILTER_ACCEPT');
    const reject = nodeFilter('FILTER_REJECT');
    const skip = nodeFilter('FILTER_SKIP');
    const walker = document.createTreeWalker(
      body,
      nodeFilter('SHOW_ELEMENT') | nodeFilter('SHOW_TEXT'),
      {
        acceptNode(node) {
          if (node.nodeType === 1) return isSkippedElement(node) ? reject : skip;
          return node.data ? accept : skip;
        },
      },
    );
    const nodes = [];
    for (let node = walker.nextNode(); node; node = walker.nextNode()) nodes.push(node);
    return nodes;
  }

  function collectMatches(query) {
    const needle = String(query).toLocaleLowerCase();
    const matches = [];
    let truncated = false;
    if (!needle) return { matches, truncated };
    const step = Math.max(needle.length, 1);
    for (const node of searchableTextNodes()) {
      const text = node.data.toLocaleLowerCase();
      let from = 0;
      for (let i = text.indexOf(needle, from); i >= 0; i = text.indexOf(needle, from)) {
        from = i + step;
        // Lower-casing can change a text's length; a match never reaches past its node.
        const start = Math.min(i, node.data.length);
        const end = Math.min(i + needle.length, node.data.length);
        if (start < end) {
          const range = document.createRange();
          range.setStart(node, start);
          range.setEnd(node, end);
          matches.push({ node, start, end, range, mark: null });
        }
        if (matches.length >= MAX_MATCHES) {
          truncated = true;
          return { matches, truncated };
        }
      }
    }
    return { matches, truncated };
  }

  // ---------------------------------------------------------------- highlighting

  const customHighlights = () =>
    typeof CSS !== 'undefined' && !!CSS.highlights && typeof Highlight === 'function';

  function highlightMatches() {
    if (customHighlights()) {
      CSS.highlights.set(MATCH_HIGHLIGHT, new Highlight(...state.matches.map((m) => m.range)));
      return;
    }
    // Wrapped from the last offset of each text node backwards: splitting a node after an
    // offset leaves the offsets before it where they were.
    const byNode = new Map();
    for (const match of state.matches) {
      if (!byNode.has(match.node)) byNode.set(match.node, []);
      byNode.get(match.node).push(match);
    }
    for (const group of byNode.values()) {
      for (let i = group.length - 1; i >= 0; i -= 1) {
        const match = group[i];
        try {
          const mark = document.createElement('mark');
          mark.setAttribute(MARK_ATTR, '');
          match.range.surroundContents(mark);
          match.mark = mark;
          state.domMarks.push(mark);
        } catch (error) {
          match.mark = null;
        }
      }
    }
  }

  function highlightActive() {
    const active = state.matches[state.activeIndex] || null;
    if (customHighlights()) {
      CSS.highlights.delete(ACTIVE_HIGHLIGHT);
      if (active) {
        const highlight = new Highlight(active.range);
        highlight.priority = 1;
        CSS.highlights.set(ACTIVE_HIGHLIGHT, highlight);
      }
      return;
    }
    for (const mark of state.domMarks) {
      if (active && mark === active.mark) mark.setAttribute(ACTIVE_ATTR, '');
      else mark.removeAttribute(ACTIVE_ATTR);
    }
  }

  function removeHighlights() {
    if (customHighlights()) {
      CSS.highlights.delete(MATCH_HIGHLIGHT);
      CSS.highlights.delete(ACTIVE_HIGHLIGHT);
    }
    const parents = new Set();
    for (const mark of document.querySelectorAll(`mark[${MARK_ATTR}]`)) {
      const parent = mark.parentNode;
      if (!parent) continue;
      parent.replaceChild(document.createTextNode(mark.textContent), mark);
      parents.add(parent);
    }
    for (const parent of parents) parent.normalize();
    state.domMarks = [];
  }

  function scrollToActive() {
    const active = state.matches[state.activeIndex];
    if (!active) return;
    const start = active.range.startContainer;
    const target = active.mark || (start && start.parentElement);
    if (target && typeof target.scrollIntoView === 'function') {
      target.scrollIntoView({ block: 'center', inline: 'nearest' });
    }
  }

  // ---------------------------------------------------------------- page changes

  function isOwnChange(record) {
    const panel = state.panel;
    if (!panel) return false;
    if (panel.contains(record.target)) return true;
    if (record.type !== 'childList') return false;
    const nodes = [...record.addedNodes, ...record.removedNodes];
    return nodes.length > 0 && nodes.every((node) => node === panel || panel.contains(node));
  }

  function watchChanges() {
    if (!state.isOpen || !document.body || typeof MutationObserver !== 'function') return;
    if (!state.observer) {
      state.observer = new MutationObserver((records) => {
        if (!state.isOpen || !state.query) return;
        if (records.every(isOwnChange)) return;
        debounceSearch(state.query, true);
      });
    }
    state.observer.observe(document.body, { childList: true, subtree: true, characterData: true });
  }

  function stopWatching() {
    if (state.observer) state.observer.disconnect();
  }

  // ---------------------------------------------------------------- operations

  function cancelPendingSearch() {
    if (state.searchTimer !== null) {
      clearTimeout(state.searchTimer);
      state.searchTimer = null;
    }
  }

  function debounceSearch(query, refresh) {
    cancelPendingSearch();
    state.searchTimer = setTimeout(() => {
      state.searchTimer = null;
      runSearch(query, refresh);
    }, SEARCH_DEBOUNCE_MS);
  }

  // The index in `matches` of the match that was current before a refresh: the same text node
  // and offset where it is still there, else the same position within the count.
  function keptIndex(previous, previousIndex, matches) {
    if (previousIndex < 0 || matches.length === 0) return matches.length > 0 ? 0 : -1;
    const same = matches.findIndex((match) =>
      match.node === previous.node && match.start === previous.start);
    return same >= 0 ? same : Math.min(previousIndex, matches.length - 1);
  }

  // With `refresh` (the page changed under an open panel) the current match stays current.
  function runSearch(query, refresh) {
    const previous = state.matches[state.activeIndex];
    const previousIndex = refresh === true && query === state.query ? state.activeIndex : -1;
    cancelPendingSearch();
    state.query = query === undefined || query === null ? state.query : String(query);
    stopWatching();
    try {
      removeHighlights();
      if (!state.query) {
        state.matches = [];
        state.activeIndex = -1;
        state.truncated = false;
        updateCounter();
        return;
      }
      const found = collectMatches(state.query);
      state.matches = found.matches;
      state.truncated = found.truncated;
      state.activeIndex = keptIndex(previous, previousIndex, state.matches);
      highlightMatches();
      highlightActive();
      updateCounter();
      // A live page that changes must not pull the view back to the match again and again.
      if (previousIndex < 0) scrollToActive();
    } finally {
      watchChanges();
    }
  }

  function step(delta) {
    if (!state.query && state.input && state.input.value) runSearch(state.input.value);
    const count = state.matches.length;
    if (count > 0) {
      state.activeIndex = (((state.activeIndex + delta) % count) + count) % count;
      highlightActive();
      updateCounter();
      scrollToActive();
    }
    return getState();
  }

  const next = () => step(1);
  const previous = () => step(-1);

  function nextFrame(callback) {
    if (typeof window.requestAnimationFrame === 'function') window.requestAnimationFrame(callback);
    else setTimeout(callback, 0);
  }

  function open() {
    buildPanel();
    rememberFocus();
    state.panel.setAttribute('data-visible', 'true');
    state.isOpen = true;
    watchChanges();
    const input = state.input;
    nextFrame(() => {
      input.focus();
      input.select();
    });
    if (input.value) runSearch(input.value);
    else updateCounter();
    return getState();
  }

  function rememberFocus() {
    const active = document.activeElement;
    if (active && state.panel.contains(active)) return;
    const page = active && active !== document.body && active !== document.documentElement;
    state.returnFocus = page ? active : null;
  }

  // As a browser's own find bar: the keys go back to where they were, so that the next Tab goes
  // on from there. Without such an element the page itself keeps the focus (a hidden field
  // would take it out of the page). Focus the user has put elsewhere stays where it is.
  function giveFocusBack() {
    const target = state.returnFocus;
    state.returnFocus = null;
    const active = document.activeElement;
    if (!active || !state.panel || !state.panel.contains(active)) return;
    if (target && target.isConnected) {
      target.focus({ preventScroll: true });
      if (document.activeElement === target) return;
    }
    active.blur();
  }

  function close() {
    giveFocusBack();
    cancelPendingSearch();
    state.isOpen = false;
    if (state.panel) state.panel.removeAttribute('data-visible');
    removeHighlights();
    stopWatching();
    state.matches = [];
    state.activeIndex = -1;
    state.truncated = false;
    updateCounter();
    if (state.status) state.status.textContent = '';
    return getState();
  }

  function search(query) {
    const text = query === undefined || query === null ? state.query : String(query);
    if (state.input) state.input.value = text;
    runSearch(text);
    return getState();
  }

  window.orloFind = {
    open,
    close,
    next,
    previous,
    search,
    getState,
    getFindShortcutAction,
  };

  // Bubble phase on the window: a page with a find of its own prevents the key and keeps it.
  function handleFindShortcut(event) {
    if (event.defaultPrevented) return;
    const action = getFindShortcutAction(event);
    if (!action) return;
    event.preventDefault();
    // Its own operations: a page may declare a global orloFind of its own.
    ({ open, next, previous })[action]();
  }

  window.addEventListener('keydown', handleFindShortcut);
})();
