// Page behaviour of the main frame: link and pop-up routing, the frame-link receiver, in-page
// downloads and the context menu, the notification and badge bridge, and the desktop keys, zoom,
// clipboard and full screen. Functions that other scripts use are page globals; everything else
// stays inside this closure so that the page's own globals cannot collide with it.
(function () {
  const native = window.__ORLO_NATIVE__;
  const FRAME_LINK_MESSAGE = 'orlo:frame-external-link';
  // Where the shell serves its local assets: the custom scheme, and the http form on Windows.
  const LOCAL_ASSET_ORIGIN = 'orlo://localhost';
  const LOCAL_ASSET_ORIGIN_WINDOWS = 'http://orlo.localhost';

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

  // ---------------------------------------------------------------- platform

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

  // ---------------------------------------------------------------- download recognition

  const DOWNLOADABLE_FILE_EXTENSIONS = {
    documents: ['pdf', 'doc', 'docx', 'xls', 'xlsx', 'ppt', 'pptx', 'txt', 'rtf', 'odt', 'ods',
      'odp', 'pages', 'numbers', 'key', 'epub', 'mobi'],
    archives: ['zip', 'rar', '7z', 'tar', 'gz', 'gzip', 'bz2', 'xz', 'lzma', 'deb', 'rpm', 'pkg',
      'msi', 'exe', 'dmg', 'apk', 'ipa'],
    data: ['csv', 'sql', 'db', 'sqlite'],
    scripts: ['sh', 'bat', 'ps1'],
    fonts: ['ttf', 'otf', 'woff', 'woff2', 'eot'],
    design: ['ai', 'psd', 'sketch', 'fig', 'xd'],
    system: ['iso', 'img', 'bin', 'torrent', 'jar', 'war', 'indd', 'fla', 'swf', 'raw'],
  };
  const ALL_DOWNLOADABLE_EXTENSIONS = Object.values(DOWNLOADABLE_FILE_EXTENSIONS).flat();
  // The web view shows these itself; they are never downloads by address.
  const PREVIEWABLE_MEDIA_EXTENSIONS = [
    'png', 'jpg', 'jpeg', 'gif', 'webp', 'svg', 'bmp', 'tiff', 'tif', 'avif', 'heic', 'heif',
    'mp4', 'webm', 'mov', 'm4v', 'mkv', 'avi', 'ogv',
    'mp3', 'wav', 'ogg', 'flac', 'aac', 'm4a',
  ];
  // Kept narrow: folders such as /assets/ or /files/ hold single-page applications' pages.
  const DOWNLOAD_PATH_PATTERNS = ['/download/'];

  function getExtension(url) {
    try {
      const path = new URL(url).pathname.toLowerCase();
      const dot = path.lastIndexOf('.');
      return dot < 0 ? '' : path.slice(dot + 1);
    } catch (error) {
      return '';
    }
  }

  const isPreviewableMedia = (url) => PREVIEWABLE_MEDIA_EXTENSIONS.includes(getExtension(url));

  function isDownloadableFile(url) {
    try {
      if (isPreviewableMedia(url)) return false;
      let parsed;
      try {
        parsed = new URL(url);
      } catch (error) {
        return false;
      }
      if (parsed.searchParams.has('download') || parsed.searchParams.has('attachment')) return true;
      if (ALL_DOWNLOADABLE_EXTENSIONS.includes(getExtension(url))) return true;
      const path = parsed.pathname.toLowerCase();
      return DOWNLOAD_PATH_PATTERNS.some((pattern) => path.includes(pattern));
    } catch (error) {
      return false;
    }
  }

  function decodeFilenameSegment(segment) {
    try {
      const decoded = decodeURIComponent(segment);
      // Separators and control or format characters would change what the name means.
      if (/[\\/:*?"<>|\p{Cc}\p{Cf}]/u.test(decoded)) return segment;
      return decoded;
    } catch (error) {
      return segment;
    }
  }

  function getFilenameFromUrl(url) {
    const stamp = new Date().toISOString().replace(/[:.]/g, '-');
    let parsed;
    try {
      parsed = new URL(url);
    } catch (error) {
      return 'image-' + stamp + '.png';
    }
    const path = parsed.pathname;
    const name = decodeFilenameSegment(path.slice(path.lastIndexOf('/') + 1));
    if (name && name.includes('.')) return name;

    const text = String(url);
    let extension;
    if (text.startsWith('data:image/')) {
      let type = text.slice(11);
      const ends = [type.indexOf(';'), type.indexOf(',')].filter((index) => index >= 0);
      if (ends.length) type = type.slice(0, Math.min(...ends));
      const plus = type.indexOf('+');
      if (plus >= 0) type = type.slice(0, plus);
      extension = type === 'jpeg' ? 'jpg' : type;
    } else if (text.includes('jpg') || text.includes('jpeg')) {
      extension = 'jpg';
    } else if (text.includes('png')) {
      extension = 'png';
    } else if (text.includes('gif')) {
      extension = 'gif';
    } else if (text.includes('webp')) {
      extension = 'webp';
    } else if (text.includes('svg')) {
      extension = 'svg';
    } else {
      extension = 'png';
    }
    return 'image-' + stamp + '.' + extension;
  }

  function getUserLanguage() {
    const nav = window.navigator || {};
    return nav.language || nav.userLanguage || undefined;
  }

  function isChineseLanguage(tag) {
    const language = tag === undefined ? getUserLanguage() : tag;
    if (typeof language !== 'string' || !language) return false;
    return language.startsWith('zh') || /CN|TW|HK/.test(language);
  }

  function showDownloadError(filename) {
    const chinese = isChineseLanguage();
    const title = chinese ? '下载错误' : 'Download Error';
    const message = (chinese ? '下载失败: ' : 'Download failed: ') + filename;
    try {
      if (window.Notification && window.Notification.permission === 'granted') {
        new window.Notification(title, { body: message });
        return;
      }
    } catch (error) {
      // Fall through to the console.
    }
    console.error(message);
  }

  // ---------------------------------------------------------------- zoom, navigation, window

  function normalizeZoomPercent(zoom) {
    const percent = parseFloat(zoom);
    return Number.isFinite(percent) ? percent : 100;
  }

  function setZoom(zoom) {
    const percent = normalizeZoomPercent(zoom);
    invokeNative('set_zoom', { percent: percent }).catch(() => {});
    window.localStorage.setItem('htmlZoom', percent + '%');
  }

  function zoomCommon(change) {
    const stored = window.localStorage.getItem('htmlZoom') || '100%';
    setZoom(change(normalizeZoomPercent(stored)));
  }
  const zoomIn = () => zoomCommon((percent) => Math.min(percent + 10, 200));
  const zoomOut = () => zoomCommon((percent) => Math.max(percent - 10, 30));

  function setDefaultZoom() {
    try {
      const stored = window.localStorage.getItem('htmlZoom');
      if (stored) {
        setZoom(stored);
        return;
      }
      const zoom = config().zoom;
      if (zoom !== undefined && zoom !== null && zoom !== 100) setZoom(zoom + '%');
    } catch (error) {
      console.error('[Orlo] Failed to apply the default zoom:', error);
    }
  }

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

  // ---------------------------------------------------------------- external opener

  function handleExternalLink(url) {
    const address = String(url);
    if (address.startsWith('blob') || address.startsWith('data')) {
      console.warn('Cannot open special URL with shell:', address);
      return;
    }
    // In a subframe native calls are refused; the top page opens the address.
    if (window.top !== window) {
      window.top.postMessage({ type: FRAME_LINK_MESSAGE, url: address }, '*');
      return;
    }
    const opened = native && native.shell && typeof native.shell.open === 'function'
      ? Promise.resolve(native.shell.open(address))
      : Promise.reject(new Error('[Orlo] native bridge unavailable'));
    opened.catch((error) => console.error('Failed to open URL with shell:', address, error));
  }

  const shouldBypassOrloLinkHandling = (rawHref) => {
    if (rawHref === undefined || rawHref === null) return false;
    const text = String(rawHref).trim().toLowerCase();
    return text.startsWith('javascript:') || text.startsWith('#');
  };

  Object.assign(window, {
    getDesktopPlatform, isNonMacDesktop, hasImmersiveHeader,
    getExtension, isPreviewableMedia, isDownloadableFile, getFilenameFromUrl,
    decodeFilenameSegment, getUserLanguage, isChineseLanguage, showDownloadError,
    normalizeZoomPercent, setZoom, zoomIn, zoomOut, setDefaultZoom, packagedHomeUrl,
    nativeNavigate, closeCurrentWindow, quitApp, copyPageAddress, copyTextWithSelection,
    toggleNativeFullscreen, handleExternalLink,
  });

  // ---------------------------------------------------------------- close wait (macOS)

  // On macOS the engine cancels a closing page's requests, and the answer to a cancelled native
  // request ends the application; a page closing itself right after answering its opener waits.
  (function deferWindowClose() {
    const WINDOW_CLOSE_DELAY_MS = 150;
    if (window.top !== window || !isMacDesktop()) return;
    const originalClose = window.close;
    let closeWaiting = false;
    window.close = function () {
      if (closeWaiting) return;
      closeWaiting = true;
      setTimeout(() => {
        closeWaiting = false;
        originalClose.call(window);
      }, WINDOW_CLOSE_DELAY_MS);
    };
  })();

  // ---------------------------------------------------------------- frame-link receiver

  // Installed now: a subframe can send a link before DOMContentLoaded. The sender is not trusted;
  // the receiver only ever opens an external address with the system.
  let openFrameLink = null;
  let pendingFrameLinks = [];

  function isDescendantFrame(source, parent) {
    const frames = (parent || window).frames;
    for (let i = 0; i < frames.length; i += 1) {
      const frame = frames[i];
      if (frame === source || isDescendantFrame(source, frame)) return true;
    }
    return false;
  }

  function routeFrameLink(source, href) {
    try {
      if (!isDescendantFrame(source)) return;
      let parsed;
      try {
        parsed = new URL(href);
      } catch (error) {
        return;
      }
      if (!['http:', 'https:', 'mailto:', 'tel:'].includes(parsed.protocol)) return;
      if (openFrameLink) openFrameLink(parsed.href);
      else pendingFrameLinks.push({ source: source, href: parsed.href });
    } catch (error) {
      console.error('[Orlo] Failed to route frame link:', error);
    }
  }

  window.addEventListener('message', (event) => {
    const data = event.data;
    if (!data || typeof data !== 'object' || data.type !== FRAME_LINK_MESSAGE) return;
    if (typeof data.url !== 'string') return;
    const source = event.source;
    if (!source || source === window) return;
    routeFrameLink(source, data.url);
  });
  window.addEventListener('pagehide', () => {
    pendingFrameLinks = [];
  });

  // ---------------------------------------------------------------- notifications and badge

  (function installNotificationBridge() {
    if (!native || !native.core || typeof native.core.invoke !== 'function') return;
    if (typeof EventTarget !== 'function' || typeof Event !== 'function') return;
    const invoke = (command, args) => {
      try {
        return Promise.resolve(native.core.invoke(command, args));
      } catch (error) {
        return Promise.reject(error);
      }
    };

    const FOCUS_CLICK_WINDOW_MS = 60000;
    const MAX_TRACKED_NOTIFICATIONS = 200;
    const MAX_BADGE_COUNT = 99999;
    const BADGE_DOT = '\u2022';

    let permVal = 'granted';
    let pageManagedBadge = false;
    let autoBadgeActive = false;
    const liveNotifications = new Map();
    let notifSeq = 0;
    let pendingFocusClick = null;
    let interactionSeq = 0;

    let Base = EventTarget;
    try {
      new EventTarget();
    } catch (error) {
      // Engines without a constructible EventTarget: a document fragment brings native event
      // handling with an exact event.target.
      Base = class extends EventTarget {
        constructor() {
          return Object.setPrototypeOf(document.createDocumentFragment(), new.target.prototype);
        }
      };
    }

    const withdraw = (id) =>
      invoke('close_notification', { id: id }).catch((error) =>
        console.warn('[Orlo] Failed to withdraw notification:', error));

    function forget(notification) {
      liveNotifications.delete(notification._id);
      if (pendingFocusClick && pendingFocusClick.id === notification._id) pendingFocusClick = null;
    }

    function countUnread() {
      if (pageManagedBadge) return;
      autoBadgeActive = true;
      invoke('increment_dock_badge').catch(() => {});
    }

    class OrloNotification extends Base {
      constructor(title, options) {
        super();
        const opts = options !== null && typeof options === 'object' ? options : {};
        const option = (key, fallback) =>
          opts[key] === undefined || opts[key] === null ? fallback : opts[key];
        const id = 'orlo-' + (notifSeq += 1) + '-' + Math.random().toString(36).substring(2, 10);
        Object.defineProperty(this, '_id', { value: id });
        Object.defineProperty(this, '_handlers', { value: {} });

        this.title = title === undefined ? '' : String(title);
        this.body = option('body', '');
        this.tag = option('tag', '');
        this.data = option('data', null);
        this.dir = option('dir', 'auto');
        this.lang = option('lang', '');
        this.silent = option('silent', false);
        this.requireInteraction = option('requireInteraction', false);
        this.timestamp = option('timestamp', Date.now());
        const icon = opts.icon;
        if (typeof icon === 'string' && icon !== '') {
          if (icon.startsWith('//')) this.icon = window.location.protocol + icon;
          else if (icon.startsWith('/')) this.icon = window.location.origin + icon;
          else this.icon = icon;
        } else {
          this.icon = '';
        }

        if (this.tag !== '') {
          for (const other of Array.from(liveNotifications.values())) {
            if (other.tag === this.tag) other.close();
          }
        }
        liveNotifications.set(id, this);
        while (liveNotifications.size > MAX_TRACKED_NOTIFICATIONS) {
          liveNotifications.values().next().value.close();
        }

        const background =
          typeof document.hasFocus === 'function' ? !document.hasFocus() : true;
        const raisedAt = Date.now();
        const interactionAtRaise = interactionSeq;
        const sequenceAtRaise = notifSeq;
        // Cleared now, not on the answer: answers may come back out of order.
        pendingFocusClick = null;

        const params = {
          id: id, title: this.title, body: this.body, icon: this.icon, silent: this.silent,
        };
        invoke('send_notification', { params: params }).then(
          (answer) => {
            if (liveNotifications.get(id) !== this) {
              withdraw(id);
              return;
            }
            const outcome = answer || {};
            const unread = interactionSeq === interactionAtRaise;
            if (outcome.suppressed === true) {
              forget(this);
              if (unread && !pageManagedBadge) autoBadgeActive = true;
              return;
            }
            if (unread && notifSeq === sequenceAtRaise && background &&
                outcome.nativeClick !== true) {
              pendingFocusClick = { id: id, time: raisedAt };
            }
            this.dispatchEvent(new Event('show'));
            if (unread) countUnread();
          },
          () => {
            if (liveNotifications.get(id) !== this) return;
            forget(this);
            this.dispatchEvent(new Event('error'));
          });
      }

      close() {
        if (liveNotifications.get(this._id) !== this) return;
        forget(this);
        withdraw(this._id);
        // Later, so that a close handler raising the same tag cannot run inside the constructor
        // that is replacing this notification.
        setTimeout(() => this.dispatchEvent(new Event('close')), 0);
      }

      static requestPermission(callback) {
        if (typeof callback === 'function') callback(permVal);
        return Promise.resolve(permVal);
      }
    }

    for (const type of ['click', 'close', 'show', 'error']) {
      Object.defineProperty(OrloNotification.prototype, 'on' + type, {
        enumerable: true,
        configurable: true,
        get() {
          return this._handlers[type] || null;
        },
        set(handler) {
          const previous = this._handlers[type];
          if (previous) this.removeEventListener(type, previous);
          if (typeof handler === 'function') {
            this._handlers[type] = handler;
            this.addEventListener(type, handler);
          } else {
            delete this._handlers[type];
          }
        },
      });
    }
    Object.defineProperty(OrloNotification, 'permission', {
      enumerable: true,
      configurable: true,
      get: () => permVal,
      set: (value) => {
        permVal = value;
      },
    });

    function normalizeBadgeCount(count) {
      if (typeof count !== 'number' || !Number.isFinite(count)) {
        throw new TypeError('Badge count must be a finite number.');
      }
      const whole = Math.floor(count);
      return whole > 0 ? Math.min(whole, MAX_BADGE_COUNT) : null;
    }

    const badgeCommand = (command, args) => invoke(command, args).then(() => undefined, () => undefined);

    function setAppBadge(count) {
      if (count === undefined) {
        pageManagedBadge = true;
        autoBadgeActive = false;
        return badgeCommand('set_dock_badge_label', { label: BADGE_DOT });
      }
      let normalized;
      try {
        normalized = normalizeBadgeCount(count);
      } catch (error) {
        return Promise.reject(error);
      }
      autoBadgeActive = false;
      if (normalized === null) {
        pageManagedBadge = false;
        return badgeCommand('clear_dock_badge');
      }
      pageManagedBadge = true;
      return badgeCommand('set_dock_badge', { count: normalized });
    }

    function clearAppBadge() {
      pageManagedBadge = false;
      autoBadgeActive = false;
      return badgeCommand('clear_dock_badge');
    }

    // The native side reports no clicks on this platform: a focus that follows soon after a
    // notification raised in the background counts as a click on it, once.
    window.addEventListener('focus', (event) => {
      if (event.target !== window) return;
      interactionSeq += 1;
      const candidate = pendingFocusClick;
      pendingFocusClick = null;
      if (!candidate || Date.now() - candidate.time > FOCUS_CLICK_WINDOW_MS) return;
      const notification = liveNotifications.get(candidate.id);
      if (notification) notification.dispatchEvent(new Event('click'));
    });

    const onInteraction = () => {
      interactionSeq += 1;
      pendingFocusClick = null;
      if (!pageManagedBadge && autoBadgeActive) {
        autoBadgeActive = false;
        invoke('clear_dock_badge').catch(() => {});
      }
    };
    document.addEventListener('click', onInteraction, true);
    document.addEventListener('keydown', onInteraction, true);

    try {
      Object.defineProperty(window, 'Notification', {
        value: OrloNotification, writable: true, configurable: true,
      });
    } catch (error) {
      // The page keeps its own object.
    }
    try {
      Object.defineProperty(window, '__orloNotificationClick', {
        writable: true,
        configurable: true,
        value: (id) => {
          const notification = liveNotifications.get(id);
          if (!notification) return;
          pendingFocusClick = null;
          notification.dispatchEvent(new Event('click'));
        },
      });
    } catch (error) {
      // The page keeps its own object.
    }
    try {
      Object.defineProperty(navigator, 'setAppBadge', {
        value: setAppBadge, writable: true, configurable: true,
      });
      Object.defineProperty(navigator, 'clearAppBadge', {
        value: clearAppBadge, writable: true, configurable: true,
      });
    } catch (error) {
      // The page keeps its own objects.
    }
  })();

  // ---------------------------------------------------------------- page set-up

  document.addEventListener('DOMContentLoaded', function () {
    const chinese = isChineseLanguage();
    const menuTexts = chinese
      ? { downloadImage: '下载图片', downloadVideo: '下载视频', downloadFile: '下载文件',
        copyAddress: '复制地址', openInBrowser: '浏览器打开' }
      : { downloadImage: 'Download Image', downloadVideo: 'Download Video',
        downloadFile: 'Download File', copyAddress: 'Copy Address',
        openInBrowser: 'Open in Browser' };

    installDragStrip();
    installKeys();

    // ---- routing
    const originalWindowOpen = window.open;
    const openOriginal = (url, name, specs) => originalWindowOpen.call(window, url, name, specs);
    const forceInternalNavigation = config().force_internal_navigation === true;
    const matchesInternalUrl = createInternalUrlMatcher(config().internal_url_regex);
    const isInternalUrl = (url) => matchesInternalUrl(url, window.location.href);
    const newWindowEnabled = () => config().new_window === true;
    const isAuthLinkUrl = (url) => typeof window.isAuthLink === 'function' && window.isAuthLink(url);
    const isAuthPopupUrl = (url, name) =>
      typeof window.isAuthPopup === 'function' && window.isAuthPopup(url, name);
    const AUTH_WINDOW_FEATURES = 'width=1200,height=800,scrollbars=yes,resizable=yes';
    const nativeDownloadAnchors = new WeakSet();
    let pendingBlankLink = null;

    const shouldNavigateAuthInCurrentWindow = () => /mac|linux/i.test(getDesktopPlatform());
    const opensInBrowser = (event) => (isMacDesktop() ? event.metaKey : event.ctrlKey);

    function navigateInCurrentWindow(url) {
      window.location.href = url;
      return window;
    }

    const canNavigateAuthUrl = (url) => {
      const text = String(url === undefined || url === null ? '' : url).trim().toLowerCase();
      return text !== '' && text !== 'about:blank';
    };

    function isAppleAuthPopup(url, name) {
      if (name === 'AppleAuthentication') return true;
      try {
        const host = new URL(url, window.location.href).hostname.toLowerCase();
        return typeof ORLO_APPLE_AUTH_HOST === 'string' && host === ORLO_APPLE_AUTH_HOST;
      } catch (error) {
        return false;
      }
    }

    function openAuthNavigation(open, url, name, specs) {
      if (isAppleAuthPopup(url, name)) {
        const popup = open.call(window, url, name, specs);
        if (popup) return popup;
      }
      if (shouldNavigateAuthInCurrentWindow() && canNavigateAuthUrl(url)) {
        return navigateInCurrentWindow(url);
      }
      const popup = open.call(window, url, name, specs);
      if (!popup) return navigateInCurrentWindow(url);
      return popup;
    }

    // ---- downloads
    const isSpecialDownload = (url) => {
      const text = String(url);
      return text.startsWith('blob') || text.startsWith('data');
    };
    const isDownloadRequired = (url, anchor) =>
      (!!anchor && typeof anchor.download === 'string' && anchor.download !== '') ||
      isDownloadableFile(url);

    function triggerNativeDownload(url, filename) {
      const anchor = document.createElement('a');
      anchor.href = url;
      anchor.download = filename || '';
      anchor.style.display = 'none';
      nativeDownloadAnchors.add(anchor);
      document.body.appendChild(anchor);
      anchor.click();
      anchor.remove();
    }

    function downloadFile(url, filename) {
      if (window.orloNativeDownloads === true) {
        let sameOrigin = false;
        try {
          sameOrigin = new URL(url, window.location.href).origin === window.location.origin;
        } catch (error) {
          sameOrigin = false;
        }
        // Same-origin and blob:/data: contents need no trip through the command channel, which
        // pages with a strict content security policy block.
        if (isSpecialDownload(url) || sameOrigin) {
          triggerNativeDownload(url, filename);
          return Promise.resolve();
        }
      }
      const params = { url: url, filename: filename };
      const language = getUserLanguage();
      if (language !== undefined) params.language = language;
      params.user_agent = navigator.userAgent;
      params.page_url = window.location.href;
      return invokeNative('download_file', { params: params }).then(
        () => undefined,
        (error) => {
          const text = typeof error === 'string' ? error : String((error && error.message) || error);
          // The shell's refusal for a page without the grant; its wording differs between builds.
          if (/^(?:Command )?download_file not allowed\b/.test(text)) {
            triggerNativeDownload(url, filename);
            return;
          }
          console.error('Failed to download file:', filename, error);
          showDownloadError(filename);
        });
    }

    function downloadImage(imageUrl) {
      let url = String(imageUrl);
      if (!/^(?:http|data:|blob:)/.test(url)) {
        try {
          url = new URL(url, window.location.href).href;
        } catch (error) {
          // Left as it is; naming and the download report the failure.
        }
      }
      const filename = getFilenameFromUrl(url);
      if (isSpecialDownload(url)) triggerNativeDownload(url, filename);
      else downloadFile(url, filename);
    }

    // ---- link clicks
    function openLinkInBrowser(event, anchor) {
      if (!anchor || !anchor.href) return false;
      if (typeof anchor.download === 'string' && anchor.download !== '') return false;
      if (shouldBypassOrloLinkHandling(anchor.getAttribute('href'))) return false;
      let parsed;
      try {
        parsed = new URL(anchor.href);
      } catch (error) {
        return false;
      }
      if (parsed.protocol !== 'http:' && parsed.protocol !== 'https:') return false;
      event.preventDefault();
      event.stopPropagation();
      handleExternalLink(anchor.href);
      return true;
    }

    function holdAddresslessNewTabLink(event, anchor) {
      const previous = anchor.getAttribute('target');
      anchor.target = '_self';
      pendingBlankLink = { event: event, anchor: anchor, url: null };
      setTimeout(() => anchor.setAttribute('target', previous), 0);
    }

    // Many single-page sites mark in-app links "_blank" and route the click themselves.
    function keepInternalNewTabLinkInApp(event, anchor, url) {
      const previous = anchor.getAttribute('target');
      anchor.target = '_self';
      if (!newWindowEnabled()) return;
      pendingBlankLink = { event: event, anchor: anchor, url: url };
      setTimeout(() => anchor.setAttribute('target', previous), 0);
    }

    function routeLateNewTabLink(event, anchor) {
      let parsed;
      try {
        parsed = new URL(anchor.href);
      } catch (error) {
        return;
      }
      if (parsed.protocol !== 'http:' && parsed.protocol !== 'https:') return;
      const url = parsed.href;
      if (forceInternalNavigation || isAuthLinkUrl(url)) {
        event.preventDefault();
        window.location.href = url;
      } else if (isInternalUrl(url)) {
        if (!newWindowEnabled()) return;
        event.preventDefault();
        openOriginal(url, '_blank');
      } else {
        event.preventDefault();
        handleExternalLink(url);
      }
    }

    function openUnhandledBlankLink(event) {
      const pending = pendingBlankLink;
      pendingBlankLink = null;
      if (!pending || pending.event !== event || event.defaultPrevented) return;
      if (pending.url) {
        event.preventDefault();
        openOriginal(pending.url, '_blank');
        return;
      }
      routeLateNewTabLink(event, pending.anchor);
    }

    function nearestAnchor(target) {
      const start = target && target.nodeType === 1 ? target : target && target.parentElement;
      if (!start || typeof start.closest !== 'function') return undefined;
      return start.closest('a');
    }

    function detectAnchorElementClick(event) {
      const anchor = nearestAnchor(event.target);
      if (anchor === undefined) return;
      if (anchor && nativeDownloadAnchors.has(anchor)) return;
      if (opensInBrowser(event) && openLinkInBrowser(event, anchor)) return;
      if (anchor && !anchor.href && anchor.target === '_blank') {
        holdAddresslessNewTabLink(event, anchor);
        return;
      }
      if (!anchor || !anchor.href) return;

      const url = anchor.href;
      if (shouldBypassOrloLinkHandling(anchor.getAttribute('href'))) return;
      let parsed;
      try {
        parsed = new URL(url);
      } catch (error) {
        return;
      }
      if (parsed.protocol === 'mailto:' || parsed.protocol === 'tel:') return;
      const downloadName = anchor.download ? anchor.download : getFilenameFromUrl(url);

      if (isAuthLinkUrl(url)) {
        console.log('[Orlo] Handling OAuth navigation in-app:', url);
        event.preventDefault();
        event.stopPropagation();
        if (newWindowEnabled()) openAuthNavigation(originalWindowOpen, url, '_blank', AUTH_WINDOW_FEATURES);
        else window.location.href = url;
        return;
      }

      const targetName = anchor.target;
      if (targetName === '_blank' || targetName === '_new') {
        if (forceInternalNavigation) {
          event.preventDefault();
          event.stopPropagation();
          window.location.href = url;
        } else if (isInternalUrl(url)) {
          keepInternalNewTabLinkInApp(event, anchor, url);
        } else {
          event.preventDefault();
          if (targetName === '_blank') event.stopPropagation();
          handleExternalLink(url);
        }
        return;
      }

      if (isDownloadRequired(url, anchor)) {
        // A download that the web view starts itself is saved natively.
        if (isSpecialDownload(url)) return;
        event.preventDefault();
        event.stopPropagation();
        downloadFile(url, downloadName);
        return;
      }

      if (!targetName || targetName === '_self') {
        if (isPreviewableMedia(url)) return;
        if (isInternalUrl(url) || forceInternalNavigation) return;
        event.preventDefault();
        event.stopPropagation();
        handleExternalLink(url);
      }
    }

    function openMiddleClickedLink(event) {
      if (event.button !== 1) return;
      const anchor = nearestAnchor(event.target);
      if (anchor) openLinkInBrowser(event, anchor);
    }

    window.addEventListener('click', (event) => handleProtocolLinkClick(event, handleExternalLink));
    window.addEventListener('click', openUnhandledBlankLink);
    document.addEventListener('click', detectAnchorElementClick, true);
    document.addEventListener('auxclick', openMiddleClickedLink, true);

    window.open = function (url, name, specs) {
      url = normalizePopupUrl(url);
      const normalizedUrl = typeof url === 'string' ? url.trim() : '';
      // A two-stage pop-up (opened blank, then sent on) needs a window of its own.
      if (/^about:blank(?:[?#][\s\S]*)?$/i.test(normalizedUrl)) return openOriginal(url, name, specs);
      if (normalizedUrl.startsWith('#')) {
        return navigateInCurrentWindow(new URL(normalizedUrl, window.location.href).href);
      }
      if (shouldBypassOrloLinkHandling(url)) return openOriginal(url, name, specs);

      if (opensSignInPopups() && requestsPopupWindow(name, specs)) {
        let popupUrl = '';
        try {
          popupUrl = new URL(url, window.location.href).href;
        } catch (error) {
          popupUrl = '';
        }
        const ownSite = window.top === window
          ? isInternalUrl(popupUrl)
          : createInternalUrlMatcher(config().internal_url_regex)(
            popupUrl, config().url || window.location.href);
        if (/^https?:/i.test(popupUrl) &&
            (isAuthPopupUrl(popupUrl, name) || (!newWindowEnabled() && ownSite))) {
          // The final address at once: a pop-up sent on later loses its opener on sites that
          // set a cross-origin opener policy.
          const popup = openOriginal(popupUrl, name, specs);
          if (popup) return popup;
        }
      }

      const pageBase = window.location.origin + window.location.pathname;
      if (isAuthPopupUrl(url, name)) {
        let authUrl = url;
        try {
          authUrl = new URL(url, pageBase).href;
        } catch (error) {
          authUrl = url;
        }
        return openAuthNavigation(originalWindowOpen, authUrl, name, specs);
      }

      let address;
      try {
        address = new URL(url, pageBase).href;
      } catch (error) {
        return openOriginal(url, name, specs);
      }
      if (!isInternalUrl(address)) {
        if (forceInternalNavigation) return openOriginal(address, name, specs);
        handleExternalLink(address);
        return null;
      }
      // An internal request that the native handler would not take as an application window
      // would leave the application and strand a sign-in callback.
      if (!newWindowEnabled()) return navigateInCurrentWindow(address);
      return openOriginal(address, name, specs);
    };

    openFrameLink = (url) => {
      if (forceInternalNavigation || isInternalUrl(url) || isAuthLinkUrl(url)) return;
      handleExternalLink(url);
    };
    const waiting = pendingFrameLinks;
    pendingFrameLinks = [];
    for (const entry of waiting) routeFrameLink(entry.source, entry.href);

    setDefaultZoom();

    // An Enter that confirms an input-method candidate must not reach the page's handlers.
    document.addEventListener('keydown', (event) => {
      if ((event.key === 'Enter' && event.keyCode === 229) || event.key === 'Process') {
        event.stopPropagation();
      }
    }, true);

    installContextMenu(menuTexts, downloadFile, downloadImage);
  });

  // ---------------------------------------------------------------- drag strip and keys

  function installDragStrip() {
    if (!document.getElementById('orlo-top-dom') && hasImmersiveHeader() && document.body) {
      const strip = document.createElement('div');
      strip.id = 'orlo-top-dom';
      document.body.appendChild(strip);
    }
    const strip = document.getElementById('orlo-top-dom');
    if (!strip) return;
    strip.addEventListener('touchstart', () => startDragging());
    strip.addEventListener('mousedown', (event) => {
      event.preventDefault();
      if (event.buttons === 1 && event.detail !== 2) startDragging();
    });
    strip.addEventListener('dblclick', () => toggleNativeFullscreen());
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
    const keyOf = (event) => (typeof event.key === 'string' ? event.key : '');

    function handleShortcut(event) {
      const action = shortcuts.get(keyOf(event));
      if (!action) return;
      event.preventDefault();
      action();
    }

    function handleWebShortcut(event) {
      const key = keyOf(event);
      if (isNonMacDesktop() && event.ctrlKey) handleShortcut(event);
      else if (isMacDesktop() && event.metaKey && (key === 'ArrowUp' || key === 'ArrowDown')) {
        handleShortcut(event);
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

    // ---- clipboard
    const CLIPBOARD_PASTE_FALLBACK_TTL_MS = 5000;
    const NON_TEXT_INPUT_TYPES = ['button', 'checkbox', 'color', 'file', 'hidden', 'image', 'radio',
      'range', 'reset', 'submit'];
    let armedPasteTarget = null;
    let armedPasteAt = 0;

    const isEditableElement = (element) => !!element &&
      (element.tagName === 'INPUT' || element.tagName === 'TEXTAREA' || element.isContentEditable === true);
    const isTextInputElement = (element) => !!element && element.tagName === 'INPUT' &&
      !NON_TEXT_INPUT_TYPES.includes(String(element.type || 'text').toLowerCase());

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

    if (config().disabled_web_shortcuts !== true) {
      document.addEventListener('keydown', handleWindowFullscreenShortcut, true);
      document.addEventListener('keyup', handleWebShortcut);
      window.addEventListener('keydown', handleWindowShortcut);
    }
    document.addEventListener('keydown', handleClipboardShortcut, true);
    document.addEventListener('keyup', handleClipboardPasteFallback, true);
    document.addEventListener('paste', () => {
      armedPasteTarget = null;
    }, true);
  }

  // ---------------------------------------------------------------- context menu

  function installContextMenu(menuTexts, downloadFile, downloadImage) {
    const MENU_ID = 'orlo-context-menu';
    const MENU_CONFIG = {
      menu: {
        position: 'fixed', padding: '4px 0', minWidth: '120px', borderRadius: '6px',
        fontFamily: "-apple-system, BlinkMacSystemFont, 'Segoe UI', Roboto, sans-serif",
        fontSize: '13px', zIndex: '999999', display: 'none', userSelect: 'none',
      },
      item: {
        padding: '8px 16px', lineHeight: '1.2', borderRadius: '3px', margin: '2px 4px',
        fontWeight: '400', whiteSpace: 'nowrap', cursor: 'pointer', userSelect: 'none',
        borderBottom: 'none', transition: 'background-color 0.1s ease',
      },
    };
    const MENU_THEMES = {
      dark: { background: '#2d2d2d', border: '1px solid #404040', color: '#ffffff',
        boxShadow: '0 4px 16px rgba(0, 0, 0, 0.4)', hover: '#404040' },
      light: { background: '#ffffff', border: '1px solid #e0e0e0', color: '#333333',
        boxShadow: '0 4px 16px rgba(0, 0, 0, 0.15)', hover: '#d0d0d0' },
    };

    const backgroundUrl = (value) => {
      const match = /url\(["']?([^"')]*)/.exec(String(value || ''));
      return match && match[1] ? match[1] : null;
    };

    function getMediaInfo(target) {
      if (!target || target.nodeType !== 1) return { isMedia: false };
      if (target instanceof HTMLImageElement) return { isMedia: true, url: target.src, type: 'image' };
      if (target instanceof HTMLVideoElement) {
        return { isMedia: true, url: target.src || target.currentSrc, type: 'video' };
      }
      const own = backgroundUrl(target.style && target.style.backgroundImage);
      if (own) return { isMedia: true, url: own, type: 'image' };
      for (let element = target; element && element.nodeType === 1; element = element.parentElement) {
        const attribute = element.getAttribute('style');
        if (!attribute || !attribute.includes('background-image')) continue;
        const url = backgroundUrl(element.style.backgroundImage);
        if (url) return { isMedia: true, url: url, type: 'image' };
      }
      return { isMedia: false };
    }

    const copyAddress = (url) => {
      try {
        navigator.clipboard.writeText(url).catch(() => {});
      } catch (error) {
        // Nothing is reported.
      }
    };
    const openInBrowser = (url) => {
      if (!native || !native.shell) return;
      Promise.resolve(native.shell.open(url)).catch(() => {});
    };

    function buildMenuItems(type, data) {
      const items = [];
      if (type === 'media') {
        items.push({
          label: data.type === 'video' ? menuTexts.downloadVideo : menuTexts.downloadImage,
          action: () => downloadImage(data.url),
        });
      } else if (isDownloadableFile(data.url)) {
        items.push({
          label: menuTexts.downloadFile,
          action: () => downloadFile(data.url, getFilenameFromUrl(data.url)),
        });
      }
      items.push({ label: menuTexts.copyAddress, action: () => copyAddress(data.url) });
      items.push({ label: menuTexts.openInBrowser, action: () => openInBrowser(data.url) });
      return items;
    }

    function hideContextMenu() {
      const menu = document.getElementById(MENU_ID);
      if (menu) menu.style.display = 'none';
    }

    function showContextMenu(x, y, items) {
      for (let old = document.getElementById(MENU_ID); old; old = document.getElementById(MENU_ID)) {
        old.remove();
      }
      const theme = window.matchMedia && window.matchMedia('(prefers-color-scheme: dark)').matches
        ? MENU_THEMES.dark : MENU_THEMES.light;
      const menu = document.createElement('div');
      menu.id = MENU_ID;
      Object.assign(menu.style, MENU_CONFIG.menu, {
        background: theme.background, border: theme.border, color: theme.color,
        boxShadow: theme.boxShadow,
      });
      document.body.appendChild(menu);
      for (const item of items) {
        const row = document.createElement('div');
        row.textContent = item.label;
        Object.assign(row.style, MENU_CONFIG.item);
        row.addEventListener('mouseenter', () => {
          row.style.backgroundColor = theme.hover;
        });
        row.addEventListener('mouseleave', () => {
          row.style.backgroundColor = 'transparent';
        });
        row.addEventListener('click', (event) => {
          event.preventDefault();
          event.stopPropagation();
          item.action();
          hideContextMenu();
        });
        menu.appendChild(row);
      }
      menu.style.left = x + 'px';
      menu.style.top = y + 'px';
      menu.style.display = 'block';
      const rect = menu.getBoundingClientRect();
      if (rect.right > window.innerWidth) menu.style.left = x - rect.width + 'px';
      if (rect.bottom > window.innerHeight) menu.style.top = y - rect.height + 'px';
    }

    document.addEventListener('contextmenu', (event) => {
      const target = event.target;
      const media = getMediaInfo(target);
      const anchor = !media.isMedia && target && target.nodeType === 1 ? target.closest('a') : null;
      const link = anchor && anchor.href ? anchor.href : '';
      if (!media.isMedia && !link) return;
      event.preventDefault();
      event.stopPropagation();
      const items = media.isMedia ? buildMenuItems('media', media) : buildMenuItems('link', { url: link });
      showContextMenu(event.clientX, event.clientY, items);
    }, true);
    document.addEventListener('click', hideContextMenu);
    document.addEventListener('keydown', (event) => {
      if (event.key === 'Escape') hideContextMenu();
    });
  }
})();
