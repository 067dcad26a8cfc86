// The external opener: an address that leaves the application goes to the system browser. With
// followInPlace, an address that the shell refuses or cannot open (on a page of another origin the
// command is refused) is followed in the window instead, as a plain browser would: a click is
// never swallowed.
function handleExternalLink(url, followInPlace) {
  const address = String(url);
  if (address.startsWith('blob') || address.startsWith('data')) {
    console.warn('Cannot open special URL with shell:', address);
    return;
  }
  // In a subframe native calls are refused; the top page opens the address.
  if (window.top !== window) {
    window.top.postMessage({ type: FRAME_LINK_MESSAGE, url: address }, '*');
    return;
  }
  const opened = native && native.shell && typeof native.shell.open === 'function'
    ? Promise.resolve(native.shell.open(address))
    : Promise.reject(new Error('[Orlo] native bridge unavailable'));
  opened.catch((error) => {
    console.error('Failed to open URL with shell:', address, error);
    if (followInPlace === true) window.location.href = address;
  });
}

const shouldBypassOrloLinkHandling = (rawHref) => {
  if (rawHref === undefined || rawHref === null) return false;
  const text = String(rawHref).trim().toLowerCase();
  return text.startsWith('javascript:') || text.startsWith('#');
};
