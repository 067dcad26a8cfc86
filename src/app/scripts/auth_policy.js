// Sign-in detection for every frame. A sign-in flow has to stay inside the application, because
// its callback must come back to the web view that started it; every other link to another site
// leaves for the system browser. The tests are configurable properties of window, which the
// routing copies before any script of the page runs.
(function () {
  // Taken now: a page's own global of this name must not change the sign-in test.
  const getRootDomain = window.getRootDomain;

  // The Apple ID host; the main page also opens Apple's sign-in window itself (event).
  const ORLO_APPLE_AUTH_HOST = 'appleid.apple.com';

  function matchesAuthUrl(url, baseUrl) {
    // Kept in here so that a page can neither see nor replace them.
    const AUTH_QUERY_KEYS = [
      'client_id', 'redirect_uri', 'response_type', 'code_challenge', 'samlrequest', 'samlresponse',
      'relaystate', 'wtrealm', 'wreply', 'logintorp', 'openid.mode', 'openid.return_to',
    ];
    const AUTH_PATH_PATTERNS = [
      /\/(?:oauth|oauth2|auth|authorize|signin|login|servicelogin)(?:\/|$)/,
      /\/saml2?\/(?:sso|acs|login|metadata|consume|redirect|callback|continue)/,
      /\/sso\/(?:saml|oidc|oauth|login|authorize|redirect|callback|acs|start|continue|metadata)/,
      /\/adfs\/ls(?:$|[^a-z0-9_])/,
    ];
    const tenantHost = (domain) => (host) => {
      if (!host.endsWith('.' + domain)) return false;
      const label = host.slice(0, -domain.length - 1);
      return /^[a-z0-9-]+$/.test(label) && label !== 'www';
    };
    const PROVIDERS = [
      { host: (h) => /^accounts\.google\.(?:com|[a-z]{2}|com\.[a-z]{2}|co\.[a-z]{2})$/.test(h) },
      { host: (h) => h === 'login.microsoftonline.com' },
      { host: (h) => h === ORLO_APPLE_AUTH_HOST, path: (p) => p === '/auth' || p.startsWith('/auth/') },
      {
        host: (h) => h === 'facebook.com' || h === 'www.facebook.com',
        path: (p) => /^(?:\/[^/]+)?\/dialog\/oauth(?:\/|$)/.test(p),
      },
      { host: tenantHost('okta.com') },
      { host: tenantHost('onelogin.com') },
    ];

    const siteOf = (text) => {
      try {
        const site = getRootDomain(new URL(text).hostname);
        return site || null;
      } catch (error) {
        return null;
      }
    };
    const isHttpOnSite = (text, sites) => {
      try {
        const parsed = new URL(text);
        if (parsed.protocol !== 'http:' && parsed.protocol !== 'https:') return false;
        return sites.has(getRootDomain(parsed.hostname));
      } catch (error) {
        return false;
      }
    };

    try {
      const base = baseUrl === undefined ? window.location.href : baseUrl;
      const parsed = new URL(url, base);
      const host = parsed.hostname.toLowerCase();
      const path = parsed.pathname.toLowerCase();

      let matched = PROVIDERS.some((row) => row.host(host) && (!row.path || row.path(path)));
      if (!matched && AUTH_PATH_PATTERNS.some((pattern) => pattern.test(path))) {
        const config = window.orloConfig || {};
        const sites = new Set();
        for (const candidate of [base, config.url]) {
          if (typeof candidate !== 'string' && !(candidate instanceof URL)) continue;
          const site = siteOf(candidate);
          if (site) sites.add(site);
        }
        matched = sites.has(getRootDomain(host));
        if (!matched) {
          for (const [key, value] of parsed.searchParams) {
            if (AUTH_QUERY_KEYS.includes(key.toLowerCase())) {
              matched = true;
              break;
            }
            let decoded = value;
            try {
              decoded = decodeURIComponent(value);
            } catch (error) {
              decoded = value;
            }
            if (isHttpOnSite(value, sites) || isHttpOnSite(decoded, sites)) {
              matched = true;
              break;
            }
          }
        }
      }
      if (matched) console.log('[Orlo] OAuth URL detected:', url);
      return matched;
    } catch (error) {
      return false;
    }
  }

  function isAuthLink(url) {
    return matchesAuthUrl(url, window.location.href);
  }

  function isAuthPopup(url, name) {
    const AUTH_WINDOW_NAMES = [
      'AppleAuthentication', 'oauth2', 'oauth', 'google-auth', 'auth-popup', 'signin', 'login',
    ];
    if (typeof name === 'string' && AUTH_WINDOW_NAMES.includes(name)) return true;
    return matchesAuthUrl(url, window.location.href);
  }

  const shared = { ORLO_APPLE_AUTH_HOST, matchesAuthUrl, isAuthLink, isAuthPopup };
  for (const [name, value] of Object.entries(shared)) {
    Object.defineProperty(window, name, { value, writable: true, configurable: true });
  }
})();
