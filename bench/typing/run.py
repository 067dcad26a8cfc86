#!/usr/bin/env python3
"""Typing benchmark: the program against the bare WebKitGTK window of bench/startup, typing the
same text into the same page with real key events, on a quiet machine and under a CPU load.

Each side runs on an X server of its own (Xvfb, started here). Key presses and releases go
through the XTEST extension on a fixed schedule (one key every --interval ms, released half-way),
the way a keyboard sends them: the sender keeps to its schedule whether or not the window keeps
up, and notes when it sent each key. The page notes each keydown and the next animation frame
after it, and reports when all the text has arrived. For each run:
- keydown to frame: from the page's keydown to its next animation frame (median and p95);
- key sent to keydown: from the key sent to its keydown in the page (median and p95);
- backlog: how long after the last key was sent its keydown reached the page;
- key sent to frame: from the key sent to the animation frame after its keydown, the time until
  the user sees the key (median and p95), and the same for the last key: how long after the
  user stopped typing the text was still arriving on screen;
- characters per second: the text's length over the time from the first key sent to the last
  character in the editor;
- CPU per key: the time the web process and the UI process (and the main thread of each) spent
  on the CPU while the text was typed, over the number of keys; the same for the rest of the
  process tree (network process, sandbox helpers) and for the side's X server;
- waiting for a CPU per key: the time the same threads were ready to run but waited for a CPU
  (the kernel's scheduler statistics), and how often each main thread went to sleep per key:
  under load each wake-up costs a wait, so the two show whether one side is scheduled worse.
Runs alternate between the two sides, pair by pair, and the side that goes first alternates too,
so that a load that changes weighs on both alike; each ratio is taken pair by pair and printed
as its median with the lowest and highest pair, and then as the ratio of the two sides' medians
with a 90% interval from resampling the pairs (an interval that holds 1.00x: no difference
shown). Each pair types into a contenteditable editor and into a textarea. Each state runs in
two rendering modes: the engine as it comes (accelerated compositing, which under Xvfb
rasterizes with software GL on as many threads as there are cores) and with compositing off, as
the start-up benchmark and the end-to-end tests run it.
With compositing on and the machine busy, the engine's pacing flips from run to run between
taking keys first and drawing a frame for every key: a run's figures then swing by 10x either
way on both sides, and only many pairs give a median worth comparing.

The busy state adds synthetic CPU load started here: one busy loop per core and half as many
again (each ends by itself after --load-limit seconds at the latest), beside whatever else the
machine runs. The start-up benchmark (bench/startup/run.py) also runs under that load and its
lines are printed. The load average is printed with each state: on a shared machine the quiet
state is only as quiet as the machine is.

Run by hand, after building (the test application serves the same port as the page here):
  cmake --build build --target orlo-e2e-basic bench_startup_bare
  dbus-run-session -- python3 bench/typing/run.py build [--pairs N] [--chars N]
      [--states quiet,busy] [--rendering gl,cpu] [--no-startup]
      [--bare-spelling en_US] [--bare-sandbox] [--root-scrollbar-hidden]
The last three give the bare window the work the program must do on every key (spell checking,
the engine's sandbox, the hidden root scrollbar of every page), so that what is left of the
difference is the program's own.
"""

import argparse
import ctypes
import json
import os
import random
import shutil
import statistics
import subprocess
import sys
import tempfile
import threading
import time
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

PORT = 23811  # the address of tests/e2e/apps/basic.json
URL = 'http://127.0.0.1:%d/index.html' % PORT
TARGETS = {'quiet': 1.05, 'busy': 1.10}
BARE_SPELLING = ''  # languages the bare window checks spelling in (--bare-spelling)
BARE_SANDBOX = False  # the bare window's web processes in the engine's sandbox (--bare-sandbox)
# The program hides the root scrollbar of every page; with --root-scrollbar-hidden the page
# itself does so, in both windows, which compares the rest of the work.
ROOT_SCROLLBAR_HIDDEN = ('html::-webkit-scrollbar { display: none !important; }\n'
                         'html { scrollbar-width: none !important; }')
ROOT_STYLE = ''
WORDS = ('the quick brown fox jumps over a lazy dog while seven busy builders compile their '
         'tests and the user keeps typing notes into an editor at an even pace').split()

