"""The web view's own downloads against download_file, in the real program: one file of 500 MiB
(by default) served on loopback, saved three ways, each timed from the page's request until the
file is whole under its final name:

  - a same-origin link the page leaves to the web view (an http GET, which the program hands to
    its download client);
  - download_file;
  - a form's POST, which only the web view itself can make (its own, slow transfer).

Target: the link within 2x of download_file. Run under Xvfb and a session bus from the build
folder, in a network namespace of its own (the test origin uses a fixed port):

  unshare -n bash -c 'ip link set lo up && ORLO_E2E_BIN_DIR=build \
      xvfb-run -a dbus-run-session python3 bench/download/webview.py [MiB] [runs]'
"""

import os
import shutil
import statistics
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..',
                                'tests', 'e2e'))

from command_pages import Hub, Origin, Program  # noqa: E402
from harness import wait_until  # noqa: E402

APP = 'orlo-e2e-commands-download'
PORT = 23931
HOME_PAGE = '/index.html'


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


def main():
    mib = int(sys.argv[1]) if len(sys.argv) > 1 else 500
    runs = int(sys.argv[2]) if len(sys.argv) > 2 else 3
    home = tempfile.mkdtemp(prefix='orlo-bench-webview-')
    saved = os.path.join(home, 'Saved')
    source = os.path.join(home, 'source.bin')
    with open(source, 'wb') as f:
        block = bytes(range(256)) * 4096
        for _ in range(mib):
            f.write(block)
    size = os.path.getsize(source)

    hub = Hub()
    origin = Origin(hub, '127.0.0.1', PORT)
    origin.page(HOME_PAGE, '<p>bench</p>')
    origin.routes['/big.bin'] = serve_file(source)
    origin.post_routes['/big.bin'] = serve_file(source)
    program = Program(APP, home, lang='en_US.UTF-8')
    ways = {
        'link (web view)': "const a = document.createElement('a'); a.href = '/big.bin';"
                           "a.download = 'big.bin'; document.body.appendChild(a); a.click();"
                           "return null;",
        'download_file': "window.__ORLO_NATIVE__.core.invoke('download_file', {params: "
                         "{url: location.origin + '/big.bin', filename: 'big.bin'}});"
                         "return null;",
        'form POST (web view only)': "const f = document.createElement('form');"
                                     "f.method = 'post'; f.action = '/big.bin';"
                                     "document.body.appendChild(f); f.submit(); return null;",
    }
    times = {way: [] for way in ways}
    try:
        hub.wait_shown(HOME_PAGE, timeout=60)
        target = os.path.join(saved, 'big.bin')
        for run in range(runs):
            for way, code in ways.items():
                start = time.monotonic()
                hub.run(code)
                wait_until(lambda: os.path.exists(target) and os.path.getsize(target) == size,
                           timeout=600, what='%s: the file whole' % way)
                times[way].append(time.monotonic() - start)
                print('run %d: %-26s %.2f s' % (run + 1, way, times[way][-1]), flush=True)
                os.remove(target)
    finally:
        program.stop()
        origin.close()
        shutil.rmtree(home, ignore_errors=True)
    base = statistics.median(times['download_file'])
    for way, values in times.items():
        median = statistics.median(values)
        print('%-26s %6.2f s  %6.0f MiB/s  %.1fx download_file' %
              (way, median, mib / median, median / base))
    print('target: the link within 2x of download_file')


if __name__ == '__main__':
    main()
