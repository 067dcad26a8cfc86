// In-page downloads and the context menu: recognition, file names, routing of a download with its
// refusal fallback and failure report, and the menu over media and links.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { launchBrowser, startServer, openApp, page, reject, waitFor, WAIT_MS } from './harness.mjs';

let browser;
let site;
let shared;
const STAMP = '\\d{4}-\\d\\d-\\d\\dT\\d\\d-\\d\\d-\\d\\d-\\d{3}Z';

before(async () => {
  browser = await launchBrowser();
  site = await startServer();
  site.route('/blank.html', page('<p>blank</p>'));
  site.route('/report.pdf', 'pdf', { type: 'application/pdf', headers: { 'content-disposition': 'attachment' } });
  shared = await openApp(browser);
  await shared.page.goto(`${site.origin}/blank.html`);
});
after(async () => {
  await shared?.close();
  await browser?.close();
  await site?.close();
});

test('the download test: media first, query hints, the extension list and the /download/ path', async () => {
  const cases = [
    ['https://a.test/photo.png?download=1', false],
    ['https://a.test/file?attachment', true],
    ['https://a.test/x?download', true],
    ['https://a.test/report.JSON', false],
    ['https://a.test/Report.PDF', true],
    ['https://a.test/setup.exe', true],
    ['https://a.test/a/download/b', true],
    ['https://a.test/downloads/b', false],
    ['https://a.test/a.b/c', false],
    ['https://a.test/movie.mkv', false],
    ['/relative.pdf', false],
    ['not a url', false],
  ];
  const results = await shared.page.evaluate((urls) => urls.map((u) => isDownloadableFile(u)), cases.map((c) => c[0]));
  cases.forEach(([url, expected], i) => assert.equal(results[i], expected, url));
  const extensions = await shared.page.evaluate(() => [
    getExtension('https://a.test/a.b/c'), getExtension('https://a.test/x.TAR.GZ'), getExtension('nope'),
    isPreviewableMedia('https://a.test/v.WebM'), isPreviewableMedia('https://a.test/v.json'),
  ]);
  assert.deepEqual(extensions, ['b/c', 'gz', '', true, false]);
});

test('file names from addresses', async () => {
  const cases = [
    ['https://a.test/files/%E6%8A%A5%E5%91%8A.pdf', '^报告\\.pdf$'],
    ['https://a.test/files/a%2Fb.pdf', '^a%2Fb\\.pdf$'],
    ['https://a.test/files/c%3Ad.pdf', '^c%3Ad\\.pdf$'],
    ['https://a.test/files/bad%E0%A4%A.pdf', '^bad%E0%A4%A\\.pdf$'],
    ['https://a.test/files/r%E2%80%AEfdp.exe', '^r%E2%80%AEfdp\\.exe$'],
    ['https://a.test/files/', `^image-${STAMP}\\.png$`],
    ['https://a.test/download/123?type=jpeg', `^image-${STAMP}\\.jpg$`],
    ['https://a.test/img/get?f=webp', `^image-${STAMP}\\.webp$`],
    ['data:image/svg+xml;base64,PHN2Zz48L3N2Zz4=', `^image-${STAMP}\\.svg$`],
    ['data:image/jpeg;base64,AAAA', `^image-${STAMP}\\.jpg$`],
    ['data:image/gif,xyz', `^image-${STAMP}\\.gif$`],
    ['not a url', `^image-${STAMP}\\.png$`],
  ];
  const names = await shared.page.evaluate((urls) => urls.map((u) => getFilenameFromUrl(u)), cases.map((c) => c[0]));
  cases.forEach(([url, pattern], i) => assert.match(names[i], new RegExp(pattern), url));
});

test('the language rule is case-sensitive', async () => {
  const results = await shared.page.evaluate(() =>
    ['zh-Hans', 'en-HK', 'zh', 'ZH-cn', 'en-US', 'pt-BR', 'en-cn', ''].map((t) => isChineseLanguage(t)));
  assert.deepEqual(results, [true, true, true, false, false, false, false, false]);
});

