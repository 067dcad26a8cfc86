"""The tray: its menu in the user's language, further windows "orlo-1", "orlo-2" from its New
Window item and from a second start with multi_window, Hide and Show for every window, and
Quit. The desktop's tray host is played by tests/e2e/tray_host.cpp."""

import os
import unittest

from harness import unloadable_libraries_env
from program import ProgramTestCase

LABELLED = """<title>Labelled</title><body><script>
report('loaded', window.__ORLO_SHELL_INTERNALS__.metadata.currentWindow.label);
</script></body>"""

ENGLISH = ['New Window', 'Hide', 'Show', 'Quit']
SIMPLIFIED = ['新建窗口', '隐藏', '显示', '退出']
TRADITIONAL = ['新增視窗', '隱藏', '顯示', '結束']


class TrayTest(ProgramTestCase):
    PORT = 23825

    def setUp(self):
        super().setUp()
        self.site.page('/index.html', LABELLED)

    def test_menu_follows_the_language(self):
        tray = self.start_tray_host()
        cases = [
            ({'LANG': 'en_US.UTF-8'}, ENGLISH),
            ({'LANG': 'zh_CN.UTF-8'}, SIMPLIFIED),
            ({'LANG': 'zh_SG.UTF-8'}, SIMPLIFIED),
            ({'LANG': 'zh_TW.UTF-8'}, TRADITIONAL),
            ({'LANG': 'en_US.UTF-8', 'LC_ALL': 'zh_HK.UTF-8'}, TRADITIONAL),
            ({'LANG': 'zh_CN.UTF-8', 'LC_ALL': 'de_DE.UTF-8'}, ENGLISH),
        ]
        for env, labels in cases:
            with self.subTest(env=env):
                program = self.start('orlo-e2e-program-multi', lang=env['LANG'], env=env)
                tray.expect_item(program)
                self.assertEqual(tray.menu(), labels)
                tray.click(labels[3])  # Quit
                self.assertEqual(program.wait_exit(), 0)

    def test_further_windows_hide_show_and_quit(self):
        tray = self.start_tray_host()
        program = self.start('orlo-e2e-program-multi')
        self.assertEqual(self.site.wait_report('loaded'), 'orlo')
        tray.expect_item(program)
        self.wait_visible(1)

        tray.click('New Window')
        self.assertEqual(self.site.wait_report('loaded'), 'orlo-1')
        self.wait_visible(2, 'the main window and orlo-1')

        second = self.start('orlo-e2e-program-multi', args=['again'])
        self.assertEqual(second.wait_exit(), 0)
        self.assertEqual(self.site.wait_report('loaded'), 'orlo-2')
        self.wait_visible(3, 'the main window, orlo-1 and orlo-2')

        tray.click('Hide')
        self.wait_hidden('every window hidden from the tray')
        tray.click('Show')
        self.wait_visible(3, 'every window shown from the tray')
        self.assertTrue(program.running())

        tray.click('Quit')
        self.assertEqual(program.wait_exit(), 0)

    def test_the_item_appears_when_the_librarys_bus_connection_comes_late(self):
        # On a busy machine the library's watch may see the tray host's name before its own bus
        # connection is there; it then never registers the item by itself.
        tray = self.start_tray_host()
        program = self.start('orlo-e2e-program-multi',
                             env={'LD_PRELOAD': os.environ['ORLO_E2E_LATE_SESSION_BUS']})
        self.assertEqual(self.site.wait_report('loaded'), 'orlo')
        tray.expect_item(program)
        program.wait_log('[shell] no tray host took the tray item; it is made again')
        self.assertEqual(tray.menu(), ENGLISH)
        tray.click('Quit')
        self.assertEqual(program.wait_exit(), 0)

    def test_without_the_indicator_library_the_program_runs_without_a_tray(self):
        env = unloadable_libraries_env(os.path.join(self.home, 'lib'),
                                       'libayatana-appindicator3.so.1')
        program = self.start('orlo-e2e-program-multi', env=env)
        self.assertEqual(self.site.wait_report('loaded'), 'orlo')
        program.wait_log('[shell] no tray icon: libayatana-appindicator3.so.1 ')
        self.wait_visible(1)
        self.assertTrue(program.running())


if __name__ == '__main__':
    unittest.main()
