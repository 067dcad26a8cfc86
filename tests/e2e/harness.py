"""End-to-end harness: a local HTTP server on 127.0.0.1, the shell driver started with a private
HOME and XDG folders, and bounded waits on what both report. Standard library only."""

import json
import os
import queue
import shutil
import signal
import subprocess
import tempfile
import threading
import time
import unittest
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

DEFAULT_TIMEOUT = 60.0

# Reports a page sends to the test server; pages include this helper.
REPORT_JS = """
<script>
const reportStringify = JSON.stringify;  // kept from before a test page rewrites globals
function report(key, value) {
  return fetch('%(base)s/report', {method: 'POST', mode: 'cors',
    headers: {'Content-Type': 'text/plain'}, body: reportStringify({key: key, value: value})});
}
function settle(promise) {
  return promise.then(v => ({ok: true, value: v}), e => ({ok: false, error: String(e)}));
}
</script>
"""


class Reports:
    """Reports pages send, waited for by key; the ones nobody waited for yet are kept."""

    def __init__(self):
        self.queue = queue.Queue()
        self.kept = []

    def put(self, item):
        self.queue.put(item)

    def forget(self, key):
        """Drops the reports under `key` that arrived so far and were not waited for."""
        while True:
            try:
                self.kept.append(self.queue.get_nowait())
            except queue.Empty:
                break
        self.kept = [item for item in self.kept if item.get('key') != key]

    def wait(self, key, timeout, where=lambda value: True):
        """The value of the first report under `key` that satisfies `where`."""
        for item in self.kept:
            if item.get('key') == key and where(item.get('value')):
                self.kept.remove(item)
                return item.get('value')
        deadline = time.monotonic() + timeout
        while True:
            left = deadline - time.monotonic()
            if left <= 0:
                raise AssertionError('no report %r within %.0f s; kept %r' %
                                     (key, timeout, self.kept[-20:]))
            try:
                item = self.queue.get(timeout=left)
            except queue.Empty:
                continue
            if item.get('key') == key and where(item.get('value')):
                return item.get('value')
            self.kept.append(item)


def private_env(home, lang=None):
    """The environment of a program run with `home` as its HOME and XDG folders below it;
    with `lang`, that language alone decides the locale."""
    env = dict(os.environ)
    if lang is not None:
        for name in ('LC_ALL', 'LC_MESSAGES', 'LANGUAGE'):
            env.pop(name, None)
        env['LANG'] = lang
    env.update({
        'HOME': home,
        'XDG_CONFIG_HOME': os.path.join(home, '.config'),
        'XDG_DATA_HOME': os.path.join(home, '.local', 'share'),
        'XDG_CACHE_HOME': os.path.join(home, '.cache'),
        'XDG_RUNTIME_DIR': os.path.join(home, 'runtime'),
        'NO_AT_BRIDGE': '1',
        'GTK_A11Y': 'none',
        'WEBKIT_DISABLE_COMPOSITING_MODE': '1',
    })
    os.makedirs(env['XDG_RUNTIME_DIR'], mode=0o700, exist_ok=True)
    return env


def unloadable_libraries_env(folder, *sonames):
    """Environment entries under which the program finds each soname, but as the C library:
    loading it then fails on the first function asked of it, as with a broken or missing
    install."""
    with open('/proc/self/maps') as maps:
        libc = next(line.split()[-1] for line in maps if '/libc.so.6' in line)
    os.makedirs(folder, exist_ok=True)
    for soname in sonames:
        os.symlink(libc, os.path.join(folder, soname))
    return {'LD_LIBRARY_PATH': folder}


def stop_process_group(process):
    """Ends a process started in a session of its own, with everything it started."""
    if process.poll() is None:
        try:
            os.killpg(process.pid, signal.SIGTERM)
            process.wait(timeout=10)
        except subprocess.TimeoutExpired:
            os.killpg(process.pid, signal.SIGKILL)
            process.wait()
        except ProcessLookupError:
            pass
    else:
        # It ended by itself; its web processes may outlive it briefly.
        try:
            os.killpg(process.pid, signal.SIGKILL)
        except ProcessLookupError:
            pass


