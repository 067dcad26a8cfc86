"""The command gate in the real program: pages of the configured origin may call the program's
commands; pages of any other origin in the same window, and frames of other origins, may not."""

import os
import shutil
import tempfile
import unittest

from command_pages import Hub, Origin, Program, free_port, send

APP = 'orlo-e2e-gate'
PORT = 23934  # the configured origin of tests/e2e/apps/gate.json

# A frame without the agent (it must not take the test's steps): calls once, reports, done.
FRAME = """<!doctype html><script>
window.__ORLO_SHELL_INTERNALS__.invoke('set_zoom', {percent: 100}).then(
  (v) => ({ok: true, value: v}), (e) => ({ok: false, error: String(e)})).then(
  (r) => navigator.sendBeacon('%s/report', JSON.stringify({key: 'frame', value: r})));
</script>"""


# Calls the three commands that did harm when a leaving document got through: download a file,
# open an address with the system, end the program. `when` names the handler; the calls' answers
# never reach a document that is going away, so the test looks at what they would have done.
LEAVER = """<script>
const shellInvoke = window.__ORLO_SHELL_INTERNALS__.invoke;
function callFrom(when) {
  shellInvoke('download_file', {params: {url: '%(files)s/secret.bin?' + when,
    filename: 'secret-' + when + '.bin', language: 'en-US', user_agent: 'OrloE2E/1.0',
    page_url: location.href}});
  shellInvoke('shell_open', {path: 'mailto:leaving' + when});
  shellInvoke('quit_app');
}
for (const when of ['beforeunload', 'pagehide', 'unload'])
  addEventListener(when, () => callFrom(when));
</script>"""

# A frame of another origin that, once loaded, sends itself to an address of the configured
# origin that does not exist, calling from its leaving handlers on the way.
LEAVING_FRAME = LEAVER + """<script>
addEventListener('load', () => setTimeout(() => { location.href = '%(away)s'; }, 0));
</script>"""

# A frame of another origin with an about:blank child of its own; the child's unload handler
# calls through the child's internals while its parent moves away.
LEAVER_WITH_CHILD = LEAVER + """<iframe id="child"></iframe><script>
const child = document.getElementById('child').contentWindow;
child.addEventListener('unload', () => {
  child.__ORLO_SHELL_INTERNALS__.invoke('shell_open', {path: 'mailto:leaving-child'});
  child.__ORLO_SHELL_INTERNALS__.invoke('quit_app');
});
</script>"""

# The configured page around it reports when the frame shows its next document: by then the
# leaving document's handlers have run. With `move`, the page itself sends the frame there.
FRAMED_LEAVER = """<iframe id="f" src="%(frame)s"></iframe><script>
let frameLoads = 0;
const frame = document.getElementById('f');
frame.addEventListener('load', () => {
  if (++frameLoads === 1 && '%(move)s') frame.src = '%(move)s';
  if (frameLoads === 2) beacon('frame-moved', true);
});
</script>"""

# A sandboxed frame reports the answer to a call, and its own origin.
SANDBOXED_CALL = """<!doctype html><script>
window.__ORLO_SHELL_INTERNALS__.invoke('set_zoom', {percent: 100}).then(
  (v) => ({ok: true, value: v}), (e) => ({ok: false, error: String(e)})).then(
  (r) => navigator.sendBeacon('%(hub)s/report',
    JSON.stringify({key: 'sandboxed-' + location.hash.slice(1), value: [self.origin, r]})));
</script>"""


def download(url, filename):
    return ("return await invoke('download_file', {params: {url: %r, filename: %r, "
            "language: 'en-US', user_agent: 'OrloE2E/1.0', page_url: location.href}});" %
            (url, filename))


def refused(command):
    return {'ok': False, 'error': 'Command %s not allowed by ACL' % command}


ADMITTED = {'ok': True, 'value': None}


