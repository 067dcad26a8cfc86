"""End-to-end helpers for the whole program: a test site on the fixed port an application's
configuration names, the program started with a private HOME and XDG folders, its stderr log,
its X windows, and a stand-in tray host. Every wait is bounded and ends on the awaited event."""

import ctypes
import ctypes.util
import json
import os
import queue
import shutil
import subprocess
import sys
import tempfile
import threading
import time
import unittest
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

import harness
from harness import (DEFAULT_TIMEOUT, Reports, private_env, process_table, stop_process_group,
                     wait_until)

PRODUCT = 'Halvek'  # the window title of the program's windows (shell configuration)
IDENTIFIER = 'com.halvek.desktop'

# Included by test pages: report(key, value) posts to the site's /report.
REPORT_JS = """<script>
const reportStringify = JSON.stringify;
function report(key, value) {
  return fetch('/report', {method: 'POST', headers: {'Content-Type': 'text/plain'},
    body: reportStringify({key: key, value: value})});
}
</script>
"""

# Reports every change of the page's visibility and every toast the page scripts add (not the
# live regions that tell screen readers about them).
WATCH_JS = """<script>
document.addEventListener('visibilitychange',
  () => report('visibility', document.visibilityState));
new MutationObserver((records) => {
  for (const record of records)
    for (const node of record.addedNodes)
      if (node.nodeType === 1 && node.parentNode === document.body && node.tagName === 'DIV' &&
          !node.hasAttribute('aria-live'))
        report('toast', node.textContent);
}).observe(document.documentElement, {childList: true, subtree: true});
</script>
"""


def bin_path(name):
    """An application of the build by its name, or an installed program by its absolute path."""
    return name if os.path.isabs(name) else os.path.join(os.environ['ORLO_E2E_BIN'], name)


class _QuietServer(ThreadingHTTPServer):
    daemon_threads = True

    def handle_error(self, request, client_address):
        # A program stopped in the middle of a request resets its connection.
        pass


class Site:
    """The test site on 127.0.0.1:port. Routes are static (content type, body, headers) or
    functions of the request handler that write the answer themselves. Requests and the
    reports pages post are queued for waiting."""

    def __init__(self, port):
        self.routes = {}
        self.reports = Reports()
        self.requests = queue.Queue()
        self.request_log = []
        site = self

        class Handler(BaseHTTPRequestHandler):
            protocol_version = 'HTTP/1.1'

            def log_message(self, *args):
                pass

            def do_POST(self):
                length = int(self.headers.get('Content-Length', '0'))
                body = self.rfile.read(length)
                if self.path == '/report':
                    site.reports.put(json.loads(body))
                self.send_response(204)
                self.send_header('Content-Length', '0')
                self.end_headers()

            def do_GET(self):
                path = self.path.split('?')[0]
                site.request_log.append(path)
                site.requests.put(path)
                route = site.routes.get(path)
                if route is None:
                    self.answer(404, 'text/plain', b'not here')
                elif callable(route):
                    route(self)
                else:
                    self.answer(200, *route)

            def answer(self, status, content_type, body, headers=None):
                data = body.encode() if isinstance(body, str) else body
                self.send_response(status)
                self.send_header('Content-Type', content_type)
                self.send_header('Content-Length', str(len(data)))
                self.send_header('Cache-Control', 'no-store')
                for name, value in (headers or {}).items():
                    self.send_header(name, value)
                self.end_headers()
                self.wfile.write(data)

        self.httpd = _QuietServer(('127.0.0.1', port), Handler)
        self.port = port
        self.base = 'http://127.0.0.1:%d' % port
        threading.Thread(target=self.httpd.serve_forever, daemon=True).start()

    def page(self, path, html, headers=None):
        """An HTML page with the report and watch helpers before its own markup."""
        self.routes[path] = ('text/html; charset=utf-8', REPORT_JS + WATCH_JS + html,
                             headers or {})
        return self.base + path

    def file(self, path, content_type, body, headers=None):
        self.routes[path] = (content_type, body, headers or {})
        return self.base + path

    def wait_report(self, key, timeout=DEFAULT_TIMEOUT, where=lambda value: True):
        """The value of the next report with that key (and satisfying `where`); other reports
        stay queued."""
        return self.reports.wait(key, timeout, where)

    def wait_request(self, path, timeout=DEFAULT_TIMEOUT):
        deadline = time.monotonic() + timeout
        while True:
            left = deadline - time.monotonic()
            if left <= 0:
                raise AssertionError('no request for %s within %.0f s; seen %r' %
                                     (path, timeout, self.request_log))
            try:
                if self.requests.get(timeout=left) == path:
                    return
            except queue.Empty:
                continue

    def count(self, path):
        return self.request_log.count(path)

    def close(self):
        self.httpd.shutdown()
        self.httpd.server_close()


