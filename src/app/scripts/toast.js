// orloToast(msg, action): a short message in the page's bottom right corner. Native code calls it
// to report downloads; a toast with an action calls that command when clicked.
document.addEventListener('DOMContentLoaded', function () {
  const TOAST_STYLE =
    'max-width:60%;min-width: 80px;padding:0 12px;height: 32px;color: rgb(255, 255, 255);' +
    'line-height: 32px;text-align: center;border-radius: 8px;position: fixed; bottom:24px;' +
    'right: 28px;z-index: 999999;background: rgba(0, 0, 0,.8);font-size: 13px;';

  window.orloToast = function orloToast(msg, action) {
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
    setTimeout(() => {
      toast.style.transition = 'transform 0.5s ease-in, opacity 0.5s ease-in';
      toast.style.opacity = '0';
      setTimeout(() => toast.remove(), 500);
    }, action ? 6000 : 3000);
  };
});
