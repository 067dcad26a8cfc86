"""Browser extensions in the program: an application built with the extensions folder
"~/extensions" adds the unpacked extensions found there to its main window's profile before it
opens the site, drives their hidden settings pages, shows an extension's own page in the
"extension-settings" window on request, and drops extensions of an earlier run that are gone.
What the program keeps is read from outside: the profile's extension list and the note files
of the settings pages."""

import json
import os
import shutil
import subprocess
import unittest

from program import REPORT_JS, ProgramTestCase, wait_until, x_windows

APP = 'orlo-e2e-extensions'
PORT = 23840
SITE = 'http://127.0.0.1:%d' % PORT
STILL_LOADING = '[Orlo] Extensions are still loading; opening the page without them'

INDEX = """<title>Site</title>
<body><script>report('loaded', location.href);</script></body>"""

# Extension pages post to the test site by its full address (they live under
# chrome-extension://).
EXTENSION_REPORT = """<script>
function report(key, value) {
  return fetch('%s/report', {method: 'POST', headers: {'Content-Type': 'text/plain'},
    body: JSON.stringify({key: key, value: value})});
}
</script>
""" % SITE

# A settings page without settings of its own: watched, it reports its current settings.
WATCH_SNAPSHOT = json.dumps({'id': 'w-1', 'theme': 'dark'}, separators=(',', ':'))
WATCH_PAGE = """<script>
window.orloSettings = {state: 'ready', version: '1', id: 'w-1', snapshot: %s};
</script>""" % json.dumps(WATCH_SNAPSHOT)

# A settings page whose extension carries settings "c-1": opened with "#apply" it reports them
# written; reopened without it, it is watched like any other.
CARRIED_SNAPSHOT = json.dumps({'id': 'c-1', 'carried': True}, separators=(',', ':'))
CARRIER_PAGE = """<script>
window.orloSettings = location.hash === '#apply'
  ? {state: 'written', version: '1', id: 'c-1', restart() {}}
  : {state: 'ready', version: '1', id: 'c-1', snapshot: %s};
</script>""" % json.dumps(CARRIED_SNAPSHOT)


def page_reporting(name):
    return EXTENSION_REPORT + "<title>%s</title><script>report('page', %s);</script>" % (
        name, json.dumps(name))