// Clicking a link with no target hands a file address to the download routing.
async function clickDownload(app, url, download = null) {
  await app.page.evaluate(({ url, download }) => {
    const a = document.createElement('a');
    a.href = url;
    a.textContent = 'file';
    a.id = 'dl';
    if (download !== null) a.setAttribute('download', download);
    document.body.appendChild(a);
  }, { url, download });
  await app.page.click('#dl');
  await app.page.evaluate(() => document.getElementById('dl').remove());
}

test('downloads: same-origin and blob go to the web view, other origins to download_file', async () => {
  const app = await openApp(browser);
  try {
    await app.page.goto(`${site.origin}/blank.html`);
    let download = app.page.waitForEvent('download', { timeout: WAIT_MS });
    await clickDownload(app, `${site.origin}/report.pdf`);
    assert.equal((await download).url(), `${site.origin}/report.pdf`);

    download = app.page.waitForEvent('download', { timeout: WAIT_MS });
    const blob = await app.page.evaluate(() => URL.createObjectURL(new Blob(['x'])));
    // A blob link is left to the web view's own download.
    await clickDownload(app, blob, 'blob.txt');
    assert.equal((await download).suggestedFilename(), 'blob.txt');

    await clickDownload(app, `${site.otherSite}/report.pdf`, 'Quarterly.pdf');
    const call = await app.waitForCall('download_file');
    assert.equal(call.args.params.url, `${site.otherSite}/report.pdf`);
    assert.equal(call.args.params.filename, 'Quarterly.pdf');
    assert.equal(app.commands('download_file').length, 1);
  } finally {
    await app.close();
  }
});

test('a refused download_file falls back to the web view; other failures are reported', async () => {
  const answers = {
    refusedPlain: reject('download_file not allowed. Permissions associated with this command: x'),
    refusedCommand: reject('Command download_file not allowed by ACL', true),
    laterWords: reject('error: download_file not allowed'),
    wordGoesOn: reject('download_file not allowed_here'),
  };
  for (const [name, answer] of Object.entries(answers)) {
    const app = await openApp(browser, {
      answer: (command) => (command === 'download_file' ? answer : { nativeClick: false, suppressed: false }),
    });
    try {
      await app.page.goto(`${site.origin}/blank.html`);
      const fallback = name.startsWith('refused');
      const download = fallback ? app.page.waitForEvent('download', { timeout: WAIT_MS }) : null;
      await clickDownload(app, `${site.otherSite}/report.pdf`);
      if (fallback) {
        assert.equal((await download).url(), `${site.otherSite}/report.pdf`, name);
        await app.sync();
        assert.deepEqual(app.commands('send_notification'), [], name);
      } else {
        const note = await app.waitForCall('send_notification');
        assert.equal(note.args.params.title, 'Download Error', name);
        assert.equal(note.args.params.body, 'Download failed: report.pdf', name);
        assert.ok(app.logs.some((l) => l.type === 'error' && l.text.startsWith('Failed to download file: report.pdf')), name);
        assert.deepEqual(app.downloads, [], name);
      }
    } finally {
      await app.close();
    }
  }
});

test('without a granted Notification the failure goes to the console, in Chinese for zh', async () => {
  const app = await openApp(browser, {
    answer: (command) => (command === 'download_file' ? reject('disk full') : null),
    contextOptions: { locale: 'zh-CN' },
  });
  try {
    await app.page.goto(`${site.origin}/blank.html`);
    // The page's permission is read-only; a page that put its own Notification in place has none.
    await app.page.evaluate(() => { window.Notification = { permission: 'denied' }; });
    await clickDownload(app, `${site.otherSite}/report.pdf`);
    await waitFor(() => app.logs.some((l) => l.text === '下载失败: report.pdf'), 'the console report');
    assert.equal(app.commands('download_file')[0].args.params.language, 'zh-CN');
    assert.deepEqual(app.commands('send_notification'), []);
  } finally {
    await app.close();
  }
});

