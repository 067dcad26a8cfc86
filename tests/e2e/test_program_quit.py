"""Ending the program: the desktop's end signals (SIGTERM, SIGINT, SIGHUP) and closing the last
window end it as quitting does, with exit status 0, the window's geometry and the last address
saved. Ten starts and quits leave nothing in the temporary folder, and the web engine's cache is
in the XDG cache folder."""

import json
import os
import signal
import subprocess
import unittest

from program import PRODUCT, ProgramTestCase, close_window, wait_until

APP = 'orlo-e2e-program-quit'

# Reports its address once loaded and its inner size after every resize.
PAGE = """<title>Quit</title><body><script>
report('loaded', location.href);
window.addEventListener('resize', () => report('size', [innerWidth, innerHeight]));
</script></body>"""


class QuitTest(ProgramTestCase):
    PORT = 23851

    def setUp(self):
        super().setUp()
        self.index = self.site.page('/index.html', PAGE)

    def state(self):
        path = os.path.join(self.config_dir(), '.window-state.json')
        with open(path) as f:
            return json.load(f)

    def last_url(self):
        with open(os.path.join(self.config_dir(), 'last-url.txt')) as f:
            return f.read()

    def start_and_resize(self, width, height):
        """Starts the program, waits for its page and gives its window a size of our choosing,
        which the page has seen (so the program has, too)."""
        program = self.start(APP)
        self.assertEqual(self.site.wait_report('loaded'), self.index)
        [window] = self.wait_visible(1)
        subprocess.run(['xdotool', 'windowsize', '--sync', window, str(width), str(height)],
                       check=True, timeout=30)
        self.site.wait_report('size', where=lambda size: size == [width, height])
        return program, window

    def test_end_signals_save_and_exit_with_zero(self):
        for number, name in enumerate(['SIGTERM', 'SIGINT', 'SIGHUP']):
            with self.subTest(signal=name):
                for path in ('.window-state.json', 'last-url.txt'):
                    if os.path.exists(os.path.join(self.config_dir(), path)):
                        os.remove(os.path.join(self.config_dir(), path))
                width = 640 + 10 * number
                program, _ = self.start_and_resize(width, 620)
                program.process.send_signal(getattr(signal, name))
                self.assertEqual(program.wait_exit(), 0)
                main = self.state()['orlo']
                self.assertEqual((main['width'], main['height']), (width, 620))
                self.assertTrue(main['visible'])
                self.assertEqual(self.last_url(), self.index)

    def test_closing_the_last_window_saves_its_geometry(self):
        program, window = self.start_and_resize(700, 640)
        close_window(window)
        self.assertEqual(program.wait_exit(), 0)
        main = self.state()['orlo']
        self.assertEqual((main['width'], main['height']), (700, 640))
        self.assertEqual(self.last_url(), self.index)

    def test_starts_and_quits_leave_no_temporary_files(self):
        temporary = os.path.join(self.home, 'tmp')
        os.makedirs(temporary)
        for _ in range(10):
            program = self.start(APP, env={'TMPDIR': temporary})
            self.assertEqual(self.site.wait_report('loaded'), self.index)
            program.process.send_signal(signal.SIGTERM)
            self.assertEqual(program.wait_exit(), 0)
        self.assertEqual(os.listdir(temporary), [])

    def test_web_engine_cache_is_in_the_cache_folder(self):
        self.start(APP)
        self.site.wait_report('loaded')
        cache = os.path.join(self.home, '.cache', PRODUCT)
        wait_until(lambda: os.path.isdir(cache) and os.listdir(cache),
                   what='the web engine cache under $XDG_CACHE_HOME/%s' % PRODUCT)
        self.assertFalse(os.path.exists(os.path.join(self.home, '.config', PRODUCT, 'cache')))


if __name__ == '__main__':
    unittest.main()
