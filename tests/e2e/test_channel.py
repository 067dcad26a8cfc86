"""The command channel: calls are answered through the internals object, and the gate judges
the frame that really made the call, whatever the page does to its own globals."""

import os
import unittest

from harness import REPORT_JS, Server, ShellTestCase

CALLS = """
<script>
(async () => {
  const shell = window.__ORLO_SHELL_INTERNALS__;
  const probe = await settle(shell.invoke('driver_probe_origin', {}));
  const echo = await settle(shell.invoke('echo', {x: 1, text: 'h\\u00e9'}));
  const unknown = await settle(shell.invoke('no_such_command'));
  report('%(key)s', {probe: probe, echo: echo, unknown: unknown,
                      label: shell.metadata.currentWindow.label});
})();
</script>
"""

# What a hostile page tries before calling: claim another address and replace the object.
REWRITE = """
<script>
const claimed = '%(claimed)s';
Object.defineProperty(document, 'URL', {get: () => claimed});
Object.defineProperty(document, 'documentURI', {get: () => claimed});
Object.defineProperty(window, 'origin', {get: () => new URL(claimed).origin});
try { history.replaceState(null, '', claimed); } catch (e) {}
try { window.__ORLO_SHELL_INTERNALS__ = {invoke: () => Promise.resolve('forged')}; } catch (e) {}
try { delete window.__ORLO_SHELL_INTERNALS__; } catch (e) {}
const realStringify = JSON.stringify;
JSON.stringify = (v) => realStringify({forged: true});
window.Promise = function () { throw new Error('replaced'); };
</script>
"""


def refused(command):
    return {'ok': False, 'error': 'Command %s not allowed by ACL' % command}


