"""Notifications in the real program, through a real notification daemon (dunst on the test's
session bus): shown under the product's name; a click on one brings its window forward and fires
the page's "click" at once; close() and a replacement by tag take the bubble off the screen; an
icon at a web address arrives as the notification's image. The badge shows as the tray icon's
label (the tray host is tests/e2e/tray_host.cpp) and as the launcher's count."""

import ctypes
import ctypes.util
import json
import os
import re
import shutil
import struct
import subprocess
import tempfile
import unittest
import zlib

from command_pages import Hub, Origin, Program, send
from harness import private_env, unloadable_libraries_env, wait_until
from program import IDENTIFIER, TrayHost, focused_window, x_windows

APP = 'orlo-e2e-commands-notify'
PORT = 23933  # the configured origin of tests/e2e/apps/commands_notify.json


def notification(id, title, silent=False):
    return {'params': {'id': id, 'title': title, 'body': title + ' body', 'icon': '',
                       'silent': silent}}


def png(width, height, rgb):
    """A small PNG of one colour."""
    def chunk(kind, data):
        return (struct.pack('>I', len(data)) + kind + data +
                struct.pack('>I', zlib.crc32(kind + data) & 0xffffffff))
    rows = b''.join(b'\x00' + bytes(rgb) * width for _ in range(height))
    return (b'\x89PNG\r\n\x1a\n' +
            chunk(b'IHDR', struct.pack('>IIBBBBB', width, height, 8, 2, 0, 0, 0)) +
            chunk(b'IDAT', zlib.compress(rows)) + chunk(b'IEND', b''))


def focus_nothing():
    """Takes the keyboard focus away from every window, as switching to another program does."""
    x11 = ctypes.CDLL(ctypes.util.find_library('X11'))
    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x11.XSetInputFocus.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_ulong]
    x11.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
    x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
    display = x11.XOpenDisplay(None)
    if not display:
        raise AssertionError('cannot open the X display')
    try:
        x11.XSetInputFocus(display, 1, 1, 0)  # PointerRoot, RevertToPointerRoot, CurrentTime
        x11.XSync(display, 0)
    finally:
        x11.XCloseDisplay(display)


# Raises a notification in the page and waits until the program has shown it.
RAISE = """
const n = new Notification(%(title)s, %(options)s);
window.raised = window.raised || {};
window.raised[%(title)s] = n;
n.onclick = () => beacon('clicked', {title: n.title, focused: document.hasFocus()});
await new Promise((resolve, reject) => { n.onshow = resolve; n.onerror = reject; });
return n.title;
"""


