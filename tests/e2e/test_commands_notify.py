"""send_notification in the real program reaches a real notification daemon (dunst on the
test's session bus) and answers that the native side neither reports clicks nor suppresses."""

import os
import shutil
import subprocess
import tempfile
import unittest

from command_pages import Hub, Origin, Program
from harness import private_env, wait_until

APP = 'orlo-e2e-commands-notify'
PORT = 23933  # the configured origin of tests/e2e/apps/commands_notify.json


def notification(id, title, silent=False):
    return {'params': {'id': id, 'title': title, 'body': title + ' body', 'icon': '',
                       'silent': silent}}


class NotifyTest(unittest.TestCase):
    def setUp(self):
        self.home = tempfile.mkdtemp(prefix='orlo-e2e-')
        self.env = private_env(self.home)
        self.processes = []
        self.spawn(['dunst'], 'dunst.log')
        wait_until(self.daemon_running, what='dunst on the session bus')
        self.monitor_log = self.spawn(
            ['dbus-monitor', '--session',
             "interface='org.freedesktop.Notifications',member='Notify'"], 'monitor.log')
        # The monitor listens once it has seen a probe of its own.
        wait_until(self.probe_seen, what='dbus-monitor listening')

        self.hub = Hub()
        self.app = Origin(self.hub, '127.0.0.1', PORT)
        self.app.page('/index.html', '<p>notifications</p>')
        self.program = Program(APP, self.home)
        self.hub.wait_shown('/index.html')

    def tearDown(self):
        self.program.stop()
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

    def notify_calls(self):
        """Each Notify call the monitor saw, as one text."""
        return ['method call' + call for call in self.monitor_text().split('method call')[1:]]

    def test_send_notification_reaches_the_daemon(self):
        answer = self.hub.invoke('send_notification', notification('greeting-1', 'Orlo e2e one'))
        self.assertEqual(answer, {'ok': True, 'value': {'nativeClick': False,
                                                        'suppressed': False}})
        self.assertEqual(list(answer['value']), ['nativeClick', 'suppressed'])
        wait_until(lambda: 'Orlo e2e one' in self.monitor_text(), what='Notify seen')
        call = next(c for c in self.notify_calls() if 'Orlo e2e one' in c)
        self.assertIn('"Orlo e2e one body"', call)
        self.assertIn('"sound-name"', call)

        # A refused id shows nothing: the marker sent after it is the next Notify.
        refused = self.hub.invoke('send_notification', notification('bad id!', 'Orlo e2e refused'))
        self.assertEqual(refused, {'ok': False,
                                   'error': "Notification id must be alphanumeric, '-' or '_'"})
        answer = self.hub.invoke('send_notification',
                                 notification('marker_2', 'Orlo e2e marker', silent=True))
        self.assertTrue(answer['ok'], answer)
        wait_until(lambda: 'Orlo e2e marker' in self.monitor_text(), what='marker seen')
        self.assertNotIn('Orlo e2e refused', self.monitor_text())
        marker = next(c for c in self.notify_calls() if 'Orlo e2e marker' in c)
        self.assertNotIn('"sound-name"', marker)
        self.assertEqual(self.hub.invoke('close_notification', {'id': 'greeting-1'}),
                         {'ok': True, 'value': None})

        # The daemon really holds it.
        def in_history():
            subprocess.run(['dunstctl', 'close-all'], env=self.env, timeout=10)
            history = subprocess.run(['dunstctl', 'history'], env=self.env, capture_output=True,
                                     text=True, timeout=10).stdout
            return 'Orlo e2e one' in history

        wait_until(in_history, what='the notification in dunst history')


if __name__ == '__main__':
    unittest.main()
