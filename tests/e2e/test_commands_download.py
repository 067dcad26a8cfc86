"""download_file and reveal_download in the real program: cookies and Referer of each request,
redirects, free names, the toasts the page shows, and the file manager asked to show the file."""

import os
import queue
import shutil
import socket
import subprocess
import tempfile
import threading
import unittest

from command_pages import TOAST_OBSERVER_JS, Hub, Origin, Program, free_port, redirect, send
from harness import unloadable_libraries_env, wait_until

APP = 'orlo-e2e-commands-download'
PORT = 23931  # the configured origin of tests/e2e/apps/commands_download.json
HOME_PAGE = '/index.html'

STARTED = 'Start downloading~'
SAVED = 'Download successful, click to show in folder~'
FAILED = 'Download failed~'


def download(url, filename, page_url='location.href'):
    return ("return await invoke('download_file', {params: {url: %r, filename: %r, "
            "language: 'en-US', user_agent: 'OrloE2E/1.0', page_url: %s}});" %
            (url, filename, page_url))


def start_download(url, filename):
    """Starts download_file without waiting for its answer, which stays in `window.answers`."""
    return ("(window.answers = window.answers || []).push(invoke('download_file', {params: "
            "{url: %r, filename: %r, language: 'en-US'}})); return null;" % (url, filename))


class FileManager:
    """The file-manager stand-in on the test's session bus."""

    def __init__(self):
        self.lines = queue.Queue()
        self.process = subprocess.Popen([os.environ['ORLO_E2E_FILE_MANAGER']],
                                        stdout=subprocess.PIPE, text=True)
        threading.Thread(target=self._read, daemon=True).start()
        self.wait_line('READY')

    def _read(self):
        for line in self.process.stdout:
            self.lines.put(line.rstrip('\n'))

    def wait_line(self, expected, timeout=30):
        seen = []
        while True:
            try:
                line = self.lines.get(timeout=timeout)
            except queue.Empty:
                raise AssertionError('file manager: no %r within %d s; saw %r' %
                                     (expected, timeout, seen))
            if line == expected:
                return
            seen.append(line)

    def stop(self):
        self.process.terminate()
        self.process.wait(timeout=10)
        self.process.stdout.close()


class DownloadCase(unittest.TestCase):
    """The test origins, the program and the download folder of every download test."""

    def setUp(self):
        self.home = tempfile.mkdtemp(prefix='orlo-e2e-')
        self.saved = os.path.join(self.home, 'Saved')  # download_dir "~/Saved"
        self.hub = Hub()
        self.app = Origin(self.hub, '127.0.0.1', PORT)
        # Another host, so its cookies are its own.
        self.files = Origin(self.hub, '127.0.0.2', free_port('127.0.0.2'))
        self.app.page(HOME_PAGE, TOAST_OBSERVER_JS + '<p>downloads</p>')
        self.program = None

    def tearDown(self):
        if self.program:
            self.program.stop()
        self.app.close()
        self.files.close()
        shutil.rmtree(self.home, ignore_errors=True)

    def start(self, env=None):
        if self.program:
            self.program.stop()
        self.program = Program(APP, self.home, lang='en_US.UTF-8', env=env)
        self.toasts = 0  # toasts seen in the page now shown
        return self.hub.wait_shown(HOME_PAGE)

    def assert_toasts(self, *expected):
        """The page's next toasts, in the order the page showed them."""
        for text, action in expected:
            self.toasts += 1
            toast = self.hub.wait_report('toast', where=lambda v: v['n'] == self.toasts)
            self.assertEqual(toast, {'n': self.toasts, 'text': text, 'action': action})

    def saved_files(self):
        return sorted(os.listdir(self.saved)) if os.path.isdir(self.saved) else []

    def temporaries(self):
        return [name for name in self.saved_files() if '.orlo-part' in name]

    def wait_temporary(self, size):
        """The name of the one download temporary, once it holds at least `size` bytes."""
        def grown():
            names = [n for n in self.temporaries() if not n.endswith('.wkdownload')]
            full = [n for n in self.temporaries()
                    if os.path.getsize(os.path.join(self.saved, n)) >= size]
            return len(names) == 1 and full and names[0]
        return wait_until(grown, what='a download temporary of %d bytes (folder: %r)' %
                          (size, self.saved_files()))

    def held_body(self, release, size=4_000_000, sent=1_000_000, disposition=None):
        """A route that sends part of a body, then waits for `release` before it ends the
        connection."""
        def route(handler):
            handler.send_response(200)
            handler.send_header('Content-Type', 'application/octet-stream')
            handler.send_header('Content-Length', str(size))
            if disposition:
                handler.send_header('Content-Disposition', disposition)
            handler.end_headers()
            handler.wfile.write(b'p' * sent)
            handler.wfile.flush()
            release.wait(timeout=120)
            handler.close_connection = True
        return route


