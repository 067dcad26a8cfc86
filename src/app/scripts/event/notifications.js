// The notification bridge: the page's Notification API shown natively through
// send_notification, installed at once so that a page's feature detection already finds it.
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

  const badge = createBadge(invoke);
  const FOCUS_CLICK_WINDOW_MS = 60000;
  const MAX_TRACKED_NOTIFICATIONS = 200;

  let permVal = 'granted';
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
            if (unread) badge.countedElsewhere();
            return;
          }
          if (unread && notifSeq === sequenceAtRaise && background &&
              outcome.nativeClick !== true) {
            pendingFocusClick = { id: id, time: raisedAt };
          }
          this.dispatchEvent(new Event('show'));
          if (unread) badge.countUnread();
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
    badge.interaction();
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
      value: badge.setAppBadge, writable: true, configurable: true,
    });
    Object.defineProperty(navigator, 'clearAppBadge', {
      value: badge.clearAppBadge, writable: true, configurable: true,
    });
  } catch (error) {
    // The page keeps its own objects.
  }
})();
