"""The program installed from its Debian package: the package, built by CPack from the build,
installs with apt; the installed program, started as its desktop entry says, shows the site in a
window whose class is the entry's StartupWMClass, so that docks group its windows under the
entry; removing the package leaves nothing of it behind. (tests/install checks the package's
fields and files and runs lintian over it.)

The package is the end-to-end application under names of its own (apps/shell_install.json), so
it never meets an installed copy of the program. Installing needs root, as in CI; a lock on the
machine keeps two build folders from installing it at the same time."""

import fcntl
import glob
import json
import os
import re
import shutil
import subprocess
import tempfile
import unittest

from program import ProgramTestCase, wait_until, x_windows

with open(os.path.join(os.path.dirname(__file__), 'apps', 'shell_install.json')) as f:
    NAMES = json.load(f)
BINARY = NAMES['mainBinaryName']
IDENTIFIER = NAMES['identifier']
LOCK = '/tmp/orlo-e2e-package-install.lock'
APT_ENV = dict(os.environ, DEBIAN_FRONTEND='noninteractive')


def run(command, **options):
    # No time limit of its own: packing and apt take what a busy machine gives them, and a run
    # that hangs meets CI's limit.
    return subprocess.run(command, capture_output=True, text=True, **options)


def installed_status():
    status = run(['dpkg-query', '-W', '-f=${db:Status-Status}', BINARY])
    return status.stdout.strip() if status.returncode == 0 else 'not-installed'


class PackageInstallTest(ProgramTestCase):
    PORT = 23861

    def setUp(self):
        if os.geteuid() != 0:
            self.skipTest('installing a package needs root')
        lock = open(LOCK, 'w')
        self.addCleanup(lock.close)

        def locked():
            try:
                fcntl.flock(lock, fcntl.LOCK_EX | fcntl.LOCK_NB)
                return True
            except BlockingIOError:
                return False

        wait_until(locked, 600, 'the package-install lock')
        self.work = tempfile.mkdtemp(prefix='orlo-package-')
        self.addCleanup(shutil.rmtree, self.work, ignore_errors=True)
        super().setUp()

    def purge(self):
        if installed_status() != 'not-installed':
            purged = run(['apt-get', 'purge', '-y', '-o', 'DPkg::Lock::Timeout=300', BINARY],
                         env=APT_ENV)
            self.assertEqual(purged.returncode, 0, purged.stdout + purged.stderr)

    def build_package(self):
        config = os.path.join(os.environ['ORLO_E2E_BIN'], 'packaging', BINARY,
                              'CPackConfig.cmake')
        built = run(['cpack', '--config', config, '-B', self.work])
        self.assertEqual(built.returncode, 0, built.stdout + built.stderr)
        packages = glob.glob(os.path.join(self.work, '*.deb'))
        self.assertEqual(len(packages), 1, packages)
        return packages[0]

    def test_package_installs_runs_and_removes(self):
        package = self.build_package()
        fields = [run(['dpkg-deb', '-f', package, name]).stdout.strip()
                  for name in ('Package', 'Version')]
        self.assertEqual(fields, [BINARY, NAMES['version']])

        # A copy left by an interrupted run goes first.
        self.purge()
        self.addCleanup(self.purge)
        installed = run(['apt-get', 'install', '-y', '--no-install-recommends',
                         '-o', 'DPkg::Lock::Timeout=300', './' + os.path.basename(package)],
                        cwd=self.work, env=APT_ENV)
        self.assertEqual(installed.returncode, 0, installed.stdout + installed.stderr)
        self.assertEqual(installed_status(), 'installed')
        listed = run(['dpkg-query', '-L', BINARY]).stdout.split('\n')
        paths = [path for path in listed if path.startswith('/')]
        entry_path = '/usr/share/applications/%s.desktop' % IDENTIFIER
        self.assertLessEqual({'/usr/bin/' + BINARY, entry_path,
                              '/usr/share/metainfo/%s.metainfo.xml' % IDENTIFIER,
                              '/usr/share/icons/hicolor/256x256/apps/%s.png' % IDENTIFIER},
                             set(paths))

        with open(entry_path) as f:
            entry = dict(line.split('=', 1) for line in f.read().splitlines() if '=' in line)
        self.assertEqual(entry['Exec'], '/usr/bin/' + BINARY)
        self.site.page('/index.html', '<title>Installed</title>')
        program = self.start(entry['Exec'])
        self.site.wait_request('/index.html')
        window = self.wait_visible(1, 'the installed program\'s window')[0]
        wm_class = run(['xprop', '-id', window, 'WM_CLASS']).stdout
        match = re.search(r'"([^"]*)", "([^"]*)"', wm_class)
        self.assertIsNotNone(match, wm_class)
        self.assertEqual(match.groups(), (BINARY, entry['StartupWMClass']))
        program.stop()

        self.purge()
        self.assertEqual(installed_status(), 'not-installed')
        for path in paths:
            if os.path.isdir(path) and not os.path.islink(path):
                # A folder stays only while another package owns it too.
                if os.path.exists(path):
                    self.assertEqual(run(['dpkg-query', '-S', path]).returncode, 0, path)
            else:
                self.assertFalse(os.path.lexists(path), path + ' is left')


if __name__ == '__main__':
    unittest.main()
