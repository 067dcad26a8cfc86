// Zoom: the level is remembered per site origin under "htmlZoom" in the page's local storage.
// Where the storage throws (disabled or full) the zoom still changes; only remembering it is
// skipped, and the level of this page stands in for the stored one.
const ZOOM_KEY = 'htmlZoom';
let pageZoom = null;

function readStoredZoom() {
  try {
    return window.localStorage.getItem(ZOOM_KEY);
  } catch (error) {
    return pageZoom;
  }
}

function storeZoom(text) {
  pageZoom = text;
  try {
    window.localStorage.setItem(ZOOM_KEY, text);
  } catch (error) {
    // Not remembered beyond this page.
  }
}

function normalizeZoomPercent(zoom) {
  const percent = parseFloat(zoom);
  return Number.isFinite(percent) ? percent : 100;
}

function setZoom(zoom) {
  const percent = normalizeZoomPercent(zoom);
  invokeNative('set_zoom', { percent: percent }).catch(() => {});
  storeZoom(percent + '%');
}

function zoomCommon(change) {
  const stored = readStoredZoom() || '100%';
  setZoom(change(normalizeZoomPercent(stored)));
}
const zoomIn = () => zoomCommon((percent) => Math.min(percent + 10, 200));
const zoomOut = () => zoomCommon((percent) => Math.max(percent - 10, 30));

function setDefaultZoom() {
  try {
    const stored = readStoredZoom();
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
