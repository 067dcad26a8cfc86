// The functions that other scripts and the page use, as page globals.
Object.assign(window, {
  getDesktopPlatform, isNonMacDesktop, hasImmersiveHeader,
  getExtension, isPreviewableMedia, isDownloadableFile, getFilenameFromUrl,
  decodeFilenameSegment, getUserLanguage, isChineseLanguage, showDownloadError,
  normalizeZoomPercent, setZoom, zoomIn, zoomOut, setDefaultZoom, packagedHomeUrl,
  nativeNavigate, closeCurrentWindow, quitApp, copyPageAddress, copyTextWithSelection,
  toggleNativeFullscreen, handleExternalLink,
});