class NotifyTest(unittest.TestCase):
    def setUp(self):
        self.home = tempfile.mkdtemp(prefix='orlo-e2e-')
        self.env = private_env(self.home)
        self.processes = []
        self.tray = None
        self.spawn(['dunst'], 'dunst.log')
        wait_until(self.daemon_running, what='dunst on the session bus')
        self.monitor_log = self.spawn(
            ['dbus-monitor', '--session',
             "interface='org.freedesktop.Notifications'",
             "type='signal',interface='com.canonical.Unity.LauncherEntry'"], 'monitor.log')
        # The monitor listens once it has seen a probe of its own.
        wait_until(self.probe_seen, what='dbus-monitor listening')
        subprocess.run(['dunstctl', 'close-all'], env=self.env, timeout=10)
        # The desktop's tray host, before the program registers its tray.
        self.tray = TrayHost()

        self.hub = Hub()
        self.app = Origin(self.hub, '127.0.0.1', PORT)
        self.app.page('/index.html', '<p>notifications</p>')
        self.program = Program(APP, self.home)
        self.hub.wait_shown('/index.html')

    def tearDown(self):
        self.program.stop()
        if self.tray:
            self.tray.stop()
        for process in self.processes:
            process.terminate()
            process.wait(timeout=10)
        self.app.close()
        shutil.rmtree(self.home, ignore_errors=True)

    def spawn(self, command, log):
        path = os.path.join(self.home, log)
        with open(path, 'w') as out:
            self.processes.append(subprocess.Popen(command, stdout=out, stderr=subprocess.STDOUT,
                                                   env=self.env))
        return path

    def daemon_running(self):
        result = subprocess.run(
            ['gdbus', 'call', '--session', '--dest', 'org.freedesktop.DBus', '--object-path',
             '/org/freedesktop/DBus', '--method', 'org.freedesktop.DBus.NameHasOwner',
             'org.freedesktop.Notifications'], capture_output=True, text=True, timeout=10)
        return 'true' in result.stdout

    def probe_seen(self):
        subprocess.run(['gdbus', 'call', '--session', '--dest', 'org.freedesktop.Notifications',
                        '--object-path', '/org/freedesktop/Notifications', '--method',
                        'org.freedesktop.Notifications.Notify', 'probe', '0', '', 'probe', '',
                        '[]', '{}', '1000'], capture_output=True, timeout=10)
        return 'probe' in self.monitor_text()

    def monitor_text(self):
        with open(self.monitor_log) as f:
            return f.read()

    def messages(self, kind, member):
        """Each message of that kind ('method call', 'signal') and member the monitor saw."""
        parts = re.split(r'\n(?=method call|method return|signal|error)', self.monitor_text())
        return [p for p in parts if p.startswith(kind) and 'member=' + member + '\n' in p]

    def notify_call(self, title):
        return wait_until(lambda: next((c for c in self.messages('method call', 'Notify')
                                        if '"%s"' % title in c), None), what='Notify ' + title)

    def dunst(self, *args):
        return subprocess.run(['dunstctl'] + list(args), env=self.env, capture_output=True,
                              text=True, timeout=10).stdout.strip()

    def raise_notification(self, title, **options):
        answer = self.hub.run(RAISE % {'title': json.dumps(title),
                                       'options': json.dumps(options)})
        self.assertEqual(answer, {'ok': True, 'value': title})

    def test_send_notification_reaches_the_daemon(self):
        answer = self.hub.invoke('send_notification', notification('greeting-1', 'Orlo e2e one'))
        # dunst offers actions: the program reports clicks itself.
        self.assertEqual(answer, {'ok': True, 'value': {'nativeClick': True,
                                                        'suppressed': False}})
        self.assertEqual(list(answer['value']), ['nativeClick', 'suppressed'])
        call = self.notify_call('Orlo e2e one')
        self.assertIn('string "Halvek"', call)  # the product's name, not the executable's
        self.assertIn('"Orlo e2e one body"', call)
        self.assertIn('"sound-name"', call)
        self.assertIn('string "default"', call)

        # A refused id shows nothing: the marker sent after it is the next Notify.
        refused = self.hub.invoke('send_notification', notification('bad id!', 'Orlo e2e refused'))
        self.assertEqual(refused, {'ok': False,
                                   'error': "Notification id must be alphanumeric, '-' or '_'"})
        answer = self.hub.invoke('send_notification',
                                 notification('marker_2', 'Orlo e2e marker', silent=True))
        self.assertTrue(answer['ok'], answer)
        marker = self.notify_call('Orlo e2e marker')
        self.assertNotIn('Orlo e2e refused', self.monitor_text())
        self.assertNotIn('"sound-name"', marker)

    def test_a_failed_download_of_the_web_view_sends_the_download_error(self):
        """As a failed download_file does through the page: the same title and text."""
        self.app.routes['/gone.pdf'] = lambda h: send(h, 404, b'gone', 'text/plain')
        self.hub.run("const a = document.createElement('a'); a.href = '/gone.pdf';"
                     "a.download = 'gone.pdf'; document.body.appendChild(a); a.click();"
                     "a.remove(); return null;")
        self.assertIn('string "Download failed: gone.pdf"', self.notify_call('Download Error'))

    def test_a_click_brings_the_window_forward_and_the_page_hears_it_at_once(self):
        [window] = wait_until(lambda: x_windows(), what='the main window on screen')
        self.raise_notification('Orlo click me')
        focus_nothing()
        wait_until(lambda: focused_window() != window, what='the focus taken away')
        # The daemon's default action: what a click on the bubble does.
        self.dunst('action', '0')
        clicked = self.hub.wait_report('clicked')
        self.assertEqual(clicked['title'], 'Orlo click me')
        wait_until(lambda: focused_window() == window, what='the sending window focused')

    def test_close_and_a_replacement_by_tag_withdraw_the_bubble(self):
        self.raise_notification('Orlo tagged one', tag='inbox')
        self.raise_notification('Orlo tagged two', tag='inbox')
        self.raise_notification('Orlo closed')
        self.assertEqual(self.hub.run("window.raised['Orlo closed'].close(); return 1;"),
                         {'ok': True, 'value': 1})
        # Withdrawn bubbles go to the daemon's history; only the replacement stays on screen.
        wait_until(lambda: len(self.messages('method call', 'CloseNotification')) == 2,
                   what='two bubbles withdrawn')
        wait_until(lambda: self.dunst('count', 'displayed') == '1',
                   what='one notification on screen')
        history = self.dunst('history')
        self.assertIn('Orlo tagged one', history)
        self.assertIn('Orlo closed', history)
        self.assertNotIn('Orlo tagged two', history)

    def test_a_web_icon_arrives_as_the_notifications_image(self):
        icon = png(3, 2, (200, 40, 20))
        self.app.routes['/icon.png'] = lambda handler: send(handler, 200, icon, 'image/png')
        self.hub.run("document.cookie = 'icon_session=s42; path=/'; return 1;")
        self.raise_notification('Orlo with icon', icon='/icon.png')
        _, _, headers = self.hub.wait_request('/icon.png')
        self.assertIn('icon_session=s42', headers.get('Cookie', ''))  # the page's cookies
        call = self.notify_call('Orlo with icon')
        self.assertIn('"image-data"', call)
        # struct {width, height, rowstride, alpha, bits, channels, pixels}, pixels as RGBA
        self.assertRegex(call, r'int32 3\s+int32 2\s+int32 12\s+boolean true\s+int32 8\s+int32 4')
        self.assertIn('c8 28 14 ff', call.replace('\n', ' '))
        self.assertNotIn('"http://127.0.0.1', call)  # no address left for the daemon

        # An icon that cannot be had: the notification comes without one.
        self.raise_notification('Orlo without icon', icon='/missing.png')
        call = self.notify_call('Orlo without icon')
        self.assertNotIn('"image-data"', call)

    def test_without_the_http_library_a_web_icon_is_left_out(self):
        self.program.stop()
        env = unloadable_libraries_env(os.path.join(self.home, 'lib'), 'libcurl.so.4')
        self.program = Program(APP, self.home, env=env)
        self.hub.wait_shown('/index.html')
        icon = png(3, 2, (200, 40, 20))
        self.app.routes['/icon.png'] = lambda handler: send(handler, 200, icon, 'image/png')
        self.raise_notification('Orlo icon not fetched', icon='/icon.png')
        self.assertNotIn('"image-data"', self.notify_call('Orlo icon not fetched'))

    def test_the_badge_shows_on_the_tray_icon_and_the_launcher(self):
        self.tray.expect_item(self.program)
        self.assertEqual(self.hub.run('await navigator.setAppBadge(3); return 1;'),
                         {'ok': True, 'value': 1})
        wait_until(lambda: self.tray.label() == '3', what='the tray label 3')
        launcher = 'string "application://%s.desktop"' % IDENTIFIER

        def updates():
            return [u for u in self.messages('signal', 'Update') if launcher in u]
        wait_until(lambda: updates(), what='a launcher count')
        self.assertRegex(updates()[-1], r'"count"\s+variant\s+int64 3')
        self.assertRegex(updates()[-1], r'"count-visible"\s+variant\s+boolean true')

        self.assertEqual(self.hub.run('await navigator.clearAppBadge(); return 1;'),
                         {'ok': True, 'value': 1})
        wait_until(lambda: self.tray.label() == '', what='the tray label cleared')
        wait_until(lambda: re.search(r'"count-visible"\s+variant\s+boolean false', updates()[-1]),
                   what='the launcher count cleared')

    def test_a_badge_without_a_number_is_a_flag_until_cleared(self):
        self.tray.expect_item(self.program)
        launcher = 'string "application://%s.desktop"' % IDENTIFIER

        def updates():
            return [u for u in self.messages('signal', 'Update') if launcher in u]
        self.assertEqual(self.hub.run('await navigator.setAppBadge(); return 1;'),
                         {'ok': True, 'value': 1})
        wait_until(lambda: self.tray.label() == '\u2022', what='the tray label "\u2022"')
        wait_until(lambda: updates() and re.search(r'"urgent"\s+variant\s+boolean true',
                                                   updates()[-1]),
                   what='the launcher asked for attention')
        self.assertRegex(updates()[-1], r'"count-visible"\s+variant\s+boolean false')

        # Only a clear or a count of 0 takes it away.
        self.assertEqual(self.hub.run('await navigator.setAppBadge(0); return 1;'),
                         {'ok': True, 'value': 1})
        wait_until(lambda: self.tray.label() == '', what='the tray label cleared')
        wait_until(lambda: re.search(r'"urgent"\s+variant\s+boolean false', updates()[-1]),
                   what='the attention request withdrawn')


if __name__ == '__main__':
    unittest.main()