class Program:
    """One start of an application binary; its stderr is kept in a file for its log lines."""

    def __init__(self, app, home, env, args=(), name='program'):
        self.app = app
        self.stderr_path = os.path.join(home, name + '.stderr')
        self.stderr = open(self.stderr_path, 'w')
        self.started = time.monotonic()
        self.process = subprocess.Popen([bin_path(app)] + list(args), stdin=subprocess.DEVNULL,
                                        stdout=self.stderr, stderr=self.stderr, env=env,
                                        start_new_session=True)

    def log(self):
        self.stderr.flush()
        with open(self.stderr_path, errors='replace') as f:
            return f.read()

    def wait_log(self, text, timeout=DEFAULT_TIMEOUT):
        return wait_until(lambda: text in self.log(), timeout,
                          'log line %r (log so far: %r)' % (text, self.log()[-2000:]))

    def running(self):
        return self.process.poll() is None

    def wait_exit(self, timeout=DEFAULT_TIMEOUT):
        return self.process.wait(timeout=timeout)

    def descendants(self):
        """Pids and names of every process below the program (its WebKit processes)."""
        children = {}
        table = process_table()
        for pid, (ppid, _) in table.items():
            children.setdefault(ppid, []).append(pid)
        found, todo = [], [self.process.pid]
        while todo:
            for child in children.get(todo.pop(), []):
                found.append((child, table[child][1]))
                todo.append(child)
        return found

    def web_processes(self):
        return [pid for pid, name in self.descendants() if name.startswith('WebKitWebProc')]

    def stop(self):
        stop_process_group(self.process)
        self.stderr.close()


# --- X windows ---

def x_windows(name=PRODUCT, visible=True):
    """X windows titled exactly `name` (the program's own title by default)."""
    return harness.x_windows(name, visible)


def focused_window():
    out = subprocess.run(['xdotool', 'getwindowfocus'], capture_output=True, text=True,
                         timeout=10).stdout.strip()
    return out


class _ClientMessage(ctypes.Structure):
    _fields_ = [('type', ctypes.c_int), ('serial', ctypes.c_ulong),
                ('send_event', ctypes.c_int), ('display', ctypes.c_void_p),
                ('window', ctypes.c_ulong), ('message_type', ctypes.c_ulong),
                ('format', ctypes.c_int), ('data', ctypes.c_long * 5)]


class _XEvent(ctypes.Union):
    _fields_ = [('xclient', _ClientMessage), ('pad', ctypes.c_long * 24)]


def close_window(window_id):
    """Asks a window to close the way a window manager does: a WM_DELETE_WINDOW message."""
    x11 = ctypes.CDLL(ctypes.util.find_library('X11'))
    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x11.XInternAtom.restype = ctypes.c_ulong
    x11.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
    x11.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long,
                               ctypes.POINTER(_XEvent)]
    x11.XFlush.argtypes = [ctypes.c_void_p]
    x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
    display = x11.XOpenDisplay(None)
    if not display:
        raise AssertionError('cannot open the X display')
    try:
        event = _XEvent()
        event.xclient.type = 33  # ClientMessage
        event.xclient.window = int(window_id)
        event.xclient.message_type = x11.XInternAtom(display, b'WM_PROTOCOLS', 0)
        event.xclient.format = 32
        event.xclient.data[0] = x11.XInternAtom(display, b'WM_DELETE_WINDOW', 0)
        event.xclient.data[1] = 0  # CurrentTime
        if not x11.XSendEvent(display, int(window_id), 0, 0, ctypes.byref(event)):
            raise AssertionError('the close message was not sent')
        x11.XFlush(display)
    finally:
        x11.XCloseDisplay(display)


class _ErrorEvent(ctypes.Structure):
    _fields_ = [('type', ctypes.c_int), ('display', ctypes.c_void_p),
                ('resourceid', ctypes.c_ulong), ('serial', ctypes.c_ulong),
                ('error_code', ctypes.c_ubyte), ('request_code', ctypes.c_ubyte),
                ('minor_code', ctypes.c_ubyte)]


