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
