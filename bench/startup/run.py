#!/usr/bin/env python3
"""Start-up benchmark: the program against a bare WebKitGTK window loading the same local page.

The page is of a realistic size: a document with a style sheet, two scripts and six images,
about 400 KB in all, served from a local server. For each start it measures, from exec:
- the time to the first page request (the server sees the request for the document);
- the time until the window is on screen with the page loaded (the page's load event has
  reported to the server and the window is mapped);
- once loaded and settled, the anonymous proportional memory (Pss_Anon in
  /proc/<pid>/smaps_rollup) of the whole process tree: the program and its WebKit network and
  web processes. Anonymous memory does not swing with what else on the machine maps the same
  libraries; the whole PSS is printed beside it.
Starts of the two alternate (bare, program, bare, program, ...), each with a fresh private
home, so that the machine's load weighs on both alike; each ratio is taken pair by pair and
printed as its median with the lowest and highest pair. Targets: 1.03x for time and memory.

With ORLO_STARTUP_TRACE=1 in the environment the program writes its start-up marks to
standard error; the benchmark then also prints each mark's median time from exec.

Run by hand under a display, after building (the test application serves the same port):
  cmake --build build --target orlo-e2e-basic bench_startup_bare
  xvfb-run -a -s "-screen 0 1280x800x24" dbus-run-session -- \\
      python3 bench/startup/run.py build [runs]
"""

import os
import random
import shutil
import statistics
import struct
import subprocess
import sys
import tempfile
import threading
import time
import zlib
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

PORT = 23811  # the address of tests/e2e/apps/basic.json
URL = 'http://127.0.0.1:%d/index.html' % PORT
TARGET = 1.03


def png(width, height, seed):
    """A noisy RGB picture that does not compress much, like a photograph."""
    rng = random.Random(seed)
    rows = b''.join(b'\0' + rng.randbytes(width * 3) for _ in range(height))
    def chunk(kind, data):
        body = kind + data
        return struct.pack('>I', len(data)) + body + struct.pack('>I', zlib.crc32(body))
    header = struct.pack('>IIBBBBB', width, height, 8, 2, 0, 0, 0)
    return (b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', header) +
            chunk(b'IDAT', zlib.compress(rows, 6)) + chunk(b'IEND', b''))


def style_sheet():
    rules = []
    for i in range(1200):
        rules.append('.card-%d { margin: %dpx; padding: %dpx %dpx; color: #%06x; '
                     'border: 1px solid #%06x; }' % (i, i % 17, i % 9, i % 13, i * 977 % 0xffffff,
                                                    i * 131 % 0xffffff))
    return '\n'.join(rules).encode()


def script(name, functions):
    parts = ['(function () {', 'const table = [];']
    for i in range(functions):
        parts.append('function %s_%d(list) { let total = %d; for (const item of list) '
                     '{ total += item * %d %% 7; } table.push(total); return total; }'
                     % (name, i, i, i + 3))
    parts.append('%s_0([1, 2, 3]); window.%s = table; })();' % (name, name))
    return '\n'.join(parts).encode()


def build_site():
    images = {'/img%d.png' % i: (png(96, 96 + 8 * i, i), 'image/png') for i in range(6)}
    cards = ''.join('<div class="card-%d"><img src="/img%d.png" width="96"><p>Card %d</p></div>'
                    % (i, i % 6, i) for i in range(24))
    index = ('<!doctype html><html><head><title>Bench</title>'
             '<link rel="stylesheet" href="/style.css">'
             '<script src="/vendor.js"></script><script src="/app.js" defer></script></head>'
             '<body><h1>Start-up benchmark</h1>%s'
             '<script>addEventListener("load", () => fetch("/loaded", {method: "POST"}));'
             '</script></body></html>' % cards).encode()
    site = {'/index.html': (index, 'text/html'),
            '/style.css': (style_sheet(), 'text/css'),
            '/vendor.js': (script('vendor', 900), 'text/javascript'),
            '/app.js': (script('app', 400), 'text/javascript')}
    site.update(images)
    return site


SITE = build_site()
loaded = threading.Event()
first_request = []


class Handler(BaseHTTPRequestHandler):
    def log_message(self, *args):
        pass

    def do_GET(self):
        if self.path == '/index.html' and not first_request:
            first_request.append(time.monotonic())
        body, kind = SITE.get(self.path, (b'', 'text/plain'))
        self.send_response(200 if self.path in SITE else 404)
        self.send_header('Content-Type', kind)
        self.send_header('Content-Length', str(len(body)))
        self.send_header('Cache-Control', 'no-store')
        self.end_headers()
        self.wfile.write(body)

    def do_POST(self):
        if self.path == '/loaded':
            loaded.set()
        self.send_response(204)
        self.end_headers()


def tree(root):
    children = {}
    for entry in os.listdir('/proc'):
        if entry.isdigit():
            try:
                with open('/proc/%s/stat' % entry) as f:
                    stat = f.read()
            except OSError:
                continue
            ppid = int(stat[stat.rindex(')') + 2:].split(' ')[1])
            children.setdefault(ppid, []).append(int(entry))
    found, todo = [root], [root]
    while todo:
        for child in children.get(todo.pop(), []):
            found.append(child)
            todo.append(child)
    return found


