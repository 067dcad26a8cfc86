"""The web view carries out its own downloads, as a browser does: one request per download,
with the cookies the engine sends for how it was started, so a single-use link saves its file;
and a response the view can show is shown, only what it cannot show (or what the server says to
save) is a download."""

import os
import threading
import unittest

import test_commands_download as base
from command_pages import AGENT_JS, send
from harness import wait_until

HOME_PAGE = base.HOME_PAGE
STARTED, SAVED, FAILED = base.STARTED, base.SAVED, base.FAILED

CLICK = ("const a = document.createElement('a'); a.href = %r; a.download = %r;"
         "document.body.appendChild(a); a.click(); a.remove(); return null;")

# Tells the test when the page is replaced (a document shown) rather than kept (a download).
LEFT_JS = """<script>
addEventListener('pagehide', () => beacon('left', location.pathname));
</script>"""


class EngineDownloadTest(base.DownloadCase):
    def setUp(self):
        super().setUp()
        self.app.page(HOME_PAGE, base.TOAST_OBSERVER_JS + LEFT_JS + '<p>downloads</p>')
        self.seen = {}  # path: the Cookie header of each request
        self.lock = threading.Lock()

    def once(self, path, body, disposition=None):
        """A single-use address: the first GET gets the body, every later one 410 Gone."""
        def route(handler):
            with self.lock:
                cookies = self.seen.setdefault(path, [])
                cookies.append(handler.headers.get('Cookie', ''))
                first = len(cookies) == 1
            if not first:
                return send(handler, 410, b'gone', 'text/plain')
            headers = {'Content-Disposition': disposition} if disposition else None
            send(handler, 200, body, 'application/octet-stream', headers)
        return route

    def saved_content(self, name):
        path = os.path.join(self.saved, name)
        wait_until(lambda: os.path.isfile(path), what='%s saved (folder: %r; log: %s)' %
                   (name, self.saved_files(), self.program.stderr_text()))
        with open(path, 'rb') as f:
            return f.read()

    def test_one_request_per_download_with_the_engines_cookies(self):
        def cookie_page(origin):
            def route(handler):
                body = AGENT_JS % {'hub': self.app.base} + '<p>cookies set</p>'
                handler.send_response(200)
                handler.send_header('Content-Type', 'text/html')
                handler.send_header('Set-Cookie', 'plain=1; Path=/')
                handler.send_header('Set-Cookie', 'strict=1; Path=/; SameSite=Strict')
                handler.send_header('Content-Length', str(len(body.encode())))
                handler.end_headers()
                handler.wfile.write(body.encode())
            return route
        self.app.routes['/cookies.html'] = cookie_page(self.app)
        self.files.routes['/cookies.html'] = cookie_page(self.files)
        self.app.routes['/link.bin'] = self.once('/link.bin', b'by a link')
        self.app.routes['/script.bin'] = self.once('/script.bin', b'by a script',
                                                   'attachment; filename="script.bin"')
        self.files.routes['/frame.bin'] = self.once('/frame.bin', b'by a frame',
                                                    'attachment; filename="frame.bin"')
        self.start()
        # Each site's cookies set as its own page, in the window.
        for origin in (self.files, self.app):
            self.hub.post("location.href = %r;" % (origin.base + '/cookies.html'))
            self.hub.wait_shown('/cookies.html')
        self.hub.post("location.href = %r;" % (self.app.base + HOME_PAGE))
        self.hub.wait_shown(HOME_PAGE)

        # A same-origin link, left to the web view by the page scripts.
        self.hub.run(CLICK % ('/link.bin', 'link.bin'))
        self.assertEqual(self.saved_content('link.bin'), b'by a link')
        self.assert_toasts((STARTED, False), (SAVED, True))
        # A script's navigation to an attachment.
        self.hub.run("location.href = '/script.bin'; return null;")
        self.assertEqual(self.saved_content('script.bin'), b'by a script')
        self.assert_toasts((STARTED, False), (SAVED, True))
        # A frame of another site that downloads from its own site, with no user action.
        self.hub.run("const f = document.createElement('iframe'); f.src = %r;"
                     "document.body.appendChild(f); return null;" %
                     (self.files.base + '/frame.bin'))
        self.assertEqual(self.saved_content('frame.bin'), b'by a frame')
        self.assert_toasts((STARTED, False), (SAVED, True))

        with self.lock:
            seen = dict(self.seen)
        # Exactly one request each: the single-use links all saved their file.
        self.assertEqual({path: len(c) for path, c in seen.items()},
                         {'/link.bin': 1, '/script.bin': 1, '/frame.bin': 1})
        for path in ('/link.bin', '/script.bin'):
            self.assertIn('strict=1', seen[path][0], path)
        # The cross-site start carries no SameSite=Strict cookie of the frame's site, as in a
        # browser.
        self.assertNotIn('strict=1', seen['/frame.bin'][0])
        self.assertEqual(sorted(n for n in self.saved_files() if not n.startswith('.')),
                         ['frame.bin', 'link.bin', 'script.bin'])
        self.assertEqual(self.temporaries(), [])

    def test_a_failed_link_says_so_and_leaves_nothing(self):
        self.app.routes['/gone.pdf'] = lambda h: send(h, 404, b'not here', 'text/html')
        self.start()
        self.hub.run(CLICK % ('/gone.pdf', 'gone.pdf'))
        self.assert_toasts((STARTED, False), (FAILED, False))
        self.assertEqual(self.saved_files(), [])

    def test_names_the_server_gives_are_cleaned_and_shortened(self):
        long_name = 'n' * 360 + '.pdf'  # 364 bytes: more than a file system allows
        cases = (
            ("attachment; filename*=UTF-8''invoice%E2%80%AEfdp.exe", b'bidi'),
            ("attachment; filename*=UTF-8''report%00.pdf", b'nul'),
            ('attachment; filename="%s"' % long_name, b'long'),
        )
        for i, (disposition, body) in enumerate(cases):
            self.app.routes['/named-%d' % i] = self.once('/named-%d' % i, body, disposition)
        self.start()
        for i in range(len(cases)):
            self.hub.run("location.href = '/named-%d'; return null;" % i)
            self.assert_toasts((STARTED, False), (SAVED, True))
        names = {}
        for name in self.saved_files():
            with open(os.path.join(self.saved, name), 'rb') as f:
                names[f.read()] = name
        self.assertEqual(set(names), {b'bidi', b'nul', b'long'}, names)
        for name in names.values():
            self.assertFalse(any(c in name for c in '\u202a\u202b\u202c\u202d\u202e\u2066'
                                                    '\u2067\u2068\u2069\u200e\u200f\0'), name)
            self.assertLessEqual(len(name.encode()), 255, name)
        self.assertTrue(names[b'bidi'].endswith('.exe'), names[b'bidi'])
        self.assertTrue(names[b'long'].endswith('.pdf'), names[b'long'])
        self.assertEqual({path: len(c) for path, c in self.seen.items()},
                         {'/named-%d' % i: 1 for i in range(len(cases))})

    def test_what_the_view_can_show_is_shown_and_the_rest_saved(self):
        png = (b'\x89PNG\r\n\x1a\n\x00\x00\x00\rIHDR\x00\x00\x00\x01\x00\x00\x00\x01\x08\x06'
               b'\x00\x00\x00\x1f\x15\xc4\x89\x00\x00\x00\rIDATx\x9cc\xf8\xff\xff?\x00\x05\xfe'
               b'\x02\xfe\xa7\x35\x81\x84\x00\x00\x00\x00IEND\xaeB`\x82')
        self.app.routes['/pic.png'] = lambda h: send(h, 200, png, 'image/png')
        self.app.routes['/data.json'] = lambda h: send(h, 200, b'{"a": 1}', 'application/json')
        self.app.routes['/notes.txt'] = lambda h: send(h, 200, b'plain text', 'text/plain')
        self.app.routes['/archive'] = lambda h: send(h, 200, b'\x00' * 64, 'application/octet-stream')
        # Shown by the view, but the server says to save it.
        self.app.routes['/sheet'] = lambda h: send(
            h, 200, b'<p>a sheet</p>', 'text/html',
            {'Content-Disposition': 'ATTACHMENT; filename="sheet.html"'})
        self.start()
        for path, name in (('/archive', 'archive'), ('/sheet', 'sheet.html')):
            self.hub.run("location.href = '%s'; return null;" % path)
            self.assertTrue(self.saved_content(name))
            self.assert_toasts((STARTED, False), (SAVED, True))
            self.assertEqual(self.hub.run('return location.pathname;')['value'], HOME_PAGE)
        for path in ('/pic.png', '/data.json', '/notes.txt'):
            with self.subTest(path=path):
                if self.program is None:
                    self.start()
                self.hub.run("location.href = '%s'; return null;" % path)
                self.assertEqual(self.hub.wait_report('left'), HOME_PAGE)
                self.hub.wait_request(path)
                # Killed, so that no last address of the shown document is kept for the next.
                self.program.kill()
                self.program = None
        self.assertEqual(sorted(self.saved_files()), ['archive', 'sheet.html'])


if __name__ == '__main__':
    unittest.main()
