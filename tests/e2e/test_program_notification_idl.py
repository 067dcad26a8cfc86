"""The page's Notification in the real program has the web platform's shape: the web-platform
tests' idlharness.js (from the npm package wpt-runner, installed by scripts/setup.sh into
tests/scripts) checks it against the Notifications API's interface, as the notifications
folder's idlharness test does."""

import json
import os
import unittest

from program import ProgramTestCase

APP = 'orlo-e2e-program-keys'
HERE = os.path.dirname(os.path.abspath(__file__))
HARNESS = os.path.join(HERE, '..', 'scripts', 'node_modules', 'wpt-runner', 'testharness')


def read(path):
    with open(path, encoding='utf-8') as f:
        return f.read()


class NotificationIdlTest(ProgramTestCase):
    PORT = 23881

    def test_the_idlharness_checks_of_notification_pass(self):
        for name in ('testharness.js', 'idlharness.js', 'webidl2.js'):
            self.site.file('/wpt/' + name, 'text/javascript; charset=utf-8',
                           read(os.path.join(HARNESS, name)))
        idl = read(os.path.join(HERE, 'fixtures', 'notifications.idl'))
        deps = read(os.path.join(HERE, 'fixtures', 'notifications-deps.idl'))
        self.site.page('/index.html', """<title>Notification IDL</title>
<script src="/wpt/testharness.js"></script>
<script src="/wpt/webidl2.js"></script>
<script src="/wpt/idlharness.js"></script>
<script>
add_completion_callback((tests) => report('results',
  tests.map((t) => ({name: t.name, passed: t.status === t.PASS, message: t.message}))));
const idl_array = new IdlArray();
idl_array.add_untested_idls(%s);
idl_array.add_idls(%s);
idl_array.add_objects({Notification: ['notification']});
self.notification = new Notification('title');
idl_array.test();
</script>""" % (json.dumps(deps), json.dumps(idl)))
        self.start(APP)
        results = self.site.wait_report('results')
        self.assertGreater(len(results), 40, results)
        failed = [(r['name'], r['message']) for r in results if not r['passed']]
        self.assertEqual(failed, [])


if __name__ == '__main__':
    unittest.main()
