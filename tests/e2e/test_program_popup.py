"""Pop-ups: a sized window.open opens "orlo-popup-1", titled with the target's host and then with
its page's title, which closes when its page calls window.close; an unsized one is denied and
window.open returns null (new_window off). The application sends other sites' window.open calls
to the web view (force_internal_navigation), so they reach the program's new-window handler."""

import threading
import unittest

from harness import click
from program import ProgramTestCase, wait_until, x_windows

# Scripts open windows only from a user's action: a click anywhere on the page opens them.
OPENER = """<title>Opener</title><body>
<button id="open" style="position: fixed; left: 0; top: 0; width: 100%%; height: 100%%">
  open</button>
<script>
document.getElementById('open').addEventListener('click', () => {
  const unsized = window.open('http://localhost:%(port)d/denied.html');
  report('unsized', unsized === null);
  const sized = window.open('http://localhost:%(port)d/popup.html', 'pop',
                            'width=480,height=360');
  report('sized', sized !== null && sized !== window);
});
window.addEventListener('load', () => report('ready', true));
</script></body>"""

POPUP = """<title>Popup Page</title><body><script>
const internals = window.__ORLO_SHELL_INTERNALS__;
report('popup', {label: internals.metadata.currentWindow.label,
                 page_popup: window.orloConfig.page_popup, opener: window.opener !== null});
fetch('/proceed').then(() => window.close());
</script></body>"""


class PopupTest(ProgramTestCase):
    PORT = 23824

    def test_sized_popup_opens_and_closes_itself_and_unsized_is_denied(self):
        port = self.PORT
        self.site.page('/index.html', OPENER % {'port': port})
        popup_release = threading.Event()
        close_release = threading.Event()
        self.addCleanup(popup_release.set)
        self.addCleanup(close_release.set)
        self.site.page('/popup.html', POPUP)
        popup_route = self.site.routes['/popup.html']

        def held_popup(handler):
            popup_release.wait(60)
            handler.answer(200, *popup_route)

        def held_proceed(handler):
            close_release.wait(60)
            handler.answer(200, 'text/plain', 'go')

        self.site.routes['/popup.html'] = held_popup
        self.site.routes['/proceed'] = held_proceed
        program = self.start('orlo-e2e-program-popup')
        self.site.wait_report('ready')
        [opener] = self.wait_visible(1, 'the main window')
        click(opener)

        self.assertTrue(self.site.wait_report('unsized'))
        self.assertTrue(self.site.wait_report('sized'))
        # While its page is on the way, the pop-up carries the target's host.
        self.site.wait_request('/popup.html')
        [popup] = wait_until(lambda: x_windows('localhost'), what='the pop-up titled localhost')
        popup_release.set()
        self.assertEqual(self.site.wait_report('popup'),
                         {'label': 'orlo-popup-1', 'page_popup': True, 'opener': True})
        self.assertEqual(wait_until(lambda: x_windows('Popup Page'), what='the page title'),
                         [popup])
        # The page's size, within the configured minimum of 380 x 600 that every window has.
        self.assertEqual(self._size(popup), (480, 600))

        close_release.set()
        wait_until(lambda: popup not in x_windows('.*', visible=False),
                   what='the pop-up closed by its page')
        self.assertEqual(len(x_windows()), 1, 'the main window stays')
        self.assertTrue(program.running())
        self.assertNotIn('/denied.html', self.site.request_log)

    def _size(self, window):
        import subprocess
        out = subprocess.run(['xdotool', 'getwindowgeometry', '--shell', window],
                             capture_output=True, text=True, timeout=10).stdout
        values = dict(line.split('=') for line in out.split())
        return int(values['WIDTH']), int(values['HEIGHT'])


if __name__ == '__main__':
    unittest.main()
