"""The command gate in the real program: pages of the configured origin may call the program's
commands; pages of any other origin in the same window, and frames of other origins, may not."""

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


if __name__ == '__main__':
    unittest.main()
