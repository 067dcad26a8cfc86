"""Installing: `cmake --install` of the program into a DESTDIR, under any prefix, puts the
executable, its desktop entry, its window icon in the hicolor theme, its AppStream metainfo and
the package's documents there, named by the shell configuration, and nothing else. The
desktop's own validators accept the entry and the metainfo. An application built for another
site installs beside the program without sharing a file. The program's Debian package carries
the same files, names what the program needs and has lintian find no errors in it.
(tests/e2e/test_program_install.py installs a package, starts the program and removes it.)"""

import configparser
import glob
import json
import os
import re
import shutil
import stat
import subprocess
import tempfile
import unittest
import xml.etree.ElementTree as ElementTree

BUILD = os.environ['ORLO_BUILD_DIR']
SOURCE = os.environ['ORLO_SOURCE_DIR']


def shell_config(path):
    with open(path) as f:
        return json.load(f)


PROGRAM = shell_config(os.environ['ORLO_SHELL_CONFIG'])
# The end-to-end application packaged under names of its own (tests/install.cmake).
OTHER_SITE = shell_config(os.path.join(SOURCE, 'tests', 'e2e', 'apps', 'shell_install.json'))
ICON_SIZES = sorted(int(re.match(r'icon_(\d+)\.rgba\.br$', os.path.basename(path)).group(1))
                    for path in glob.glob(os.path.join(SOURCE, 'assets', 'icon_*.rgba.br')))


def install(destdir, prefix, component=None):
    command = ['cmake', '--install', BUILD, '--prefix', prefix]
    if component:
        command += ['--component', component]
    subprocess.run(command, env=dict(os.environ, DESTDIR=destdir), check=True,
                   capture_output=True, text=True)


def files_under(root):
    found = set()
    for folder, _, names in os.walk(root):
        for name in names:
            found.add(os.path.relpath(os.path.join(folder, name), root))
    return found


def expected_files(config):
    identifier, binary = config['identifier'], config['mainBinaryName']
    files = {
        'bin/' + binary,
        'share/applications/%s.desktop' % identifier,
        'share/metainfo/%s.metainfo.xml' % identifier,
        'share/doc/%s/copyright' % binary,
        'share/doc/%s/changelog.gz' % binary,
    }
    for size in ICON_SIZES:
        files.add('share/icons/hicolor/%dx%d/apps/%s.png' % (size, size, identifier))
    return files


def desktop_entry(path):
    parser = configparser.RawConfigParser(delimiters=('=',))
    parser.optionxform = str  # keys are case-sensitive
    parser.read(path, encoding='utf-8')
    return dict(parser['Desktop Entry'])


def exec_value(executable):
    """Exec= of an executable path, as the desktop entry format asks: plain when it has no
    reserved characters, else quoted with `"`, `` ` ``, `$`, `\\` escaped and `%` doubled, and
    every backslash of the result escaped once more."""
    if re.fullmatch(r'[A-Za-z0-9/._+-]+', executable):
        return executable
    quoted = re.sub(r'(["`$\\])', r'\\\1', executable).replace('%', '%%')
    return '"%s"' % quoted.replace('\\', '\\\\')


def package_names(field):
    """The package names of a Depends-style field, alternatives included."""
    return {re.sub(r'\s*\(.*\)$', '', name.strip()) for group in field.split(',')
            for name in group.split('|') if name.strip()}


def run(command):
    # No time limit of its own: packing and lintian take what a busy machine gives them, and a
    # run that hangs meets CI's limit.
    return subprocess.run(command, capture_output=True, text=True)


