"""A window shows a page: from the test server and from the local asset scheme."""

import unittest

from harness import ShellTestCase, pixel, screenshot, wait_until, x_windows

COLOURED_PAGE = """
<title>%(title)s</title>
<style>html, body { margin: 0; height: 100%%; background: rgb(%(rgb)s); }</style>
<body><script>report('%(key)s', {href: location.href, label:
  window.__ORLO_SHELL_INTERNALS__.metadata.currentWindow.label});</script></body>
"""

# Run in the asset page: what the scheme answers for its own script, for a file the table does not
# hold, and for a table file asked for under another host.
ASSET_CHECKS = """
<script>
const ranFirst = window.fromScript === true;
const answer = (path) => fetch(path).then((response) => response.text().then((text) => ({
  status: response.status, text: text})));
const otherHost = new Promise((resolve) => {
  const script = document.createElement('script');
  script.onload = () => resolve('load');
  script.onerror = () => resolve('error');
  script.src = 'orlo://elsewhere/other.js';
  document.head.appendChild(script);
}).then((event) => ({event: event, ran: window.otherHost === true}));
Promise.all([answer('app.js'), answer('missing.js'), otherHost]).then(
  ([appJs, missing, other]) => report('asset-checks', {
    app_js: Object.assign(appJs, {ran_first: ranFirst}), missing: missing, other_host: other}),
  (error) => report('asset-checks', {error: String(error)}));
</script>
"""


class WindowTest(ShellTestCase):
    def test_shows_a_server_page(self):
        url = self.server.page('/index.html', COLOURED_PAGE % {
            'title': 'Server Page', 'rgb': '0, 128, 255', 'key': 'loaded'})
        driver = self.start({'windows': [{'label': 'orlo', 'url': url}]})
        self.assertEqual(driver.wait_event('page-load orlo finished'),
                         ['page-load', 'orlo', 'finished', url])
        self.assertEqual(self.server.wait_report('loaded'), {'href': url, 'label': 'orlo'})
        # The document title handler renames the window; then it is on screen.
        driver.wait_event('title orlo Server Page')
        window_ids = wait_until(lambda: x_windows('Server Page'), what='window on screen')
        self.assertEqual(len(window_ids), 1)
        shot = wait_until(lambda: self._blue_screenshot(), what='page drawn')
        self.assertTrue(shot)

    def _blue_screenshot(self):
        path = screenshot('window-server-page')
        # The window sits at the top left of a screen without a window manager.
        return path if pixel(path, 400, 300) == (0, 128, 255) else None

    def test_serves_local_assets(self):
        page = COLOURED_PAGE % {'title': 'Asset Page', 'rgb': '255, 64, 0', 'key': 'asset'}
        page = page.replace('<body>', '<body><script src="app.js"></script>') + ASSET_CHECKS
        driver = self.start({
            'assets': {'/index.html': self._with_report(page),
                       '/app.js': 'window.fromScript = true;',
                       '/other.js': 'window.otherHost = true;'},
            'windows': [{'label': 'orlo', 'url': 'index.html', 'app_path': True}]})
        self.assertEqual(driver.wait_event('page-load orlo finished'),
                         ['page-load', 'orlo', 'finished', 'orlo://localhost/index.html'])
        self.assertEqual(self.server.wait_report('asset'),
                         {'href': 'orlo://localhost/index.html', 'label': 'orlo'})
        checks = self.server.wait_report('asset-checks')
        # The page's own script came from the table and ran before the page's inline script.
        self.assertEqual(checks['app_js'], {'status': 200, 'text': 'window.fromScript = true;',
                                            'ran_first': True})
        # A file the table does not hold is "Not Found", never another file.
        self.assertEqual(checks['missing'], {'status': 404, 'text': 'Not Found'})
        # Only the host "localhost" serves the table: another host's script fails to load.
        self.assertEqual(checks['other_host'], {'event': 'error', 'ran': False})

    def test_hidden_window_and_monitor(self):
        url = self.server.page('/hidden.html', COLOURED_PAGE % {
            'title': 'Hidden Page', 'rgb': '0, 0, 0', 'key': 'hidden'})
        driver = self.start({'windows': [{'label': 'orlo', 'url': url, 'visible': False}]})
        # Xvfb's screen, without panels: the whole screen is the work area, at scale 1.
        self.assertEqual(driver.wait_event('monitor'), ['monitor', '1280', '800', '1.000000'])
        # A hidden window still loads its page, and is not on screen.
        self.server.wait_report('hidden')
        driver.wait_event('title orlo Hidden Page')
        self.assertEqual(x_windows('Hidden Page'), [])

    def _with_report(self, html):
        from harness import REPORT_JS
        return REPORT_JS % {'base': self.server.base} + html


if __name__ == '__main__':
    unittest.main()
