"""set_zoom, webview_navigate, update_theme_mode and quit_app acting on the program's real
window."""

import json
import shutil
import subprocess
import tempfile
import unittest

from command_pages import Hub, Origin, Program, find_file
from harness import wait_until

APP = 'orlo-e2e-commands-window'
PORT = 23932  # the configured origin of tests/e2e/apps/commands_window.json

# In-page bounded wait: resolves with the value once `probe` gives a truthy one.
WAIT_JS = """
window.waitFor = (probe, ms = 20000) => new Promise((resolve, reject) => {
  const end = Date.now() + ms;
  const check = () => {
    const value = probe();
    if (value) resolve(value);
    else if (Date.now() > end) reject(new Error('timed out: ' + probe));
    else setTimeout(check, 20);
  };
  check();
});
"""


class WindowCommandsTest(unittest.TestCase):
    def setUp(self):
        self.home = tempfile.mkdtemp(prefix='orlo-e2e-')
        self.hub = Hub()
        self.app = Origin(self.hub, '127.0.0.1', PORT)
        for name in ('index', 'two'):
            self.app.page('/%s.html' % name, '<script>%s</script><p>%s</p>' % (WAIT_JS, name))
        self.program = Program(APP, self.home)
        self.hub.wait_shown('/index.html')

    def tearDown(self):
        if self.program.process.poll() not in (None, 0):
            print('program stderr:\n' + self.program.stderr_text())
        self.program.stop()
        self.app.close()
        shutil.rmtree(self.home, ignore_errors=True)

    def zoom_to(self, percent, width_before):
        """Sets the zoom and waits until the page's layout width has changed."""
        answer = self.hub.invoke('set_zoom', {'percent': percent})
        self.assertEqual(answer, {'ok': True, 'value': None}, percent)
        step = self.hub.run('return await waitFor(() => innerWidth !== %d && innerWidth);' %
                            width_before)
        self.assertTrue(step['ok'], step)
        return step['value']

    def test_set_zoom_scales_the_page(self):
        # A window just shown may not have its size yet: wait for the first layout width.
        first = self.hub.run('return await waitFor(() => innerWidth > 0 && innerWidth);')
        self.assertTrue(first['ok'], first)
        width = first['value']
        for percent, factor in [(125, 1.25), (10, 0.3), (500, 2.0)]:
            zoomed = self.zoom_to(percent, width)
            self.assertAlmostEqual(width / zoomed, factor, delta=0.02 * factor, msg=percent)
            self.assertEqual(self.zoom_to(100, zoomed), width)
        refused = self.hub.invoke('set_zoom', {'percent': '125'})
        self.assertFalse(refused['ok'])
        self.assertTrue(refused['error'].startswith(
            'invalid args `percent` for command `set_zoom`: '), refused)
        self.assertEqual(self.hub.run('return innerWidth;')['value'], width)

    def test_update_theme_mode_sets_the_window_theme(self):
        query = "matchMedia('(prefers-color-scheme: dark)').matches"
        theme = 'await __ORLO_NATIVE__.window.getCurrentWindow().theme()'
        self.assertEqual(self.hub.run('return [%s, %s];' % (query, theme))['value'],
                         [False, 'light'])
        for mode, dark in [('dark', True), ('Dark', False), ('dark', True), ('', False)]:
            self.assertEqual(self.hub.invoke('update_theme_mode', {'mode': mode}),
                             {'ok': True, 'value': None})
            step = self.hub.run('await waitFor(() => %s === %s); return %s;' %
                                (query, 'true' if dark else 'false', theme))
            self.assertEqual(step, {'ok': True, 'value': 'dark' if dark else 'light'}, mode)

    def test_webview_navigate_reload_back_forward_home(self):
        hub = self.hub
        hub.post("location.href = '/two.html';")
        hub.wait_shown('/two.html')
        for action, path in [('back', '/index.html'), ('forward', '/two.html'),
                             ('reload', '/two.html'), ('home', '/index.html')]:
            hub.post("await invoke('webview_navigate', {action: '%s'});" % action)
            shown = hub.wait_shown(path)
            if action == 'reload':
                self.assertEqual((shown['nav'], shown['persisted']), ('reload', False))
            if action == 'home':
                self.assertEqual((shown['nav'], shown['persisted']), ('navigate', False))
        self.assertEqual(hub.invoke('webview_navigate', {'action': 'Reload'}), {
            'ok': False,
            'error': "Unknown webview_navigate action 'Reload' (expected reload|back|forward|home)"})

    def window_size(self):
        """The size of the program's X window once it is mapped: the program shows its main
        window after the first page has loaded, which may come after the page reported in."""
        def mapped():
            found = subprocess.run(['xdotool', 'search', '--onlyvisible', '--pid',
                                    str(self.program.process.pid)], capture_output=True,
                                   text=True, timeout=10).stdout.split()
            return found if len(found) == 1 else None
        window = wait_until(mapped, what='one visible window of the program')[0]
        geometry = subprocess.run(['xdotool', 'getwindowgeometry', '--shell', window],
                                  capture_output=True, text=True, timeout=10).stdout
        values = dict(line.split('=') for line in geometry.split())
        return int(values['WIDTH']), int(values['HEIGHT'])

    def test_quit_app_saves_the_window_state_and_exits_with_0(self):
        size = self.window_size()
        self.hub.post("await invoke('quit_app');")
        self.assertEqual(self.program.wait_exit(), 0)
        states = find_file(self.home, '.window-state.json')
        self.assertEqual(len(states), 1, states)
        with open(states[0]) as f:
            state = json.load(f)
        self.assertIn('orlo', state)
        main = state['orlo']
        self.assertEqual((main['width'], main['height']), size, main)
        self.assertEqual((main['visible'], main['maximized']), (True, False), main)


if __name__ == '__main__':
    unittest.main()
