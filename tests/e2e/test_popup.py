"""window.open: a created window's page has its opener; a denied request gives null."""

import unittest

from harness import ShellTestCase, wait_until, x_windows

OPENER = """
<script>
report('opener-scope', SCOPE());
window.secret = 'from-opener';
window.addEventListener('load', () => {
  const w = window.open('%(child)s', '_blank', 'width=420,height=300');
  report('opened', {isNull: w === null, order: window.__order || null});
});
</script>
"""

CHILD = """
<title>Child Page</title>
<script>
report('child', {hasOpener: !!window.opener,
  secret: window.opener ? window.opener.secret : null,
  label: window.__ORLO_SHELL_INTERNALS__.metadata.currentWindow.label, order: window.__order || null});
report('child-scope', SCOPE());
</script>
"""

# Top-level let, const and class of the window's own scripts, as the page sees them.
SCOPE_JS = """
<script>
function SCOPE() {
  return {popupLet: typeof popupLet === 'undefined' ? null : popupLet,
          PopupClass: typeof PopupClass, openerConst: typeof openerConst,
          seenByNextScript: window.__seen || null};
}
</script>
"""


def push(name):
    return {'source': "(window.__order = window.__order || []).push('%s');" % name,
            'all_frames': True}


class PopupTest(ShellTestCase):
    def setUp(self):
        super().setUp()
        self.child = self.server.page('/child.html', SCOPE_JS + CHILD)
        self.url = self.server.page('/opener.html', SCOPE_JS + OPENER % {'child': self.child})

    def test_created_window_has_its_opener(self):
        driver = self.start({
            'new_window': 'create',
            'windows': [{'label': 'orlo', 'url': self.url,
                         'scripts': [push('shared'), push('opener-only'),
                                     {'source': "'use strict'; const openerConst = 1;"}]}],
            'popup_scripts': [push('shared'), push('popup-only'),
                              {'source': "let popupLet = 'p'; class PopupClass {}"},
                              {'source': "window.__seen = typeof popupLet;"}]})
        # A window's own scripts keep the scoping of scripts: their top-level let, const and
        # class belong to the page, and none of them runs in the other window.
        self.assertEqual(self.server.wait_report('opener-scope'), {
            'popupLet': None, 'PopupClass': 'undefined', 'openerConst': 'number',
            'seenByNextScript': None})
        self.assertEqual(driver.wait_event('new-window'), ['new-window', self.child, 'create'])
        self.assertEqual(self.server.wait_report('opened'),
                         {'isNull': False, 'order': ['shared', 'opener-only']})
        # The pop-up runs its own scripts, not its opener's, though WebKit makes them share.
        self.assertEqual(self.server.wait_report('child'), {
            'hasOpener': True, 'secret': 'from-opener', 'label': 'orlo-popup-1',
            'order': ['shared', 'popup-only']})
        self.assertEqual(self.server.wait_report('child-scope'), {
            'popupLet': 'p', 'PopupClass': 'function', 'openerConst': 'undefined',
            'seenByNextScript': 'string'})
        driver.wait_event('popup orlo-popup-1')
        self.assertEqual(driver.wait_event('page-load orlo-popup-1 finished'),
                         ['page-load', 'orlo-popup-1', 'finished', self.child])
        # Shown once the page is ready, at the size the page asked for.
        ids = wait_until(lambda: x_windows('Child Page'), what='pop-up on screen')
        self.assertEqual(len(ids), 1)

    def test_denied_request_gives_null(self):
        driver = self.start({'new_window': 'deny',
                             'windows': [{'label': 'orlo', 'url': self.url}]})
        self.assertEqual(driver.wait_event('new-window'), ['new-window', self.child, 'deny'])
        self.assertEqual(self.server.wait_report('opened'), {'isNull': True, 'order': None})
        self.assertNotIn('/child.html', list(self.server.requests.queue))


if __name__ == '__main__':
    unittest.main()
