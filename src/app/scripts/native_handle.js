// The native handle __ORLO_NATIVE__: the part of the shell's page API that the page scripts need,
// under the program's own name, since sites can detect the shell's own global. The shell's
// internals object and the window label are looked up at each call, so the handle also works when
// the shell installs its internals after this script has run.
(function () {
  if (window.__ORLO_NATIVE__) return;

  const SHELL_INTERNALS = '__ORLO_SHELL_INTERNALS__';
  const WINDOW_COMMAND_PREFIX = 'shell_window_command:';
  const OPEN_COMMAND = 'shell_open';

  function internals() {
    const shell = window[SHELL_INTERNALS];
    return shell && typeof shell.invoke === 'function' ? shell : null;
  }

  function invoke(command, args, options) {
    const shell = internals();
    if (!shell) return Promise.reject(new Error('[Orlo] native bridge unavailable'));
    try {
      return shell.invoke(command, args, options);
    } catch (error) {
      return Promise.reject(error);
    }
  }

  function currentLabel() {
    const shell = window[SHELL_INTERNALS];
    const current = shell && shell.metadata && shell.metadata.currentWindow;
    return current ? current.label : undefined;
  }

  function windowCommand(name, value) {
    const args = { label: currentLabel() };
    if (value !== undefined) args.value = value;
    return invoke(WINDOW_COMMAND_PREFIX + name, args);
  }

  const currentWindow = Object.freeze({
    close: () => windowCommand('close'),
    startDragging: () => windowCommand('start_dragging'),
    isFullscreen: () => windowCommand('is_fullscreen'),
    setFullscreen: (fullscreen) => windowCommand('set_fullscreen', fullscreen),
    toggleMaximize: () => windowCommand('toggle_maximize'),
    maximize: () => windowCommand('maximize'),
    minimize: () => windowCommand('minimize'),
    setResizable: (resizable) => windowCommand('set_resizable', resizable),
    theme: () => windowCommand('theme'),
  });

  const handle = Object.freeze({
    core: Object.freeze({ invoke: invoke }),
    window: Object.freeze({ getCurrentWindow: () => currentWindow }),
    shell: Object.freeze({
      open: (path, openWith) => {
        const args = { path: path };
        if (openWith !== undefined) args.with = openWith;
        return invoke(OPEN_COMMAND, args);
      },
    }),
  });

  Object.defineProperty(window, '__ORLO_NATIVE__', {
    value: handle,
    writable: false,
    configurable: false,
    enumerable: false,
  });
})();
