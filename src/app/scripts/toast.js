// orloToast(msg, action, role): a short message in the page's bottom right corner. Native code
// calls it to report downloads; a toast with an action calls that command when clicked. Screen
// readers are told each toast's text, at once (role "alert", for failures) or when they are free.
document.addEventListener('DOMContentLoaded', function () {
  const TOAST_STYLE =
    'max-width:60%;min-width: 80px;padding:0 12px;height: 32px;color: rgb(255, 255, 255);' +
    'line-height: 32px;text-align: center;border-radius: 8px;position: fixed; bottom:24px;' +
    'right: 28px;z-index: 999999;background: rgba(0, 0, 0,.8);font-size: 13px;';
  // Out of sight, but read by assistive technology.
  const REGION_STYLE =
    'position:fixed;width:1px;height:1px;margin:-1px;padding:0;border:0;overflow:hidden;' +
    'clip:rect(0 0 0 0);clip-path:inset(50%);white-space:nowrap;';
  // Screen readers speak what changes inside a live region they already know; a region that
  // arrives together with its text is often passed over. A new region gets its first lines
  // only once the engine has had time to expose it.
  const REGION_READY_MS = 100;
  const regions = { status: null, alert: null };

  function liveRegion(role) {
    const known = regions[role];
    if (known && known.element.isConnected) return known;
    const element = document.createElement('div');
    element.setAttribute('role', role);
    element.setAttribute('aria-live', role === 'alert' ? 'assertive' : 'polite');
    // Each toast is a line of its own: only the new line is spoken, not the ones still shown.
    element.setAttribute('aria-atomic', 'false');
    element.style.cssText = REGION_STYLE;
    document.body.appendChild(element);
    const region = { element, waiting: [] };
    setTimeout(() => {
      for (const line of region.waiting) element.appendChild(line);
      region.waiting = null;
    }, REGION_READY_MS);
    regions[role] = region;
    return region;
  }

  // The toast's text as a line of the live region, until the toast goes.
  function announce(text, role) {
    const region = liveRegion(role === 'alert' ? 'alert' : 'status');
    const line = document.createElement('div');
    line.textContent = text;
    if (region.waiting) region.waiting.push(line);
    else region.element.appendChild(line);
    return line;
  }

  window.orloToast = function orloToast(msg, action, role) {
    const toast = document.createElement('div');
    try {
      toast.innerHTML = msg;
    } catch (error) {
      // Pages that require trusted types refuse plain markup; show the text instead.
      toast.textContent = msg;
    }
    toast.style.cssText = TOAST_STYLE;
    if (action) {
      toast.style.cursor = 'pointer';
      toast.addEventListener('click', () => {
        const native = window.__ORLO_NATIVE__;
        if (!native || !native.core) return;
        try {
          Promise.resolve(native.core.invoke(action)).catch(() => {});
        } catch (error) {
          // A failed action stays silent.
        }
      });
    }
    document.body.appendChild(toast);
    const line = announce(toast.textContent, role);
    setTimeout(() => {
      toast.style.transition = 'transform 0.5s ease-in, opacity 0.5s ease-in';
      toast.style.opacity = '0';
      setTimeout(() => {
        toast.remove();
        line.remove();
      }, 500);
    }, action ? 6000 : 3000);
  };
});
