// Page styles of the main frame: the root scrollbar hidden everywhere, small per-site tweaks for a
// few well-known sites, and, with an immersive header, the look of the window drag strip. Listens
// on the window, so it runs after the document's DOMContentLoaded listeners of the other scripts
// (the drag strip and the injector exist by then).
(function () {
  // Taken now, before any script of the page, which may declare a global of the same name.
  const hasImmersiveHeader = window.hasImmersiveHeader;
  const CONTENT_STYLE_ID = 'orlo-content-style';
  const TOP_PADDING_STYLE_ID = 'orlo-top-padding-style';

  const SCROLLBAR_CSS = 'html::-webkit-scrollbar { display: none !important; }';
  // The same in the standard property, which takes precedence over the pseudo-element where the
  // engine knows it: the root then has no custom scrollbar, which the engine would lay out and
  // paint again on every change of the page (a cost on each typed key).
  const STANDARD_SCROLLBAR_CSS = 'html { scrollbar-width: none !important; }';

  const DRAG_STRIP_CSS = `
#orlo-top-dom {
  position: fixed;
  background: transparent;
  top: 0;
  width: 100%;
  height: 20px;
  cursor: grab;
  cursor: -webkit-grab;
  -webkit-app-region: drag;
  user-select: none;
  -webkit-user-select: none;
  z-index: 99999;
}
#orlo-top-dom:active {
  cursor: grabbing;
  cursor: -webkit-grabbing;
}`;

  // Each row loads only on its own hosts and their subdomains. `content` applies everywhere;
  // `immersive` only on macOS with a hidden title bar, where the window buttons lie over the page.
  const siteStyles = [
    {
      hosts: ['x.com', 'twitter.com'],
      content: `
[data-testid="placementTracking"],
[data-testid="sidebarColumn"] [aria-label*="Premium"],
a[href="/i/premium_sign_up"],
a[href="/i/verified-choose"],
a[href="/i/grok"] { display: none !important; }
@media (min-width: 1000px) {
  [data-testid="sidebarColumn"] { display: none !important; }
  [data-testid="primaryColumn"] {
    width: 700px !important;
    max-width: 700px !important;
    margin: 0 auto !important;
  }
  [data-testid="primaryColumn"] > div > div:first-child {
    position: fixed !important;
    top: 0;
    width: 700px !important;
    z-index: 10;
  }
}
@media (min-width: 1264px) {
  header[role="banner"] { flex-grow: 0 !important; }
}
@media (min-width: 1265px) {
  [role="search"] {
    position: fixed !important;
    top: 6px;
    right: 16px;
    width: 182px !important;
    transition: width 0.2s ease;
    z-index: 20;
  }
  [role="search"]:focus-within { width: 320px !important; }
}`,
      immersive: `
header[role="banner"] { margin-left: 84px !important; }
[data-testid="primaryColumn"] { padding-top: 20px !important; }`,
    },
    {
      hosts: ['youtube.com'],
      content: `
ytd-ad-slot-renderer,
ytd-in-feed-ad-layout-renderer,
ytd-banner-promo-renderer,
ytd-statement-banner-renderer,
ytd-mealbar-promo-renderer,
#masthead-ad,
#player-ads { display: none !important; }`,
      immersive: `
#masthead-container {
  padding-top: 20px !important;
  background: var(--yt-spec-base-background, #fff);
}
ytd-mini-guide-renderer, tp-yt-app-drawer { margin-top: 20px !important; }`,
    },
    {
      hosts: ['chatgpt.com'],
      content: `
[data-testid="profile-button"] { opacity: 0; transition: opacity 0.3s; }
[data-testid="profile-button"]:hover { opacity: 1; }
a[href*="/download"] { display: none !important; }`,
      immersive: `
#stage-slideover-sidebar, nav[aria-label="Chat history"] { padding-top: 24px !important; }
#page-header { margin-left: 76px !important; }`,
    },
    {
      hosts: ['reddit.com'],
      content: `
shreddit-ad-post,
shreddit-comments-page-ad,
[data-testid="promoted-post"],
#right-sidebar-container,
a[href*="/download"],
faceplate-tracker[noun="get_app"] { display: none !important; }`,
    },
    {
      hosts: ['medium.com'],
      content: `
[data-testid="headerGetAppButton"],
a[href*="/get-app"],
.branch-journeys-top,
footer { display: none !important; }
[aria-label="Open in app"] { visibility: hidden !important; }`,
    },
    {
      hosts: ['stackoverflow.com', 'stackexchange.com', 'superuser.com'],
      content: `
#hireme,
.s-sidebarwidget--yellow,
#left-sidebar .js-collective-link,
.js-dismissable-hero,
.everyonelovesstackoverflow,
#footer { display: none !important; }`,
    },
    {
      hosts: ['translate.google.com'],
      content: `
a[href*="play.google.com"],
a[href*="apps.apple.com"],
footer { display: none !important; }`,
    },
    {
      hosts: ['github.com'],
      immersive: `
.AppHeader, .Header { padding-top: 24px !important; }
.AppHeader-globalBar-start { margin-left: 76px !important; }`,
    },
    {
      hosts: ['gitlab.com'],
      immersive: `
.super-sidebar { padding-top: 28px !important; }
.top-bar-fixed { margin-top: 10px !important; }`,
    },
    {
      hosts: ['notion.so', 'notion.site'],
      immersive: `
.notion-sidebar-container { padding-top: 28px !important; }
.notion-topbar { margin-left: 76px !important; }`,
    },
    {
      hosts: ['figma.com'],
      immersive: `
[data-testid="toolbar-view"], [class*="toolbar_view"] { padding-left: 84px !important; }
[class*="file_browser_sidebar"] { padding-top: 30px !important; }`,
    },
    {
      hosts: ['linear.app'],
      immersive: `
nav[aria-label="Sidebar"] { padding-top: 24px !important; }
header[class*="Header"] { margin-left: 76px !important; }`,
    },
    {
      hosts: ['discord.com', 'discordapp.com'],
      immersive: `
nav[aria-label="Servers sidebar"] { padding-top: 30px !important; }
[class*="titleBar_"] { height: 30px !important; }`,
    },
  ];

  // A host matches a listed host when it equals it or is one of its subdomains.
  function matchedRows(hostname) {
    const host = String(hostname || '').toLowerCase();
    return siteStyles.filter((row) =>
      row.hosts.some((listed) => host === listed || host.endsWith('.' + listed)));
  }

  const cssOf = (rows, key) => rows.map((row) => row[key] || '').join('\n');

  function inject(css, id) {
    if (typeof window.__ORLO_INJECT_STYLE__ === 'function') {
      window.__ORLO_INJECT_STYLE__(css, id);
      return;
    }
    const style = document.createElement('style');
    style.id = id;
    style.textContent = css;
    (document.head || document.documentElement).appendChild(style);
  }

  window.addEventListener('DOMContentLoaded', () => {
    const config = window.orloConfig || {};
    const rows = matchedRows(window.location.hostname);
    const siteStylesOn = config.site_styles !== false;

    let contentCss = SCROLLBAR_CSS + '\n' + STANDARD_SCROLLBAR_CSS;
    if (siteStylesOn && rows.length > 0) contentCss += '\n' + cssOf(rows, 'content');
    inject(contentCss, CONTENT_STYLE_ID);

    const immersive = typeof hasImmersiveHeader === 'function' && hasImmersiveHeader();
    if (!immersive) return;
    const isMac = /mac/i.test(window.navigator.userAgent || '');
    const topCss = isMac ? cssOf(rows, 'immersive') + '\n' + DRAG_STRIP_CSS : DRAG_STRIP_CSS;
    inject(topCss, TOP_PADDING_STYLE_ID);
  });
})();
