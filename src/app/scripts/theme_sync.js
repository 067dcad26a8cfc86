// Theme sync of the main frame: when the page declares a dark or light theme on its root or body
// element, every window of the application follows it. Only explicit markers count; a page
// without them leaves the windows' theme as it was.
(function () {
  const COMMAND = 'update_theme_mode';
  const FIRST_CHECK_DELAY_MS = 500;
  const QUIET_DELAY_MS = 200;
  const WATCHED_ATTRIBUTES = ['class', 'data-theme', 'style'];

  function marks(element, mode, withColorScheme) {
    if (!element) return false;
    if (element.classList && element.classList.contains(mode)) return true;
    if (element.getAttribute('data-theme') === mode) return true;
    if (withColorScheme && element.style && element.style.colorScheme.trim() === mode) return true;
    return false;
  }

  function pageTheme() {
    const root = document.documentElement;
    const body = document.body;
    const has = (mode) => marks(root, mode, true) || marks(body, mode, false);
    if (has('dark')) return 'dark';
    if (has('light')) return 'light';
    return null;
  }

  // Sent on every check that finds a theme: the windows may have been changed by another page.
  function updateTheme() {
    const mode = pageTheme();
    if (!mode) return;
    const native = window.__ORLO_NATIVE__;
    if (!native || !native.core || typeof native.core.invoke !== 'function') return;
    // Not awaited; a refusal changes nothing here.
    Promise.resolve()
      .then(() => native.core.invoke(COMMAND, { mode: mode }))
      .catch(() => {});
  }

  document.addEventListener('DOMContentLoaded', () => {
    if (!document.body) return;
    // Once the site has rendered, whatever changes in between.
    setTimeout(updateTheme, FIRST_CHECK_DELAY_MS);
    let timer = null;
    const schedule = () => {
      clearTimeout(timer);
      timer = setTimeout(updateTheme, QUIET_DELAY_MS);
    };

    const observer = new MutationObserver(schedule);
    const options = { attributes: true, attributeFilter: WATCHED_ATTRIBUTES };
    observer.observe(document.documentElement, options);
    observer.observe(document.body, options);

    if (typeof window.matchMedia === 'function') {
      const query = window.matchMedia('(prefers-color-scheme: dark)');
      if (typeof query.addEventListener === 'function') {
        query.addEventListener('change', updateTheme);
      } else if (typeof query.addListener === 'function') {
        query.addListener(updateTheme);
      }
    }
  });
})();