PAGE = '''<!doctype html><html><head><meta charset="utf-8"><title>Typing</title>
<style>%(root_style)s
body { font: 15px/1.4 sans-serif; margin: 0; padding: 16px; }
#editor { position: absolute; left: 16px; top: 16px; width: 900px; height: 300px;
  border: 1px solid #888; padding: 8px; overflow: auto; white-space: pre-wrap; }
.notes p { margin: 4px 0; color: #444; }
</style></head><body>
%(editor)s
<div class="notes" style="margin-top: 360px">%(notes)s</div>
<script>
(function () {
  const editor = document.getElementById('editor');
  const expected = %(expected)d;
  const keys = [];
  let waiting = [];
  let done = false;
  const text = () => editor.value !== undefined ? editor.value : editor.textContent;
  const post = (path, body) => fetch(path, {method: 'POST', body: JSON.stringify(body || {})});
  editor.addEventListener('keydown', () => {
    const mark = {down: performance.now(), frame: -1, wall: Date.now()};
    keys.push(mark);
    waiting.push(mark);
    if (waiting.length === 1) {
      requestAnimationFrame(() => {
        const now = performance.now();
        for (const m of waiting) m.frame = now;
        waiting = [];
      });
    }
  });
  editor.addEventListener('input', () => {
    if (done || text().length < expected) return;
    done = true;
    const last = performance.now();
    // One more frame, so that the last key's frame is noted.
    requestAnimationFrame(() => setTimeout(() => post('/done', {
      origin: performance.timeOrigin, last: last, length: text().length,
      keys: keys.map((m) => [m.down, m.frame, m.wall])}), 0));
  });
  editor.addEventListener('focus', () => post('/focused'));
  addEventListener('load', () => post('/loaded'));
})();
</script></body></html>'''


class Site:
    """The page of the current run and what it reported."""

    def __init__(self):
        self.lock = threading.Lock()
        self.page = b''
        self.events = {}

    def prepare(self, editor, expected):
        tag = ('<textarea id="editor" spellcheck="false"></textarea>' if editor == 'textarea'
               else '<div id="editor" contenteditable="true" spellcheck="false"></div>')
        notes = ''.join('<p>Note %d: %s</p>' % (i, ' '.join(WORDS[i % 7:i % 7 + 12]))
                        for i in range(60))
        with self.lock:
            self.page = (PAGE % {'editor': tag, 'notes': notes, 'expected': expected,
                                 'root_style': ROOT_STYLE}).encode()
            self.events = {}

    def wait(self, name, timeout):
        end = time.monotonic() + timeout
        while time.monotonic() < end:
            with self.lock:
                if name in self.events:
                    return self.events[name]
            time.sleep(0.01)
        raise RuntimeError('the page did not report "%s" within %ds' % (name, timeout))


SITE = Site()


class Handler(BaseHTTPRequestHandler):
    def log_message(self, *args):
        pass

    def do_GET(self):
        with SITE.lock:
            page = SITE.page
        found = self.path == '/index.html'
        body = page if found else b''
        self.send_response(200 if found else 404)
        self.send_header('Content-Type', 'text/html')
        self.send_header('Content-Length', str(len(body)))
        self.send_header('Cache-Control', 'no-store')
        self.end_headers()
        self.wfile.write(body)

    def do_POST(self):
        length = int(self.headers.get('Content-Length') or 0)
        body = self.rfile.read(length) if length else b'{}'
        with SITE.lock:
            SITE.events[self.path.lstrip('/')] = json.loads(body or b'{}')
        self.send_response(204)
        self.end_headers()


class Server:
    """The page's HTTP server, started and stopped around each state (the start-up benchmark
    serves the same port)."""

    def __enter__(self):
        ThreadingHTTPServer.allow_reuse_address = True
        self.httpd = ThreadingHTTPServer(('127.0.0.1', PORT), Handler)
        threading.Thread(target=self.httpd.serve_forever, daemon=True).start()
        return self

    def __exit__(self, *args):
        self.httpd.shutdown()
        self.httpd.server_close()


# Xvfb keeps pixmaps in its malloc heap. GTK paints each frame through a window-sized pixmap,
# two per frame here, and whether freeing them hands the heap's top back to the kernel (to be
# faulted in and zeroed again on the next frame, 7 MB a frame) depends on what else the server
# happened to allocate before: a window icon set twice was enough to tip it, for either side.
# Both servers keep their heap, so that the comparison is of the two windows, not of the luck
# of the server's heap.
X_SERVER_MALLOC = 'glibc.malloc.mmap_threshold=33554432:glibc.malloc.trim_threshold=67108864'


