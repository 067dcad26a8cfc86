// In-page downloads: which addresses are files to download, their names, and the route of a
// download to the native command or to the web view's own download.

const DOWNLOADABLE_FILE_EXTENSIONS = {
  documents: ['pdf', 'doc', 'docx', 'xls', 'xlsx', 'ppt', 'pptx', 'txt', 'rtf', 'odt', 'ods',
    'odp', 'pages', 'numbers', 'key', 'epub', 'mobi'],
  archives: ['zip', 'rar', '7z', 'tar', 'gz', 'gzip', 'bz2', 'xz', 'lzma', 'deb', 'rpm', 'pkg',
    'msi', 'exe', 'dmg', 'apk', 'ipa'],
  data: ['csv', 'sql', 'db', 'sqlite'],
  scripts: ['sh', 'bat', 'ps1'],
  fonts: ['ttf', 'otf', 'woff', 'woff2', 'eot'],
  design: ['ai', 'psd', 'sketch', 'fig', 'xd'],
  system: ['iso', 'img', 'bin', 'torrent', 'jar', 'war', 'indd', 'fla', 'swf', 'raw'],
};
const ALL_DOWNLOADABLE_EXTENSIONS = Object.values(DOWNLOADABLE_FILE_EXTENSIONS).flat();
// The web view shows these itself; they are never downloads by address.
const PREVIEWABLE_MEDIA_EXTENSIONS = [
  'png', 'jpg', 'jpeg', 'gif', 'webp', 'svg', 'bmp', 'tiff', 'tif', 'avif', 'heic', 'heif',
  'mp4', 'webm', 'mov', 'm4v', 'mkv', 'avi', 'ogv',
  'mp3', 'wav', 'ogg', 'flac', 'aac', 'm4a',
];
// Kept narrow: folders such as /assets/ or /files/ hold single-page applications' pages.
const DOWNLOAD_PATH_PATTERNS = ['/download/'];

function getExtension(url) {
  try {
    const path = new URL(url).pathname.toLowerCase();
    const dot = path.lastIndexOf('.');
    return dot < 0 ? '' : path.slice(dot + 1);
  } catch (error) {
    return '';
  }
}

const isPreviewableMedia = (url) => PREVIEWABLE_MEDIA_EXTENSIONS.includes(getExtension(url));

function isDownloadableFile(url) {
  try {
    if (isPreviewableMedia(url)) return false;
    let parsed;
    try {
      parsed = new URL(url);
    } catch (error) {
      return false;
    }
    if (parsed.searchParams.has('download') || parsed.searchParams.has('attachment')) return true;
    if (ALL_DOWNLOADABLE_EXTENSIONS.includes(getExtension(url))) return true;
    const path = parsed.pathname.toLowerCase();
    return DOWNLOAD_PATH_PATTERNS.some((pattern) => path.includes(pattern));
  } catch (error) {
    return false;
  }
}

function decodeFilenameSegment(segment) {
  try {
    const decoded = decodeURIComponent(segment);
    // Separators and control or format characters would change what the name means.
    if (/[\\/:*?"<>|\p{Cc}\p{Cf}]/u.test(decoded)) return segment;
    return decoded;
  } catch (error) {
    return segment;
  }
}

function getFilenameFromUrl(url) {
  const stamp = new Date().toISOString().replace(/[:.]/g, '-');
  let parsed;
  try {
    parsed = new URL(url);
  } catch (error) {
    return 'image-' + stamp + '.png';
  }
  const path = parsed.pathname;
  const name = decodeFilenameSegment(path.slice(path.lastIndexOf('/') + 1));
  if (name && name.includes('.')) return name;

  const text = String(url);
  let extension;
  if (text.startsWith('data:image/')) {
    let type = text.slice(11);
    const ends = [type.indexOf(';'), type.indexOf(',')].filter((index) => index >= 0);
    if (ends.length) type = type.slice(0, Math.min(...ends));
    const plus = type.indexOf('+');
    if (plus >= 0) type = type.slice(0, plus);
    extension = type === 'jpeg' ? 'jpg' : type;
  } else if (text.includes('jpg') || text.includes('jpeg')) {
    extension = 'jpg';
  } else if (text.includes('png')) {
    extension = 'png';
  } else if (text.includes('gif')) {
    extension = 'gif';
  } else if (text.includes('webp')) {
    extension = 'webp';
  } else if (text.includes('svg')) {
    extension = 'svg';
  } else {
    extension = 'png';
  }
  return 'image-' + stamp + '.' + extension;
}

function getUserLanguage() {
  const nav = window.navigator || {};
  return nav.language || nav.userLanguage || undefined;
}

function isChineseLanguage(tag) {
  const language = tag === undefined ? getUserLanguage() : tag;
  if (typeof language !== 'string' || !language) return false;
  return language.startsWith('zh') || /CN|TW|HK/.test(language);
}

function showDownloadError(filename) {
  const chinese = isChineseLanguage();
  const title = chinese ? '下载错误' : 'Download Error';
  const message = (chinese ? '下载失败: ' : 'Download failed: ') + filename;
  try {
    if (window.Notification && window.Notification.permission === 'granted') {
      new window.Notification(title, { body: message });
      return;
    }
  } catch (error) {
    // Fall through to the console.
  }
  console.error(message);
}

// The hidden anchors of triggerNativeDownload; the routing leaves clicks on them alone.
const nativeDownloadAnchors = new WeakSet();

const isSpecialDownload = (url) => {
  const text = String(url);
  return text.startsWith('blob') || text.startsWith('data');
};
const isDownloadRequired = (url, anchor) =>
  (!!anchor && typeof anchor.download === 'string' && anchor.download !== '') ||
  isDownloadableFile(url);

function triggerNativeDownload(url, filename) {
  const anchor = document.createElement('a');
  anchor.href = url;
  anchor.download = filename || '';
  anchor.style.display = 'none';
  nativeDownloadAnchors.add(anchor);
  document.body.appendChild(anchor);
  anchor.click();
  anchor.remove();
}

function downloadFile(url, filename) {
  if (window.orloNativeDownloads === true) {
    let sameOrigin = false;
    try {
      sameOrigin = new URL(url, window.location.href).origin === window.location.origin;
    } catch (error) {
      sameOrigin = false;
    }
    // Same-origin and blob:/data: contents need no trip through the command channel, which
    // pages with a strict content security policy block.
    if (isSpecialDownload(url) || sameOrigin) {
      triggerNativeDownload(url, filename);
      return Promise.resolve();
    }
  }
  const params = { url: url, filename: filename };
  const language = getUserLanguage();
  if (language !== undefined) params.language = language;
  params.user_agent = navigator.userAgent;
  params.page_url = window.location.href;
  return invokeNative('download_file', { params: params }).then(
    () => undefined,
    (error) => {
      const text = typeof error === 'string' ? error : String((error && error.message) || error);
      // The shell's refusal for a page without the grant; its wording differs between builds.
      if (/^(?:Command )?download_file not allowed\b/.test(text)) {
        triggerNativeDownload(url, filename);
        return;
      }
      console.error('Failed to download file:', filename, error);
      showDownloadError(filename);
    });
}

function downloadImage(imageUrl) {
  let url = String(imageUrl);
  if (!/^(?:http|data:|blob:)/.test(url)) {
    try {
      url = new URL(url, window.location.href).href;
    } catch (error) {
      // Left as it is; naming and the download report the failure.
    }
  }
  const filename = getFilenameFromUrl(url);
  if (isSpecialDownload(url)) triggerNativeDownload(url, filename);
  else downloadFile(url, filename);
}
