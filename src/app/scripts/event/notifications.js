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

  const permVal = 'granted';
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

  // Each notification's fields, reached through the prototype's accessors as the web
  // platform's own Notification does; an object that is no notification has none.
  const fieldsOf = new WeakMap();
  function fields(object, member) {
    const found = fieldsOf.get(object);
    if (!found) {
      throw new TypeError(`The Notification.${member} accessor was called on an object that does not implement Notification.`);
    }
    return found;
  }

  // The class is named as the platform's, so that it reads as "Notification" to the page.
  const Notification = class Notification extends Base {
    constructor(title, options = undefined) {
      if (arguments.length < 1) {
        throw new TypeError("Failed to construct 'Notification': 1 argument required, but only 0 present.");
      }
      if (options !== undefined && options !== null && typeof options !== 'object' && typeof options !== 'function') {
        throw new TypeError("Failed to construct 'Notification': The provided value is not of type 'NotificationOptions'.");
      }
      super();
      const opts = options !== null && options !== undefined ? options : {};
      const option = (key, fallback) =>
        opts[key] === undefined || opts[key] === null ? fallback : opts[key];
      const id = 'orlo-' + (notifSeq += 1) + '-' + Math.random().toString(36).substring(2, 10);
      Object.defineProperty(this, '_id', { value: id });

      const own = {
        title: title === undefined ? '' : String(title),
        body: option('body', ''),
        tag: option('tag', ''),
        data: option('data', null),
        dir: option('dir', 'auto'),
        lang: option('lang', ''),
        silent: option('silent', false),
        requireInteraction: option('requireInteraction', false),
        timestamp: option('timestamp', Date.now()),
        icon: '',
        navigate: '',
        image: '',
        badge: '',
        renotify: option('renotify', false),
        vibrate: Object.freeze([]),
        actions: Object.freeze([]),
        handlers: {},
      };
      const icon = opts.icon;
      if (typeof icon === 'string' && icon !== '') {
        if (icon.startsWith('//')) own.icon = window.location.protocol + icon;
        else if (icon.startsWith('/')) own.icon = window.location.origin + icon;
        else own.icon = icon;
      }
      fieldsOf.set(this, own);

      if (own.tag !== '') {
        for (const other of Array.from(liveNotifications.values())) {
          if (other.tag === own.tag) other.close();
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
        id: id, title: own.title, body: own.body, icon: own.icon, silent: own.silent,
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
  };

  // The members as Web IDL lays them out: attributes are enumerable accessors of the prototype
  // (read-only ones without a setter), operations enumerable methods of it.
  const member = (holder, name, descriptor) =>
    Object.defineProperty(holder, name, { enumerable: true, configurable: true, ...descriptor });
  const proto = Notification.prototype;
  for (const name of ['dir', 'lang', 'body', 'navigate', 'tag', 'image', 'icon', 'badge', 'vibrate',
    'timestamp', 'renotify', 'silent', 'requireInteraction', 'data', 'actions', 'title']) {
    member(proto, name, {
      get: Object.getOwnPropertyDescriptor({ get [name]() { return fields(this, name)[name]; } }, name).get,
    });
  }
  for (const type of ['click', 'show', 'error', 'close']) {
    const name = 'on' + type;
    member(proto, name, Object.getOwnPropertyDescriptor({
      get [name]() {
        return fields(this, name).handlers[type] || null;
      },
      set [name](handler) {
        const handlers = fields(this, name).handlers;
        const previous = handlers[type];
        if (previous) this.removeEventListener(type, previous);
        if (typeof handler === 'function') {
          handlers[type] = handler;
          this.addEventListener(type, handler);
        } else {
          delete handlers[type];
        }
      },
    }, name));
  }
  member(proto, 'close', {
    writable: true,
    value: {
      close() {
        fields(this, 'close');
        if (liveNotifications.get(this._id) !== this) return;
        forget(this);
        withdraw(this._id);
        // Later, so that a close handler raising the same tag cannot run inside the constructor
        // that is replacing this notification.
        setTimeout(() => this.dispatchEvent(new Event('close')), 0);
      },
    }.close,
  });
  Object.defineProperty(proto, Symbol.toStringTag, { value: 'Notification', configurable: true });
  member(Notification, 'permission', {
    get: Object.getOwnPropertyDescriptor({ get permission() { return permVal; } }, 'permission').get,
  });
  member(Notification, 'maxActions', {
    get: Object.getOwnPropertyDescriptor({ get maxActions() { return 0; } }, 'maxActions').get,
  });
  member(Notification, 'requestPermission', {
    writable: true,
    value: {
      requestPermission(callback = undefined) {
        if (typeof callback === 'function') callback(permVal);
        return Promise.resolve(permVal);
      },
    }.requestPermission,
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
      value: Notification, writable: true, configurable: true,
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