const MENU_PAGE = page(`
  <div style="height: 40px"></div>
  <img id="img" src="/pic.png" width="40" height="40">
  <a id="imgLink" href="/elsewhere"><img id="inner" src="/pic2.png" width="40" height="40"></a>
  <a id="pdfLink" href="/doc/report.pdf">report</a>
  <a id="pageLink" href="/page">page</a>
  <div id="bg" style="background-image: url('/bg.jpg'); width: 40px; height: 40px"><span id="bgChild">in</span></div>
  <p id="text">plain text</p>
  <script>document.addEventListener('contextmenu', () => { window.pageMenu = (window.pageMenu || 0) + 1; });</script>`);

async function openMenu(app, selector, position) {
  await app.page.keyboard.press('Escape');
  await app.page.click(selector, { button: 'right', position });
  return app.page.evaluate(() => {
    const menu = document.getElementById('orlo-context-menu');
    if (!menu || menu.style.display === 'none') return null;
    return { items: Array.from(menu.children).map((c) => c.textContent), background: menu.style.background };
  });
}

test('the context menu over images, links, background images and plain text', async () => {
  site.route('/menu.html', MENU_PAGE);
  const app = await openApp(browser);
  try {
    await app.page.goto(`${site.origin}/menu.html`);
    const media = ['Download Image', 'Copy Address', 'Open in Browser'];
    assert.deepEqual((await openMenu(app, '#img')).items, media);
    assert.deepEqual((await openMenu(app, '#inner')).items, media);
    assert.deepEqual((await openMenu(app, '#bgChild')).items, media);
    assert.deepEqual((await openMenu(app, '#pdfLink')).items, ['Download File', 'Copy Address', 'Open in Browser']);
    assert.deepEqual((await openMenu(app, '#pageLink')).items, ['Copy Address', 'Open in Browser']);
    assert.equal(await app.page.evaluate(() => window.pageMenu), undefined);
    assert.equal(await app.page.evaluate(() => document.querySelectorAll('#orlo-context-menu').length), 1);
    // Plain text: the browser's own menu, and the page sees the event.
    assert.equal(await openMenu(app, '#text'), null);
    assert.equal(await app.page.evaluate(() => window.pageMenu), 1);

    await openMenu(app, '#pageLink');
    await app.page.click('#orlo-context-menu > div:nth-child(2)');
    const call = await app.waitForCall('shell_open');
    assert.deepEqual(call.args, { path: `${site.origin}/page` });
    assert.equal(await app.page.evaluate(() => document.getElementById('orlo-context-menu').style.display), 'none');

    await openMenu(app, '#bg');
    await app.page.keyboard.press('Escape');
    assert.equal(await app.page.evaluate(() => document.getElementById('orlo-context-menu').style.display), 'none');

    // Download Image on a background image of another origin: the address as found, resolved.
    await app.page.evaluate((other) => {
      document.getElementById('bg').style.backgroundImage = `url("${other}/photos/bg.jpg")`;
    }, site.otherSite);
    await openMenu(app, '#bg');
    await app.page.click('#orlo-context-menu > div:nth-child(1)');
    const download = await app.waitForCall('download_file');
    assert.equal(download.args.params.url, `${site.otherSite}/photos/bg.jpg`);
    assert.equal(download.args.params.filename, 'bg.jpg');
  } finally {
    await app.close();
  }
});

test('the menu flips at the viewport edges, follows the dark scheme and speaks Chinese', async () => {
  site.route('/edge.html', page(`<a id="far" href="/x" style="position: fixed; right: 0; bottom: 0">far</a>`));
  const app = await openApp(browser, { contextOptions: { colorScheme: 'dark', locale: 'zh-TW', viewport: { width: 400, height: 300 } } });
  try {
    await app.page.goto(`${site.origin}/edge.html`);
    const menu = await openMenu(app, '#far');
    assert.deepEqual(menu.items, ['复制地址', '浏览器打开']);
    assert.match(menu.background, /rgb\(45, 45, 45\)|#2d2d2d/);
    const rect = await app.page.evaluate(() => {
      const r = document.getElementById('orlo-context-menu').getBoundingClientRect();
      return { right: r.right, bottom: r.bottom };
    });
    assert.ok(rect.right <= 400 && rect.bottom <= 300, JSON.stringify(rect));
  } finally {
    await app.close();
  }
});
