// __ORLO_INJECT_STYLE__(css, id): adds CSS to the document at most once per id: as a constructed
// sheet that the document adopts where the engine has them, which no content-security policy
// governs; else, and for CSS with an import rule, as a style element.
(function () {
  if (typeof window.__ORLO_INJECT_STYLE__ === 'function') return;

  const adoptedById = new Map();

  // Whether the CSS holds an @import rule anywhere. A constructable sheet drops such rules without
  // a word, so CSS with one keeps its (blocked) style element rather than half-applying.
  function containsImport(text) {
    const isHex = (ch) => /^[0-9a-fA-F]$/.test(ch);
    const isNameChar = (ch) => /^[A-Za-z0-9_-]$/.test(ch) || (ch >= '\u0080' && ch <= '\uffff');
    const isNewline = (ch) => ch === '\n' || ch === '\r' || ch === '\f';
    const n = text.length;
    let i = 0;
    while (i < n) {
      const ch = text[i];
      if (ch === '/' && text[i + 1] === '*') {
        const end = text.indexOf('*/', i + 2);
        if (end < 0) return false;
        i = end + 2;
      } else if (ch === '"' || ch === "'") {
        let j = i + 1;
        while (j < n && text[j] !== ch) j += text[j] === '\\' ? 2 : 1;
        // Only a complete string is skipped; a stray quote is passed over alone.
        i = j < n ? j + 1 : i + 1;
      } else if (ch === '\\') {
        i += 2;
      } else if (ch === '@') {
        let j = i + 1;
        let name = '';
        while (j < n) {
          const c = text[j];
          if (isNameChar(c)) {
            name += c;
            j += 1;
          } else if (c === '\\' && j + 1 < n && !isNewline(text[j + 1])) {
            let k = j + 1;
            while (k < n && k < j + 7 && isHex(text[k])) k += 1;
            if (k > j + 1) {
              let codePoint = parseInt(text.slice(j + 1, k), 16);
              if (codePoint === 0 || codePoint > 0x10ffff) codePoint = 0xfffd;
              name += String.fromCodePoint(codePoint);
              if (text[k] === '\r' && text[k + 1] === '\n') k += 2;
              else if (k < n && /^[ \t\n\r\f]$/.test(text[k])) k += 1;
              j = k;
            } else {
              name += text[j + 1];
              j += 2;
            }
          } else {
            break;
          }
        }
        if (name.replace(/[A-Z]/g, (c) => c.toLowerCase()) === 'import') return true;
        i = name ? j : i + 1;
      } else {
        i += 1;
      }
    }
    return false;
  }

  // A constructed sheet, adopted by the document: no inline style, so a content-security policy
  // that forbids inline styles raises no violation. Null where the engine has no constructed
  // sheets, the CSS holds an import rule (such a sheet drops it without a word), or any step fails.
  function adopt(css) {
    if (typeof CSSStyleSheet !== 'function' || !('adoptedStyleSheets' in document)) return null;
    if (containsImport(css)) return null;
    try {
      const sheet = new CSSStyleSheet();
      sheet.replaceSync(css);
      document.adoptedStyleSheets = [...document.adoptedStyleSheets, sheet];
      return Array.from(document.adoptedStyleSheets).includes(sheet) ? sheet : null;
    } catch (error) {
      return null;
    }
  }

  function injectStyle(css, id) {
    const hasId = id !== undefined && id !== null && id !== '';
    const text = String(css);
    if (hasId) {
      const existing = document.getElementById(id);
      if (existing) return existing;
      if (adoptedById.has(id)) {
        const sheet = adoptedById.get(id);
        try {
          if (Array.from(document.adoptedStyleSheets).includes(sheet)) return sheet;
        } catch (error) {
          // An unreadable list counts as the sheet being gone.
        }
        adoptedById.delete(id);
      }
    }
    const sheet = adopt(text);
    if (sheet) {
      if (hasId) adoptedById.set(id, sheet);
      return sheet;
    }
    // The fallback: a style element, which keeps import rules in the normal cascade.
    const style = document.createElement('style');
    if (hasId) style.id = id;
    style.textContent = text;
    (document.head || document.body || document.documentElement).appendChild(style);
    return style;
  }

  window.__ORLO_INJECT_STYLE__ = injectStyle;
})();
