"""A site that cannot be reached: the window shows the program's own page in place of the
engine's bare error text, which loads the site's address again by itself once the site is back,
as do its Retry button, F5 and Ctrl+R; Ctrl+Q quits from it. The error page never becomes the
saved last address."""

import os
import signal
import subprocess
import unittest

from harness import screenshot
from program import ProgramTestCase, Site, wait_until

APP = 'orlo-e2e-program-error'
PAGE = """<title>Back</title><body><script>report('loaded', location.href);</script></body>"""


class ErrorPageTest(ProgramTestCase):
    PORT = 23852

    def start_without_the_site(self):
        """Starts the program while nothing answers at the site's address, and waits for the
        program's page in the window."""
        self.site.close()
        program = self.start(APP)
        address = 'http://127.0.0.1:%d/index.html' % self.PORT
        program.wait_log('[Orlo] Failed to load %s: ' % address)
        [window] = self.wait_visible(1, 'the window with the error page')
        return program, window, address

    def bring_the_site_back(self):
        self.site = Site(self.PORT)
        return self.site.page('/index.html', PAGE)

    def test_retry_and_the_reload_keys_load_the_site_again(self):
        # Retry has the focus: Return presses it.
        for keys in (['F5'], ['ctrl+r'], ['Return']):
            with self.subTest(keys=keys):
                program, window, address = self.start_without_the_site()
                screenshot('error-page-' + keys[0])
                url = self.bring_the_site_back()
                self.assertEqual(url, address)
                subprocess.run(['xdotool', 'windowfocus', '--sync', window], check=True,
                               timeout=30)
                subprocess.run(['xdotool', 'key'] + keys, check=True, timeout=30)
                self.assertEqual(self.site.wait_report('loaded'), address)
                program.stop()

    def test_the_error_page_loads_the_site_by_itself_once_it_is_back(self):
        program, _, address = self.start_without_the_site()
        # It keeps trying while the site is away: the next failure shows the page again.
        failed = '[Orlo] Failed to load %s: ' % address
        wait_until(lambda: program.log().count(failed) >= 2, what='a second try, by itself')
        url = self.bring_the_site_back()
        self.assertEqual(self.site.wait_report('loaded'), address)
        self.assertEqual(url, address)
        self.assertTrue(program.running())

    def test_ctrl_q_quits_from_the_error_page(self):
        program, window, _ = self.start_without_the_site()
        subprocess.run(['xdotool', 'windowfocus', '--sync', window], check=True, timeout=30)
        subprocess.run(['xdotool', 'key', 'ctrl+q'], check=True, timeout=30)
        self.assertEqual(program.wait_exit(), 0)

    def test_the_error_page_is_not_the_last_address(self):
        program, _, address = self.start_without_the_site()
        program.process.send_signal(signal.SIGTERM)
        self.assertEqual(program.wait_exit(), 0)
        path = os.path.join(self.config_dir(), 'last-url.txt')
        if os.path.exists(path):
            with open(path) as f:
                self.assertEqual(f.read(), address)
        # The next start opens the site's address.
        url = self.bring_the_site_back()
        self.start(APP)
        self.assertEqual(self.site.wait_report('loaded'), url)


if __name__ == '__main__':
    unittest.main()
