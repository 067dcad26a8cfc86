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

// Ctrl+wheel zooms in the steps of the zoom keys, after the page's own handlers: a page that
// prevents the wheel (a map zooming itself) keeps it. A wheel's notch is one step; a touchpad's
// many small deltas count as one step for each so many pixels of travel in one direction.
const WHEEL_ZOOM_STEP_PX = 50;
const WHEEL_DELTA_UNIT_PX = [1, 40, 800];  // by deltaMode: pixels, lines, pages

function installWheelZoom() {
  let travel = 0;
  window.addEventListener('wheel', (event) => {
    if (!event.ctrlKey || !event.isTrusted || event.defaultPrevented || !event.cancelable) return;
    event.preventDefault();
    const delta = event.deltaY * (WHEEL_DELTA_UNIT_PX[event.deltaMode] || 1);
    if (delta === 0) return;
    if (Math.sign(delta) !== Math.sign(travel)) travel = 0;
    travel += delta;
    if (Math.abs(travel) < WHEEL_ZOOM_STEP_PX) return;
    travel = 0;
    if (delta < 0) zoomIn();
    else zoomOut();
  }, { passive: false });
}