class XServer:
    """An Xvfb of its own, with a connection for sending keys through XTEST."""

    def __init__(self):
        read, write = os.pipe()
        tunables = ':'.join(filter(None, [os.environ.get('GLIBC_TUNABLES'), X_SERVER_MALLOC]))
        self.process = subprocess.Popen(
            ['Xvfb', '-displayfd', str(write), '-screen', '0', '1280x800x24', '-nolisten', 'tcp'],
            pass_fds=(write,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
            env=dict(os.environ, GLIBC_TUNABLES=tunables))
        os.close(write)
        with os.fdopen(read) as f:
            self.display = ':' + f.readline().strip()
        self.x = ctypes.CDLL('libX11.so.6')
        self.xtst = ctypes.CDLL('libXtst.so.6')
        self.x.XOpenDisplay.restype = ctypes.c_void_p
        self.x.XOpenDisplay.argtypes = [ctypes.c_char_p]
        self.x.XStringToKeysym.restype = ctypes.c_ulong
        self.x.XStringToKeysym.argtypes = [ctypes.c_char_p]
        self.x.XKeysymToKeycode.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
        self.x.XKeysymToKeycode.restype = ctypes.c_ubyte
        self.x.XFlush.argtypes = [ctypes.c_void_p]
        self.xtst.XTestFakeKeyEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int,
                                               ctypes.c_ulong]
        self.connection = self.x.XOpenDisplay(self.display.encode())
        if not self.connection:
            raise RuntimeError('cannot open display ' + self.display)

    def keycode(self, char):
        name = {' ': 'space', '.': 'period', ',': 'comma'}.get(char, char)
        return self.x.XKeysymToKeycode(self.connection, self.x.XStringToKeysym(name.encode()))

    def type(self, text, interval):
        """Sends the text one key every `interval` seconds; returns the wall-clock times (ms)
        at which each key was pressed."""
        codes = [self.keycode(c) for c in text]
        sent = []
        start = time.monotonic()
        for i, code in enumerate(codes):
            press_at = start + i * interval
            pause = press_at - time.monotonic()
            if pause > 0:
                time.sleep(pause)
            sent.append(time.time() * 1000)
            self.xtst.XTestFakeKeyEvent(self.connection, code, 1, 0)
            self.x.XFlush(self.connection)
            pause = press_at + interval / 2 - time.monotonic()
            if pause > 0:
                time.sleep(pause)
            self.xtst.XTestFakeKeyEvent(self.connection, code, 0, 0)
            self.x.XFlush(self.connection)
        return sent

    def stop(self):
        self.process.terminate()
        self.process.wait()


def x_tool(display, *args):
    return subprocess.run(['xdotool'] + list(args), env=dict(os.environ, DISPLAY=display),
                          capture_output=True, text=True, timeout=60).stdout.split()


def private_env(home, display):
    env = dict(os.environ, HOME=home, XDG_CONFIG_HOME=home + '/.config',
               XDG_DATA_HOME=home + '/.local/share', XDG_CACHE_HOME=home + '/.cache',
               XDG_RUNTIME_DIR=home + '/runtime', NO_AT_BRIDGE='1', DISPLAY=display)
    os.makedirs(env['XDG_RUNTIME_DIR'], mode=0o700)
    return env


def process_tree(root):
    children = {}
    for entry in os.listdir('/proc'):
        if entry.isdigit():
            try:
                with open('/proc/%s/stat' % entry) as f:
                    stat = f.read()
            except OSError:
                continue
            children.setdefault(int(stat[stat.rindex(')') + 2:].split(' ')[1]), []).append(
                int(entry))
    found, todo = [root], [root]
    while todo:
        for child in children.get(todo.pop(), []):
            found.append(child)
            todo.append(child)
    return found


