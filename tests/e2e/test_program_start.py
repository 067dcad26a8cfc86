"""The program's start: the main window starts hidden on a blank page, opens the site with this
platform's user agent, and shows after the site's first finished load or 3 seconds after set-up;
with start_to_tray and the tray on (the configuration's Linux switch) it stays hidden. The page
scripts run without error in the program's own web views."""

import json
import os
import threading
import time
import unittest

from harness import pixel, screenshot
from program import ProgramTestCase, wait_until, x_windows

LOAD_REPORT = """<title>Start</title>
<body><script>
report('loaded', {href: location.href, history: history.length,
                  visibility: document.visibilityState, userAgent: navigator.userAgent});
</script></body>"""


def configured(app, key):
    with open(os.path.join(os.path.dirname(__file__), 'apps', app + '.json')) as f:
        return json.load(f)[key]


class StartTest(ProgramTestCase):
    PORT = 23821

    def test_shows_after_the_first_finished_load(self):
        url = self.site.page('/index.html', LOAD_REPORT)
        program = self.start('orlo-e2e-program-start')
        loaded = self.site.wait_report('loaded')
        loaded_at = time.monotonic()
        # The view was sent on to the site from its initial blank document, without loading a
        # blank page first: one history entry, so Back never leads to an empty page.
        self.assertEqual((loaded['href'], loaded['history']), (url, 1))
        # The Linux member of the configured user agents, not another platform's.
        self.assertEqual(loaded['userAgent'], configured('program_start', 'user_agent')['linux'])
        # The window was still hidden while the site loaded, unless the 3-second fallback had
        # shown it already (a slow machine).
        if loaded['visibility'] != 'hidden':
            self.assertGreaterEqual(loaded_at - program.started, 3.0)
        self.wait_visible(1, 'the main window on screen')
        visible_at = time.monotonic()
        if loaded['visibility'] == 'hidden':
            self.assertEqual(self.site.wait_report('visibility'), 'visible')
        # The 3-second fallback cannot fire before 3 seconds after the start. When the site
        # loaded well before that, the window must have been shown by the load.
        if loaded_at - program.started < 1.5:
            self.assertLess(visible_at - program.started, 3.0)
        self.assertEqual(self.site.count('/index.html'), 1)

    def test_slow_site_shows_after_three_seconds(self):
        release = threading.Event()
        self.addCleanup(release.set)

        def slow_page(handler):
            release.wait(60)
            handler.answer(200, 'text/html', '<title>Slow</title>')

        self.site.routes['/index.html'] = slow_page
        program = self.start('orlo-e2e-program-start')
        self.site.wait_request('/index.html')
        # The site still has not answered: only the fallback can show the window.
        self.wait_visible(1, 'the main window shown by the fallback')
        self.assertGreaterEqual(time.monotonic() - program.started, 3.0)
        self.assertFalse(release.is_set())
        release.set()
        self.assertTrue(program.running())



class TrayStartTest(ProgramTestCase):
    PORT = 23822

    def test_start_to_tray_keeps_the_window_hidden(self):
        # The application's tray switch is on in its Linux member only.
        self.site.page('/index.html', LOAD_REPORT)
        tray = self.start_tray_host()
        program = self.start('orlo-e2e-program-tray-start')
        self.site.wait_request('/index.html')
        requested_at = time.monotonic()
        self.assertEqual(self.site.wait_report('loaded')['visibility'], 'hidden')
        tray.expect_item(program)
        # Set-up ran before the site was asked for; neither the load nor the fallback 3 seconds
        # after set-up shows the window.
        deadline = requested_at + 4.5
        while time.monotonic() < deadline:
            self.assertEqual(x_windows(), [], 'the main window was shown')
            time.sleep(0.1)
        self.assertTrue(program.running())
        # The tray's Show brings it.
        tray.click('Show')
        self.wait_visible(1, 'the main window shown from the tray')
        self.assertEqual(self.site.wait_report('visibility'), 'visible')


PAGE_SCRIPTS_CHECK = """<title>Scripts</title>
<script>
const problems = [];
window.addEventListener('error', (e) => problems.push('error: ' + e.message));
window.addEventListener('unhandledrejection', (e) => problems.push('rejection: ' + e.reason));
for (const level of ['error', 'warn']) {
  const original = console[level];
  console[level] = function (...args) {
    problems.push(level + ': ' + args.map(String).join(' '));
    return original.apply(this, args);
  };
}
window.addEventListener('load', () => {
  const native = window.__ORLO_NATIVE__;
  native.core.invoke('reveal_download').then(
    (v) => ({ok: true, value: v}), (e) => ({ok: false, error: String(e)})
  ).then((command) => {
    orloToast('Hello from the test');
    report('scripts', {
      problems: problems,
      native: typeof native, invoke: typeof native.core.invoke,
      toast: typeof window.orloToast, injectStyle: typeof window.__ORLO_INJECT_STYLE__,
      config: window.orloConfig && {url: window.orloConfig.url,
                                    site_styles: window.orloConfig.site_styles,
                                    page_popup: window.orloConfig.page_popup},
      nativeDownloads: window.orloNativeDownloads,
      command: command});
  });
});
</script>
<body style="margin:0"><p>page scripts</p></body>"""


class PageScriptsTest(ProgramTestCase):
    PORT = 23821

    def test_page_scripts_load_without_error(self):
        url = self.site.page('/index.html', PAGE_SCRIPTS_CHECK)
        self.start('orlo-e2e-program-start')
        result = self.site.wait_report('scripts')
        self.assertEqual(result, {
            'problems': [], 'native': 'object', 'invoke': 'function', 'toast': 'function',
            'injectStyle': 'function',
            'config': {'url': url, 'site_styles': True},
            'nativeDownloads': True,
            # The site's pages reach the program's commands (granted to the configured origin).
            'command': {'ok': False, 'error': 'No finished download to show'}})
        self.assertEqual(self.site.wait_report('toast'), 'Hello from the test')


SCREEN_PAGE = """<title>Screenshot</title>
<style>
  html, body { margin: 0; height: 100%; overflow: hidden; font: 28px sans-serif; }
  header { height: 120px; background: rgb(20, 90, 200); color: white; padding: 20px; }
  main { background: rgb(250, 200, 40); height: 100%; padding: 20px; }
</style>
<body><header>Orlo end-to-end</header><main>A local test site in the main window.</main>
<script>window.addEventListener('load', () => report('drawn', true));</script></body>"""


class ScreenshotTest(ProgramTestCase):
    PORT = 23821

    def test_main_window_shows_the_site(self):
        self.site.page('/index.html', SCREEN_PAGE)
        self.start('orlo-e2e-program-start')
        self.site.wait_report('drawn')
        self.wait_visible(1)
        # Without a window manager the window sits at the top left of the screen.
        shot = wait_until(lambda: self._drawn(), what='the site drawn in the window')
        print('screenshot: ' + shot)

    def _drawn(self):
        path = screenshot('program-main-window')
        header = pixel(path, 600, 30)
        body = pixel(path, 600, 400)
        return path if header == (20, 90, 200) and body == (250, 200, 40) else None


if __name__ == '__main__':
    unittest.main()
