"""The activation shortcut (Ctrl+Shift+Y in this application) toggles every window. Events
within 300 ms of the last counted one are passed over: a quick press and release toggles once,
a combination held down longer toggles again when it is released."""

import subprocess
import time
import unittest

from program import ProgramTestCase, key_grabbed, wait_until, x_windows

GUARD = 0.3
CONTROL_SHIFT = 4 | 1  # X modifier masks


class ShortcutTest(ProgramTestCase):
    PORT = 23826

    def setUp(self):
        super().setUp()
        self.site.page('/index.html', '<title>Shortcut</title><body>shortcut</body>')
        self.last_counted = 0.0

    def xdotool(self, *args):
        subprocess.run(['xdotool'] + list(args), check=True, timeout=10)

    def past_the_guard(self):
        # The program counted the last event before its effect was seen; an event within the
        # guard after it would be passed over.
        wait = self.last_counted + GUARD + 0.15 - time.monotonic()
        if wait > 0:
            time.sleep(wait)

    def seen(self):
        self.last_counted = time.monotonic()

    def press(self):
        self.past_the_guard()
        self.xdotool('key', 'ctrl+shift+y')

    def test_toggles_all_windows_with_the_guard(self):
        program = self.start('orlo-e2e-program-shortcut')
        self.wait_visible(1)
        # Events within the guard after set-up are passed over; set-up grabs the keys, so the
        # guard has surely begun once the grab is seen.
        wait_until(lambda: key_grabbed('y', CONTROL_SHIFT), what='the shortcut grabbed')
        self.seen()

        self.press()
        self.wait_hidden('hidden by the shortcut')
        self.seen()
        self.press()
        self.wait_visible(1, 'shown by the shortcut')
        self.seen()

        # Two quick presses: the second falls within the guard.
        self.past_the_guard()
        self.xdotool('key', '--delay', '50', 'ctrl+shift+y', 'ctrl+shift+y')
        self.wait_hidden('hidden by the first of two quick presses')
        self.seen()
        # Had the second press counted, the window would be back within this second.
        deadline = time.monotonic() + 1.0
        while time.monotonic() < deadline:
            self.assertEqual(x_windows(), [], 'the second quick press toggled again')
            time.sleep(0.05)

        # Held for longer than the guard: the press shows, the release hides again.
        self.past_the_guard()
        self.xdotool('keydown', 'ctrl+shift+y')
        self.wait_visible(1, 'shown by the press')
        time.sleep(GUARD + 0.2)  # holding the keys down is the input itself
        self.xdotool('keyup', 'ctrl+shift+y')
        self.wait_hidden('hidden again by the late release')
        self.assertTrue(program.running())


if __name__ == '__main__':
    unittest.main()