def key_grabbed(key, modifiers):
    """Whether another client holds a passive grab of `key` (a key symbol name such as 'y') with
    the X modifier mask `modifiers` on the root window: our own grab of it is then refused."""
    x11 = ctypes.CDLL(ctypes.util.find_library('X11'))
    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x11.XDefaultRootWindow.restype = ctypes.c_ulong
    x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
    x11.XStringToKeysym.restype = ctypes.c_ulong
    x11.XStringToKeysym.argtypes = [ctypes.c_char_p]
    x11.XKeysymToKeycode.restype = ctypes.c_ubyte
    x11.XKeysymToKeycode.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
    x11.XGrabKey.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_uint, ctypes.c_ulong,
                             ctypes.c_int, ctypes.c_int, ctypes.c_int]
    x11.XUngrabKey.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_uint, ctypes.c_ulong]
    x11.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
    x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
    handler_type = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.POINTER(_ErrorEvent))
    x11.XSetErrorHandler.restype = ctypes.c_void_p
    x11.XSetErrorHandler.argtypes = [handler_type]
    refused = []

    def on_error(_display, event):
        refused.append(event.contents.error_code)
        return 0

    handler = handler_type(on_error)
    display = x11.XOpenDisplay(None)
    if not display:
        raise AssertionError('cannot open the X display')
    previous = x11.XSetErrorHandler(handler)
    try:
        root = x11.XDefaultRootWindow(display)
        code = x11.XKeysymToKeycode(display, x11.XStringToKeysym(key.encode()))
        x11.XGrabKey(display, code, modifiers, root, 0, 1, 1)  # GrabModeAsync
        x11.XSync(display, 0)
        if not refused:
            x11.XUngrabKey(display, code, modifiers, root)
            x11.XSync(display, 0)
        return bool(refused)
    finally:
        x11.XCloseDisplay(display)
        x11.XSetErrorHandler(ctypes.cast(previous, handler_type) if previous else handler_type())


# --- stand-ins for the desktop's tray host and screen reader ---

class _StandIn:
    """A helper program that plays a part of the desktop: it takes commands on its standard
    input and says what it sees in lines, queued in `lines` as they come (None once it ends)."""

    def __init__(self, binary):
        self.lines = queue.Queue()
        self.process = subprocess.Popen([binary], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                        text=True)
        threading.Thread(target=self._read, daemon=True).start()

    def _read(self):
        for line in self.process.stdout:
            self.lines.put(line.rstrip('\n'))
        self.lines.put(None)

    def send(self, command):
        self.process.stdin.write(command + '\n')
        self.process.stdin.flush()

    def stop(self):
        if self.process.poll() is None:
            self.process.stdin.close()
            try:
                self.process.wait(timeout=10)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
        self.process.stdout.close()


class TrayHost(_StandIn):
    """tests/e2e/tray_host.cpp: owns the tray watcher name; reads the program's tray menu and
    clicks its items over D-Bus, as a desktop panel does."""

    def __init__(self):
        super().__init__(os.environ['ORLO_E2E_TRAY_HOST'])
        self.expect('WATCHING')

    def expect(self, prefix, timeout=DEFAULT_TIMEOUT):
        deadline = time.monotonic() + timeout
        while True:
            left = deadline - time.monotonic()
            if left <= 0:
                raise AssertionError('the tray host said no %r within %.0f s' % (prefix, timeout))
            try:
                line = self.lines.get(timeout=left)
            except queue.Empty:
                continue
            if line is None:
                raise AssertionError('the tray host ended before %r' % prefix)
            if line.startswith('ERROR') or line.startswith('FAILED'):
                raise AssertionError('tray host: ' + line)
            if line.startswith(prefix):
                return line

    def expect_item(self, program):
        """The program's tray item; when it never comes, the failure carries the program's log."""
        try:
            return self.expect('ITEM')
        except AssertionError as error:
            log = program.log() if hasattr(program, 'log') else program.stderr_text()
            raise AssertionError('%s; the program\'s log:\n%s' % (error, log)) from None

    def menu(self):
        self.send('menu')
        labels = []
        while True:
            line = self.expect('')
            if line == 'END':
                return labels
            if line.startswith('LABEL '):
                labels.append(line[len('LABEL '):])

    def click(self, label):
        self.send('click ' + label)
        line = self.expect('')
        if not line.startswith('CLICKED'):
            raise AssertionError('tray host: ' + line)

    def label(self):
        """The text the tray item shows beside its icon."""
        self.send('label')
        return self.expect('TEXT')[len('TEXT '):]