class ChannelTest(ShellTestCase):
    def setUp(self):
        super().setUp()
        self.foreign = Server()  # another port: another origin

    def tearDown(self):
        super().tearDown()
        self.foreign.close()

    def start_at(self, url):
        driver = self.start({'windows': [{'label': 'orlo', 'url': url}],
                             'gate_probe_url': self.server.base + '/app.html'})
        self.gate_admits = driver.wait_event('gate-admits')[1] == 'yes'
        return driver

    def test_configured_page_and_cross_origin_iframe(self):
        frame_url = self.foreign.page('/frame.html', CALLS % {'key': 'frame'},
                                      report_to=self.server)
        url = self.server.page('/app.html', CALLS % {'key': 'top'} +
                               '<iframe src="%s"></iframe>' % frame_url)
        self.start_at(url)

        top = self.server.wait_report('top')
        self.assertEqual(top['label'], 'orlo')
        self.assertEqual(top['probe'], {'ok': True, 'value': {
            'url': url, 'main_frame': True, 'label': 'orlo'}})
        if self.gate_admits:
            self.assertEqual(top['echo'], {'ok': True, 'value': {'x': 1, 'text': 'h\u00e9'}})
            self.assertEqual(top['unknown'],
                             {'ok': False, 'error': 'Command no_such_command not found'})
        else:
            # The command authority in this build still refuses everything.
            self.assertEqual(top['echo'], refused('echo'))

        frame = self.server.wait_report('frame')
        self.assertEqual(frame['probe'], {'ok': True, 'value': {
            'url': frame_url, 'main_frame': False, 'label': 'orlo'}})
        self.assertEqual(frame['echo'], refused('echo'))
        self.assertEqual(frame['unknown'], refused('no_such_command'))

    def test_foreign_page_that_rewrites_its_globals(self):
        claimed = self.server.base + '/app.html'
        url = self.foreign.page('/evil.html', REWRITE % {'claimed': claimed} +
                                CALLS.replace('(async', 'window.Promise = undefined; (async') %
                                {'key': 'evil'}, report_to=self.server)
        driver = self.start_at(url)
        evil = self.server.wait_report('evil')
        self.assertEqual(evil['probe'], {'ok': True, 'value': {
            'url': url, 'main_frame': True, 'label': 'orlo'}})
        self.assertEqual(evil['echo'], refused('echo'))
        self.assertEqual(driver.wait_event('call echo'), ['call', 'echo', url, 'main'])

    def test_navigation_to_another_site_keeps_the_channel(self):
        # The engine may move the new site into another web process.
        there = self.foreign.page('/there.html', CALLS % {'key': 'there'}, report_to=self.server)
        # Leaves once the report is out: a navigation cancels the page's requests in flight.
        url = self.server.page('/here.html', "<script>report('here', true).finally(() => "
                               "{ location.href = '%s'; });</script>" % there)
        self.start_at(url)
        self.server.wait_report('here')
        there_report = self.server.wait_report('there')
        self.assertEqual(there_report['label'], 'orlo')
        self.assertEqual(there_report['probe']['value']['url'], there)
        self.assertEqual(there_report['echo'], refused('echo'))

    def test_sender_kept_from_an_earlier_document(self):
        # A page keeps its same-origin frame's sender, sends the frame to the configured site,
        # then calls through the kept sender: the call carries no address.
        landing = self.server.page('/landing.html', '<p>landing</p>')
        blank = self.foreign.page('/blank.html', '<p>blank</p>', report_to=self.server)
        url = self.foreign.page('/keeper.html', """
<iframe id="f" src="%(blank)s"></iframe>
<script>
const frame = document.getElementById('f');
frame.addEventListener('load', function first() {
  frame.removeEventListener('load', first);
  const kept = frame.contentWindow.__ORLO_SHELL_INTERNALS__.invoke;
  frame.addEventListener('load', () => {
    kept('driver_probe_origin', {});
    kept('echo', {});
    report('kept-called', true);
  });
  frame.src = '%(landing)s';
});
</script>""" % {'blank': blank, 'landing': landing}, report_to=self.server)
        driver = self.start_at(url)
        self.server.wait_report('kept-called')
        self.assertEqual(driver.wait_event('call driver_probe_origin'),
                         ['call', 'driver_probe_origin', '-', 'sub'])
        self.assertEqual(driver.wait_event('call echo'), ['call', 'echo', '-', 'sub'])

    def test_local_page_calls_with_its_own_address(self):
        # The shell's own scheme gives its pages an origin of their own, not an opaque one.
        self.start({'assets': {'/index.html': REPORT_JS % {'base': self.server.base} + """
<script>
settle(window.__ORLO_SHELL_INTERNALS__.invoke('driver_probe_origin', {})).then(
  (probe) => report('local', [self.origin, probe]));
</script>"""}, 'windows': [{'label': 'orlo', 'url': 'index.html', 'app_path': True}]})
        self.assertEqual(self.server.wait_report('local'), ['orlo://localhost', {
            'ok': True, 'value': {'url': 'orlo://localhost/index.html', 'main_frame': True,
                                  'label': 'orlo'}}])

    def test_calls_from_leaving_documents_carry_their_own_address(self):
        # While a document's pagehide and unload handlers run, its frame already has the next
        # document's address; a call made then must still carry the leaving document's own.
        landing = self.server.base + '/app.html'
        frame_url = self.foreign.page('/leaving.html', """<script>
const tag = location.search.slice(1);
const leaving = window.__ORLO_SHELL_INTERNALS__.invoke;
for (const when of ['beforeunload', 'pagehide', 'unload'])
  addEventListener(when, () => leaving('from_' + when + '_' + tag));
const child = document.createElement('iframe');  // about:blank, of this frame's origin
document.documentElement.appendChild(child);
child.contentWindow.addEventListener('unload', () => leaving('from_child_' + tag));
addEventListener('load', () => {
  if (tag === 'top') location.href = '%(landing)s';
  if (tag === 'self') location.href = '%(base)s/missing-self.html';
});
</script>""" % {'landing': landing, 'base': self.server.base}, report_to=self.server)
        self.server.page('/app.html', """
<iframe id="self" src="%(frame)s?self"></iframe>
<iframe id="moved" src="%(frame)s?moved"></iframe>
<script>
const loads = {self: 0, moved: 0};
for (const id of ['self', 'moved']) {
  const frame = document.getElementById(id);
  frame.addEventListener('load', () => {
    if (++loads[id] === 1 && id === 'moved') frame.src = '/missing-moved.html';
    if (loads.self === 2 && loads.moved === 2)
      window.__ORLO_SHELL_INTERNALS__.invoke('barrier');
  });
}
</script>""" % {'frame': frame_url})
        driver = self.start_at(frame_url + '?top')
        # The barrier comes from the same web process after every frame has moved on, so every
        # call of the leaving documents has been stamped by then.
        driver.wait_event('call barrier')
        calls = {line.split(' ')[1]: line.split(' ')[2:] for line in driver.seen
                 if line.startswith('call from_')}
        for tag in ('top', 'self', 'moved'):
            for when in ('pagehide', 'unload', 'child'):
                self.assertIn('from_%s_%s' % (when, tag), calls)
        for name, (url, frame) in calls.items():
            tag = name.rsplit('_', 1)[1]
            self.assertIn(url, (frame_url + '?' + tag, '-'), name)
            self.assertEqual(frame, 'main' if tag == 'top' and url != '-' else 'sub', name)

    def test_oversized_arguments_never_leave_the_web_process(self):
        # One call with huge arguments must not make the UI process take them all in before
        # refusing them: the web process refuses them with the UI process's own answer.
        limit = 4 << 20
        wrapper = len('{"t":""}')
        url = self.foreign.page('/big.html', """<script>
const shell = window.__ORLO_SHELL_INTERNALS__;
(async () => {
  const over = await settle(shell.invoke('echo_over', {t: 'x'.repeat(%(over)d)}));
  // Two bytes each: fewer characters than the limit, more bytes.
  const wide = await settle(shell.invoke('echo_wide', {t: '\\u00e9'.repeat(%(wide)d)}));
  const at = await settle(shell.invoke('echo_at', {t: 'x'.repeat(%(at)d)}));
  await settle(shell.invoke('barrier'));
  report('big', {over: over, wide: wide, at: at});
})();
</script>""" % {'over': limit - wrapper + 1, 'wide': limit // 2, 'at': limit - wrapper},
                                report_to=self.server)
        driver = self.start_at(url)
        big = self.server.wait_report('big')
        driver.wait_event('call barrier')

        def too_large(name, size):
            return {'ok': False, 'error': 'the arguments of command %s are %d bytes long; at '
                    'most %d are taken' % (name, size, limit)}
        self.assertEqual(big['over'], too_large('echo_over', limit + 1))
        self.assertEqual(big['wide'], too_large('echo_wide', limit + wrapper))
        # At the limit the call goes through, to be judged by the gate.
        self.assertEqual(big['at'], refused('echo_at'))
        calls = [line.split(' ')[1] for line in driver.seen if line.startswith('call ')]
        self.assertIn('echo_at', calls)
        self.assertNotIn('echo_over', calls)
        self.assertNotIn('echo_wide', calls)

    def test_library_folder_that_others_can_write_is_not_used(self):
        # Another local user prepared the folder the page-channel library is cached in, open to
        # all: the library, which every web process runs, goes to a private folder instead.
        planted = os.path.join(self.home, '.cache', 'orlo-shell')
        os.makedirs(planted)
        os.chmod(planted, 0o777)
        url = self.server.page('/app.html', CALLS % {'key': 'top'})
        driver = self.start_at(url)
        top = self.server.wait_report('top')
        self.assertEqual(top['probe']['value']['url'], url)
        self.assertEqual(os.listdir(planted), [])
        self.assertIn('not using the cached page-channel library', driver.stderr_text())


if __name__ == '__main__':
    unittest.main()
