// The receiver of the frame-link bridge: external links that subframes forward to the top page.
const FRAME_LINK_MESSAGE = 'orlo:frame-external-link';

// Installed now: a subframe can send a link before DOMContentLoaded. The sender is not trusted;
// the receiver only ever opens an external address with the system.
let openFrameLink = null;
let pendingFrameLinks = [];

function isDescendantFrame(source, parent) {
  const frames = (parent || window).frames;
  for (let i = 0; i < frames.length; i += 1) {
    const frame = frames[i];
    if (frame === source || isDescendantFrame(source, frame)) return true;
  }
  return false;
}

function routeFrameLink(source, href) {
  try {
    if (!isDescendantFrame(source)) return;
    let parsed;
    try {
      parsed = new URL(href);
    } catch (error) {
      return;
    }
    if (!['http:', 'https:', 'mailto:', 'tel:'].includes(parsed.protocol)) return;
    if (openFrameLink) openFrameLink(parsed.href);
    else pendingFrameLinks.push({ source: source, href: parsed.href });
  } catch (error) {
    console.error('[Orlo] Failed to route frame link:', error);
  }
}

window.addEventListener('message', (event) => {
  const data = event.data;
  if (!data || typeof data !== 'object' || data.type !== FRAME_LINK_MESSAGE) return;
  if (typeof data.url !== 'string') return;
  const source = event.source;
  if (!source || source === window) return;
  // A click in a frame activates this page too; a message without one (a frame's timer, or a
  // frame's own script posting directly) opens nothing.
  if (!hasUserActivation()) {
    console.warn('[Orlo] Dropped a frame link without a user action:', data.url);
    return;
  }
  routeFrameLink(source, data.url);
});
window.addEventListener('pagehide', () => {
  pendingFrameLinks = [];
});

// Called by the routing at DOMContentLoaded: from now on links open at once; the ones that came
// before are tested again, since their frame may have gone meanwhile.
function startFrameLinkRouting(openLink) {
  openFrameLink = openLink;
  const waiting = pendingFrameLinks;
  pendingFrameLinks = [];
  for (const entry of waiting) routeFrameLink(entry.source, entry.href);
}