class ExtensionsTest(ProgramTestCase):
    PORT = PORT

    def setUp(self):
        super().setUp()
        self.extensions = os.path.join(self.home, 'extensions')
        self.requested_with = []

        # The profile's extension list at the moment the site is asked for.
        def index(handler):
            self.requested_with.append(self.registered_folders())
            handler.answer(200, 'text/html; charset=utf-8', REPORT_JS + INDEX)

        self.site.routes['/index.html'] = index

    # --- the extensions folder and what the program keeps ---

    def add_extension(self, folder, manifest, files=None):
        path = os.path.join(self.extensions, folder)
        os.makedirs(path, exist_ok=True)
        with open(os.path.join(path, 'manifest.json'), 'w') as f:
            f.write(manifest if isinstance(manifest, str) else json.dumps(manifest))
        for name, text in (files or {}).items():
            with open(os.path.join(path, name), 'w') as f:
                f.write(text)
        return path

    def registered_folders(self):
        """Folder names in the main window's profile list, or None before it exists."""
        path = os.path.join(self.home, '.config', 'Halvek', 'extensions.json')
        try:
            with open(path) as f:
                listed = json.load(f)['extensions']
        except (OSError, ValueError, KeyError):
            return None
        return sorted(os.path.basename(folder) for folder in listed.values())

    def note(self, name):
        path = os.path.join(self.home, '.local', 'share', 'com.halvek.desktop',
                            'extension-settings', name)
        try:
            with open(path) as f:
                return f.read()
        except OSError:
            return None

    def wait_note(self, name, text):
        wait_until(lambda: self.note(name) == text, what='note %s holding %r (now %r)' %
                   (name, text, self.note(name)))

    def start_site(self, args=()):
        program = self.start(APP, args=args)
        self.assertEqual(self.site.wait_report('loaded'), SITE + '/index.html')
        return program

    def assert_opened_after_the_adds(self, program, folders):
        # The 5-second fallback opens the site without waiting; only a machine stalled that
        # long takes it, and then the order is not the program's to keep.
        if STILL_LOADING not in program.log():
            self.assertEqual(self.requested_with[0], folders)

    # --- the tests ---

    def test_settings_pages_keep_and_apply_settings(self):
        self.add_extension('watcher', {'name': 'Watcher', 'manifest_version': 3},
                           {'orlo-settings.html': WATCH_PAGE})
        self.add_extension('carrier', {'name': 'Carrier', 'manifest_version': 3},
                           {'orlo-settings.html': CARRIER_PAGE,
                            'orlo-settings.json': json.dumps({'id': 'c-1'})})
        program = self.start_site()
        self.assert_opened_after_the_adds(program, ['carrier', 'watcher'])
        self.wait_visible(1, 'the main window on screen')

        # The watched page's settings are kept as they came, and then their id is noted.
        self.wait_note('watcher.json', WATCH_SNAPSHOT)
        self.wait_note('watcher.ids', 'w-1\n')
        self.assertIsNone(self.note('watcher.applied'))

        # The carried settings are applied once: noted, the application's window reloaded,
        # and the page reopened in watch mode, where its snapshot is kept.
        self.wait_note('carrier.applied', 'c-1\n')
        self.assertEqual(self.site.wait_report('loaded'), SITE + '/index.html')
        # The id was noted as seen before it was noted as applied.
        self.assertEqual(self.note('carrier.ids'), 'c-1\n')
        self.wait_note('carrier.json', CARRIED_SNAPSHOT)
        self.assertTrue(program.running())

    def test_missing_folder_opens_the_site(self):
        program = self.start_site()
        self.wait_visible(1, 'the main window on screen')
        self.assertNotIn(STILL_LOADING, program.log())
        self.assertTrue(program.running())

    def test_broken_extension_is_left_out(self):
        self.add_extension('broken', '{"name": "Broken",')
        self.add_extension('plain', {'name': 'Plain', 'manifest_version': 3})
        program = self.start_site()
        self.assert_opened_after_the_adds(program, ['plain'])
        program.wait_log('[Orlo] Could not add the extension broken: ')
        self.wait_visible(1, 'the main window on screen')
        self.assertEqual(self.registered_folders(), ['plain'])
        self.assertTrue(program.running())

    def test_extension_page_window(self):
        self.add_extension('watcher', {'name': 'Watcher', 'manifest_version': 3,
                                       'options_ui': {'page': 'options.html'}},
                           {'options.html': page_reporting('watcher options')})
        self.add_extension('popper', {'name': 'Popper', 'manifest_version': 3,
                                      'action': {'default_popup': '/popup.html'}},
                           {'popup.html': page_reporting('popper popup')})
        self.add_extension('bare', {'name': 'Bare', 'manifest_version': 3})

        # Asked for at start: shown once the extensions are in.
        program = self.start_site(args=['--extension-settings=watcher'])
        self.assertEqual(self.site.wait_report('page'), 'watcher options')
        window = wait_until(lambda: x_windows('Watcher'), what='the window of the Watcher page')
        self.assertEqual(len(window), 1)
        self.wait_size(window[0], 440, 640)

        # Asked for by a second start: the same window shows the other page.
        second = self.start(APP, args=['--extension-settings=popper'])
        self.assertEqual(second.wait_exit(), 0)
        self.assertEqual(self.site.wait_report('page'), 'popper popup')
        wait_until(lambda: x_windows('Popper') == window, what='the window retitled Popper')
        self.assertEqual(x_windows('Watcher'), [])

        third = self.start(APP, args=['--extension-settings=bare'])
        self.assertEqual(third.wait_exit(), 0)
        program.wait_log('[Orlo] The extension bare has no page to show')
        self.assertTrue(program.running())

    def test_stale_extensions_leave_the_profile(self):
        self.add_extension('kept', {'name': 'Kept', 'manifest_version': 3})
        gone = self.add_extension('gone', {'name': 'Gone', 'manifest_version': 3})
        first = self.start_site()
        wait_until(lambda: self.registered_folders() == ['gone', 'kept'],
                   what='both extensions in the profile')
        first.stop()

        shutil.rmtree(gone)
        second = self.start_site()
        wait_until(lambda: self.registered_folders() == ['kept'],
                   what='the extension that is gone removed from the profile (now %r)' %
                   self.registered_folders())
        self.assertTrue(second.running())

    def wait_size(self, window, width, height):
        def size():
            out = subprocess.run(['xdotool', 'getwindowgeometry', '--shell', window],
                                 capture_output=True, text=True, timeout=10).stdout
            values = dict(line.split('=', 1) for line in out.split() if '=' in line)
            return (int(values.get('WIDTH', 0)), int(values.get('HEIGHT', 0)))
        wait_until(lambda: size() == (width, height),
                   what='a %dx%d window (now %r)' % (width, height, size()))


if __name__ == '__main__':
    unittest.main()
