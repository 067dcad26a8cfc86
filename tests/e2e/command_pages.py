"""End-to-end support for tests of the whole program: origins served from 127.0.0.x, pages that
run the test's steps and report through beacons, and the program started with a private HOME.

A page of an origin includes the agent: it reports each show of a page ("shown"), then asks the
test server for steps. The test queues a step (JavaScript run as the body of an async function)
and waits for its report; all waits are bounded and end on the event they wait for."""

import json
import os
import queue
import signal
import socket
import subprocess
import threading
import time
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

from harness import DEFAULT_TIMEOUT, Reports, private_env, stop_process_group

AGENT_JS = """
<script>
(function () {
  const hub = '%(hub)s';
  const stringify = JSON.stringify;
  // Beacons outlive the page, so a step that navigates away still gets its report out.
  window.beacon = (key, value) => navigator.sendBeacon(hub + '/report',
    stringify({key: key, value: value === undefined ? null : value}));
  window.settle = (promise) => Promise.resolve(promise).then(
    (v) => ({ok: true, value: v === undefined ? null : v}), (e) => ({ok: false, error: String(e)}));
  window.invoke = (name, args) => settle(window.__ORLO_NATIVE__.core.invoke(name, args));
  const nav = () => {
    const entry = performance.getEntriesByType('navigation')[0];
    return entry ? entry.type : null;
  };
  // Each show of the page has its own id and asks only for the steps sent to that id, so a
  // request still in flight from a page that has left can never take the next page's step.
  let current = null;
  addEventListener('pageshow', (event) => {
    const id = Math.random().toString(36).slice(2);
    current = id;
    beacon('shown', {id: id, url: location.href, path: location.pathname + location.search,
      persisted: event.persisted, nav: nav()});
    poll(id);
  });
  async function poll(id) {
    while (id === current) {
      let step = null;
      try {
        const response = await fetch(hub + '/next?id=' + id, {cache: 'no-store'});
        if (response.status === 200) step = await response.json();
      } catch (e) {}
      if (step) {
        let result;
        try {
          result = {ok: true, value: await (new Function(
            'return (async () => {' + step.code + '})()'))()};
        } catch (e) {
          result = {ok: false, error: String(e)};
        }
        beacon(step.key, result);
      } else {
        await new Promise((resolve) => setTimeout(resolve, 50));
      }
    }
  }
})();
</script>
"""

# Reports each toast the program adds to the page, numbered from 1 in the page, since beacons
# may arrive out of order; the lines of the live regions that tell screen readers about them do
# not count. With `clickActionToasts` set, a toast with an action is clicked as soon as it
# appears (it goes away by itself after a few seconds).
TOAST_OBSERVER_JS = """
<script>
let toastCount = 0;
new MutationObserver((mutations) => {
  for (const m of mutations) for (const node of m.addedNodes)
    if (node.nodeType === 1 && node.tagName === 'DIV' && node.textContent.endsWith('~') &&
        !node.closest('[aria-live]'))
    {
      const action = node.style.cursor === 'pointer';
      beacon('toast', {n: ++toastCount, text: node.textContent, action: action});
      if (action && window.clickActionToasts) node.click();
    }
}).observe(document.documentElement, {childList: true, subtree: true});
</script>
"""


class Hub:
    """What every origin of a test shares: reports, queued steps and the requests seen."""

    def __init__(self):
        self.reports = Reports()
        self.steps = {}  # by the id of the page show they are for
        self.steps_lock = threading.Lock()
        self.page_id = None  # the show the next steps go to
        self.requests = queue.Queue()
        self.step_count = 0

    def wait_report(self, key, timeout=DEFAULT_TIMEOUT, where=lambda value: True):
        """The first report under `key` whose value satisfies `where`; others are kept."""
        return self.reports.wait(key, timeout, where)

    def wait_shown(self, path, timeout=DEFAULT_TIMEOUT):
        """Waits until the page at `path` (path and query) is shown; returns its report. Steps
        go to that page from now on."""
        shown = self.wait_report('shown', timeout, lambda v: v and v['path'] == path)
        self.page_id = shown['id']
        return shown

    def next_step(self, page_id):
        with self.steps_lock:
            pending = self.steps.get(page_id)
            return pending.pop(0) if pending else None

    def run(self, code, timeout=DEFAULT_TIMEOUT):
        """Runs `code` in the page last shown; returns {ok, value} or {ok, error}."""
        return self.wait_report(self.post(code), timeout)

    def post(self, code):
        """Queues `code` without waiting; returns the key its report will come under."""
        assert self.page_id, 'no page shown yet'
        self.step_count += 1
        key = 'step-%d' % self.step_count
        with self.steps_lock:
            self.steps.setdefault(self.page_id, []).append({'key': key, 'code': code})
        return key

    def invoke(self, name, args=None, timeout=DEFAULT_TIMEOUT):
        return self.run('return await invoke(%s, %s);' % (json.dumps(name), json.dumps(args)),
                        timeout)['value']

    def wait_request(self, path, timeout=DEFAULT_TIMEOUT):
        """The first request for `path` seen by any origin: (origin base, path, headers)."""
        deadline = time.monotonic() + timeout
        while True:
            left = deadline - time.monotonic()
            if left <= 0:
                raise AssertionError('no request for %r within %.0f s' % (path, timeout))
            try:
                item = self.requests.get(timeout=left)
            except queue.Empty:
                continue
            if item[1] == path:
                return item