class ScreenReader(_StandIn):
    """tests/e2e/screen_reader.cpp: listens on the desktop's accessibility bus and says what a
    screen reader would say (LIVE and FOCUS lines); answers questions about an application.
    Every line it said is kept, in order, for `said` and `expect`."""

    def __init__(self):
        super().__init__(os.path.join(os.environ['ORLO_E2E_BIN_DIR'], 'e2e_screen_reader'))
        self.heard = []  # every line so far
        self.unclaimed = []  # lines no expect has returned yet
        self.expect('LISTENING')

    def _next(self, deadline, what):
        while True:
            left = deadline - time.monotonic()
            if left <= 0:
                raise AssertionError('the screen reader said no %s within the time; it said %r' %
                                     (what, self.heard[-30:]))
            try:
                line = self.lines.get(timeout=left)
            except queue.Empty:
                continue
            if line is None:
                raise AssertionError('the screen reader ended before %s' % what)
            if line.startswith('FAILED'):
                raise AssertionError('screen reader: ' + line)
            self.heard.append(line)
            return line

    def expect(self, line, timeout=DEFAULT_TIMEOUT):
        """Waits for `line` exactly, or for a line starting with it when it ends in a space."""
        match = (lambda l: l.startswith(line)) if line.endswith(' ') else (lambda l: l == line)
        for kept in self.unclaimed:
            if match(kept):
                self.unclaimed.remove(kept)
                return kept
        deadline = time.monotonic() + timeout
        while True:
            said = self._next(deadline, repr(line))
            if match(said):
                return said
            self.unclaimed.append(said)

    def said(self, prefix):
        """Every line heard so far that starts with `prefix`, in order."""
        while True:
            try:
                line = self.lines.get_nowait()
            except queue.Empty:
                break
            if line is not None:
                self.heard.append(line)
                self.unclaimed.append(line)
        return [line for line in self.heard if line.startswith(prefix)]

    def ask(self, command, timeout=DEFAULT_TIMEOUT):
        """The answer lines of a command, up to its END; what it hears meanwhile is kept."""
        self.send(command)
        answer = []
        deadline = time.monotonic() + timeout
        while True:
            line = self._next(deadline, 'answer to %r' % command)
            if line == 'END':
                return answer
            if line.startswith('LIVE ') or line.startswith('FOCUS '):
                self.unclaimed.append(line)
            else:
                answer.append(line)

    def read(self, program, title, timeout=DEFAULT_TIMEOUT):
        """Reads the program's windows until its page `title` is among them."""
        wanted = 'DOCUMENT ' + title
        wait_until(lambda: wanted in self.ask('read %d' % program.process.pid), timeout,
                   'the page %r read' % title)

    def windows(self, program):
        """(role, name, description) of each of the program's windows and dialogs."""
        return [tuple(line[len('WINDOW '):].split('\t'))
                for line in self.ask('windows %d' % program.process.pid)]


class ProgramTestCase(unittest.TestCase):
    """A private home and the test site for each test; programs started are stopped after."""

    # The port of the application's configured address. The fixed ports of these tests lie
    # below the kernel's ephemeral range (32768 and up), where no connection of another test
    # can take them first.
    PORT = None

    def setUp(self):
        self.home = tempfile.mkdtemp(prefix='orlo-program-')
        self.site = Site(self.PORT)
        self.programs = []
        self.tray = None

    def tearDown(self):
        if self._failed():
            self._print_program_logs()
        for program in reversed(self.programs):
            program.stop()
        if self.tray:
            self.tray.stop()
        self.site.close()
        shutil.rmtree(self.home, ignore_errors=True)

    def _failed(self):
        """Whether this test (or one of its subtests) has failed so far."""
        result = getattr(getattr(self, '_outcome', None), 'result', None)
        if result is None:
            return False
        return any(test is self or getattr(test, 'test_case', None) is self
                   for test, _ in result.failures + result.errors)

    def _print_program_logs(self, lines=200):
        """A failed test shows the end of each program's log with its failure."""
        for number, program in enumerate(self.programs, start=1):
            tail = program.log().splitlines()[-lines:]
            sys.stderr.write('\n--- log of program %d (%s), last %d lines ---\n%s\n' %
                             (number, program.app, len(tail), '\n'.join(tail)))
        sys.stderr.flush()

    def start(self, app, lang='en_US.UTF-8', args=(), env=None, accessibility=False):
        """With `accessibility`, the program joins the desktop's accessibility bus, as under a
        screen reader; other tests keep it off."""
        merged = private_env(self.home, lang)
        if accessibility:
            for name in ('NO_AT_BRIDGE', 'GTK_A11Y'):
                merged.pop(name, None)
        merged.update(env or {})
        program = Program(app, self.home, merged, args, 'program-%d' % len(self.programs))
        self.programs.append(program)
        return program

    def start_tray_host(self):
        self.tray = TrayHost()
        return self.tray

    def config_dir(self):
        return os.path.join(self.home, '.config', IDENTIFIER)

    def wait_visible(self, count=1, what='windows on screen'):
        return wait_until(lambda: len(x_windows()) == count and x_windows(), what=what)

    def wait_hidden(self, what='every window hidden'):
        wait_until(lambda: not x_windows(), what=what)
