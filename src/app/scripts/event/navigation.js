// Navigation and window actions of the keys and the drag strip.
// Where the shell serves its local assets: the custom scheme, and the http form on Windows.
const LOCAL_ASSET_ORIGIN = 'orlo://localhost';
const LOCAL_ASSET_ORIGIN_WINDOWS = 'http://orlo.localhost';

function packagedHomeUrl() {
  const settings = config();
  const url = settings.url;
  if (!url || settings.url_type !== 'local') return url;
  const origin = /win/i.test(getDesktopPlatform()) ? LOCAL_ASSET_ORIGIN_WINDOWS : LOCAL_ASSET_ORIGIN;
  return origin + '/' + url;
}

function fallbackNavigate(action) {
  if (action === 'reload') window.location.reload();
  else if (action === 'back') window.history.back();
  else if (action === 'forward') window.history.forward();
  else if (action === 'home') {
    const home = packagedHomeUrl();
    if (home) window.location.href = home;
  }
}

// Native navigation first, so that the keys also work on the web view's error pages.
function nativeNavigate(action) {
  return invokeNative('webview_navigate', { action: action }).then(
    () => undefined,
    () => fallbackNavigate(action));
}

function closeCurrentWindow() {
  const win = currentWindow();
  if (win) Promise.resolve(win.close()).catch(() => {});
}

function quitApp() {
  invokeNative('quit_app').catch(() => {});
}

function copyTextWithSelection(text) {
  const area = document.createElement('textarea');
  area.value = text;
  area.readOnly = true;
  area.style.cssText = 'position:fixed;top:0;left:0;opacity:0;';
  document.body.appendChild(area);
  try {
    area.select();
    document.execCommand('copy');
  } finally {
    area.remove();
  }
}

function copyPageAddress() {
  const text = window.location.href;
  const clipboard = navigator.clipboard;
  if (!clipboard || typeof clipboard.writeText !== 'function') {
    copyTextWithSelection(text);
    return;
  }
  clipboard.writeText(text).catch(() => copyTextWithSelection(text));
}

function toggleNativeFullscreen() {
  try {
    const win = currentWindow();
    if (!win) throw new Error('no current window');
    return Promise.resolve(win.isFullscreen())
      .then((isFullscreen) => {
        if (document.fullscreenElement && typeof document.exitFullscreen === 'function') {
          return document.exitFullscreen();
        }
        return win.setFullscreen(!isFullscreen);
      })
      .catch((error) => console.warn('[Orlo] Failed to toggle native fullscreen:', error));
  } catch (error) {
    console.warn('[Orlo] Failed to toggle native fullscreen:', error);
    return Promise.resolve();
  }
}

function startDragging() {
  const win = currentWindow();
  if (win) Promise.resolve(win.startDragging()).catch(() => {});
}