def scheduler_times(pids, x_server):
    """Per process kind (ui: the program or bare window itself, web: its web processes, other:
    the rest of its tree: network process, sandbox helpers; x: the side's X server, which
    delivers its keys and takes its frames): CPU time and time spent runnable
    but waiting for a CPU (ns), of the kind's main threads and of all its threads, and how often
    each main thread went to sleep (each sleep is a wake-up later, each wake-up a wait for a
    CPU when the machine is busy)."""
    times = {}

    def add(name, value):
        times[name] = times.get(name, 0) + value

    for pid in pids + [x_server]:
        try:
            with open('/proc/%d/comm' % pid) as f:
                name = f.read().strip()
            threads = os.listdir('/proc/%d/task' % pid)
        except OSError:
            continue
        kind = ('ui' if pid == pids[0] else 'x' if pid == x_server else
                'web' if name.startswith('WebKitWebProces') else 'other')
        for thread in threads:
            try:
                with open('/proc/%d/task/%s/schedstat' % (pid, thread)) as f:
                    spent, waited = [int(v) for v in f.read().split()[:2]]
                with open('/proc/%d/task/%s/status' % (pid, thread)) as f:
                    sleeps = next(int(line.split()[1]) for line in f
                                  if line.startswith('voluntary_ctxt_switches'))
            except (OSError, StopIteration):
                continue
            add(kind + '_process', spent)
            add(kind + '_process_wait', waited)
            if int(thread) == pid and kind != 'other':
                add(kind + '_main', spent)
                add(kind + '_main_wait', waited)
                add(kind + '_main_sleeps', sleeps)
    return times


def percentile(values, share):
    ordered = sorted(values)
    return ordered[min(len(ordered) - 1, int(round(share * (len(ordered) - 1))))]


def one_run(side, server, editor, text, interval, rendering):
    command, title = side
    SITE.prepare(editor, len(text))
    home = tempfile.mkdtemp(prefix='orlo-typing-')
    errors = open(os.path.join(home, 'stderr'), 'w+')
    env = private_env(home, server.display)
    env['ORLO_BARE_SPELLING'] = BARE_SPELLING
    env['ORLO_BARE_SANDBOX'] = '1' if BARE_SANDBOX else ''
    if rendering == 'cpu':
        env['WEBKIT_DISABLE_COMPOSITING_MODE'] = '1'
    process = subprocess.Popen(command, env=env,
                               stdout=subprocess.DEVNULL, stderr=errors, start_new_session=True)
    try:
        SITE.wait('loaded', 120)
        end = time.monotonic() + 120
        while not x_tool(server.display, 'search', '--onlyvisible', '--name', '^%s$' % title):
            if time.monotonic() > end or process.poll() is not None:
                raise RuntimeError('%s did not show its window' % command[0])
            time.sleep(0.02)
        window = x_tool(server.display, 'search', '--onlyvisible', '--name', '^%s$' % title)[0]
        x_tool(server.display, 'windowfocus', '--sync', window)
        x_tool(server.display, 'mousemove', '--window', window, '200', '100', 'click', '1')
        SITE.wait('focused', 60)
        time.sleep(0.5)  # the click's own frames pass
        pids = process_tree(process.pid)
        before = scheduler_times(pids, server.process.pid)
        sent = server.type(text, interval)
        report = SITE.wait('done', 180 + len(text) * interval)
        after = scheduler_times(pids, server.process.pid)
        if report['length'] != len(text):
            raise RuntimeError('%s took %d characters of %d' % (title, report['length'],
                                                                len(text)))
        origin = report['origin']
        # The wall clock of the keydown (Date.now), which the sender's clock shares.
        downs = [wall for _, _, wall in report['keys']]
        frames = [frame - down for down, frame, _ in report['keys'] if frame >= 0]
        # One keydown for each key: the n-th keydown belongs to the n-th key sent.
        lags = [down - at for down, at in zip(downs, sent)]
        # The frame on the wall clock: the keydown's wall time plus its wait for the frame.
        shown = [wall + frame - down - at
                 for (down, frame, wall), at in zip(report['keys'], sent) if frame >= 0]
        last_down, last_frame, last_wall = report['keys'][-1]
        return {'frame_median': statistics.median(frames), 'frame_p95': percentile(frames, 0.95),
                'lag_median': statistics.median(lags), 'lag_p95': percentile(lags, 0.95),
                'backlog': max(0.0, downs[-1] - sent[-1]),
                'shown_median': statistics.median(shown), 'shown_p95': percentile(shown, 0.95),
                'shown_last': last_wall + last_frame - last_down - sent[-1],
                'cps': len(text) / ((origin + report['last'] - sent[0]) / 1000),
                # Per key: times in ms (from ns), sleeps as counts.
                **{'cpu_' + k: (after.get(k, 0) - before.get(k, 0)) / len(text) /
                   (1 if k.endswith('_sleeps') else 1e6)
                   for k in set(before) | set(after)}}
    finally:
        os.killpg(process.pid, 15)
        process.wait()
        errors.close()
        shutil.rmtree(home, ignore_errors=True)


