// Link rules shared by every frame: what a window.open call asks for, which addresses belong to the
// application's own site, and what a mailto: or tel: link does. Only definitions live here; the
// routing that acts on them is in event (main page) and frame_links (subframes), which take
// private copies of them before any script of the page runs. The names are configurable
// properties of window, so that a page may declare its own globals of the same names.

(function () {
  // Two-label suffixes under which a registrable domain has three labels. The last three are hosting
  // platforms that give every user a site of their own, so two users there are different sites.
  const MULTI_PART_PUBLIC_SUFFIXES = [
    'co.uk', 'org.uk', 'ac.uk', 'gov.uk', 'com.au', 'net.au', 'org.au', 'co.jp', 'ne.jp', 'or.jp',
    'co.kr', 'co.in', 'com.br', 'com.cn', 'com.tw', 'com.hk', 'com.sg',
    'github.io', 'gitlab.io', 'pages.dev',
  ];

  // The shell refuses an empty pop-up address before the native new-window handler sees it.
  function normalizePopupUrl(url) {
    if (url === undefined) return 'about:blank';
    if (typeof url === 'string' && url.trim() === '') return 'about:blank';
    return url;
  }

  // Whether a window.open call asks for a real pop-up window that the page finishes through
  // window.opener (a sized window or an explicit "popup" feature, with the opener kept).
  function requestsPopupWindow(name, specs) {
    if (typeof specs !== 'string') return false;
    const target = (name === undefined || name === null ? '' : String(name)).toLowerCase();
    if (target === '_self' || target === '_top' || target === '_parent') return false;

    const features = new Map();
    for (const piece of specs.replace(/\s*=\s*/g, '=').split(/[\s,]+/)) {
      if (!piece) continue;
      const parts = piece.split('=');
      features.set(parts[0].toLowerCase(), parts.length > 1 ? parts[1].toLowerCase() : '');
    }
    const isOn = (key) => features.has(key) && !['0', 'no', 'false'].includes(features.get(key));

    if (isOn('noopener') || isOn('noreferrer')) return false;
    if (features.has('popup')) return isOn('popup');
    return ['width', 'height', 'innerwidth', 'innerheight'].some(
      (key) => features.has(key) && parseFloat(features.get(key)) > 0);
  }

  // Sized sign-in pop-ups and sized pop-ups of the site's own pages get real windows that keep
  // their opener: the pop-up hands its result back through window.opener and closes itself. Our
  // pop-up windows do that on every platform this program runs on, Linux included.
  function opensSignInPopups() {
    return true;
  }

  function getRootDomain(hostname) {
    const host = String(hostname === undefined || hostname === null ? '' : hostname).toLowerCase();
    if (!host) return '';
    const labels = host.split('.').filter(Boolean);
    if (labels.length <= 1) return host;
    const lastTwo = labels.slice(-2).join('.');
    if (labels.length >= 3 && MULTI_PART_PUBLIC_SUFFIXES.includes(lastTwo)) {
      return labels.slice(-3).join('.');
    }
    return lastTwo;
  }

  // Returns a test (url, baseUrl) for "url belongs to the site of baseUrl". A configured pattern
  // decides alone; without one, equal hosts or hosts of the same site are internal.
  function createInternalUrlMatcher(pattern) {
    let regex = null;
    if (pattern !== undefined && pattern !== null && pattern !== '') {
      try {
        regex = new RegExp(String(pattern));
      } catch (error) {
        console.error('[Orlo] Invalid internal_url_regex pattern:', error);
      }
    }
    return function isInternal(url, baseUrl) {
      if (regex) return regex.test(String(url));
      try {
        const target = new URL(url);
        const base = new URL(baseUrl);
        return target.hostname === base.hostname ||
          getRootDomain(target.hostname) === getRootDomain(base.hostname);
      } catch (error) {
        return false;
      }
    };
  }

  // Click listener body (window, bubble phase) for mailto: and tel: links: the page's own handlers
  // may cancel the click first; otherwise the address goes to openExternal.
  function handleProtocolLinkClick(event, openExternal) {
    if (!event || event.defaultPrevented) return;
    const target = event.target;
    const start = target && target.nodeType === 1 ? target : target && target.parentElement;
    if (!start || typeof start.closest !== 'function') return;
    const anchor = start.closest('a[href]');
    if (!anchor || typeof anchor.href !== 'string' || anchor.hasAttribute('download')) return;
    const targetName = anchor.target || '';
    if (targetName && !['_blank', '_new', '_self'].includes(targetName)) return;
    const href = anchor.href;
    if (!/^(mailto|tel):/i.test(href)) return;

    const config = window.orloConfig || {};
    if (config.force_internal_navigation === true) return;
    const isInternal = createInternalUrlMatcher(config.internal_url_regex);
    if (isInternal(href, config.url || window.location.href)) return;

    event.preventDefault();
    openExternal(href);
  }

  const shared = {
    MULTI_PART_PUBLIC_SUFFIXES, normalizePopupUrl, requestsPopupWindow, opensSignInPopups,
    getRootDomain, createInternalUrlMatcher, handleProtocolLinkClick,
  };
  for (const [name, value] of Object.entries(shared)) {
    Object.defineProperty(window, name, { value, writable: true, configurable: true });
  }
})();
