"""Downloads in the real program against curl, in one run: one file of 500 MiB (by default) in
tmpfs, served on loopback, saved each way and timed from the page's request until the file is
whole under its final name; the same transfer by curl is the yardstick of each kind:

  - download_file (the program's own HTTP client);
  - a same-origin link the page leaves to the web view (the web view's own transfer);
  - a form's POST (the web view's own transfer), the first and the later ones of the run;
  - 10 downloads at once, each a tenth of the size, started by 10 frames (against 10 curl
    processes at once).

Besides the time, the largest resident size of the web and network processes during each kind
is sampled (against their size before it), to show where the memory goes.

Targets: the web view's transfers within 2x curl; later POST downloads as fast as the first.
Run under Xvfb and a session bus from the build folder, in a network namespace of its own (the
test origin uses a fixed port):

  unshare -rn bash -c 'ip link set lo up && ORLO_E2E_BIN_DIR=build \
      xvfb-run -a dbus-run-session python3 bench/download/webview.py [MiB] [runs]'
"""

import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..',
                                'tests', 'e2e'))

from command_pages import Hub, Origin, Program  # noqa: E402

APP = 'orlo-e2e-commands-download'
PORT = 23931
HOME_PAGE = '/index.html'
PARTS = 10


def serve_file(path):
    size = os.path.getsize(path)

    def route(handler):
        handler.send_response(200)
        handler.send_header('Content-Type', 'application/octet-stream')
        handler.send_header('Content-Length', str(size))
        handler.send_header('Content-Disposition', 'attachment')
        handler.end_headers()
        handler.wfile.flush()
        with open(path, 'rb') as f:
            offset = 0
            while offset < size:
                offset += os.sendfile(handler.connection.fileno(), f.fileno(), offset,
                                      size - offset)
    return route


def descendants(pid):
    """The process ids below `pid`, by their names."""
    found = {}
    queue = [pid]
    while queue:
        parent = queue.pop()
        try:
            with open('/proc/%d/task/%d/children' % (parent, parent)) as f:
                children = [int(c) for c in f.read().split()]
        except OSError:
            continue
        for child in children:
            try:
                with open('/proc/%d/comm' % child) as f:
                    found[child] = f.read().strip()
            except OSError:
                continue
            queue.append(child)
    return found


def resident_mib(pid):
    try:
        with open('/proc/%d/status' % pid) as f:
            for line in f:
                if line.startswith('VmRSS:'):
                    return int(line.split()[1]) / 1024
    except OSError:
        pass
    return 0.0


class Sizes:
    """The resident size of the program and its engine's processes, by kind of process."""

    def __init__(self, pid):
        self.pid = pid

    def now(self):
        sizes = {'program': resident_mib(self.pid)}
        for child, name in descendants(self.pid).items():
            kind = ('web' if 'WebProc' in name else
                    'network' if 'Network' in name else None)
            if kind:
                sizes[kind] = sizes.get(kind, 0.0) + resident_mib(child)
        return sizes


def wait_whole(paths, size, sizes, timeout=int(os.environ.get('BENCH_TIMEOUT', '900'))):
    """Waits until every path holds `size` bytes; the largest sizes seen meanwhile."""
    peak = sizes.now()
    deadline = time.monotonic() + timeout
    while True:
        done = all(os.path.exists(p) and os.path.getsize(p) == size for p in paths)
        for kind, value in sizes.now().items():
            peak[kind] = max(peak.get(kind, 0.0), value)
        if done:
            return peak
        if time.monotonic() > deadline:
            folder = os.path.dirname(paths[0])
            raise AssertionError('not whole within %d s: %r (folder: %r)' %
                                 (timeout, paths, os.listdir(folder) if os.path.isdir(folder)
                                  else None))
        time.sleep(0.05)


def timed_curl(commands):
    start = time.monotonic()
    processes = [subprocess.Popen(c) for c in commands]
    for p in processes:
        if p.wait() != 0:
            raise AssertionError('curl failed: %r' % p.args)
    return time.monotonic() - start


