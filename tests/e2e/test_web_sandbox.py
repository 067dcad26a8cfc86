"""The web processes run in bubblewrap's sandbox where the machine allows it: a page's web
process lives in a mount namespace of its own and sees neither the user's home nor the profile.
Checked from inside the web process, through the test build's probe."""

import os
import subprocess
import unittest

from harness import ShellTestCase

PROBE = """<script>
const probe = window.__orloTestProbe;
report('probe', probe ? {
  ns: probe('ns', ''),
  home: probe('list', '%(home)s'),
  secret: probe('read', '%(home)s/secret.txt'),
  profile: probe('list', '%(profile)s'),
  cookies: probe('read', '%(profile)s/cookies.sqlite'),
} : null);
</script>"""

NO_SANDBOX = 'web pages run without a sandbox'


def bubblewrap_works():
    """Whether bubblewrap can create its namespaces on this machine (some containers forbid it)."""
    try:
        return subprocess.run(
            ['/usr/bin/bwrap', '--unshare-all', '--die-with-parent', '--ro-bind', '/', '/',
             '--proc', '/proc', '--dev', '/dev', 'true'],
            capture_output=True, timeout=30).returncode == 0
    except OSError:
        return False


class WebSandboxTest(ShellTestCase):
    def test_a_pages_web_process_sees_neither_the_home_nor_the_profile(self):
        with open(os.path.join(self.home, 'secret.txt'), 'w') as f:
            f.write('only for the user')
        # The driver's default profile: WebKit's data and the cookie store.
        profile = os.path.join(self.home, '.local', 'share', 'orlo-e2e-driver')
        url = self.server.page('/probe.html', PROBE % {'home': self.home, 'profile': profile})
        driver = self.start({'windows': [{'label': 'orlo', 'url': url}]})
        seen = self.server.wait_report('probe')
        self.assertIsNotNone(seen, 'the driver was built without the web-process probe')
        self.assertTrue(os.path.exists(os.path.join(profile, 'cookies.sqlite')))
        own_namespace = os.readlink('/proc/%d/ns/mnt' % driver.process.pid)

        if not bubblewrap_works():
            # Said once, and the page still runs.
            self.assertEqual(driver.stderr_text().count(NO_SANDBOX), 1, driver.stderr_text())
            self.assertEqual(seen['ns'], own_namespace)
            self.skipTest('bubblewrap cannot create namespaces on this machine')

        self.assertNotIn(NO_SANDBOX, driver.stderr_text())
        self.assertNotEqual(seen['ns'], own_namespace)
        self.assertTrue(seen['secret'].startswith('error:'), seen['secret'])
        self.assertNotIn('secret.txt', seen['home'])
        self.assertTrue(seen['cookies'].startswith('error:'), seen['cookies'])
        # WebKit lends its web process the media keys folder alone, for encrypted media.
        if not seen['profile'].startswith('error:'):
            self.assertLessEqual(set(seen['profile'].split()), {'mediakeys'}, seen['profile'])


if __name__ == '__main__':
    unittest.main()
