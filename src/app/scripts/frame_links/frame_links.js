// Subframe side of the frame-link bridge. A subframe may not call native commands (and on some
// engines gets none of the main page's routing), so it posts known external destinations to the
// top page, which opens them in the system browser. Internal links, sign-in flows and blank
// pop-ups stay with the frame.
// Joined by the build inside one closure.
if (window.top === window) return;

// Private copies of the link rules, taken before any script of the page runs: a page's own
// globals of the same names neither break nor change the bridge.
const {
  normalizePopupUrl, requestsPopupWindow, opensSignInPopups, createInternalUrlMatcher,
  handleProtocolLinkClick, isAuthPopup,
} = window;

const FRAME_LINK_MESSAGE = 'orlo:frame-external-link';
const config = window.orloConfig || {};
const matchesInternalUrl = createInternalUrlMatcher(config.internal_url_regex);
const isInternalUrl = (url) => matchesInternalUrl(url, config.url);
const originalOpen = window.open;
const openOriginal = (url, name, specs) => originalOpen.call(window, url, name, specs);
const isAuthPopupUrl = (url, name) => typeof isAuthPopup === 'function' && isAuthPopup(url, name);

function parse(rawUrl) {
  try {
    return new URL(rawUrl, document.baseURI);
  } catch (error) {
    return null;
  }
}

function externalDestination(rawUrl, name) {
  if (config.force_internal_navigation === true) return null;
  if (typeof rawUrl !== 'string') return null;
  const text = rawUrl.trim();
  if (!text || text.startsWith('#')) return null;
  const parsed = parse(rawUrl);
  if (!parsed || !['http:', 'https:', 'mailto:', 'tel:'].includes(parsed.protocol)) return null;
  const address = parsed.href;
  if (isAuthPopupUrl(address, name)) return null;
  if (isInternalUrl(address)) return null;
  return address;
}

function popupDestination(rawUrl, name, specs) {
  if (!opensSignInPopups() || !requestsPopupWindow(name, specs)) return null;
  const text = (rawUrl === undefined || rawUrl === null ? '' : String(rawUrl)).trim();
  if (!text || text.startsWith('#')) return null;
  const parsed = parse(text);
  if (!parsed || (parsed.protocol !== 'http:' && parsed.protocol !== 'https:')) return null;
  const address = parsed.href;
  if (isAuthPopupUrl(address, name)) return address;
  if (config.new_window !== true && isInternalUrl(address)) return address;
  return null;
}

// A user's action inside this frame: a trusted key or pointer press in this document within the
// last seconds. The top page's clicks, which this document never sees, do not count; a forwarded
// link uses the action up, so one action sends one address.
const FRAME_INPUT_ALLOWANCE_MS = 5000;
const clock = performance.now.bind(performance);
let lastFrameInput = null;
for (const type of ['keydown', 'mousedown', 'pointerdown', 'touchend']) {
  window.addEventListener(type, (event) => {
    if (event.isTrusted && event.key !== 'Escape') lastFrameInput = clock();
  }, true);
}

function takeFrameInput() {
  const allowed = lastFrameInput !== null && clock() - lastFrameInput <= FRAME_INPUT_ALLOWANCE_MS;
  lastFrameInput = null;
  return allowed;
}

// Only on the user's behalf: a frame or a timer must not send the top page's address-opening
// to the system browser at load time, nor after a click elsewhere.
function forward(url) {
  if (!takeFrameInput()) {
    console.warn('[Orlo] Dropped an external link without a user action:', url);
    return;
  }
  window.top.postMessage({ type: FRAME_LINK_MESSAGE, url: url }, '*');
}

window.open = function (url, name, specs) {
  url = normalizePopupUrl(url);
  const popupUrl = popupDestination(url, name, specs);
  if (popupUrl) {
    const popup = openOriginal(popupUrl, name, specs);
    if (popup) return popup;
  }
  // A named target may navigate an existing frame, and the caller must get that frame's window.
  const targetName = name === undefined || name === null ? '' : String(name);
  const sizedPopup = opensSignInPopups() && requestsPopupWindow(name, specs);
  if (targetName && targetName.toLowerCase() !== '_blank' && !sizedPopup) {
    return openOriginal(url, name, specs);
  }
  const destination = externalDestination(url, name);
  if (!destination) return openOriginal(url, name, specs);
  forward(destination);
  return null;
};

window.addEventListener('click', (event) => handleProtocolLinkClick(event, forward));

// Links to external addresses are forwarded instead of followed in the frame. A middle click
// counts as a click here: the engine gives it only as an auxclick.
function forwardLinkClick(event) {
  const target = event.target;
  const start = target && target.nodeType === 1 ? target : target && target.parentElement;
  if (!start || typeof start.closest !== 'function') return;
  const anchor = start.closest('a[href]');
  if (!anchor || anchor.hasAttribute('download')) return;
  // Named browsing contexts may be the page's own frame layout.
  const targetName = anchor.target || '';
  if (targetName && !['_blank', '_new', '_self'].includes(targetName)) return;
  const destination = externalDestination(anchor.getAttribute('href'), '');
  // Protocol links take the bubble-phase route, where the page can cancel them first.
  if (!destination || /^(mailto|tel):/i.test(destination)) return;
  // Immediate: where the main page's routing also runs in this frame (registered later on the
  // same document), a forwarded link must not reach it and be sent a second time.
  event.preventDefault();
  event.stopImmediatePropagation();
  forward(destination);
}

document.addEventListener('click', forwardLinkClick, true);
document.addEventListener('auxclick', (event) => {
  if (event.button === 1) forwardLinkClick(event);
}, true);