class Origin:
    """One HTTP origin on a 127.0.0.x address. Routes map a path (without query) to a function
    of the request handler; `page` adds an HTML page that carries the agent."""

    def __init__(self, hub, host='127.0.0.1', port=0):
        self.hub = hub
        self.routes = {}
        self.post_routes = {}  # POST paths answered by a function of the request handler
        origin = self

        class Handler(BaseHTTPRequestHandler):
            protocol_version = 'HTTP/1.1'

            def log_message(self, *args):
                pass

            def cors(self):
                self.send_header('Access-Control-Allow-Origin', '*')

            def do_POST(self):
                length = int(self.headers.get('Content-Length', '0'))
                body = self.rfile.read(length)
                route = origin.post_routes.get(self.path)
                if route is not None:
                    route(self)
                    return
                if self.path == '/report':
                    origin.hub.reports.put(json.loads(body))
                self.send_response(204)
                self.cors()
                self.send_header('Content-Length', '0')
                self.end_headers()

            def do_GET(self):
                path = self.path.split('?')[0]
                if path == '/next':
                    step = origin.hub.next_step(self.path.partition('?id=')[2])
                    if step is None:
                        self.send_response(204)
                        self.cors()
                        self.send_header('Content-Length', '0')
                        self.end_headers()
                    else:
                        send(self, 200, json.dumps(step), 'application/json')
                    return
                origin.hub.requests.put((origin.base, self.path, dict(self.headers.items())))
                route = origin.routes.get(path)
                if route is None:
                    send(self, 404, 'not found', 'text/plain')
                else:
                    route(self)

        class Server(ThreadingHTTPServer):
            daemon_threads = True
            allow_reuse_address = True

            def handle_error(self, request, client_address):
                pass  # pages that leave drop their connections; that is no fault here

        self.httpd = Server((host, port), Handler)
        self.port = self.httpd.server_address[1]
        self.base = 'http://%s:%d' % (host, self.port)
        self.hub_base = None
        threading.Thread(target=self.httpd.serve_forever, daemon=True).start()

    def page(self, path, html, hub_base=None, headers=None):
        """An HTML page with the agent, reporting to `hub_base` (default: this origin)."""
        body = AGENT_JS % {'hub': hub_base or self.hub_base or self.base} + html
        extra = headers or {}

        def route(handler):
            send(handler, 200, body, 'text/html', extra)

        self.routes[path] = route
        return self.base + path

    def close(self):
        self.httpd.shutdown()
        self.httpd.server_close()


def send(handler, status, body, content_type, headers=None):
    data = body.encode() if isinstance(body, str) else body
    handler.send_response(status)
    handler.send_header('Content-Type', content_type)
    handler.send_header('Content-Length', str(len(data)))
    handler.send_header('Cache-Control', 'no-store')
    handler.send_header('Access-Control-Allow-Origin', '*')
    for name, value in (headers or {}).items():
        handler.send_header(name, value)
    handler.end_headers()
    handler.wfile.write(data)


def redirect(handler, location, status=302, headers=None):
    handler.send_response(status)
    handler.send_header('Location', location)
    handler.send_header('Content-Length', '0')
    for name, value in (headers or {}).items():
        handler.send_header(name, value)
    handler.end_headers()


def free_port(host='127.0.0.1'):
    with socket.socket() as s:
        s.bind((host, 0))
        return s.getsockname()[1]


class Program:
    """The program built with a test configuration, run with a private HOME."""

    def __init__(self, name, home, lang=None, env=None):
        self.home = home
        self.stderr_path = os.path.join(home, name + '.stderr')
        self.stderr = open(self.stderr_path, 'a')  # a later start of the same program adds to it
        binary = os.path.join(os.environ['ORLO_E2E_BIN_DIR'], name)
        self.process = subprocess.Popen([binary], stdin=subprocess.DEVNULL,
                                        stdout=self.stderr, stderr=self.stderr,
                                        env={**private_env(home, lang), **(env or {})},
                                        start_new_session=True)

    def kill(self):
        """Ends the program at once, as a crash or `kill -9` does."""
        os.killpg(self.process.pid, signal.SIGKILL)
        self.process.wait()

    def stderr_text(self):
        if not self.stderr.closed:
            self.stderr.flush()
        with open(self.stderr_path) as f:
            return f.read()[-4000:]

    def wait_exit(self, timeout=DEFAULT_TIMEOUT):
        try:
            return self.process.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            raise AssertionError('the program still runs after %.0f s; stderr:\n%s' %
                                 (timeout, self.stderr_text()))

    def stop(self):
        stop_process_group(self.process)
        self.stderr.close()


def find_file(root, name):
    """Paths below `root` (hidden folders included) whose file name is `name`."""
    return [os.path.join(folder, name) for folder, _, files in os.walk(root) if name in files]
