"""Closing the main window with hide_on_close: it is hidden, not closed, its address is saved to
last-url.txt, and the next start opens that address. A second start without multi_window shows
and focuses the hidden main window; with multi_window it does so too when no tray icon is shown
that could bring the main window back, and opens a further window otherwise. Without
hide_on_close, closing the last window ends the program, even with its tray on."""

import os
import socket
import unittest

from program import (IDENTIFIER, PRODUCT, ProgramTestCase, close_window, focused_window, wait_until,
                     x_windows)

INDEX = """<title>Index</title><body><script>
report('index', {href: location.href, visibility: document.visibilityState});
window.addEventListener('load', () => setTimeout(
  () => location.assign('/second.html?from=index#part'), 0));
</script></body>"""

SECOND = """<title>Second</title><body><script>
report('second', {href: location.href, history: history.length});
</script></body>"""


def mode(path):
    return os.stat(path).st_mode & 0o777


class CloseTest(ProgramTestCase):
    PORT = 23823

    def setUp(self):
        super().setUp()
        self.index = self.site.page('/index.html', INDEX)
        self.second = self.site.page('/second.html', SECOND) + '?from=index#part'

    def test_close_hides_saves_the_address_and_the_next_start_opens_it(self):
        program = self.start('orlo-e2e-program-close')
        self.assertEqual(self.site.wait_report('second')['href'], self.second)
        [window] = self.wait_visible(1)
        close_window(window)
        self.wait_hidden('the main window hidden by its close')
        # The page may first have seen the window appear.
        self.site.wait_report('visibility', where=lambda v: v == 'hidden')
        self.assertTrue(program.running())
        self.assertIn(window, x_windows(visible=False), 'the window was destroyed')
        last_url = os.path.join(self.config_dir(), 'last-url.txt')
        with open(last_url) as f:
            self.assertEqual(f.read(), self.second)
        program.stop()

        # The next start opens the saved address, not the configured one.
        self.site.request_log.clear()
        self.start('orlo-e2e-program-close')
        reopened = self.site.wait_report('second')
        self.assertEqual(reopened, {'href': self.second, 'history': 1})
        self.assertNotIn('/index.html', self.site.request_log)
        self.wait_visible(1)

    def test_second_start_shows_and_focuses_the_hidden_main_window(self):
        program = self.start('orlo-e2e-program-close')
        self.site.wait_report('second')
        [window] = self.wait_visible(1)
        close_window(window)
        self.wait_hidden()
        self.site.wait_report('visibility', where=lambda v: v == 'hidden')
        self.site.reports.forget('visibility')

        again = self.start('orlo-e2e-program-close', args=['some', 'argument'])
        self.assertEqual(again.wait_exit(), 0)
        self.assertEqual(self.wait_visible(1, 'the main window shown again'), [window])
        self.assertEqual(self.site.wait_report('visibility'), 'visible')
        wait_until(lambda: focused_window() == window, what='the main window focused')
        self.assertTrue(program.running())
        # It kept its page: nothing was loaded again.
        self.assertEqual(self.site.count('/second.html'), 1)

    def test_profile_is_private_and_keeps_its_cookies(self):
        self.site.page('/second.html', """<title>Second</title><body><script>
const before = document.cookie;
document.cookie = 'kept=yes; max-age=3600; path=/';
report('cookies', before);
</script></body>""")
        program = self.start('orlo-e2e-program-close')
        self.assertEqual(self.site.wait_report('cookies'), '')
        [window] = self.wait_visible(1)
        close_window(window)
        self.wait_hidden()
        last_url = os.path.join(self.config_dir(), 'last-url.txt')
        wait_until(lambda: os.path.exists(last_url), what='the last address saved')
        program.stop()

        # Other users of the machine can neither list nor read any of it.
        profile = os.path.join(self.home, '.config', PRODUCT)
        for folder in (self.config_dir(), profile, os.path.join(self.home, '.cache', PRODUCT)):
            self.assertEqual(oct(mode(folder)), oct(0o700), folder)
        for file in (last_url, os.path.join(profile, 'cookies.sqlite')):
            self.assertEqual(oct(mode(file)), oct(0o600), file)

        # The cookie store WebKit was given still works: the next start sends the cookie.
        self.start('orlo-e2e-program-close')
        self.assertEqual(self.site.wait_report('cookies'), 'kept=yes')

    def test_idle_connections_do_not_hold_up_a_second_start(self):
        self.start('orlo-e2e-program-close')
        self.site.wait_report('second')
        [window] = self.wait_visible(1)
        close_window(window)
        self.wait_hidden()
        # Connected to the running instance and silent, as a hung client would be: together they
        # would take longer than a second start waits, were they served one after another.
        socket_path = os.path.join(self.home, 'runtime', IDENTIFIER, 'instance.sock')
        for _ in range(4):
            idle = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
            self.addCleanup(idle.close)
            idle.connect(socket_path)

        again = self.start('orlo-e2e-program-close')
        self.assertEqual(again.wait_exit(), 0, again.log())
        self.assertEqual(self.wait_visible(1, 'the main window shown again'), [window])


LABELLED = """<title>Labelled</title><body><script>
report('loaded', window.__ORLO_SHELL_INTERNALS__.metadata.currentWindow.label);
</script></body>"""


class HiddenMainWindowTest(ProgramTestCase):
    PORT = 23829  # hide_on_close, multi_window and the tray on

    def setUp(self):
        super().setUp()
        self.site.page('/index.html', LABELLED)

    def hide_the_main_window(self, tray=None):
        program = self.start('orlo-e2e-program-hidden-main')
        self.assertEqual(self.site.wait_report('loaded'), 'orlo')
        if tray:
            tray.expect_item(program)
        [window] = self.wait_visible(1)
        close_window(window)
        self.wait_hidden('the main window hidden by its close')
        return window

    def start_again(self):
        again = self.start('orlo-e2e-program-hidden-main', args=['again'])
        self.assertEqual(again.wait_exit(), 0)

    def test_without_a_tray_icon_shown_a_second_start_shows_the_main_window(self):
        # The tray is on, but no tray host shows its icon.
        window = self.hide_the_main_window()
        self.start_again()
        self.assertEqual(self.wait_visible(1, 'the main window shown again'), [window])
        # With the main window on screen, the next start opens the first further window.
        self.start_again()
        self.assertEqual(self.site.wait_report('loaded'), 'orlo-1')
        self.wait_visible(2, 'the main window and orlo-1')

    def test_with_a_tray_icon_shown_a_second_start_opens_a_further_window(self):
        window = self.hide_the_main_window(self.start_tray_host())
        self.start_again()
        self.assertEqual(self.site.wait_report('loaded'), 'orlo-1')
        [further] = self.wait_visible(1, 'orlo-1 on screen')
        self.assertNotEqual(further, window)
        self.assertIn(window, x_windows(visible=False))


class CloseWithoutHidingTest(ProgramTestCase):
    PORT = 23827  # the application of test_program_crash: tray on, hide_on_close off

    def test_closing_the_last_window_ends_the_program(self):
        self.site.page('/index.html', '<title>Only</title><body></body>')
        program = self.start('orlo-e2e-program-crash')
        [window] = self.wait_visible(1)
        close_window(window)
        self.assertEqual(program.wait_exit(), 0)
        # So the next start is a first instance again, with its window.
        again = self.start('orlo-e2e-program-crash')
        self.wait_visible(1, 'the window of the next start')
        self.assertTrue(again.running())


if __name__ == '__main__':
    unittest.main()
