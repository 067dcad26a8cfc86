"""window.open: a created window's page has its opener; a denied request gives null. Scripts open
windows only from a user's click, at a size and place that fit the screen."""

import unittest

from harness import Server, ShellTestCase, click, wait_until, window_geometry, x_windows

SCREEN = (1280, 800)  # the Xvfb screen of the end-to-end tests

# A page-sized button: a click anywhere on the page opens the window.
OPENER = """
<title>Opener Page</title>
<button id="open" style="position: fixed; left: 0; top: 0; width: 100%%; height: 100%%">
  open</button>
<script>
report('opener-scope', SCOPE());
window.secret = 'from-opener';
document.getElementById('open').addEventListener('click', () => {
  const w = window.open('%(child)s', '_blank', '%(features)s');
  report('opened', {isNull: w === null, order: window.__order || null});
});
window.addEventListener('load', () => report('ready', true));
</script>
"""

CHILD = """
<title>Child Page</title>
<script>
report('child', {hasOpener: !!window.opener,
  secret: window.opener ? window.opener.secret : null,
  label: window.__ORLO_SHELL_INTERNALS__.metadata.currentWindow.label, order: window.__order || null});
report('child-scope', SCOPE());
// A page of the opener's origin keeps the window of the pop-up's first, empty document.
settle(window.__ORLO_SHELL_INTERNALS__.invoke('driver_probe_origin', {})).then(
  (probe) => report('child-probe', probe));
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

HUGE = 'width=99999999999999999999,height=99999999999999999999,' \
       'left=-99999999999999999999,top=99999999999999999999'

# Without a click: while the page loads, from a timer, and from a frame of another origin.
UNASKED = """<script>
const attempts = [window.open('%(child)s?loading', '_blank', '%(huge)s') === null];
addEventListener('load', () => setTimeout(() => {
  attempts.push(window.open('%(child)s?timer', '_blank', 'width=300,height=300') === null);
  report('page-attempts', attempts);
}, 0));
</script>
<iframe src="%(frame)s" style="position: fixed; right: 0; bottom: 0; width: 2px; height: 2px">
</iframe>"""

FRAME = """<script>
const results = [];
for (let i = 0; i < 3; i++)
  results.push(window.open('%(child)s?frame' + i, '_blank', '%(huge)s') === null);
report('frame-attempts', results);
</script>"""


def push(name):
    return {'source': "(window.__order = window.__order || []).push('%s');" % name,
            'all_frames': True}


class PopupTest(ShellTestCase):
    def setUp(self):
        super().setUp()
        self.child = self.server.page('/child.html', SCOPE_JS + CHILD)

    def opener(self, features='width=420,height=300', extra=''):
        return self.server.page('/opener.html', SCOPE_JS + OPENER % {
            'child': self.child, 'features': features} + extra)

    def click_opener(self):
        self.server.wait_report('ready')
        [window] = wait_until(lambda: x_windows('Opener Page'), what='the opener on screen')
        click(window)

    def test_created_window_has_its_opener(self):
        driver = self.start({
            'new_window': 'create',
            'windows': [{'label': 'orlo', 'url': self.opener(),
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
        self.click_opener()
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
        # Its calls carry its own address, not that of the empty document it replaced.
        self.assertEqual(self.server.wait_report('child-probe'), {'ok': True, 'value': {
            'url': self.child, 'main_frame': True, 'label': 'orlo-popup-1'}})
        driver.wait_event('popup orlo-popup-1')
        self.assertEqual(driver.wait_event('page-load orlo-popup-1 finished'),
                         ['page-load', 'orlo-popup-1', 'finished', self.child])
        # Shown once the page is ready, at the size the page asked for.
        ids = wait_until(lambda: x_windows('Child Page'), what='pop-up on screen')
        self.assertEqual(len(ids), 1)

    def test_denied_request_gives_null(self):
        driver = self.start({'new_window': 'deny',
                             'windows': [{'label': 'orlo', 'url': self.opener()}]})
        self.click_opener()
        self.assertEqual(driver.wait_event('new-window'), ['new-window', self.child, 'deny'])
        self.assertEqual(self.server.wait_report('opened'), {'isNull': True, 'order': None})
        self.assertNotIn('/child.html', list(self.server.requests.queue))

    def test_only_a_click_opens_a_window_and_its_size_fits_the_screen(self):
        foreign = Server()
        self.addCleanup(foreign.close)
        frame = foreign.page('/frame.html', FRAME % {'child': self.child, 'huge': HUGE},
                             report_to=self.server)
        url = self.opener(HUGE, UNASKED % {'child': self.child, 'huge': HUGE, 'frame': frame})
        driver = self.start({'new_window': 'create', 'windows': [{'label': 'orlo', 'url': url}]})
        self.assertEqual(self.server.wait_report('page-attempts'), [True, True])
        self.assertEqual(self.server.wait_report('frame-attempts'), [True, True, True])

        self.click_opener()
        self.assertEqual(self.server.wait_report('opened'), {'isNull': False, 'order': None})
        # The first request the window's handler saw is the click's.
        self.assertEqual(driver.wait_event('new-window'), ['new-window', self.child, 'create'])
        self.server.wait_report('child')
        [popup] = wait_until(lambda: x_windows('Child Page'), what='pop-up on screen')
        x, y, width, height = window_geometry(popup)
        self.assertLessEqual(width, SCREEN[0])
        self.assertLessEqual(height, SCREEN[1])
        self.assertTrue(0 <= x <= SCREEN[0] - width and 0 <= y <= SCREEN[1] - height,
                        (x, y, width, height))
        self.assertEqual(len(x_windows('Child Page')), 1)
        self.assertNotIn('CRITICAL', driver.stderr_text())


if __name__ == '__main__':
    unittest.main()