def pss_kib(pids):
    """The tree's anonymous PSS and whole PSS, in KiB."""
    anon = total = 0
    for pid in pids:
        try:
            with open('/proc/%d/smaps_rollup' % pid) as f:
                for line in f:
                    if line.startswith('Pss_Anon:'):
                        anon += int(line.split()[1])
                    elif line.startswith('Pss:'):
                        total += int(line.split()[1])
        except OSError:
            pass
    return anon, total


def visible(title):
    out = subprocess.run(['xdotool', 'search', '--onlyvisible', '--name', '^%s$' % title],
                         capture_output=True, text=True).stdout
    return bool(out.split())


def marks_of(text, start):
    """The start-up marks ("[Name] start-up mark <monotonic ms> <name>") as ms from exec."""
    marks = {}
    for line in text.splitlines():
        head, found, rest = line.partition('] start-up mark ')
        if found and head.startswith('['):
            stamp, name = rest.split(' ', 1)
            marks.setdefault(name, float(stamp) - start * 1000)
    return marks


def one_start(command, title):
    home = tempfile.mkdtemp(prefix='orlo-bench-')
    env = dict(os.environ, HOME=home, XDG_CONFIG_HOME=home + '/.config',
               XDG_DATA_HOME=home + '/.local/share', XDG_CACHE_HOME=home + '/.cache',
               XDG_RUNTIME_DIR=home + '/runtime', WEBKIT_DISABLE_COMPOSITING_MODE='1',
               NO_AT_BRIDGE='1')
    os.makedirs(env['XDG_RUNTIME_DIR'], mode=0o700)
    loaded.clear()
    first_request.clear()
    errors = open(os.path.join(home, 'stderr'), 'w+')
    start = time.monotonic()
    process = subprocess.Popen(command, env=env, stdout=subprocess.DEVNULL, stderr=errors,
                               start_new_session=True)
    try:
        while not (loaded.is_set() and visible(title)):
            if time.monotonic() - start > 60 or process.poll() is not None:
                raise RuntimeError('%s did not show the page' % command[0])
            time.sleep(0.005)
        elapsed = time.monotonic() - start
        time.sleep(1.5)  # let the processes settle before reading their memory
        anon, total = pss_kib(tree(process.pid))
        errors.seek(0)
        return {'time': elapsed, 'request': first_request[0] - start, 'anon': anon,
                'pss': total, 'marks': marks_of(errors.read(), start)}
    finally:
        os.killpg(process.pid, 15)
        process.wait()
        errors.close()
        shutil.rmtree(home, ignore_errors=True)


def spread(values, scale=1.0, form='%.0f'):
    values = [v * scale for v in values]
    return ((form + ' [' + form + '-' + form + ']') %
            (statistics.median(values), min(values), max(values)))


def main():
    build = sys.argv[1] if len(sys.argv) > 1 else 'build'
    runs = int(sys.argv[2]) if len(sys.argv) > 2 else 7
    server = ThreadingHTTPServer(('127.0.0.1', PORT), Handler)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    program = [os.path.join(build, 'tests', 'orlo-e2e-basic')]
    bare = [os.path.join(build, 'tests', 'bench_startup_bare'), URL]
    results = {'bare': [], 'program': []}
    one_start(bare, 'Bare')  # warms the file cache for both
    one_start(program, 'Halvek')
    for _ in range(runs):
        results['bare'].append(one_start(bare, 'Bare'))
        results['program'].append(one_start(program, 'Halvek'))
    server.shutdown()
    size = sum(len(body) for body, _ in SITE.values())
    print('page %d KB in %d files; %d interleaved pairs; median [min-max]' %
          (size // 1024, len(SITE), runs))
    for name, values in results.items():
        print('%-8s first request %s ms   loaded and visible %s ms   anon PSS %s MiB   PSS %s MiB'
              % (name, spread([v['request'] for v in values], 1000),
                 spread([v['time'] for v in values], 1000),
                 spread([v['anon'] for v in values], 1 / 1024, '%.1f'),
                 spread([v['pss'] for v in values], 1 / 1024, '%.1f')))
    pairs = list(zip(results['program'], results['bare']))
    print('ratio    time %s   anon memory %s   (target %.2fx)' %
          (spread([p['time'] / b['time'] for p, b in pairs], 1, '%.3fx'),
           spread([p['anon'] / b['anon'] for p, b in pairs], 1, '%.3fx'), TARGET))
    print('first request later than the bare window by %s ms' %
          spread([p['request'] - b['request'] for p, b in pairs], 1000))
    for who, values in results.items():
        names = []
        for v in values:
            names += [n for n in v['marks'] if n not in names]
        if names:
            print('%s start-up marks, ms from exec (median [min-max]):' % who)
            for name in sorted(names, key=lambda n: statistics.median(
                    v['marks'][n] for v in values if n in v['marks'])):
                print('  %-40s %s' % (name, spread(
                    [v['marks'][name] for v in values if name in v['marks']])))


if __name__ == '__main__':
    main()
