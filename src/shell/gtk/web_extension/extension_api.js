// The `chrome` (and `browser`) object of an extension's pages and of its content scripts,
// installed by the web-process extension before any script of the document runs. `native`
// carries calls to the program; `info` says which extension and which kind of context this is.
// What it returns is this context's dispatcher of events from the program.
(function (native, info) {
  'use strict';
  const P = Promise;
  const stringify = JSON.stringify;
  const parse = JSON.parse;
  const define = Object.defineProperty;
  const isPage = info.kind === 'page';
  const base = 'chrome-extension://' + info.id + '/';
  const noReceiver = 'Could not establish connection. Receiving end does not exist.';
  const portClosed = 'The message port closed before a response was received.';

  let lastError;

  function report(error) {
    try {
      console.error(error);
    } catch (ignored) {}
  }

  function toJson(value) {
    const text = stringify(value === undefined ? null : value);
    return text === undefined ? 'null' : text;
  }

  // A call to the program: a promise of its answer.
  function call(method, args) {
    return new P(function (resolve, reject) {
      native.call(method, toJson(args),
        function (text) { resolve(text === '' ? undefined : parse(text)); },
        function (message) { reject(new Error(message)); });
    });
  }

  // Runs a callback with `runtime.lastError` set while it runs.
  function invoke(callback, error, args) {
    lastError = error ? { message: String(error && error.message !== undefined ? error.message : error) } : undefined;
    try {
      callback.apply(undefined, args);
    } catch (thrown) {
      report(thrown);
    } finally {
      lastError = undefined;
    }
  }

  // A function that answers by promise, or by a callback given as its last argument.
  function method(name, argumentsOf) {
    return function () {
      const args = Array.prototype.slice.call(arguments);
      const callback = args.length && typeof args[args.length - 1] === 'function' ? args.pop() : null;
      let promise;
      try {
        promise = call(name, argumentsOf.apply(undefined, args));
      } catch (error) {
        promise = P.reject(error);
      }
      if (!callback) return promise;
      promise.then(function (value) { invoke(callback, undefined, [value]); },
        function (error) { invoke(callback, error, []); });
      return undefined;
    };
  }

  function makeEvent() {
    const listeners = [];
    return {
      listeners: listeners,
      api: {
        addListener: function (listener) {
          if (typeof listener === 'function' && listeners.indexOf(listener) < 0) listeners.push(listener);
        },
        removeListener: function (listener) {
          const at = listeners.indexOf(listener);
          if (at >= 0) listeners.splice(at, 1);
        },
        hasListener: function (listener) { return listeners.indexOf(listener) >= 0; },
        hasListeners: function () { return listeners.length > 0; },
      },
    };
  }

  function fire(event, args) {
    for (const listener of event.listeners.slice()) {
      try {
        listener.apply(undefined, args);
      } catch (error) {
        report(error);
      }
    }
  }

  // --- ports ---
  const ports = new Map();  // port id and side to its record

  function makePort(id, side, name, sender) {
    const onMessage = makeEvent();
    const onDisconnect = makeEvent();
    const key = id + ':' + side;
    let connected = true;
    const port = {
      name: name,
      onMessage: onMessage.api,
      onDisconnect: onDisconnect.api,
      postMessage: function (message) {
        if (!connected) throw new Error('Attempting to use a disconnected port object');
        call('port.post', { port: id, side: side, message: message === undefined ? null : message }).catch(report);
      },
      disconnect: function () {
        if (!connected) return;
        connected = false;
        ports.delete(key);
        call('port.disconnect', { port: id, side: side }).catch(report);
      },
    };
    if (sender) port.sender = sender;
    ports.set(key, {
      port: port,
      onMessage: onMessage,
      close: function (error) {
        if (!connected) return;
        connected = false;
        ports.delete(key);
        lastError = error ? { message: error } : undefined;
        try {
          fire(onDisconnect, [port]);
        } finally {
          lastError = undefined;
        }
      },
    });
    return port;
  }

  function openPort(connectMethod, target, name) {
    const id = native.newPortId();
    const port = makePort(id, 'opener', name, null);
    const args = { port: id, name: name };
    for (const key in target) args[key] = target[key];
    call(connectMethod, args).then(function (answer) {
      if (!answer || !answer.receivers) {
        const record = ports.get(id + ':opener');
        if (record) record.close(noReceiver);
      }
    }, function (error) {
      const record = ports.get(id + ':opener');
      if (record) record.close(error.message);
    });
    return port;
  }

  // --- runtime ---
  const onMessage = makeEvent();
  const onConnect = makeEvent();
  const onInstalled = makeEvent();
  const onStartup = makeEvent();

  function messageArguments(args) {
    // (message), (extensionId, message), (message, options) or (extensionId, message, options)
    if (args.length >= 3) return { extensionId: args[0], message: args[1] };
    if (args.length === 2 && (typeof args[0] === 'string' || args[0] == null) &&
        (args[1] === null || typeof args[1] !== 'object' || Array.isArray(args[1])))
      return { extensionId: args[0], message: args[1] };
    return { extensionId: null, message: args[0] };
  }

  function checkId(extensionId) {
    if (extensionId != null && extensionId !== info.id) throw new Error(noReceiver);
  }

  const runtime = {
    id: info.id,
    getURL: function (path) {
      return base + String(path === undefined ? '' : path).replace(/^\/+/, '');
    },
    getManifest: function () { return parse(stringify(info.manifest)); },
    sendMessage: method('runtime.sendMessage', function () {
      const parsed = messageArguments(Array.prototype.slice.call(arguments));
      checkId(parsed.extensionId);
      return { message: parsed.message === undefined ? null : parsed.message };
    }),
    onMessage: onMessage.api,
    connect: function (extensionId, connectInfo) {
      if (typeof extensionId === 'object' && extensionId !== null) {
        connectInfo = extensionId;
        extensionId = null;
      }
      checkId(extensionId);
      return openPort('runtime.connect', {}, connectInfo && connectInfo.name ? String(connectInfo.name) : '');
    },
    onConnect: onConnect.api,
  };
  define(runtime, 'lastError', { get: function () { return lastError; }, enumerable: true });
  if (isPage) {
    runtime.openOptionsPage = method('runtime.openOptionsPage', function () { return {}; });
    runtime.onInstalled = onInstalled.api;
    runtime.onStartup = onStartup.api;
  }

  const chrome = { runtime: runtime };

  // --- storage ---
  const storageChanged = makeEvent();
  const areaChanged = {};
  if (info.storage) {
    const storage = { onChanged: storageChanged.api };
    for (const name of ['local', 'sync']) {
      const changed = makeEvent();
      areaChanged[name] = changed;
      storage[name] = {
        get: method('storage.get', function (keys) { return { area: name, keys: keys === undefined ? null : keys }; }),
        set: method('storage.set', function (items) { return { area: name, items: items }; }),
        remove: method('storage.remove', function (keys) { return { area: name, keys: keys }; }),
        clear: method('storage.clear', function () { return { area: name }; }),
        onChanged: changed.api,
      };
    }
    chrome.storage = storage;
  }

  // --- i18n ---
  chrome.i18n = {
    getMessage: function (name, substitutions) {
      let list = substitutions === undefined || substitutions === null ? [] : substitutions;
      if (!Array.isArray(list)) list = [list];
      return native.getMessage(String(name), stringify(list.map(function (value) { return String(value); })));
    },
    getUILanguage: function () { return info.uiLanguage; },
  };

  // --- what only the extension's own pages get ---
  const tabsUpdated = makeEvent();
  if (isPage) {
    chrome.tabs = {
      query: method('tabs.query', function (queryInfo) { return { query: queryInfo || {} }; }),
      get: method('tabs.get', function (tabId) { return { tabId: tabId }; }),
      create: method('tabs.create', function (properties) { return { properties: properties || {} }; }),
      sendMessage: method('tabs.sendMessage', function (tabId, message, options) {
        return { tabId: tabId, message: message === undefined ? null : message, options: options || {} };
      }),
      connect: function (tabId, connectInfo) {
        const target = { tabId: tabId };
        if (connectInfo && typeof connectInfo.frameId === 'number') target.frameId = connectInfo.frameId;
        return openPort('tabs.connect', target, connectInfo && connectInfo.name ? String(connectInfo.name) : '');
      },
      onUpdated: tabsUpdated.api,
    };
    if (info.action) {
      const detail = function (key) {
        return function (details) { return { key: key, details: details || {} }; };
      };
      chrome[info.action] = {
        setBadgeText: method('action.set', detail('badgeText')),
        getBadgeText: method('action.get', detail('badgeText')),
        setTitle: method('action.set', detail('title')),
        getTitle: method('action.get', detail('title')),
        setBadgeBackgroundColor: method('action.set', detail('badgeBackgroundColor')),
        getBadgeBackgroundColor: method('action.get', detail('badgeBackgroundColor')),
      };
    }
    chrome.permissions = {
      contains: method('permissions.contains', function (permissions) { return { permissions: permissions || {} }; }),
      getAll: method('permissions.getAll', function () { return {}; }),
    };
  }

  define(window, 'chrome', { value: chrome, writable: true, configurable: true, enumerable: false });
  define(window, 'browser', { value: chrome, writable: true, configurable: true, enumerable: false });

  // --- events from the program ---
  function deliverMessage(event, replyId) {
    const listeners = onMessage.listeners.slice();
    if (!listeners.length) return 'none';
    let answered = false;
    let pending = false;
    function sendResponse(response) {
      if (answered) return;
      answered = true;
      native.respond(replyId, toJson(response));
    }
    for (const listener of listeners) {
      let result;
      try {
        result = listener(event.message, event.sender, sendResponse);
      } catch (error) {
        report(error);
        continue;
      }
      if (result === true) {
        pending = true;
      } else if (result && typeof result.then === 'function') {
        pending = true;
        result.then(sendResponse, function (error) {
          report(error);
          sendResponse(undefined);
        });
      }
    }
    if (answered) return 'answered';
    return pending ? 'pending' : 'unanswered';
  }

  function deliverConnect(event) {
    if (!onConnect.listeners.length) return 'none';
    const port = makePort(event.port, 'receiver', event.name, event.sender);
    fire(onConnect, [port]);
    return 'connected';
  }

  return function dispatch(text, replyId) {
    const event = parse(text);
    switch (event.type) {
      case 'message':
        return deliverMessage(event, replyId);
      case 'connect':
        return deliverConnect(event);
      case 'port-message': {
        const record = ports.get(event.port + ':' + event.side);
        if (record) fire(record.onMessage, [event.message, record.port]);
        return 'none';
      }
      case 'port-disconnect': {
        const record = ports.get(event.port + ':' + event.side);
        if (record) record.close(event.error);
        return 'none';
      }
      case 'storage-changed':
        fire(storageChanged, [event.changes, event.area]);
        if (areaChanged[event.area]) fire(areaChanged[event.area], [event.changes]);
        return 'none';
      case 'tabs-updated':
        fire(tabsUpdated, [event.tabId, event.changeInfo, event.tab]);
        return 'none';
      case 'installed':
        fire(onInstalled, [event.details]);
        return 'none';
      case 'startup':
        fire(onStartup, []);
        return 'none';
    }
    return 'none';
  };
})
