// The drag strip of a window with an immersive header: a strip across the top by which the
// window is dragged, and whose double click toggles full screen.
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
  // Pages that replace <body> (Turbo, pjax) take the strip away with the old one: it comes back.
  if (typeof MutationObserver === 'function') {
    new MutationObserver(() => {
      if (strip.isConnected || !document.body || document.getElementById('orlo-top-dom')) return;
      document.body.appendChild(strip);
    }).observe(document.documentElement, { childList: true });
  }
}
