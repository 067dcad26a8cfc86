"""With `proxy_url` set, the web view's downloads go through the proxy as its pages do: the
site's name resolves nowhere, so only the proxy can answer."""

import os
import shutil
import tempfile
import threading
import unittest
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

from harness import private_env, wait_until
from program import Program

APP = 'orlo-e2e-program-download-proxy'
PROXY_PORT = 23871  # the proxy_url of apps/program_download_proxy.json
SITE = 'http://downloads.proxy.test'
BODY = b'through the proxy ' * 1000

PAGE = b"""<title>Proxied</title><body>
<a id="linked" href="/files/report.bin" download>report</a>
<script>
addEventListener('load', () => setTimeout(() => document.getElementById('linked').click(), 0));
</script></body>"""


class Proxy:
    """A forward proxy that answers for the site itself and notes each address asked for."""

    def __init__(self):
        self.seen = []
        proxy = self

        class Handler(BaseHTTPRequestHandler):
            protocol_version = 'HTTP/1.1'

            def log_message(self, *args):
                pass

            def do_GET(self):
                proxy.seen.append(self.path)
                routes = {SITE + '/index.html': ('text/html', PAGE),
                          SITE + '/files/report.bin': ('application/octet-stream', BODY)}
                content_type, body = routes.get(self.path, ('text/plain', b'not here'))
                self.send_response(200 if self.path in routes else 404)
                self.send_header('Content-Type', content_type)
                self.send_header('Content-Length', str(len(body)))
                self.end_headers()
                self.wfile.write(body)

        class Server(ThreadingHTTPServer):
            daemon_threads = True
            allow_reuse_address = True

        self.httpd = Server(('127.0.0.1', PROXY_PORT), Handler)
        threading.Thread(target=self.httpd.serve_forever, daemon=True).start()

    def close(self):
        self.httpd.shutdown()
        self.httpd.server_close()


class ProxiedDownloadTest(unittest.TestCase):
    def setUp(self):
        self.home = tempfile.mkdtemp(prefix='orlo-program-')
        self.proxy = Proxy()
        self.program = None

    def tearDown(self):
        if self.program:
            self.program.stop()
        self.proxy.close()
        shutil.rmtree(self.home, ignore_errors=True)

    def test_a_download_goes_through_the_proxy(self):
        self.program = Program(APP, self.home, private_env(self.home, 'en_US.UTF-8'))
        saved = os.path.join(self.home, 'Files', 'Saved', 'report.bin')

        def whole():
            try:
                with open(saved, 'rb') as f:
                    return f.read() == BODY
            except OSError:
                return False
        wait_until(whole, what='report.bin saved (proxy saw %r)' % self.proxy.seen)
        self.assertEqual(self.proxy.seen.count(SITE + '/files/report.bin'), 1)


if __name__ == '__main__':
    unittest.main()
