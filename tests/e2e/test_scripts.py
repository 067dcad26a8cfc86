"""Document-start scripts run in registration order, before the page's own scripts, in every
frame or in the top frame only."""

import unittest

from harness import Server, ShellTestCase


def script(name, all_frames):
    return {'source': "(window.__order = window.__order || []).push('%s');" % name,
            'all_frames': all_frames}


FRAME_REPORT = """
<script>report('%(key)s', {order: window.__order || [],
  internals: typeof window.__ORLO_SHELL_INTERNALS__});</script>
"""


class ScriptsTest(ShellTestCase):
    def test_order_and_frames(self):
        foreign = Server()
        self.addCleanup(foreign.close)
        same = self.server.page('/same.html', FRAME_REPORT % {'key': 'same-origin frame'})
        cross = foreign.page('/cross.html', FRAME_REPORT % {'key': 'cross-origin frame'},
                             report_to=self.server)
        url = self.server.page('/top.html', FRAME_REPORT % {'key': 'top'} +
                               '<iframe src="%s"></iframe><iframe src="%s"></iframe>' %
                               (same, cross))
        self.start({'windows': [{'label': 'orlo', 'url': url, 'scripts': [
            script('a-all', True), script('b-top', False), script('c-all', True),
            script('d-top', False)]}]})
        self.assertEqual(self.server.wait_report('top'),
                         {'order': ['a-all', 'b-top', 'c-all', 'd-top'], 'internals': 'object'})
        for key in ('same-origin frame', 'cross-origin frame'):
            self.assertEqual(self.server.wait_report(key),
                             {'order': ['a-all', 'c-all'], 'internals': 'object'}, key)

    def test_internals_object_cannot_be_replaced(self):
        url = self.server.page('/props.html', """
<script>
const before = window.__ORLO_SHELL_INTERNALS__;
try { window.__ORLO_SHELL_INTERNALS__ = {}; } catch (e) {}
try { delete window.__ORLO_SHELL_INTERNALS__; } catch (e) {}
try { before.invoke = null; } catch (e) {}
report('props', {same: window.__ORLO_SHELL_INTERNALS__ === before,
  invoke: typeof before.invoke, enumerable: Object.keys(window).includes('__ORLO_SHELL_INTERNALS__'),
  setter: typeof window.__ORLO_SHELL_SET_LABEL__});
</script>""")
        self.start({'windows': [{'label': 'orlo-7', 'url': url}]})
        self.assertEqual(self.server.wait_report('props'), {
            'same': True, 'invoke': 'function', 'enumerable': False, 'setter': 'undefined'})


if __name__ == '__main__':
    unittest.main()
