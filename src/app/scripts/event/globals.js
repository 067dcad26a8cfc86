// The functions that other scripts and the page use, as page globals: configurable properties of
// window, so that a page may declare its own globals of the same names.
const pageGlobals = {
  getDesktopPlatform, isNonMacDesktop, hasImmersiveHeader,
  getExtension, isPreviewableMedia, isDownloadableFile, getFilenameFromUrl,
  decodeFilenameSegment, getUserLanguage, isChineseLanguage, showDownloadError,
  normalizeZoomPercent, setZoom, zoomIn, zoomOut, setDefaultZoom, packagedHomeUrl,
  nativeNavigate, closeCurrentWindow, quitApp, copyPageAddress, copyTextWithSelection,
  toggleNativeFullscreen, handleExternalLink,
};
for (const [name, value] of Object.entries(pageGlobals)) {
  Object.defineProperty(window, name, { value, writable: true, configurable: true });
}
