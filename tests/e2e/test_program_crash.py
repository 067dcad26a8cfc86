"""Renderer crashes: the page of a window whose web process dies is reloaded, at most twice in
any 60 seconds. The reloads show in the test site's request log."""

import os
import signal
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
        self.site.page('/index.html', PAGE)
        program = self.start('orlo-e2e-program-crash')
        self.site.wait_report('loaded')
        started = time.monotonic()
        self.assertEqual(self.site.count('/index.html'), 1)

        for reloads in (2, 3):
            self.kill_renderers(program)
            self.site.wait_report('loaded')
            self.assertEqual(self.site.count('/index.html'), reloads)

        self.kill_renderers(program)
        # A reload follows a crash within moments; the third one gets none.
        deadline = time.monotonic() + 5.0
        while time.monotonic() < deadline:
            self.assertEqual(self.site.count('/index.html'), 3, 'a third reload')
            time.sleep(0.1)
        self.assertLess(time.monotonic() - started, 60.0)
        self.assertTrue(program.running())


if __name__ == '__main__':
    unittest.main()