class InstallTreeTest(unittest.TestCase):

    def setUp(self):
        self.destdir = tempfile.mkdtemp(prefix='orlo-install-')
        self.addCleanup(shutil.rmtree, self.destdir, ignore_errors=True)

    def check_tree(self, config, root, prefix):
        identifier, binary = config['identifier'], config['mainBinaryName']
        executable = os.path.join(prefix, 'bin', binary)
        self.assertTrue(os.stat(os.path.join(root, 'bin', binary)).st_mode & stat.S_IXOTH)

        entry_path = os.path.join(root, 'share', 'applications', identifier + '.desktop')
        entry = desktop_entry(entry_path)
        self.assertEqual(entry['Type'], 'Application')
        self.assertEqual(entry['Name'], config['productName'])
        # The program takes no addresses: no field code.
        self.assertEqual(entry['Exec'], exec_value(executable))
        self.assertEqual(entry['Icon'], identifier)
        # GTK names the windows' class after the executable, first letter in capitals
        # (tests/e2e/test_program_install.py reads it from the running program's window).
        self.assertEqual(entry['StartupWMClass'], binary[0].upper() + binary[1:])
        self.assertEqual(entry['StartupNotify'], 'true')
        self.assertIn('Network', entry['Categories'].split(';'))
        checked = run(['desktop-file-validate', entry_path])
        self.assertEqual(checked.returncode, 0, checked.stdout + checked.stderr)
        self.assertNotIn('error', checked.stdout + checked.stderr)

        metainfo_path = os.path.join(root, 'share', 'metainfo', identifier + '.metainfo.xml')
        component = ElementTree.parse(metainfo_path).getroot()
        self.assertEqual(component.get('type'), 'desktop-application')
        self.assertEqual(component.findtext('id'), identifier)
        self.assertEqual(component.findtext('name'), config['productName'])
        self.assertTrue(component.findtext('summary'))
        self.assertTrue(component.findtext('description/p'))
        launchable = component.find('launchable')
        self.assertEqual((launchable.get('type'), launchable.text),
                         ('desktop-id', identifier + '.desktop'))
        self.assertIsNotNone(component.find('content_rating'))
        self.assertEqual([r.get('version') for r in component.findall('releases/release')],
                         [config['version']])
        checked = run(['appstreamcli', 'validate', '--no-net', '--explain', metainfo_path])
        self.assertEqual(checked.returncode, 0, checked.stdout + checked.stderr)

    def test_installs_under_any_prefix(self):
        # A whole install: the program's files and nothing of the test application's.
        for number, prefix in enumerate(('/usr', '/opt/orlo apps')):
            with self.subTest(prefix=prefix):
                destdir = os.path.join(self.destdir, str(number))
                install(destdir, prefix)
                root = destdir + prefix
                self.assertEqual(files_under(destdir),
                                 {os.path.join(prefix.lstrip('/'), path)
                                  for path in expected_files(PROGRAM)})
                self.check_tree(PROGRAM, root, prefix)

    def test_icons_are_the_programs_window_icon(self):
        install(self.destdir, '/usr')
        for size in ICON_SIZES:
            with self.subTest(size=size):
                png = os.path.join(self.destdir, 'usr', 'share', 'icons', 'hicolor',
                                   '%dx%d' % (size, size), 'apps', PROGRAM['identifier'] + '.png')
                # Decoded by ImageMagick, compared with the program's own pixels.
                decoded = subprocess.run(['convert', png, '-depth', '8', 'RGBA:-'],
                                         capture_output=True, check=True).stdout
                carried = subprocess.run(
                    ['brotli', '-d', '-c', os.path.join(SOURCE, 'assets', 'icon_%d.rgba.br' % size)],
                    capture_output=True, check=True).stdout
                self.assertEqual(len(decoded), size * size * 4)
                self.assertTrue(decoded == carried, 'the %d px icon differs' % size)

    def test_another_sites_build_installs_beside_the_program(self):
        install(self.destdir, '/usr', 'program')
        install(self.destdir, '/usr', 'e2e-install')
        program, other = expected_files(PROGRAM), expected_files(OTHER_SITE)
        self.assertFalse(program & other)
        self.assertEqual(files_under(os.path.join(self.destdir, 'usr')), program | other)
        self.check_tree(OTHER_SITE, os.path.join(self.destdir, 'usr'), '/usr')


    def test_debian_package(self):
        built = run(['cpack', '--config', os.path.join(BUILD, 'CPackConfig.cmake'), '-G', 'DEB',
                     '-B', self.destdir])
        self.assertEqual(built.returncode, 0, built.stdout + built.stderr)
        package = os.path.join(self.destdir, '%s_%s_%s.deb' % (
            PROGRAM['mainBinaryName'], PROGRAM['version'],
            run(['dpkg', '--print-architecture']).stdout.strip()))
        fields = {name: run(['dpkg-deb', '-f', package, name]).stdout.strip()
                  for name in ('Package', 'Version', 'Depends', 'Recommends', 'Maintainer')}
        self.assertEqual((fields['Package'], fields['Version']),
                         (PROGRAM['mainBinaryName'], PROGRAM['version']))
        # Linked libraries (found by dpkg-shlibdeps), and those the program opens itself.
        self.assertLessEqual({'libc6', 'libgtk-3-0', 'libwebkit2gtk-4.1-0', 'libcurl4',
                              'libayatana-appindicator3-1'}, package_names(fields['Depends']))
        self.assertLessEqual({'bubblewrap', 'hunspell-dictionary'},
                             package_names(fields['Recommends']))
        self.assertRegex(fields['Maintainer'], r'^[^<>]+ <[^<>@]+@[^<>@]+>$')

        # The files of the install tree under /usr, the executable stripped.
        listed = run(['dpkg-deb', '-c', package]).stdout.splitlines()
        packed = {line.split(None, 5)[5][len('./usr/'):] for line in listed
                  if not line.startswith('d')}
        self.assertEqual(packed, expected_files(PROGRAM))
        unpacked = os.path.join(self.destdir, 'unpacked')
        subprocess.run(['dpkg-deb', '-x', package, unpacked], check=True)
        described = run(['file', '-b', os.path.join(unpacked, 'usr', 'bin',
                                                    PROGRAM['mainBinaryName'])]).stdout
        self.assertIn('stripped', described)
        self.assertNotIn('not stripped', described)
        self.assertEqual(desktop_entry(os.path.join(
            unpacked, 'usr', 'share', 'applications', PROGRAM['identifier'] + '.desktop'))['Exec'],
            '/usr/bin/' + PROGRAM['mainBinaryName'])

        checked = run(['lintian', '--fail-on', 'error', package])
        self.assertEqual(checked.returncode, 0, checked.stdout + checked.stderr)
        self.assertNotRegex(checked.stdout, r'(?m)^E: ')


if __name__ == '__main__':
    unittest.main()
