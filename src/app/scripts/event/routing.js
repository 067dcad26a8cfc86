// Link and pop-up routing of the main page: every link click, middle click and window.open call
// goes into the window, into an application window, into a real pop-up that keeps its opener,
// into the system browser, or into a download.
function installRouting() {
  const originalWindowOpen = window.open;
  const openOriginal = (url, name, specs) => originalWindowOpen.call(window, url, name, specs);
  const forceInternalNavigation = config().force_internal_navigation === true;
  const matchesInternalUrl = createInternalUrlMatcher(config().internal_url_regex);
  const isInternalUrl = (url) => matchesInternalUrl(url, window.location.href);
  // On a page of another site (the window after a redirect, a sign-in provider's pop-up) the
  // shell opens nothing for the page: the web view's navigation policy decides a click that
  // leaves for a third site instead, and sends it to the system browser.
  const isSiteUrl = (url) => matchesInternalUrl(url, config().url || window.location.href);
  const isSitePage = () => isSiteUrl(window.location.href);
  const newWindowEnabled = () => config().new_window === true;
  const isAuthLinkUrl = (url) => typeof isAuthLink === 'function' && isAuthLink(url);
  const isAuthPopupUrl = (url, name) => typeof isAuthPopup === 'function' && isAuthPopup(url, name);
  const AUTH_WINDOW_FEATURES = 'width=1200,height=800,scrollbars=yes,resizable=yes';
  let pendingBlankLink = null;

  // Sign-in windows become in-place navigation on macOS only; elsewhere a sign-in window is asked
  // for, and a refused one gives the page null, as a browser's refused pop-up does.
  const shouldNavigateAuthInCurrentWindow = () => isMacDesktop();
  const opensInBrowser = (event) => (isMacDesktop() ? event.metaKey : event.ctrlKey);

  function navigateInCurrentWindow(url) {
    window.location.href = url;
    return window;
  }

  const canNavigateAuthUrl = (url) => {
    const text = String(url === undefined || url === null ? '' : url).trim().toLowerCase();
    return text !== '' && text !== 'about:blank';
  };

  function isAppleAuthPopup(url, name) {
    if (name === 'AppleAuthentication') return true;
    try {
      const host = new URL(url, window.location.href).hostname.toLowerCase();
      return typeof ORLO_APPLE_AUTH_HOST === 'string' && host === ORLO_APPLE_AUTH_HOST;
    } catch (error) {
      return false;
    }
  }

  function openAuthNavigation(open, url, name, specs) {
    if (isAppleAuthPopup(url, name)) {
      const popup = open.call(window, url, name, specs);
      if (popup) return popup;
    }
    if (shouldNavigateAuthInCurrentWindow() && canNavigateAuthUrl(url)) {
      return navigateInCurrentWindow(url);
    }
    return open.call(window, url, name, specs);
  }

  function openLinkInBrowser(event, anchor) {
    if (!anchor || !anchor.href) return false;
    if (typeof anchor.download === 'string' && anchor.download !== '') return false;
    if (shouldBypassOrloLinkHandling(anchor.getAttribute('href'))) return false;
    let parsed;
    try {
      parsed = new URL(anchor.href);
    } catch (error) {
      return false;
    }
    if (parsed.protocol !== 'http:' && parsed.protocol !== 'https:') return false;
    event.preventDefault();
    event.stopPropagation();
    handleExternalLink(anchor.href, true);
    return true;
  }

  function holdAddresslessNewTabLink(event, anchor) {
    const previous = anchor.getAttribute('target');
    anchor.target = '_self';
    pendingBlankLink = { event: event, anchor: anchor, url: null };
    setTimeout(() => anchor.setAttribute('target', previous), 0);
  }

  // Many single-page sites mark in-app links "_blank" and route the click themselves.
  function keepInternalNewTabLinkInApp(event, anchor, url) {
    const previous = anchor.getAttribute('target');
    anchor.target = '_self';
    if (!newWindowEnabled()) return;
    pendingBlankLink = { event: event, anchor: anchor, url: url };
    setTimeout(() => anchor.setAttribute('target', previous), 0);
  }

  function routeLateNewTabLink(event, anchor) {
    let parsed;
    try {
      parsed = new URL(anchor.href);
    } catch (error) {
      return;
    }
    if (parsed.protocol !== 'http:' && parsed.protocol !== 'https:') return;
    const url = parsed.href;
    if (forceInternalNavigation || isAuthLinkUrl(url)) {
      event.preventDefault();
      window.location.href = url;
    } else if (isInternalUrl(url)) {
      if (!newWindowEnabled()) return;
      event.preventDefault();
      openOriginal(url, '_blank');
    } else {
      event.preventDefault();
      handleExternalLink(url, true);
    }
  }

  function openUnhandledBlankLink(event) {
    const pending = pendingBlankLink;
    pendingBlankLink = null;
    if (!pending || pending.event !== event || event.defaultPrevented) return;
    if (pending.url) {
      event.preventDefault();
      openOriginal(pending.url, '_blank');
      return;
    }
    routeLateNewTabLink(event, pending.anchor);
  }

  function nearestAnchor(target) {
    const start = target && target.nodeType === 1 ? target : target && target.parentElement;
    if (!start || typeof start.closest !== 'function') return undefined;
    return start.closest('a');
  }

  function detectAnchorElementClick(event) {
    const anchor = nearestAnchor(event.target);
    if (anchor === undefined) return;
    if (anchor && nativeDownloadAnchors.has(anchor)) return;
    if (opensInBrowser(event) && openLinkInBrowser(event, anchor)) return;
    if (anchor && !anchor.href && anchor.target === '_blank') {
      holdAddresslessNewTabLink(event, anchor);
      return;
    }
    if (!anchor || !anchor.href) return;

    const url = anchor.href;
    if (shouldBypassOrloLinkHandling(anchor.getAttribute('href'))) return;
    let parsed;
    try {
      parsed = new URL(url);
    } catch (error) {
      return;
    }
    if (parsed.protocol === 'mailto:' || parsed.protocol === 'tel:') return;
    const downloadName = anchor.download ? anchor.download : getFilenameFromUrl(url);

    if (isAuthLinkUrl(url)) {
      console.log('[Orlo] Handling OAuth navigation in-app:', url);
      event.preventDefault();
      event.stopPropagation();
      // A sign-in link that no window takes is followed here: a click is never swallowed.
      if (!newWindowEnabled() ||
          !openAuthNavigation(originalWindowOpen, url, '_blank', AUTH_WINDOW_FEATURES)) {
        window.location.href = url;
      }
      return;
    }

    const targetName = anchor.target;
    if (targetName === '_blank' || targetName === '_new') {
      if (forceInternalNavigation) {
        event.preventDefault();
        event.stopPropagation();
        window.location.href = url;
      } else if (isInternalUrl(url)) {
        keepInternalNewTabLinkInApp(event, anchor, url);
      } else if (isSitePage() || isSiteUrl(url)) {
        event.preventDefault();
        if (targetName === '_blank') event.stopPropagation();
        handleExternalLink(url, true);
      }
      return;
    }

    if (isDownloadRequired(url, anchor)) {
      // A download that the web view starts itself is saved natively.
      if (isSpecialDownload(url)) return;
      event.preventDefault();
      event.stopPropagation();
      downloadFile(url, downloadName);
      return;
    }

    if (!targetName || targetName === '_self') {
      if (isPreviewableMedia(url)) return;
      if (isInternalUrl(url) || forceInternalNavigation || !isSitePage()) return;
      event.preventDefault();
      event.stopPropagation();
      handleExternalLink(url, true);
    }
  }

  function openMiddleClickedLink(event) {
    if (event.button !== 1) return;
    const anchor = nearestAnchor(event.target);
    if (anchor) openLinkInBrowser(event, anchor);
  }

  // The submission target of a form: the submitter's formtarget, else the form's target.
  function formTargetOf(form, submitter) {
    if (submitter && submitter.hasAttribute('formtarget')) return submitter.getAttribute('formtarget');
    return form.getAttribute('target') || '';
  }

  // The address a GET submission goes to: the action with the form's fields as its query.
  function formGetAddress(form, submitter, action) {
    let data;
    try {
      data = new FormData(form, submitter || undefined);
    } catch (error) {
      data = new FormData(form);
    }
    const address = new URL(action);
    address.search = new URLSearchParams(data).toString();
    return address.href;
  }

  // A form that asks for a new window (window, bubble phase, after the page's handlers): a GET
  // bound for another origin opens in the system browser; any other one that no window takes
  // (the native handler takes none without new_window) is followed in this window.
  function routeNewTabForm(event) {
    const form = event.target;
    if (event.defaultPrevented || !(form instanceof HTMLFormElement)) return;
    const submitter = event.submitter || null;
    const target = formTargetOf(form, submitter).toLowerCase();
    if (target !== '_blank' && target !== '_new') return;
    const useSubmitter = (name) => submitter && submitter.hasAttribute(name);
    const method = useSubmitter('formmethod') ? submitter.formMethod : form.method;
    if (method === 'dialog') return;
    let action;
    try {
      action = new URL(useSubmitter('formaction') ? submitter.formAction : form.action,
        window.location.href);
    } catch (error) {
      return;
    }
    const web = action.protocol === 'http:' || action.protocol === 'https:';
    if (web && method === 'get' && action.origin !== window.location.origin &&
        !forceInternalNavigation) {
      event.preventDefault();
      handleExternalLink(formGetAddress(form, submitter, action.href), true);
      return;
    }
    if (newWindowEnabled() && isInternalUrl(action.href)) return;
    const holder = useSubmitter('formtarget') ? submitter : form;
    const attribute = holder === form ? 'target' : 'formtarget';
    const previous = holder.getAttribute(attribute);
    holder.setAttribute(attribute, '_self');
    setTimeout(() => holder.setAttribute(attribute, previous), 0);
  }

  window.addEventListener('click', (event) =>
    handleProtocolLinkClick(event, (url) => handleExternalLink(url, true)));
  window.addEventListener('click', openUnhandledBlankLink);
  document.addEventListener('click', detectAnchorElementClick, true);
  document.addEventListener('auxclick', openMiddleClickedLink, true);
  window.addEventListener('submit', routeNewTabForm);

  window.open = function (url, name, specs) {
    url = normalizePopupUrl(url);
    const normalizedUrl = typeof url === 'string' ? url.trim() : '';
    // A two-stage pop-up (opened blank, then sent on) needs a window of its own.
    if (/^about:blank(?:[?#][\s\S]*)?$/i.test(normalizedUrl)) return openOriginal(url, name, specs);
    if (normalizedUrl.startsWith('#')) {
      return navigateInCurrentWindow(new URL(normalizedUrl, window.location.href).href);
    }
    if (shouldBypassOrloLinkHandling(url)) return openOriginal(url, name, specs);

    if (opensSignInPopups() && requestsPopupWindow(name, specs)) {
      let popupUrl = '';
      try {
        popupUrl = new URL(url, window.location.href).href;
      } catch (error) {
        popupUrl = '';
      }
      const ownSite = window.top === window
        ? isInternalUrl(popupUrl)
        : createInternalUrlMatcher(config().internal_url_regex)(
          popupUrl, config().url || window.location.href);
      if (/^https?:/i.test(popupUrl) &&
          (isAuthPopupUrl(popupUrl, name) || (!newWindowEnabled() && ownSite))) {
        // The final address at once: a pop-up sent on later loses its opener on sites that
        // set a cross-origin opener policy.
        const popup = openOriginal(popupUrl, name, specs);
        if (popup) return popup;
      }
    }

    const pageBase = window.location.origin + window.location.pathname;
    if (isAuthPopupUrl(url, name)) {
      let authUrl = url;
      try {
        authUrl = new URL(url, pageBase).href;
      } catch (error) {
        authUrl = url;
      }
      return openAuthNavigation(originalWindowOpen, authUrl, name, specs);
    }

    let address;
    try {
      address = new URL(url, pageBase).href;
    } catch (error) {
      return openOriginal(url, name, specs);
    }
    if (!isInternalUrl(address)) {
      if (forceInternalNavigation) return openOriginal(address, name, specs);
      // Only on the user's behalf: a timer or a page at load time opens nothing outside.
      if (!hasUserActivation()) {
        console.warn('[Orlo] Dropped an external window.open without a user action:', address);
        return null;
      }
      handleExternalLink(address, true);
      return null;
    }
    // An internal request that the native handler would not take as an application window
    // would leave the application and strand a sign-in callback.
    if (!newWindowEnabled()) return navigateInCurrentWindow(address);
    return openOriginal(address, name, specs);
  };

  // Links that subframes forward: never the top page's navigation, never a sign-in window.
  startFrameLinkRouting((url) => {
    if (forceInternalNavigation || isInternalUrl(url) || isAuthLinkUrl(url)) return;
    handleExternalLink(url);
  });
}
