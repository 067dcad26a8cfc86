#!/usr/bin/env python3
"""Start-up benchmark: the program against a bare WebKitGTK window loading the same local page.

For each start it measures the time from exec until the main window is on screen with the page
loaded (the page's load event has reported to the local server and the window is mapped), and,
once loaded, the proportional memory (PSS) of the whole process tree: the program and its
WebKit network and web processes (the sum of Pss in /proc/<pid>/smaps_rollup). Starts of the
two alternate, each with a fresh private home, and medians are printed with the ratios.
Targets: the program within 1.15x the bare window's time and 1.1x its memory.

Run by hand under a display, after building (the test application serves the same port):
  cmake --build build --target orlo-e2e-basic bench_startup_bare
  xvfb-run -a -s "-screen 0 1280x800x24" dbus-run-session -- \\
      python3 bench/startup/run.py build [runs]
"""

import os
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
PAGE = b"""<!doctype html><title>Bench</title>
<style>body { font: 16px sans-serif; margin: 40px; }</style>
<h1>Start-up benchmark</h1><p>A small local page.</p>
<script>addEventListener('load', () => fetch('/loaded', {method: 'POST'}));</script>"""

loaded = threading.Event()


class Handler(BaseHTTPRequestHandler):
    def log_message(self, *args):
        pass

    def do_GET(self):
        self.send_response(200 if self.path == '/index.html' else 404)
        body = PAGE if self.path == '/index.html' else b''
        self.send_header('Content-Type', 'text/html')
        self.send_header('Content-Length', str(len(body)))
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
    total = 0
    for pid in pids:
        try:
            with open('/proc/%d/smaps_rollup' % pid) as f:
                for line in f:
                    if line.startswith('Pss:'):
                        total += int(line.split()[1])
        except OSError:
            pass
    return total


def visible(title):
    out = subprocess.run(['xdotool', 'search', '--onlyvisible', '--name', '^%s$' % title],
                         capture_output=True, text=True).stdout
    return bool(out.split())


def one_start(command, title):
    home = tempfile.mkdtemp(prefix='orlo-bench-')
    env = dict(os.environ, HOME=home, XDG_CONFIG_HOME=home + '/.config',
               XDG_DATA_HOME=home + '/.local/share', XDG_CACHE_HOME=home + '/.cache',
               XDG_RUNTIME_DIR=home + '/runtime', WEBKIT_DISABLE_COMPOSITING_MODE='1',
               NO_AT_BRIDGE='1')
    os.makedirs(env['XDG_RUNTIME_DIR'], mode=0o700)
    loaded.clear()
    start = time.monotonic()
    process = subprocess.Popen(command, env=env, stdout=subprocess.DEVNULL,
                               stderr=subprocess.DEVNULL, start_new_session=True)
    try:
        while not (loaded.is_set() and visible(title)):
            if time.monotonic() - start > 60 or process.poll() is not None:
                raise RuntimeError('%s did not show the page' % command[0])
            time.sleep(0.005)
        elapsed = time.monotonic() - start
        time.sleep(1.0)  # let the processes settle before reading their memory
        memory = pss_kib(tree(process.pid))
        return elapsed, memory
    finally:
        os.killpg(process.pid, 15)
        process.wait()
        shutil.rmtree(home, ignore_errors=True)


def main():
    build = sys.argv[1] if len(sys.argv) > 1 else 'build'
    runs = int(sys.argv[2]) if len(sys.argv) > 2 else 5
    server = ThreadingHTTPServer(('127.0.0.1', PORT), Handler)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    program = [os.path.join(build, 'tests', 'orlo-e2e-basic')]
    bare = [os.path.join(build, 'tests', 'bench_startup_bare'), URL]
    results = {'program': [], 'bare': []}
    one_start(bare, 'Bare')  # warms the file cache for both
    for _ in range(runs):
        results['bare'].append(one_start(bare, 'Bare'))
        results['program'].append(one_start(program, 'Halvek'))
    server.shutdown()
    summary = {}
    for name, values in results.items():
        summary[name] = (statistics.median(v[0] for v in values),
                         statistics.median(v[1] for v in values))
        print('%-8s start to loaded and visible %7.0f ms   PSS %8.1f MiB   (%d runs)' %
              (name, summary[name][0] * 1000, summary[name][1] / 1024, runs))
    print('ratio    time %.2fx (target 1.15x)   memory %.2fx (target 1.1x)' %
          (summary['program'][0] / summary['bare'][0], summary['program'][1] / summary['bare'][1]))


if __name__ == '__main__':
    main()
