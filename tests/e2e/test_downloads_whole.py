"""Downloads in the real program, continued: side by side however many, never under their
final name before they are whole, whatever way the program ends; the web view's own downloads
reported like download_file's; a document the view cannot show, or that the server says to save,
saved instead of shown."""

import os
import signal
import threading
import unittest

import test_commands_download as base
from command_pages import find_file, send
from harness import wait_until
from program import close_window, x_windows

APP = base.APP
HOME_PAGE = base.HOME_PAGE
STARTED, SAVED, FAILED = base.STARTED, base.SAVED, base.FAILED
download, start_download = base.download, base.start_download


class DownloadEndTest(base.DownloadCase):
    def test_every_way_out_leaves_no_file_under_its_final_name(self):
        """Quitting, closing the last window, the desktop's end signal or being killed in the
        middle of a transfer leaves nothing under the file's name; a killed program's temporaries
        go at the next start."""
        release = threading.Event()
        self.addCleanup(release.set)
        self.app.routes['/big'] = self.held_body(release)
        for way in ('quit_app', 'last window closed', 'SIGTERM', 'kill -9'):
            with self.subTest(way=way):
                self.start()
                self.hub.run(start_download(self.app.base + '/big', 'big.bin'))
                self.wait_temporary(1_000_000)
                self.assertNotIn('big.bin', self.saved_files())
                if way == 'quit_app':
                    self.hub.post("invoke('quit_app');")
                    self.assertEqual(self.program.wait_exit(), 0)
                elif way == 'last window closed':
                    close_window(wait_until(x_windows, what='the window')[0])
                    self.assertEqual(self.program.wait_exit(), 0)
                elif way == 'SIGTERM':
                    self.program.process.send_signal(signal.SIGTERM)
                    self.assertEqual(self.program.wait_exit(), 0)
                else:
                    self.program.kill()
                    self.assertEqual(len(self.temporaries()), 1)
                    self.start()  # removes what the killed program left
                    wait_until(lambda: not self.temporaries(),
                               what='the temporary removed (folder: %r)' % self.saved_files())
                    self.program.stop()
                    self.program = None
                self.assertEqual(self.saved_files(), [])

    def test_a_download_is_not_held_back_by_stalled_ones(self):
        release = threading.Event()
        self.addCleanup(release.set)

        def stalled(handler):
            release.wait(timeout=120)
            handler.close_connection = True  # no answer at all

        self.app.routes['/stalled'] = stalled
        self.app.routes['/ok.bin'] = lambda h: send(h, 200, b'arrived', 'application/octet-stream')
        self.start()
        for _ in range(6):
            self.hub.run(start_download(self.app.base + '/stalled', 'stalled.bin'))
            self.hub.wait_request('/stalled')
        answer = self.hub.run(download(self.app.base + '/ok.bin', 'ok.bin'))
        self.assertEqual(answer['value'], {'ok': True, 'value': None})
        with open(os.path.join(self.saved, 'ok.bin'), 'rb') as f:
            self.assertEqual(f.read(), b'arrived')
        # Every download said it started at once, the stalled ones too.
        self.assert_toasts(*[(STARTED, False)] * 7, (SAVED, True))
        release.set()
        answers = self.hub.run('return await Promise.all(window.answers);')['value']
        self.assertEqual([answer['ok'] for answer in answers], [False] * 6)

    def test_the_web_views_own_downloads_are_reported(self):
        """Downloads the web view makes itself (blob:, a form's POST) and the page's same-origin
        links show the toasts of download_file, and the last one saved is the one shown."""
        app = self.app
        app.routes['/gone.pdf'] = lambda h: send(h, 404, b'gone', 'text/plain')
        release = threading.Event()
        self.addCleanup(release.set)
        app.post_routes['/export'] = self.held_body(
            release, disposition='attachment; filename="export.csv"')
        manager = base.FileManager()
        self.addCleanup(manager.stop)
        self.start()
        self.hub.run('window.clickActionToasts = true;')

        click = ("const a = document.createElement('a'); a.href = %s; a.download = %r;"
                 "document.body.appendChild(a); a.click(); a.remove();")
        self.hub.run(click % ("URL.createObjectURL(new Blob(['made in the page']))", 'note.txt'))
        self.assert_toasts((STARTED, False), (SAVED, True))
        saved_uri = 'file://' + os.path.join(self.saved, 'note.txt')
        manager.wait_line('SHOWITEMS ' + saved_uri)
        with open(os.path.join(self.saved, 'note.txt'), 'rb') as f:
            self.assertEqual(f.read(), b'made in the page')
        self.assertEqual(self.hub.invoke('reveal_download'), {'ok': True, 'value': None})
        manager.wait_line('SHOWITEMS ' + saved_uri)

        # A same-origin link that fails, and a form's download that breaks off.
        self.hub.run(click % ("'/gone.pdf'", 'gone.pdf'))
        self.assert_toasts((STARTED, False), (FAILED, False))
        self.hub.post("const f = document.createElement('form'); f.method = 'post';"
                      "f.action = '/export'; document.body.appendChild(f); f.submit();")
        self.assert_toasts((STARTED, False))
        self.wait_temporary(1_000_000)
        release.set()
        self.assert_toasts((FAILED, False))
        wait_until(lambda: not self.temporaries(), what='the partial export removed')
        self.assertEqual(self.saved_files(), ['note.txt'])
        self.assertIn('[Orlo] Download of ', self.program.stderr_text())

    def test_a_document_the_view_cannot_show_or_an_attachment_is_saved_and_the_page_stays(self):
        # A type the view cannot show.
        self.app.routes['/doc'] = lambda h: send(h, 200, b'\x00quarterly', 'application/x-orlo-ledger')
        # A page the view could show, but the server says to save it (the type in any case).
        self.app.routes['/sheet'] = lambda h: send(
            h, 200, b'<p>a sheet</p>', 'text/html',
            {'Content-Disposition': 'ATTACHMENT; filename="sheet.html"'})
        self.start()
        for path, names in (('/doc', {'doc'}), ('/sheet', {'sheet.html'})):
            self.hub.post("location.href = '%s';" % path)
            wait_until(lambda: names & set(self.saved_files()),
                       what='%s saved (folder: %r)' % (path, self.saved_files()))
            self.assert_toasts((STARTED, False), (SAVED, True))
            self.assertEqual(self.hub.run('return location.pathname;')['value'], HOME_PAGE)
        self.hub.post("invoke('quit_app');")
        self.assertEqual(self.program.wait_exit(), 0)
        [last_url] = find_file(self.home, 'last-url.txt')
        with open(last_url) as f:
            self.assertEqual(f.read(), self.app.base + HOME_PAGE)

if __name__ == '__main__':
    unittest.main()