class WithoutTheHttpLibraryTest(DownloadCase):
    def test_downloads_fail_with_the_reason_and_the_program_runs_on(self):
        self.app.routes['/file.bin'] = lambda h: send(h, 200, b'data', 'application/octet-stream')
        self.start(unloadable_libraries_env(os.path.join(self.home, 'lib'), 'libcurl.so.4'))
        # The failed load is told to every download, not only the first.
        for name in ('first.bin', 'second.bin'):
            answer = self.hub.run(download(self.app.base + '/file.bin', name))['value']
            self.assertFalse(answer['ok'])
            self.assertIn('libcurl.so.4', answer['error'])
            self.assert_toasts((STARTED, False), (FAILED, False))
        self.assertEqual(self.saved_files(), [])
        self.assertIsNone(self.program.process.poll())


class DownloadTest(DownloadCase):
    def test_cross_origin_file_with_cookies_referer_free_name_toast_and_reveal(self):
        files = self.files
        files.routes['/login'] = lambda h: redirect(
            h, self.app.base + HOME_PAGE + '?back=1',
            headers={'Set-Cookie': 'sid=s3cret; Path=/'})
        files.routes['/files/report.pdf'] = lambda h: send(h, 200, b'%PDF cross-origin',
                                                           'application/pdf')
        self.app.routes['/hop'] = self.hops
        manager = FileManager()
        self.addCleanup(manager.stop)
        self.start()

        self.assertEqual(self.hub.invoke('reveal_download'),
                         {'ok': False, 'error': 'No finished download to show'})
        # A cookie of the page's own origin, and one the file's host sets on a visit.
        self.assertEqual(self.hub.run("document.cookie = 'app=one; path=/';"
                                      "return document.cookie;")['value'], 'app=one')
        self.hub.post("location.href = '%s/login';" % files.base)
        self.hub.wait_shown(HOME_PAGE + '?back=1')
        self.toasts = 0

        self.hub.run('window.clickActionToasts = true;')
        os.makedirs(self.saved)
        with open(os.path.join(self.saved, 'report.pdf'), 'w') as f:
            f.write('already here')
        answer = self.hub.run(download(files.base + '/files/report.pdf', 'report.pdf'))
        self.assertEqual(answer, {'ok': True, 'value': {'ok': True, 'value': None}})
        _, _, headers = self.hub.wait_request('/files/report.pdf')
        self.assertEqual(headers.get('Cookie'), 'sid=s3cret')
        # strict-origin-when-cross-origin: only the page's origin goes to another origin.
        self.assertEqual(headers.get('Referer'), self.app.base + '/')
        self.assertEqual(headers.get('User-Agent'), 'OrloE2E/1.0')
        self.assertEqual(self.saved_files(), ['report-1.pdf', 'report.pdf'])
        with open(os.path.join(self.saved, 'report.pdf')) as f:
            self.assertEqual(f.read(), 'already here')
        with open(os.path.join(self.saved, 'report-1.pdf'), 'rb') as f:
            self.assertEqual(f.read(), b'%PDF cross-origin')
        self.assert_toasts((STARTED, False), (SAVED, True))

        # The toast's action (clicked as it appeared) and the command both show the file.
        saved_uri = 'file://' + os.path.join(self.saved, 'report-1.pdf')
        manager.wait_line('SHOWITEMS ' + saved_uri)
        self.assertEqual(self.hub.invoke('reveal_download'), {'ok': True, 'value': None})
        manager.wait_line('SHOWITEMS ' + saved_uri)

        # Same origin, through ten redirects: the full page address without its fragment on
        # every hop, and the page origin's cookie only.
        answer = self.hub.run(download(self.app.base + '/hop?n=10', 'ten.bin',
                                       "location.href + '#part'"))
        self.assertEqual(answer['value'], {'ok': True, 'value': None})
        page = self.app.base + HOME_PAGE + '?back=1'
        for n in range(10, -1, -1):
            _, _, headers = self.hub.wait_request('/hop?n=%d' % n)
            self.assertEqual((headers.get('Referer'), headers.get('Cookie')), (page, 'app=one'),
                             'hop %d' % n)
        with open(os.path.join(self.saved, 'ten.bin'), 'rb') as f:
            self.assertEqual(f.read(), b'after ten hops')

    def hops(self, handler):
        n = int(handler.path.split('=')[1])
        if n > 0:
            redirect(handler, '/hop?n=%d' % (n - 1), status=(301, 302, 303, 307, 308)[n % 5])
        else:
            send(handler, 200, b'after ten hops', 'application/octet-stream')

    def test_refused_redirects_broken_body_empty_body_and_two_at_once(self):
        app = self.app
        app.routes['/hop'] = self.hops
        app.routes['/ftp'] = lambda h: redirect(h, 'ftp://127.0.0.1/file.bin')
        app.routes['/empty'] = lambda h: send(h, 204, b'', 'text/plain')
        app.routes['/broken'] = broken_body
        both_open = threading.Event()
        arrived = threading.Barrier(2, timeout=60)

        def slow(handler):
            # Both responses start only once both requests are in, and end only once both
            # temporaries exist: the two downloads are on disk at the same time.
            part = handler.path.split('=')[1]
            arrived.wait()
            handler.send_response(200)
            handler.send_header('Content-Type', 'application/octet-stream')
            handler.send_header('Content-Length', '2000')
            handler.end_headers()
            handler.wfile.write(part.encode() * 1000)
            handler.wfile.flush()
            both_open.wait(timeout=60)
            handler.wfile.write(part.encode() * 1000)

        app.routes['/slow'] = slow
        self.start()

        for url, name, error in [
                (app.base + '/hop?n=11', 'eleven.bin', 'Download exceeded 10 redirects'),
                (app.base + '/ftp', 'ftp.bin', 'Downloads require an HTTP(S) URL')]:
            answer = self.hub.run(download(url, name))
            self.assertEqual(answer['value'], {'ok': False, 'error': error})
            self.assert_toasts((STARTED, False), (FAILED, False))
        self.assertEqual(self.saved_files(), [])

        answer = self.hub.run(download(app.base + '/broken', 'broken.bin'))['value']
        self.assertFalse(answer['ok'])
        self.assertTrue(answer['error'].startswith('Failed to get chunk: '), answer)
        self.assertEqual(self.saved_files(), [])
        self.assert_toasts((STARTED, False), (FAILED, False))

        # 204: an empty file.
        answer = self.hub.run(download(app.base + '/empty', 'empty.txt'))
        self.assertEqual(answer['value'], {'ok': True, 'value': None})
        self.assert_toasts((STARTED, False), (SAVED, True))
        self.assertEqual(os.path.getsize(os.path.join(self.saved, 'empty.txt')), 0)

        key = self.hub.post("const p = (part) => invoke('download_file', {params: {"
                            "url: '%s/slow?part=' + part, filename: 'same.bin'}});"
                            "return await Promise.all([p('a'), p('b')]);" % app.base)
        wait_until(lambda: len(self.temporaries()) == 2 and
                   set(self.saved_files()) - set(self.temporaries()) == {'empty.txt'},
                   what='both downloads on disk, under temporary names only')
        both_open.set()
        self.assertEqual(self.hub.wait_report(key)['value'],
                         [{'ok': True, 'value': None}, {'ok': True, 'value': None}])
        contents = set()
        for name in ('same.bin', 'same-1.bin'):
            with open(os.path.join(self.saved, name), 'rb') as f:
                contents.add(f.read())
        self.assertEqual(contents, {b'a' * 2000, b'b' * 2000})
        self.assertEqual(self.saved_files(), ['empty.txt', 'same-1.bin', 'same.bin'])


def broken_body(handler):
    """Announces 100000 bytes, sends 1000 and closes the connection."""
    handler.send_response(200)
    handler.send_header('Content-Type', 'application/octet-stream')
    handler.send_header('Content-Length', '100000')
    handler.end_headers()
    handler.wfile.write(b'x' * 1000)
    handler.wfile.flush()
    handler.close_connection = True
    handler.connection.shutdown(socket.SHUT_RDWR)


if __name__ == '__main__':
    unittest.main()
