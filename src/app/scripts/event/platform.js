// What every part of this script shares: the native handle, the configuration and the platform
// tests.
const native = window.__ORLO_NATIVE__;

// Private copies of the link and sign-in rules, taken before any script of the page runs: a
// page's own globals of the same names neither break nor change the routing.
const {
  normalizePopupUrl, requestsPopupWindow, opensSignInPopups, createInternalUrlMatcher,
  handleProtocolLinkClick, isAuthLink, isAuthPopup, ORLO_APPLE_AUTH_HOST,
} = window;
const config = () => window.orloConfig || {};

function invokeNative(command, args) {
  if (!native || !native.core || typeof native.core.invoke !== 'function') {
    return Promise.reject(new Error('[Orlo] native bridge unavailable'));
  }
  return Promise.resolve(native.core.invoke(command, args));
}

function currentWindow() {
  if (!native || !native.window || typeof native.window.getCurrentWindow !== 'function') {
    return null;
  }
  return native.window.getCurrentWindow() || null;
}

function getDesktopPlatform() {
  try {
    const nav = window.navigator;
    if (!nav) return '';
    const data = nav.userAgentData;
    return String((data && data.platform) || nav.platform || nav.userAgent || '');
  } catch (error) {
    return '';
  }
}
const isNonMacDesktop = () => /win|linux/i.test(getDesktopPlatform());
const isMacDesktop = () => /mac/i.test(getDesktopPlatform());

function hasImmersiveHeader(configObject) {
  const settings = configObject === undefined ? config() : configObject || {};
  return isMacDesktop()
    ? settings.hide_title_bar === true
    : settings.hide_window_decorations === true;
}

// Whether this document has a transient user activation (a click or key press a moment ago), or,
// where the engine lacks navigator.userActivation, is handling a trusted user event. The getter is
// taken now, so that the page cannot replace it.
const USER_EVENT_TYPES = ['click', 'auxclick', 'dblclick', 'mousedown', 'mouseup', 'pointerdown',
  'pointerup', 'touchend', 'keydown', 'keyup', 'submit'];
const userActivation = window.navigator && window.navigator.userActivation;
const userActivationIsActive = typeof UserActivation === 'function'
  ? (Object.getOwnPropertyDescriptor(UserActivation.prototype, 'isActive') || {}).get
  : undefined;
function hasUserActivation() {
  if (userActivation && typeof userActivationIsActive === 'function') {
    return userActivationIsActive.call(userActivation) === true;
  }
  const event = window.event;
  return !!event && event.isTrusted === true && USER_EVENT_TYPES.includes(event.type);
}