class Load:
    """Busy loops, one per core and half as many again, each bounded in time."""

    def __init__(self, limit):
        self.count = (os.cpu_count() or 2) * 3 // 2
        loop = ('import time\nend = time.monotonic() + %d\n'
                'while time.monotonic() < end:\n    sum(range(1000))\n' % limit)
        # Each in a session of its own: where the kernel groups processes by session for the
        # scheduler, each loop then weighs like a separate program, as a build's jobs do.
        self.loops = [subprocess.Popen([sys.executable, '-c', loop], start_new_session=True)
                      for _ in range(self.count)]

    def stop(self):
        for loop in self.loops:
            loop.terminate()
        for loop in self.loops:
            loop.wait()


def spread(values, form):
    return ((form + ' [' + form + '-' + form + ']') %
            (statistics.median(values), min(values), max(values)))


def load_average():
    with open('/proc/loadavg') as f:
        return f.read().split()[0]


def startup_lines(build, display, runs):
    script = os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'startup', 'run.py')
    out = subprocess.run([sys.executable, script, build, str(runs)],
                         env=dict(os.environ, DISPLAY=display), capture_output=True, text=True,
                         timeout=1800).stdout
    return [line for line in out.splitlines() if line.startswith(('ratio', 'bare', 'program'))]


FIELDS = [('keydown to frame median ms', 'frame_median', '%.1f'),
          ('keydown to frame p95 ms', 'frame_p95', '%.1f'),
          ('key sent to keydown median ms', 'lag_median', '%.1f'),
          ('key sent to keydown p95 ms', 'lag_p95', '%.1f'),
          ('backlog after the last key ms', 'backlog', '%.0f'),
          ('key sent to frame median ms', 'shown_median', '%.1f'),
          ('key sent to frame p95 ms', 'shown_p95', '%.1f'),
          ('last key sent to its frame ms', 'shown_last', '%.0f'),
          ('characters per second', 'cps', '%.1f'),
          ('CPU per key, web main thread ms', 'cpu_web_main', '%.2f'),
          ('CPU per key, web process ms', 'cpu_web_process', '%.2f'),
          ('CPU per key, UI main thread ms', 'cpu_ui_main', '%.2f'),
          ('CPU per key, UI process ms', 'cpu_ui_process', '%.2f'),
          ('CPU per key, other processes ms', 'cpu_other_process', '%.2f'),
          ('CPU per key, X server ms', 'cpu_x_process', '%.2f'),
          ('waiting for a CPU per key, web main thread ms', 'cpu_web_main_wait', '%.2f'),
          ('waiting for a CPU per key, web process ms', 'cpu_web_process_wait', '%.2f'),
          ('waiting for a CPU per key, UI main thread ms', 'cpu_ui_main_wait', '%.2f'),
          ('waiting for a CPU per key, UI process ms', 'cpu_ui_process_wait', '%.2f'),
          ('sleeps per key, web main thread', 'cpu_web_main_sleeps', '%.2f'),
          ('sleeps per key, UI main thread', 'cpu_ui_main_sleeps', '%.2f')]


