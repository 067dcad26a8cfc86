"""Native web view events: a killed web process, downloads, and close requests."""

import os
import signal
import unittest

from harness import ShellTestCase, wait_until, x_windows

PAYLOAD = b'orlo-download-payload-' + bytes(range(256)) * 64


class CrashTest(ShellTestCase):
    def test_killed_web_process_raises_the_crash_event(self):
        url = self.server.page('/crash.html', "<script>report('loaded', "
                               "window.__ORLO_SHELL_INTERNALS__.metadata.currentWindow.label)"
                               "</script>")
        driver = self.start({'windows': [{'label': 'orlo', 'url': url}]})
        self.assertEqual(self.server.wait_report('loaded'), 'orlo')
        pids = wait_until(driver.web_process_pids, what='a web process')
        for pid in pids:
            os.kill(pid, signal.SIGKILL)
        self.assertEqual(driver.wait_event('process-failed'),
                         ['process-failed', 'orlo', 'RenderProcessExited'])
        # The driver's handler reloads, as the program's crash recovery does; the new web
        # process knows the page as before.
        self.assertEqual(self.server.wait_report('loaded'), 'orlo')


class DownloadTest(ShellTestCase):
    def setUp(self):
        super().setUp()
        self.target = os.path.join(self.home, 'chosen')
        os.makedirs(self.target)

    def start_at(self, path, **extra):
        url = self.server.page('/start.html', "<script>location.href = '%s';</script>" % path)
        setup = {'windows': [{'label': 'orlo', 'url': url}], 'download_dir': self.target}
        setup.update(extra)
        return self.start(setup)

    def wait_file(self, name):
        path = os.path.join(self.target, name)
        wait_until(lambda: os.path.exists(path) and os.path.getsize(path) == len(PAYLOAD),
                   what=name + ' written')
        with open(path, 'rb') as f:
            self.assertEqual(f.read(), PAYLOAD)

    def test_attachment_lands_where_the_handler_put_it(self):
        self.server.page('/files/report.pdf', PAYLOAD, content_type='application/pdf', headers={
            'Content-Disposition': 'attachment; filename="report.pdf"'})
        driver = self.start_at('/files/report.pdf')
        event = driver.wait_event('download-starting')
        self.assertEqual(event[1:], [self.server.base + '/files/report.pdf', 'report.pdf',
                                     'application/pdf'])
        self.wait_file('saved-report.pdf')

    def test_response_the_view_cannot_show_becomes_a_download(self):
        self.server.page('/files/data.bin', PAYLOAD, content_type='application/x-orlo-test')
        driver = self.start_at('/files/data.bin')
        self.assertEqual(driver.wait_event('download-starting')[2:],
                         ['data.bin', 'application/x-orlo-test'])
        self.wait_file('saved-data.bin')

    def test_cancelled_download_writes_nothing(self):
        self.server.page('/files/cancel-me.bin', PAYLOAD, content_type='application/x-orlo-test')
        self.server.page('/files/after.bin', PAYLOAD, content_type='application/x-orlo-test')
        url = self.server.page('/two.html', '<iframe src="/files/cancel-me.bin"></iframe>'
                               '<iframe src="/files/after.bin"></iframe>')
        driver = self.start({'windows': [{'label': 'orlo', 'url': url}],
                             'download_dir': self.target, 'cancel_downloads_named': 'cancel-me'})
        names = sorted(driver.wait_event('download-starting')[2] for _ in range(2))
        self.assertEqual(names, ['after.bin', 'cancel-me.bin'])
        self.wait_file('saved-after.bin')
        self.assertEqual(sorted(os.listdir(self.target)), ['saved-after.bin'])


class CloseTest(ShellTestCase):
    CLOSER = """<title>%s</title><script>
      window.__ORLO_SHELL_INTERNALS__.invoke('driver_close_window', {})
        .then(() => report('closed', true), e => report('closed', String(e)));
    </script>"""

    def test_close_request_can_be_prevented(self):
        url = self.server.page('/close.html', self.CLOSER % 'Kept Open')
        driver = self.start({'windows': [{'label': 'orlo', 'url': url}], 'prevent_close': True})
        self.assertEqual(driver.wait_event('close-requested'), ['close-requested', 'orlo'])
        self.assertTrue(self.server.wait_report('closed'))
        wait_until(lambda: x_windows('Kept Open'), what='window still on screen')
        self.assertNotIn('destroyed orlo', driver.seen)

    def test_close_destroys_the_window(self):
        url = self.server.page('/close.html', self.CLOSER % 'Closing')
        driver = self.start({'windows': [{'label': 'orlo', 'url': url}]})
        driver.wait_event('close-requested orlo')
        driver.wait_event('destroyed orlo')
        # The last window gone, the driver quits with 0.
        self.assertEqual(driver.process.wait(timeout=30), 0)


if __name__ == '__main__':
    unittest.main()
