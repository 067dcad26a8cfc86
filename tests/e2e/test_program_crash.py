"""Renderer crashes: the page of a window whose web process dies is reloaded, at most twice in
any 60 seconds; past that the window says the page stopped, the reload keys load it again and
Ctrl+Q quits from it. The reloads show in the test site's request log."""

import os
import signal
import subprocess
import time
import unittest

from program import ProgramTestCase, wait_until

PAGE = """<title>Crash</title><body><script>report('loaded', performance.now());</script></body>"""


class CrashTest(ProgramTestCase):
    PORT = 23827

    def kill_renderers(self, program):
        pids = wait_until(program.web_processes, what='a web process')
        for pid in pids:
            os.kill(pid, signal.SIGKILL)
        wait_until(lambda: not set(pids) & set(program.web_processes()),
                   what='the web processes gone')

    def test_three_crashes_within_a_minute_give_two_reloads(self):
        url = self.site.page('/index.html', PAGE)
        program = self.start('orlo-e2e-program-crash')
        self.site.wait_report('loaded')
        started = time.monotonic()
        self.assertEqual(self.site.count('/index.html'), 1)

        for reloads in (2, 3):
            self.kill_renderers(program)
            self.site.wait_report('loaded')
            self.assertEqual(self.site.count('/index.html'), reloads)

        self.kill_renderers(program)
        # The third crash gets no reload but the program's page in the window.
        program.wait_log('[Orlo] The page %s stopped again within a minute' % url)
        self.assertEqual(self.site.count('/index.html'), 3, 'a third reload')
        self.assertLess(time.monotonic() - started, 60.0)

        # A reload the user asks for is always allowed.
        [window] = self.wait_visible(1)
        subprocess.run(['xdotool', 'windowfocus', '--sync', window], check=True, timeout=30)
        subprocess.run(['xdotool', 'key', 'ctrl+r'], check=True, timeout=30)
        self.site.wait_report('loaded')
        self.assertEqual(self.site.count('/index.html'), 4)
        self.assertTrue(program.running())

    def test_the_stopped_page_takes_the_reload_keys_and_ctrl_q(self):
        url = self.site.page('/index.html', PAGE)
        program = self.start('orlo-e2e-program-crash')
        self.site.wait_report('loaded')
        for _ in range(2):
            self.kill_renderers(program)
            self.site.wait_report('loaded')
        stopped = '[Orlo] The page %s stopped again within a minute' % url
        [window] = self.wait_visible(1)
        for count, keys in enumerate((['F5'], ['ctrl+shift+r'], ['ctrl+F5']), start=1):
            with self.subTest(keys=keys):
                self.kill_renderers(program)
                wait_until(lambda: program.log().count(stopped) == count,
                           what='the stopped page, %d times' % count)
                subprocess.run(['xdotool', 'windowfocus', '--sync', window], check=True,
                               timeout=30)
                subprocess.run(['xdotool', 'key'] + keys, check=True, timeout=30)
                self.site.wait_report('loaded')
        self.kill_renderers(program)
        wait_until(lambda: program.log().count(stopped) == 4, what='the stopped page again')
        subprocess.run(['xdotool', 'windowfocus', '--sync', window], check=True, timeout=30)
        subprocess.run(['xdotool', 'key', 'ctrl+q'], check=True, timeout=30)
        self.assertEqual(program.wait_exit(), 0)


if __name__ == '__main__':
    unittest.main()
