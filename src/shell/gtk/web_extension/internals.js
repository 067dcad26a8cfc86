// Installs the shell's internals object in a frame, before any page script runs. Called once
// per document with the native sender; everything the object needs is captured here, so a
// page that later rewrites its globals (Promise, JSON, Object) cannot change how calls travel.
(function (send, pageId, sendOpenFeatures, sendAsking) {
  'use strict';
  const P = Promise;
  const stringify = JSON.stringify;
  const freeze = Object.freeze;
  const define = Object.defineProperty;
  const toText = String;
  const apply = Reflect.apply;
  const charCodeAt = String.prototype.charCodeAt;

  let label = '';
  let labelSet = false;

  // The native side reads a name up to a NUL or a lone surrogate ('set_zoom\u0000x' would
  // arrive as 'set_zoom'), so a name with a NUL or any surrogate goes nowhere: command names
  // are plain ASCII.
  function isWholeName(name) {
    for (let i = 0; i < name.length; i++) {
      const unit = apply(charCodeAt, name, [i]);
      if (unit === 0 || (unit >= 0xd800 && unit <= 0xdfff)) return false;
    }
    return true;
  }

  function invoke(command, args, options) {
    return new P(function (resolve, reject) {
      const name = toText(command);
      if (!isWholeName(name)) {
        reject('Command name contains a NUL or a surrogate');
        return;
      }
      let text;
      try {
        text = args === undefined ? '{}' : stringify(args);
      } catch (error) {
        reject(error);
        return;
      }
      if (text === undefined) text = '{}';
      send(name, text, resolve, reject);
    });
  }

  const currentWindow = {};
  define(currentWindow, 'label', { get: function () { return label; }, enumerable: true });
  const internals = freeze({
    invoke: invoke,
    metadata: freeze({ currentWindow: freeze(currentWindow) }),
  });
  // Which web view the document belongs to, for the shell's per-window document-start scripts.
  define(window, '__ORLO_SHELL_PAGE_ID__', {
    value: toText(pageId), writable: false, configurable: false, enumerable: false,
  });
  define(window, '__ORLO_SHELL_INTERNALS__', {
    value: internals, writable: false, configurable: false, enumerable: false,
  });
  // The shell learns a window.open call's size and position before the new window is asked for.
  const open = window.open;
  if (typeof open === 'function') {
    define(window, 'open', {
      value: function (url, target, features) {
        let text = '';
        try {
          text = features === undefined ? '' : toText(features);
        } catch (error) {
          text = '';
        }
        sendOpenFeatures(text);
        try {
          return apply(open, this, arguments);
        } finally {
          sendOpenFeatures(null);
        }
      },
      writable: true, configurable: true, enumerable: true,
    });
  }
  // The engine's permission requests do not say which frame asks: each request that may ask
  // the user is announced first, with this document's own address (stamped natively).
  const own = {};
  function announce(holder, name, intent) {
    if (!holder) return;
    const original = holder[name];
    if (typeof original !== 'function') return;
    define(holder, name, {
      value: function () {
        sendAsking(intent, own);
        return apply(original, this, arguments);
      },
      writable: true, configurable: true, enumerable: true,
    });
  }
  const media = window.MediaDevices && window.MediaDevices.prototype;
  announce(media, 'getUserMedia', 'media');
  announce(media, 'getDisplayMedia', 'screen');
  announce(media, 'enumerateDevices', 'device-list');
  const location = window.Geolocation && window.Geolocation.prototype;
  announce(location, 'getCurrentPosition', 'geolocation');
  announce(location, 'watchPosition', 'geolocation');
  const clipboard = window.Clipboard && window.Clipboard.prototype;
  announce(clipboard, 'read', 'clipboard');
  announce(clipboard, 'readText', 'clipboard');
  announce(window.Notification, 'requestPermission', 'notifications');
  announce(window.Navigator && window.Navigator.prototype, 'requestMediaKeySystemAccess',
    'protected-media');
  // A user's click on a link that hands its address to another application (mailto:, tel:,
  // zoommtg:, ...): the shell opens it at once when it comes from the site's own page.
  const closest = window.Element && window.Element.prototype.closest;
  const getAttribute = window.Element && window.Element.prototype.getAttribute;
  const exec = RegExp.prototype.exec;
  const schemePattern = /^\s*([a-zA-Z][a-zA-Z0-9+.-]*):/;
  const webSchemes = freeze({ http: true, https: true, javascript: true, about: true, data: true,
    blob: true, file: true });
  if (typeof closest === 'function') {
    const announceLink = function (event) {
      if (!event.isTrusted || !event.target || typeof event.target !== 'object') return;
      let link = null;
      try {
        link = apply(closest, event.target, ['a[href], area[href]']);
      } catch (error) {
        return;
      }
      if (!link) return;
      const match = apply(exec, schemePattern, [toText(apply(getAttribute, link, ['href']))]);
      if (match && !webSchemes[apply(String.prototype.toLowerCase, match[1], [])])
        sendAsking('open-link', own);
    };
    // A middle click opens a link too, as auxclick.
    window.addEventListener('click', announceLink, true);
    window.addEventListener('auxclick', announceLink, true);
  }
  // The shell's first document-start script names the window, then this setter is gone.
  define(window, '__ORLO_SHELL_SET_LABEL__', {
    value: function (name) {
      if (!labelSet) {
        labelSet = true;
        label = toText(name);
      }
      delete window.__ORLO_SHELL_SET_LABEL__;
    },
    writable: false, configurable: true, enumerable: false,
  });
})
