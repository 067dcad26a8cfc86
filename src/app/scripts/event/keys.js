// The desktop keys a browser would offer: history, reload, zoom, scrolling, closing, quitting,
// copying the address, home and full screen; and the caret keys of fields.
const keyOf = (event) => (typeof event.key === 'string' ? event.key : '');

// A field with a caret: a text area, a text input or editable content.
const isCaretField = (element) => !!element &&
  (element.tagName === 'TEXTAREA' || element.isContentEditable === true || isTextInputElement(element));

// The element a key goes to, inside open shadow trees too: only while the key is dispatched.
function keyTargetOf(event) {
  const path = typeof event.composedPath === 'function' ? event.composedPath() : [];
  return path[0] || event.target;
}

function installKeys() {
  const back = () => nativeNavigate('back');
  const forward = () => nativeNavigate('forward');
  const shortcuts = new Map([
    ['[', back],
    [']', forward],
    ['-', zoomOut],
    ['=', zoomIn],
    ['+', zoomIn],
    ['0', () => setZoom('100%')],
    ['r', () => nativeNavigate('reload')],
    ['ArrowUp', () => window.scrollTo(0, 0)],
    ['ArrowDown', () => window.scrollTo(0, document.body.scrollHeight)],
  ]);
  const windowShortcuts = new Map([['w', closeCurrentWindow], ['q', quitApp], ['l', copyPageAddress]]);
  const shiftShortcuts = new Map([['h', () => nativeNavigate('home')]]);
  const altShortcuts = new Map([['ArrowLeft', back], ['ArrowRight', forward]]);

  // `down` is the key's keydown: it names the key and the modifiers held when it was pressed.
  function handleShortcut(event, down) {
    const action = shortcuts.get(keyOf(down));
    if (!action) return;
    event.preventDefault();
    action();
  }

  // The last keydown of each physical key. Its dispatch has ended by the key's release, so it
  // tells whether the page handled the key itself, and which modifiers were held when it went
  // down: a fast typist or a key-sending tool often lets Ctrl go a moment before the letter.
  // With it, whether it went to a field with a caret.
  const keydowns = new Map();
  const keyIdOf = (event) => event.code || keyOf(event);
  function noteKeydown(event) {
    keydowns.set(keyIdOf(event), { event, inField: isCaretField(keyTargetOf(event)) });
  }

  function handleWebShortcut(event) {
    const noted = keydowns.get(keyIdOf(event));
    keydowns.delete(keyIdOf(event));
    // A release without its press here: the press went to the window itself (the program's own
    // pages take the reload keys natively), or to the page before this one.
    if (!noted) return;
    const down = noted.event;
    // An editor that prevented Ctrl+[ or Ctrl+= on keydown keeps the key.
    if (down.defaultPrevented) return;
    const key = keyOf(down);
    // A field moves its caret (and with Shift its selection) by these keys: the page stays put.
    if (noted.inField && (key === 'ArrowUp' || key === 'ArrowDown')) return;
    if (isNonMacDesktop() && down.ctrlKey) handleShortcut(event, down);
    else if (isMacDesktop() && down.metaKey && (key === 'ArrowUp' || key === 'ArrowDown')) {
      handleShortcut(event, down);
    }
  }

  // On the window in the bubble phase: a web terminal or editor that takes these keys and
  // prevents them keeps them.
  function handleWindowShortcut(event) {
    if (!isNonMacDesktop() || event.defaultPrevented || event.repeat) return;
    const key = keyOf(event);
    const { ctrlKey: ctrl, shiftKey: shift, altKey: alt, metaKey: meta } = event;
    let action;
    if (ctrl && !shift && !alt && !meta) action = windowShortcuts.get(key.toLowerCase());
    else if (ctrl && shift && !alt && !meta) {
      if (config().page_popup) return;
      action = shiftShortcuts.get(key.toLowerCase());
    } else if (alt && !ctrl && !shift && !meta) action = altShortcuts.get(key);
    if (!action) return;
    event.preventDefault();
    action();
  }

  function handleWindowFullscreenShortcut(event) {
    if (keyOf(event) !== 'F11' || !isNonMacDesktop() || !event.isTrusted || event.repeat) return;
    if (!currentWindow()) return;
    event.preventDefault();
    event.stopImmediatePropagation();
    toggleNativeFullscreen();
  }

  if (config().disabled_web_shortcuts !== true) {
    document.addEventListener('keydown', handleWindowFullscreenShortcut, true);
    document.addEventListener('keydown', noteKeydown, true);
    document.addEventListener('keyup', handleWebShortcut);
    window.addEventListener('keydown', handleWindowShortcut);
  }
}

// Ctrl+ArrowUp and Ctrl+ArrowDown move the caret of a field by paragraphs, and with Shift its
// selection, as on Windows and Linux browsers; the engine here would scroll the page instead.
// On the window in the bubble phase: an editor that takes these keys itself keeps them.
function installCaretKeys() {
  window.addEventListener('keydown', (event) => {
    const key = keyOf(event);
    if ((key !== 'ArrowUp' && key !== 'ArrowDown') || !isNonMacDesktop()) return;
    if (!event.ctrlKey || event.altKey || event.metaKey) return;
    if (!event.isTrusted || event.defaultPrevented || !isCaretField(keyTargetOf(event))) return;
    const selection = window.getSelection();
    if (!selection || typeof selection.modify !== 'function') return;
    event.preventDefault();
    selection.modify(event.shiftKey ? 'extend' : 'move', key === 'ArrowDown' ? 'forward' : 'backward',
      'paragraph');
  });
}

// An Enter that confirms an input-method candidate must not reach the page's handlers.
function installInputMethodRule() {
  document.addEventListener('keydown', (event) => {
    if ((event.key === 'Enter' && event.keyCode === 229) || event.key === 'Process') {
      event.stopPropagation();
    }
  }, true);
}
