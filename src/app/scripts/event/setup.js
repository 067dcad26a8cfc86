// The page set-up at DOMContentLoaded, in its order: the drag strip, the keys, the caret keys
// and the clipboard, the routing, the default zoom and the wheel's, the input-method rule and the
// context menu.
document.addEventListener('DOMContentLoaded', function () {
  installDragStrip();
  installKeys();
  installCaretKeys();
  installClipboard();
  installRouting();
  setDefaultZoom();
  installWheelZoom();
  installInputMethodRule();
  installContextMenu();
});
