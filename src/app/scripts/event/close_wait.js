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