def process_table():
    """Every process as {pid: (parent pid, name)}, read from /proc."""
    table = {}
    for entry in os.listdir('/proc'):
        if not entry.isdigit():
            continue
        try:
            with open('/proc/%s/stat' % entry) as f:
                stat = f.read()
        except OSError:
            continue
        ppid = int(stat[stat.rindex(')') + 2:].split(' ')[1])
        table[int(entry)] = (ppid, stat[stat.index('(') + 1:stat.rindex(')')])
    return table


class Server:
    """Serves pages from a table and collects the reports pages POST to /report."""

    def __init__(self):
        self.pages = {}
        self.reports = Reports()
        self.requests = queue.Queue()
        server = self

        class Handler(BaseHTTPRequestHandler):
            def log_message(self, *args):
                pass

            def _cors(self):
                self.send_header('Access-Control-Allow-Origin', '*')
                self.send_header('Access-Control-Allow-Headers', '*')

            def do_OPTIONS(self):
                self.send_response(204)
                self._cors()
                self.end_headers()

            def do_POST(self):
                length = int(self.headers.get('Content-Length', '0'))
                body = self.rfile.read(length)
                if self.path == '/report':
                    server.reports.put(json.loads(body))
                self.send_response(204)
                self._cors()
                self.end_headers()

            def do_GET(self):
                server.requests.put(self.path)
                page = server.pages.get(self.path.split('?')[0])
                if page is None:
                    self.send_response(404)
                    self.end_headers()
                    return
                content_type, body, headers = page
                data = body.encode() if isinstance(body, str) else body
                self.send_response(200)
                self.send_header('Content-Type', content_type)
                self.send_header('Content-Length', str(len(data)))
                for name, value in headers.items():
                    self.send_header(name, value)
                self._cors()
                self.end_headers()
                self.wfile.write(data)

        self.httpd = ThreadingHTTPServer(('127.0.0.1', 0), Handler)
        self.port = self.httpd.server_address[1]
        self.base = 'http://127.0.0.1:%d' % self.port
        self.thread = threading.Thread(target=self.httpd.serve_forever, daemon=True)
        self.thread.start()

    def page(self, path, html, report_to=None, content_type='text/html', headers=None):
        """Adds a page; HTML pages get the report helper posting to `report_to` (a Server)."""
        if content_type == 'text/html':
            target = (report_to or self).base
            html = REPORT_JS % {'base': target} + html
        self.pages[path] = (content_type, html, headers or {})
        return self.base + path

    def wait_report(self, key, timeout=DEFAULT_TIMEOUT):
        return self.reports.wait(key, timeout)

    def close(self):
        self.httpd.shutdown()
        self.httpd.server_close()


class Driver:
    """The shell driver with a private home; its EVENT lines are collected for waiting."""

    def __init__(self, setup, home):
        self.home = home
        self.lines = queue.Queue()
        self.seen = []
        setup_path = os.path.join(home, 'setup.json')
        with open(setup_path, 'w') as f:
            json.dump(setup, f)
        env = private_env(home)
        self.stderr_path = os.path.join(home, 'driver.stderr')
        self.stderr = open(self.stderr_path, 'w')
        self.process = subprocess.Popen(
            [os.environ['ORLO_SHELL_DRIVER'], setup_path], stdout=subprocess.PIPE,
            stderr=self.stderr, env=env, text=True, start_new_session=True)
        threading.Thread(target=self._read, daemon=True).start()

    def _read(self):
        for line in self.process.stdout:
            self.lines.put(line.rstrip('\n'))
        self.lines.put(None)

    def wait_event(self, prefix, timeout=DEFAULT_TIMEOUT):
        """Waits for an EVENT line starting with `prefix`; returns its words after EVENT."""
        for line in self.seen:
            if line.startswith(prefix):
                self.seen.remove(line)
                return line.split(' ')
        deadline = time.monotonic() + timeout
        while True:
            left = deadline - time.monotonic()
            if left <= 0:
                raise AssertionError('no event %r within %.0f s; seen %r; stderr:\n%s' %
                                     (prefix, timeout, self.seen, self.stderr_text()))
            try:
                line = self.lines.get(timeout=left)
            except queue.Empty:
                continue
            if line is None:
                raise AssertionError('driver ended (code %r) before %r; seen %r; stderr:\n%s' %
                                     (self.process.wait(), prefix, self.seen, self.stderr_text()))
            if not line.startswith('EVENT '):
                continue
            line = line[len('EVENT '):]
            if line.startswith(prefix):
                return line.split(' ')
            self.seen.append(line)

    def stderr_text(self):
        self.stderr.flush()
        with open(self.stderr_path) as f:
            return f.read()[-4000:]

    def web_process_pids(self):
        """The driver's WebKit web processes: its descendants, as a sandboxed one runs under
        bubblewrap."""
        table = process_table()
        below, found = [self.process.pid], []
        while below:
            parent = below.pop()
            for pid, (ppid, name) in table.items():
                if ppid == parent:
                    below.append(pid)
                    if name.startswith('WebKitWebProc'):
                        found.append(pid)
        return found

    def stop(self):
        stop_process_group(self.process)
        self.process.stdout.close()
        self.stderr.close()