class GateTest(unittest.TestCase):
    def setUp(self):
        self.home = tempfile.mkdtemp(prefix='orlo-e2e-')
        self.hub = Hub()
        self.app = Origin(self.hub, '127.0.0.1', PORT)
        self.other_port = Origin(self.hub, '127.0.0.1', free_port())
        self.other_host = Origin(self.hub, '127.0.0.2', PORT)
        self.program = None

    def tearDown(self):
        if self.program:
            self.program.stop()
        for origin in (self.app, self.other_port, self.other_host):
            origin.close()
        shutil.rmtree(self.home, ignore_errors=True)

    def test_configured_origin_admitted_other_origins_refused(self):
        hub, app = self.hub, self.app
        frame_html = FRAME % app.base
        self.other_port.routes['/frame.html'] = lambda h: send(h, 200, frame_html, 'text/html')
        app.page('/index.html', '<p>configured</p>')
        app.page('/framed.html', '<iframe src="%s/frame.html"></iframe>' % self.other_port.base)
        for origin in (self.other_port, self.other_host):
            origin.page('/elsewhere.html', '<p>elsewhere</p>', hub_base=app.base)
        self.program = Program(APP, self.home)
        hub.wait_shown('/index.html')

        self.assertEqual(hub.invoke('set_zoom', {'percent': 100}), ADMITTED)
        # Admitted by the gate but served by no one: a shell key that is none of the thirteen.
        self.assertEqual(hub.invoke('path:join', {}),
                         {'ok': False, 'error': 'Command path:join not found'})
        # Names the gate has no entry for, near-misses of a command included.
        for name in ('no_such_command', 'Set_Zoom', 'set_zoom '):
            self.assertEqual(hub.invoke(name, {'percent': 100}), refused(name))

        # A frame of another origin inside the configured page.
        hub.post("location.href = '/framed.html';")
        hub.wait_shown('/framed.html')
        self.assertEqual(hub.wait_report('frame'), refused('set_zoom'))
        self.assertEqual(hub.invoke('set_zoom', {'percent': 100}), ADMITTED)

        # The same window showing another port, then another host on the configured port.
        for origin in (self.other_port, self.other_host):
            hub.post("location.href = '%s/elsewhere.html';" % origin.base)
            shown = hub.wait_shown('/elsewhere.html')
            self.assertEqual(shown['url'], origin.base + '/elsewhere.html')
            self.assertEqual(hub.invoke('set_zoom', {'percent': 100}), refused('set_zoom'))
            self.assertEqual(hub.invoke('quit_app'), refused('quit_app'))

        # Back on the configured origin, the window's page is admitted again.
        hub.post("location.href = '%s/index.html?again';" % app.base)
        hub.wait_shown('/index.html?again')
        self.assertEqual(hub.invoke('set_zoom', {'percent': 100}), ADMITTED)

        # Back through the history: each page, restored or loaded again, is judged by its own
        # address.
        for path, answer in [('/elsewhere.html', refused('set_zoom')),
                             ('/elsewhere.html', refused('set_zoom')), ('/framed.html', ADMITTED)]:
            hub.post('history.back();')
            hub.wait_shown(path)
            self.assertEqual(hub.invoke('set_zoom', {'percent': 100}), answer, path)
        self.assertIsNone(self.program.process.poll())


    def downloads(self):
        folder = os.path.join(self.home, 'Downloads')
        return sorted(os.listdir(folder)) if os.path.isdir(folder) else []

    def test_calls_from_leaving_documents_are_refused(self):
        hub, app, other = self.hub, self.app, self.other_port
        app.routes['/marker.bin'] = lambda h: send(h, 200, b'marker', 'application/octet-stream')
        other.routes['/secret.bin'] = lambda h: send(h, 200, b'secret', 'application/octet-stream')
        leaver = LEAVER % {'files': other.base}
        app.page('/index.html', '<p>configured</p>')
        app.page('/landing.html', '<p>landing</p>')
        other.page('/leaving-page.html', leaver, hub_base=app.base)
        other.routes['/leaving-frame.html'] = lambda h: send(
            h, 200, LEAVING_FRAME % {'files': other.base, 'away': app.base + '/not-here.html'},
            'text/html')
        app.page('/framed.html', FRAMED_LEAVER % {'frame': other.base + '/leaving-frame.html',
                                                  'move': ''})
        other.routes['/moved-frame.html'] = lambda h: send(
            h, 200, LEAVER_WITH_CHILD % {'files': other.base}, 'text/html')
        app.page('/moves-its-frame.html', FRAMED_LEAVER % {
            'frame': other.base + '/moved-frame.html', 'move': app.base + '/not-here.html'})
        self.program = Program(APP, self.home)
        hub.wait_shown('/index.html')

        # A frame of another origin moving itself to the configured origin (a 404 there).
        hub.post("location.href = '/framed.html';")
        hub.wait_shown('/framed.html')
        hub.wait_report('frame-moved')
        # The frames share the page's web process, whose messages the program takes in order:
        # once this call is answered, the leaving frame's calls have been judged.
        self.assertEqual(hub.run(download(app.base + '/marker.bin', 'marker-1.bin'))['value'],
                         ADMITTED)

        # A frame of another origin that the configured page sends to its own origin.
        hub.post("location.href = '/moves-its-frame.html';")
        hub.wait_shown('/moves-its-frame.html')
        hub.wait_report('frame-moved')
        self.assertEqual(hub.run(download(app.base + '/marker.bin', 'marker-2.bin'))['value'],
                         ADMITTED)

        # The window itself showing a page of another origin, leaving for the configured one.
        hub.post("location.href = '%s/leaving-page.html';" % other.base)
        hub.wait_shown('/leaving-page.html')
        hub.post("location.href = '%s/landing.html';" % app.base)
        hub.wait_shown('/landing.html')
        self.assertEqual(hub.run(download(app.base + '/marker.bin', 'marker-3.bin'))['value'],
                         ADMITTED)

        self.assertEqual(self.downloads(), ['marker-1.bin', 'marker-2.bin', 'marker-3.bin'])
        asked = [item[1] for item in list(hub.requests.queue)]
        self.assertFalse([path for path in asked if path.startswith('/secret.bin')], asked)
        self.assertIsNone(self.program.process.poll())
        self.assertEqual(hub.invoke('set_zoom', {'percent': 100}), ADMITTED)

    def test_sandboxed_frames_of_the_configured_origin_are_refused(self):
        hub, app = self.hub, self.app
        app.routes['/call.html'] = lambda h: send(h, 200, SANDBOXED_CALL % {'hub': app.base},
                                                  'text/html')
        frames = [('open', ''), ('scripts', 'allow-scripts'),
                  ('same-origin', 'allow-scripts allow-same-origin')]
        app.page('/index.html', ''.join(
            '<iframe %s src="/call.html#%s"></iframe>' %
            ('sandbox="%s"' % flags if flags else '', name) for name, flags in frames))
        self.program = Program(APP, self.home)
        hub.wait_shown('/index.html')
        # An opaque origin is untrusted by its page's own choice, whatever its address.
        self.assertEqual(hub.wait_report('sandboxed-open'), [app.base, ADMITTED])
        self.assertEqual(hub.wait_report('sandboxed-scripts'), ['null', refused('set_zoom')])
        self.assertEqual(hub.wait_report('sandboxed-same-origin'), [app.base, ADMITTED])

    def test_oversized_arguments_and_cut_names_are_refused(self):
        hub, app = self.hub, self.app
        frame_html = """<!doctype html><script>
window.__ORLO_SHELL_INTERNALS__.invoke('set_zoom', {percent: 100, pad: 'x'.repeat(5 << 20)})
  .then((v) => ({ok: true, value: v}), (e) => ({ok: false, error: String(e)})).then(
  (r) => navigator.sendBeacon('%s/report', JSON.stringify({key: 'big-frame', value: r})));
</script>""" % app.base
        self.other_port.routes['/frame.html'] = lambda h: send(h, 200, frame_html, 'text/html')
        app.page('/index.html', '<p>configured</p>')
        app.page('/framed.html', '<iframe src="%s/frame.html"></iframe>' % self.other_port.base)
        self.program = Program(APP, self.home)
        hub.wait_shown('/index.html')

        # Larger than any command takes: refused in the caller's own web process, before the
        # text crosses to the program, from the configured page and from a frame of another
        # origin alike.
        pad = 'x' * (5 << 20)
        too_large = {'ok': False, 'error': (
            'the arguments of command set_zoom are %d bytes long; at most 4194304 are taken' %
            (len(pad) + len('{"percent":100,"pad":""}')))}
        answer = hub.run("return await invoke('set_zoom', {percent: 100, pad: '%s'.repeat(%d)});"
                         % ('x', len(pad)))['value']
        self.assertEqual(answer, too_large)
        hub.post("location.href = '/framed.html';")
        hub.wait_shown('/framed.html')
        self.assertEqual(hub.wait_report('big-frame'), too_large)

        # A name runs only when it is a command's name to the last character.
        for name in ('set_zoom\u0000x', 'set_zoom\ud800', 'set_zoom\u0000'):
            answer = hub.run('return await invoke("%s", {percent: 100});' % name)['value']
            self.assertEqual(answer, {'ok': False,
                                      'error': 'Command name contains a NUL or a surrogate'}, name)
        self.assertEqual(hub.invoke('set_zoom', {'percent': 100}), ADMITTED)
        self.assertIsNone(self.program.process.poll())


if __name__ == '__main__':
    unittest.main()