def medians_ratio(program, bare, floor, rounds=2000):
    """The program's median over the bare window's, with a 90% interval from resampling the
    pairs: where single pairs swing by 10x either way, the interval says whether the two sides
    differ at all."""
    def ratio(pairs):
        return (max(statistics.median(program[i] for i in pairs), floor) /
                max(statistics.median(bare[i] for i in pairs), floor))

    count = len(program)
    draw = random.Random(count)
    estimates = sorted(ratio([draw.randrange(count) for _ in range(count)])
                       for _ in range(rounds))
    return ratio(range(count)), estimates[rounds // 20], estimates[rounds - 1 - rounds // 20]


def report_state(state, results, conditions):
    print('\n== %s: %s' % (state, conditions))
    for editor, rows in results.items():
        if not rows['bare']:
            continue
        print('%s, %d pairs, median [min-max] of the runs; ratio: of each pair, then of the '
              'medians (90%% interval):' % (editor, len(rows['bare'])))
        for label, key, form in FIELDS:
            bare = [r.get(key, 0.0) for r in rows['bare']]
            program = [r.get(key, 0.0) for r in rows['program']]
            # A delay under one frame is not seen: the floor keeps its ratio meaningful.
            floor = 16.7 if key in ('backlog', 'lag_median', 'lag_p95', 'shown_median',
                                    'shown_p95', 'shown_last') else 0.001
            ratios = [max(p, floor) / max(b, floor) for p, b in zip(program, bare)]
            print('  %-46s bare %-22s program %-22s ratio %-20s %.2fx (%.2fx-%.2fx)' % (
                label, spread(bare, form), spread(program, form), spread(ratios, '%.2fx'),
                *medians_ratio(program, bare, floor)))
    print('target: keydown-to-frame p95 and backlog within %.2fx' % TARGETS[state])
    sys.stdout.flush()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument('build', nargs='?', default='build')
    parser.add_argument('--pairs', type=int, default=5)
    parser.add_argument('--chars', type=int, default=400)
    parser.add_argument('--interval', type=float, default=12, help='ms between keys')
    parser.add_argument('--states', default='quiet,busy')
    parser.add_argument('--editors', default='contenteditable,textarea')
    parser.add_argument('--rendering', default='gl,cpu',
                        help='gl: the engine as it comes (accelerated compositing, software '
                        'GL under Xvfb); cpu: compositing off, as in the start-up benchmark')
    parser.add_argument('--startup-runs', type=int, default=5)
    parser.add_argument('--no-startup', action='store_true')
    parser.add_argument('--load-limit', type=int, default=1800)
    parser.add_argument('--root-scrollbar-hidden', action='store_true',
                        help='the page hides its root scrollbar as the program does, in both '
                        'windows: compares the rest of the work')
    parser.add_argument('--bare-sandbox', action='store_true',
                        help='the bare window runs its web processes in the engine\'s sandbox, '
                        'as the program does')
    parser.add_argument('--bare-spelling', default='', metavar='LANGUAGES',
                        help='the bare window checks spelling in these languages (en_US,de_DE), '
                        'as the program does in the user\'s: compares the rest of the work')
    args = parser.parse_args()

    words = []
    while len(' '.join(words)) < args.chars:
        words.append(WORDS[len(words) % len(WORDS)])
    text = ' '.join(words)[:args.chars]
    interval = args.interval / 1000
    global BARE_SPELLING, BARE_SANDBOX, ROOT_STYLE
    BARE_SPELLING = args.bare_spelling
    BARE_SANDBOX = args.bare_sandbox
    ROOT_STYLE = ROOT_SCROLLBAR_HIDDEN if args.root_scrollbar_hidden else ''
    servers = {'bare': XServer(), 'program': XServer()}
    sides = {'bare': ([os.path.join(args.build, 'tests', 'bench_startup_bare'), URL], 'Bare'),
             'program': ([os.path.join(args.build, 'tests', 'orlo-e2e-basic')], 'Halvek')}
    editors = args.editors.split(',')
    print('typing %d characters, one key every %.0f ms, %d cores; displays bare %s, program %s'
          % (len(text), args.interval, os.cpu_count(), servers['bare'].display,
             servers['program'].display))
    if BARE_SPELLING:
        print('the bare window checks spelling in %s' % BARE_SPELLING)
    if BARE_SANDBOX:
        print('the bare window runs its web processes in the sandbox')
    if ROOT_STYLE:
        print('the page hides its root scrollbar in both windows')
    try:
        with Server():
            for name in ('bare', 'program'):  # warms the file cache for both
                one_run(sides[name], servers[name], 'textarea', text[:40], interval, 'gl')
        for state in args.states.split(','):
            load = Load(args.load_limit) if state == 'busy' else None
            try:
                for rendering in args.rendering.split(','):
                    before = load_average()
                    results = {e: {'bare': [], 'program': []} for e in editors}
                    with Server():
                        for pair in range(args.pairs):
                            order = ['bare', 'program'] if pair % 2 == 0 else ['program', 'bare']
                            for editor in editors:
                                for name in order:
                                    results[editor][name].append(one_run(
                                        sides[name], servers[name], editor, text, interval,
                                        rendering))
                    conditions = ('rendering %s; load average %s at the start, %s at the end'
                                  % (rendering, before, load_average()))
                    if load:
                        conditions += '; %d busy loops added' % load.count
                    report_state(state, results, conditions)
                if load and not args.no_startup:
                    print('start-up under the same load (bench/startup, %d pairs):'
                          % args.startup_runs)
                    for line in startup_lines(args.build, servers['bare'].display,
                                              args.startup_runs):
                        print('  ' + line)
                    sys.stdout.flush()
            finally:
                if load:
                    load.stop()
    finally:
        for server in servers.values():
            server.stop()


if __name__ == '__main__':
    main()
