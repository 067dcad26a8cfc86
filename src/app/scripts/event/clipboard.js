// The clipboard keys in editable fields, and a paste at the key's release where the web view
// fires no paste event for Ctrl+V.
const NON_TEXT_INPUT_TYPES = ['button', 'checkbox', 'color', 'file', 'hidden', 'image', 'radio',
  'range', 'reset', 'submit'];
const isEditableElement = (element) => !!element &&
  (element.tagName === 'INPUT' || element.tagName === 'TEXTAREA' || element.isContentEditable === true);
const isTextInputElement = (element) => !!element && element.tagName === 'INPUT' &&
  !NON_TEXT_INPUT_TYPES.includes(String(element.type || 'text').toLowerCase());

function installClipboard() {
  const CLIPBOARD_PASTE_FALLBACK_TTL_MS = 5000;
  let armedPasteTarget = null;
  let armedPasteAt = 0;

  function canPasteIntoEditableElement(element) {
    if (!isEditableElement(element)) return false;
    if (isTextInputElement(element) || element.tagName === 'TEXTAREA') {
      return !element.disabled && !element.readOnly;
    }
    // Buttons, check boxes and their kin never take text.
    return element.tagName !== 'INPUT';
  }

  function selectEditableElement(element) {
    if (typeof element.select === 'function') {
      element.select();
      return true;
    }
    if (element.isContentEditable) {
      const selection = window.getSelection();
      const range = document.createRange();
      range.selectNodeContents(element);
      selection.removeAllRanges();
      selection.addRange(range);
      return true;
    }
    return false;
  }

  function handleClipboardShortcut(event) {
    if (!event.isTrusted || !isNonMacDesktop()) return;
    if (!event.ctrlKey || event.metaKey || event.altKey || event.shiftKey) return;
    const element = document.activeElement;
    const key = keyOf(event).toLowerCase();
    if (key === 'c') {
      const selection = window.getSelection();
      if (isEditableElement(element) || (selection && selection.toString() !== '')) {
        document.execCommand('copy');
        event.preventDefault();
      }
    } else if (key === 'x') {
      if (isEditableElement(element)) {
        document.execCommand('cut');
        event.preventDefault();
      }
    } else if (key === 'v') {
      // Not prevented: the web view's own paste runs first and keeps rich formats intact.
      if (!canPasteIntoEditableElement(element)) return;
      if (!event.repeat) {
        armedPasteTarget = element;
        armedPasteAt = Date.now();
      } else if (armedPasteTarget === element) {
        armedPasteAt = Date.now();
      }
    } else if (key === 'a') {
      if (isEditableElement(element) && selectEditableElement(element)) event.preventDefault();
    }
  }

  function insertPastedText(element, text) {
    let inserted = false;
    try {
      inserted = document.execCommand('insertText', false, text);
    } catch (error) {
      inserted = false;
    }
    if (inserted) return;
    if ((isTextInputElement(element) || element.tagName === 'TEXTAREA') &&
        typeof element.setRangeText === 'function') {
      const start = element.selectionStart;
      const end = element.selectionEnd;
      if (start === null || start === undefined || end === null || end === undefined) {
        element.setRangeText(text, element.value.length, element.value.length, 'end');
      } else {
        element.setRangeText(text, start, end, 'end');
      }
      element.dispatchEvent(new Event('input', { bubbles: true }));
    }
  }

  // Where the web view fires no paste event for Ctrl+V, the text is pasted at the key's release.
  function handleClipboardPasteFallback(event) {
    if (!event.isTrusted || !isNonMacDesktop() || keyOf(event).toLowerCase() !== 'v') return;
    const element = armedPasteTarget;
    const armedAt = armedPasteAt;
    armedPasteTarget = null;
    if (!element || Date.now() - armedAt > CLIPBOARD_PASTE_FALLBACK_TTL_MS) return;
    if (document.activeElement !== element || !canPasteIntoEditableElement(element)) return;
    const clipboard = navigator.clipboard;
    if (!clipboard || typeof clipboard.readText !== 'function') return;
    Promise.resolve()
      .then(() => clipboard.readText())
      .then((text) => {
        if (text) insertPastedText(element, text);
      })
      .catch(() => {});
  }

  document.addEventListener('keydown', handleClipboardShortcut, true);
  document.addEventListener('keyup', handleClipboardPasteFallback, true);
  document.addEventListener('paste', () => {
    armedPasteTarget = null;
  }, true);
}
