// The context menu over images, videos, background images and links: download, copy the
// address, open in the browser. Anything else gets the browser's own menu.
function installContextMenu() {
  const menuTexts = isChineseLanguage()
    ? { downloadImage: '下载图片', downloadVideo: '下载视频', downloadFile: '下载文件',
      copyAddress: '复制地址', openInBrowser: '浏览器打开' }
    : { downloadImage: 'Download Image', downloadVideo: 'Download Video',
      downloadFile: 'Download File', copyAddress: 'Copy Address',
      openInBrowser: 'Open in Browser' };
  const MENU_ID = 'orlo-context-menu';
  const MENU_CONFIG = {
    menu: {
      position: 'fixed', padding: '4px 0', minWidth: '120px', borderRadius: '6px',
      fontFamily: "-apple-system, BlinkMacSystemFont, 'Segoe UI', Roboto, sans-serif",
      fontSize: '13px', zIndex: '999999', display: 'none', userSelect: 'none',
    },
    item: {
      padding: '8px 16px', lineHeight: '1.2', borderRadius: '3px', margin: '2px 4px',
      fontWeight: '400', whiteSpace: 'nowrap', cursor: 'pointer', userSelect: 'none',
      borderBottom: 'none', transition: 'background-color 0.1s ease',
    },
  };
  const MENU_THEMES = {
    dark: { background: '#2d2d2d', border: '1px solid #404040', color: '#ffffff',
      boxShadow: '0 4px 16px rgba(0, 0, 0, 0.4)', hover: '#404040' },
    light: { background: '#ffffff', border: '1px solid #e0e0e0', color: '#333333',
      boxShadow: '0 4px 16px rgba(0, 0, 0, 0.15)', hover: '#d0d0d0' },
  };

  const backgroundUrl = (value) => {
    const match = /url\(["']?([^"')]*)/.exec(String(value || ''));
    return match && match[1] ? match[1] : null;
  };

  function getMediaInfo(target) {
    if (!target || target.nodeType !== 1) return { isMedia: false };
    if (target instanceof HTMLImageElement) return { isMedia: true, url: target.src, type: 'image' };
    if (target instanceof HTMLVideoElement) {
      return { isMedia: true, url: target.src || target.currentSrc, type: 'video' };
    }
    const own = backgroundUrl(target.style && target.style.backgroundImage);
    if (own) return { isMedia: true, url: own, type: 'image' };
    for (let element = target; element && element.nodeType === 1; element = element.parentElement) {
      const attribute = element.getAttribute('style');
      if (!attribute || !attribute.includes('background-image')) continue;
      const url = backgroundUrl(element.style.backgroundImage);
      if (url) return { isMedia: true, url: url, type: 'image' };
    }
    return { isMedia: false };
  }

  const copyAddress = (url) => {
    try {
      navigator.clipboard.writeText(url).catch(() => {});
    } catch (error) {
      // Nothing is reported.
    }
  };
  const openInBrowser = (url) => {
    if (!native || !native.shell) return;
    Promise.resolve(native.shell.open(url)).catch(() => {});
  };

  function buildMenuItems(type, data) {
    const items = [];
    if (type === 'media') {
      items.push({
        label: data.type === 'video' ? menuTexts.downloadVideo : menuTexts.downloadImage,
        action: () => downloadImage(data.url),
      });
    } else if (isDownloadableFile(data.url)) {
      items.push({
        label: menuTexts.downloadFile,
        action: () => downloadFile(data.url, getFilenameFromUrl(data.url)),
      });
    }
    items.push({ label: menuTexts.copyAddress, action: () => copyAddress(data.url) });
    items.push({ label: menuTexts.openInBrowser, action: () => openInBrowser(data.url) });
    return items;
  }

  function hideContextMenu() {
    const menu = document.getElementById(MENU_ID);
    if (menu) menu.style.display = 'none';
  }

  function showContextMenu(x, y, items) {
    for (let old = document.getElementById(MENU_ID); old; old = document.getElementById(MENU_ID)) {
      old.remove();
    }
    const theme = window.matchMedia && window.matchMedia('(prefers-color-scheme: dark)').matches
      ? MENU_THEMES.dark : MENU_THEMES.light;
    const menu = document.createElement('div');
    menu.id = MENU_ID;
    Object.assign(menu.style, MENU_CONFIG.menu, {
      background: theme.background, border: theme.border, color: theme.color,
      boxShadow: theme.boxShadow,
    });
    document.body.appendChild(menu);
    for (const item of items) {
      const row = document.createElement('div');
      row.textContent = item.label;
      Object.assign(row.style, MENU_CONFIG.item);
      row.addEventListener('mouseenter', () => {
        row.style.backgroundColor = theme.hover;
      });
      row.addEventListener('mouseleave', () => {
        row.style.backgroundColor = 'transparent';
      });
      row.addEventListener('click', (event) => {
        event.preventDefault();
        event.stopPropagation();
        item.action();
        hideContextMenu();
      });
      menu.appendChild(row);
    }
    menu.style.left = x + 'px';
    menu.style.top = y + 'px';
    menu.style.display = 'block';
    const rect = menu.getBoundingClientRect();
    if (rect.right > window.innerWidth) menu.style.left = x - rect.width + 'px';
    if (rect.bottom > window.innerHeight) menu.style.top = y - rect.height + 'px';
  }

  document.addEventListener('contextmenu', (event) => {
    const target = event.target;
    const media = getMediaInfo(target);
    const anchor = !media.isMedia && target && target.nodeType === 1 ? target.closest('a') : null;
    const link = anchor && anchor.href ? anchor.href : '';
    if (!media.isMedia && !link) return;
    event.preventDefault();
    event.stopPropagation();
    const items = media.isMedia ? buildMenuItems('media', media) : buildMenuItems('link', { url: link });
    showContextMenu(event.clientX, event.clientY, items);
  }, true);
  document.addEventListener('click', hideContextMenu);
  document.addEventListener('keydown', (event) => {
    if (event.key === 'Escape') hideContextMenu();
  });
}