def x_windows(name, visible=True):
    """X windows titled exactly `name`, visible (mapped) ones by default."""
    args = ['xdotool', 'search'] + (['--onlyvisible'] if visible else []) + \
        ['--name', '^%s$' % name]
    return subprocess.run(args, capture_output=True, text=True, timeout=10).stdout.split()


def click(window_id, x=40, y=40):
    """A user's left click at (x, y) of the window, through the X server: a page sees it as a
    trusted event, which is what lets it open a pop-up."""
    subprocess.run(['xdotool', 'mousemove', '--window', str(window_id), str(x), str(y),
                    'click', '1'], check=True, timeout=10)


def window_geometry(window_id):
    """(x, y, width, height) of an X window."""
    out = subprocess.run(['xdotool', 'getwindowgeometry', '--shell', str(window_id)],
                         capture_output=True, text=True, check=True, timeout=10).stdout
    values = dict(line.split('=') for line in out.split())
    return int(values['X']), int(values['Y']), int(values['WIDTH']), int(values['HEIGHT'])


def wait_until(condition, timeout=DEFAULT_TIMEOUT, what='condition'):
    """Waits for a condition on the file system, a process or the screen, checked every 50 ms."""
    deadline = time.monotonic() + timeout
    while True:
        value = condition()
        if value:
            return value
        if time.monotonic() > deadline:
            raise AssertionError('%s not met within %.0f s' % (what, timeout))
        time.sleep(0.05)


def screenshot(name):
    folder = os.environ.get('ORLO_E2E_ARTIFACTS') or tempfile.gettempdir()
    os.makedirs(folder, exist_ok=True)
    path = os.path.join(folder, name + '.png')
    subprocess.run(['import', '-window', 'root', path], check=True, timeout=30)
    return path


def pixel(path, x, y):
    """The colour of one pixel of an image as (r, g, b) in 0..255."""
    out = subprocess.run(['convert', path, '-format', '%%[fx:int(255*p{%d,%d}.r)],'
                          '%%[fx:int(255*p{%d,%d}.g)],%%[fx:int(255*p{%d,%d}.b)]' %
                          (x, y, x, y, x, y), 'info:'],
                         capture_output=True, text=True, check=True, timeout=30).stdout
    return tuple(int(v) for v in out.split(','))


class ShellTestCase(unittest.TestCase):
    """Gives each test a server, a private home, and a driver started from a setup."""

    def setUp(self):
        self.home = tempfile.mkdtemp(prefix='orlo-e2e-')
        self.server = Server()
        self.driver = None

    def tearDown(self):
        if self.driver:
            self.driver.stop()
        self.server.close()
        shutil.rmtree(self.home, ignore_errors=True)

    def start(self, setup):
        self.driver = Driver(setup, self.home)
        self.driver.wait_event('ready')
        return self.driver