def main():
    mib = int(sys.argv[1]) if len(sys.argv) > 1 else 500
    runs = int(sys.argv[2]) if len(sys.argv) > 2 else 3
    shm = '/dev/shm' if os.path.isdir('/dev/shm') else None
    home = tempfile.mkdtemp(prefix='orlo-bench-webview-', dir=shm)
    saved = os.path.join(home, 'Saved')
    block = bytes(range(256)) * 4096

    def make(name, blocks):
        path = os.path.join(home, name)
        with open(path, 'wb') as f:
            for _ in range(blocks):
                f.write(block)
        return path

    source = make('source.bin', mib)
    part = make('part.bin', max(1, mib // PARTS))
    size, part_size = os.path.getsize(source), os.path.getsize(part)

    hub = Hub()
    origin = Origin(hub, '127.0.0.1', PORT)
    origin.page(HOME_PAGE, '<p>bench</p>')
    origin.routes['/big.bin'] = serve_file(source)
    origin.post_routes['/big.bin'] = serve_file(source)
    for i in range(PARTS):
        origin.routes['/part-%d.bin' % i] = serve_file(part)
    url = 'http://127.0.0.1:%d' % PORT
    scratch = os.path.join(home, 'curl')
    os.makedirs(scratch)

    def curl(path, out, post=False):
        return ['curl', '-s', '-o', os.path.join(scratch, out)] + \
               (['-X', 'POST', '-d', ''] if post else []) + [url + path]

    link = ("{ const a = document.createElement('a'); a.href = %r; a.download = %r;"
            "document.body.appendChild(a); a.click(); a.remove(); }")
    kinds = [
        ('download_file', "window.__ORLO_NATIVE__.core.invoke('download_file', {params: "
                          "{url: location.origin + '/big.bin', filename: 'big.bin'}});",
         [curl('/big.bin', 'big.bin')], ['big.bin'], size),
        ('link (web view)', link % ('/big.bin', 'big.bin'),
         [curl('/big.bin', 'big.bin')], ['big.bin'], size),
        ('form POST (web view)', "const f = document.createElement('form');"
                                 "f.method = 'post'; f.action = '/big.bin';"
                                 "document.body.appendChild(f); f.submit(); f.remove();",
         [curl('/big.bin', 'big.bin', post=True)], ['big.bin'], size),
        # Each in a frame of its own: the clicks of one frame would take each other's place.
        ('10 frames at once', ''.join("{ const f = document.createElement('iframe');"
                                      "f.src = '/part-%d.bin'; document.body.appendChild(f); }" % i
                                      for i in range(PARTS)),
         [curl('/part-%d.bin' % i, 'part-%d.bin' % i) for i in range(PARTS)],
         ['part-%d.bin' % i for i in range(PARTS)], part_size),
    ]
    times = {}
    program = Program(APP, home, lang='en_US.UTF-8')
    try:
        hub.wait_shown(HOME_PAGE, timeout=60)
        sizes = Sizes(program.process.pid)
        for run in range(runs):
            for name, code, commands, files, file_size in kinds:
                curl_time = timed_curl(commands)
                shutil.rmtree(scratch)
                os.makedirs(scratch)
                before = sizes.now()
                targets = [os.path.join(saved, f) for f in files]
                start = time.monotonic()
                answer = hub.run(code + 'return null;')
                if not answer.get('ok'):
                    raise AssertionError('%s: %r' % (name, answer))
                peak = wait_whole(targets, file_size, sizes)
                took = time.monotonic() - start
                after = sizes.now()
                times.setdefault(name, []).append((took, curl_time))
                growth = ', '.join('%s %+.0f (peak %+.0f)' %
                                   (k, after.get(k, 0) - before.get(k, 0),
                                    peak.get(k, 0) - before.get(k, 0))
                                   for k in sorted(peak))
                print('run %d: %-22s %7.2f s  curl %6.2f s  %5.1fx curl  MiB: %s' %
                      (run + 1, name, took, curl_time, took / curl_time, growth), flush=True)
                for target in targets:
                    os.remove(target)
    finally:
        program.stop()
        origin.close()
        shutil.rmtree(home, ignore_errors=True)
    print()
    # Against curl's median of the run: on a busy machine a single curl time varies widely.
    for name, values in times.items():
        curl_median = statistics.median(c for _, c in values)
        ratios = [took / curl_median for took, _ in values]
        line = '%-22s %7.2f s median  curl %6.2f s  %5.1fx curl' % (
            name, statistics.median(t for t, _ in values), curl_median,
            statistics.median(ratios))
        if len(ratios) > 1:
            line += '  (first %.1fx, later %s)' % (
                ratios[0], ' '.join('%.1fx' % r for r in ratios[1:]))
        print(line)
    print('targets: the web view within 2x curl; later POSTs as fast as the first')


if __name__ == '__main__':
    main()
