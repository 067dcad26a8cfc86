// Zoom: the level is remembered per site origin under "htmlZoom" in the page's local storage.
function normalizeZoomPercent(zoom) {
  const percent = parseFloat(zoom);
  return Number.isFinite(percent) ? percent : 100;
}

function setZoom(zoom) {
  const percent = normalizeZoomPercent(zoom);
  invokeNative('set_zoom', { percent: percent }).catch(() => {});
  window.localStorage.setItem('htmlZoom', percent + '%');
}

function zoomCommon(change) {
  const stored = window.localStorage.getItem('htmlZoom') || '100%';
  setZoom(change(normalizeZoomPercent(stored)));
}
const zoomIn = () => zoomCommon((percent) => Math.min(percent + 10, 200));
const zoomOut = () => zoomCommon((percent) => Math.max(percent - 10, 30));

function setDefaultZoom() {
  try {
    const stored = window.localStorage.getItem('htmlZoom');
    if (stored) {
      setZoom(stored);
      return;
    }
    const zoom = config().zoom;
    if (zoom !== undefined && zoom !== null && zoom !== 100) setZoom(zoom + '%');
  } catch (error) {
    console.error('[Orlo] Failed to apply the default zoom:', error);
  }
}
