"""Extensions that run: the two fixture extensions of fixtures/extensions (one of manifest
version 2, one of version 3) in the program built with the extensions folder "~/extensions".
Their content scripts mark the test site's pages and frames, and everything they and their
pages see comes back to the site as reports; what the program keeps (storage, the notes of the
settings pages) is read from outside."""

import hashlib
import json
import os
import shutil
import unittest

from program import REPORT_JS, ProgramTestCase, wait_until, x_windows

APP = 'orlo-e2e-extensions'
PORT = 23840
SITE = 'http://127.0.0.1:%d' % PORT
FIXTURES = os.path.join(os.path.dirname(os.path.abspath(__file__)), 'fixtures', 'extensions')

# The site's page: a global of its own, two frames (one the content scripts leave alone), and
# what it sees of the extensions once it has loaded.
INDEX = """<title>Site</title>
<script>var pageGlobal = 'the page';</script>
<body>
<iframe src="/frame.html"></iframe><iframe src="/excluded.html"></iframe>
<script>
addEventListener('load', () => report('page', {
  secret: typeof markerSecret,
  chrome: typeof chrome,
  border: getComputedStyle(document.body).borderTopWidth,
  color: getComputedStyle(document.body).borderTopColor,
  marker: document.documentElement.dataset.marker || null,
}));
</script>
</body>"""


def extension_id(folder):
    """The id the program gives an extension folder: 32 letters a-p from the SHA-256 of its
    absolute path."""
    digest = hashlib.sha256(os.path.realpath(folder).encode()).hexdigest()[:32]
    return ''.join(chr(ord('a') + int(c, 16)) for c in digest)


class ExtensionApisTest(ProgramTestCase):
    PORT = PORT

    def setUp(self):
        super().setUp()
        self.extensions = os.path.join(self.home, 'extensions')
        os.makedirs(self.extensions)
        self.site.routes['/index.html'] = ('text/html; charset=utf-8', REPORT_JS + INDEX)
        for path in ('/frame.html', '/excluded.html', '/other.html'):
            self.site.routes[path] = ('text/html; charset=utf-8',
                                      '<title>%s</title><body>%s</body>' % (path, path))

    def add(self, name):
        path = os.path.join(self.extensions, name)
        shutil.copytree(os.path.join(FIXTURES, name), path)
        return path

    def start_site(self, lang='en_US.UTF-8', args=()):
        program = self.start(APP, lang=lang, args=args)
        self.site.wait_request('/index.html')
        return program

    def marks(self, count, paths=('/index.html', '/frame.html', '/excluded.html')):
        marks = [self.site.wait_report('mark', where=lambda m: m['path'] in paths)
                 for _ in range(count)]
        return sorted((m['stage'], m['frame'], m['path']) for m in marks), marks

    def storage_file(self, name, area):
        return os.path.join(self.home, '.config', 'Halvek', 'extension-storage',
                            extension_id(os.path.join(self.extensions, name)), area + '.json')

    def note(self, name):
        path = os.path.join(self.home, '.local', 'share', 'com.halvek.desktop',
                            'extension-settings', name)
        try:
            with open(path) as f:
                return f.read()
        except OSError:
            return None

    # --- the tests ---

    def test_content_scripts_run_where_and_when_their_manifest_says(self):
        self.add('marker')
        program = self.start_site()

        # Start in both frames that match, end and idle in the top frame only; the excluded
        # frame gets nothing.
        stages, marks = self.marks(4)
        self.assertEqual(stages, [('end', 'top', '/index.html'), ('idle', 'top', '/index.html'),
                                  ('start', 'sub', '/frame.html'), ('start', 'top', '/index.html')])
        by_stage = {(m['stage'], m['frame']): m for m in marks}
        self.assertEqual(by_stage[('start', 'top')]['ready'], 'loading')
        self.assertEqual(by_stage[('end', 'top')]['ready'], 'interactive')

        # The content scripts and the page share the DOM, not their globals; the scripts get
        # the extension's object and nothing of the program's commands.
        end = by_stage[('end', 'top')]
        self.assertEqual(end['pageGlobal'], 'undefined')
        self.assertEqual(end['sharedSecret'], 'string')
        self.assertEqual((end['internals'], end['native']), ('undefined', 'undefined'))
        self.assertEqual(end['apis'], ['i18n', 'runtime', 'storage'])
        page = self.site.wait_report('page')
        self.assertEqual((page['secret'], page['chrome'], page['marker']),
                         ('undefined', 'undefined', 'mv2'))
        self.assertEqual((page['border'], page['color']), ('7px', 'rgb(1, 2, 3)'))

        # A message to the background, answered later; the background's message to the tab,
        # answered by the content script; a port both ways.
        answer = self.site.wait_report('answer')
        self.assertEqual(answer['answer'],
                         {'pong': 'mv2', 'from': SITE + '/index.html', 'tab': 'number'})
        self.assertIsNone(answer['error'])
        self.assertEqual(self.site.wait_report('tab-answer'),
                         {'seen': 'marker', 'sender': extension_id(
                             os.path.join(self.extensions, 'marker'))})
        self.assertEqual(self.site.wait_report('port'),
                         {'echo': {'hello': 'from the page'}, 'name': 'marker-port'})
        # The program's windows are the tabs.
        self.assertEqual(self.site.wait_report('tabs'),
                         [{'url': SITE + '/index.html', 'mine': True}])

        # The background's own APIs: a browser action (version 2) that keeps its badge,
        # permissions as the manifest grants them, nothing else.
        self.assertEqual(self.site.wait_report('background'),
                         {'action': 'undefined', 'browserAction': 'object',
                          'bookmarks': 'undefined', 'tabs': 'object'})
        self.assertEqual(self.site.wait_report('badge'), '7')
        self.assertEqual(self.site.wait_report('permissions'), {'granted': True, 'foreign': False})
        self.assertIn(self.site.wait_report('command'), ('absent', 'refused'))
        self.assertTrue(program.running())

    def test_storage_survives_a_restart_and_messages_follow_the_locale(self):
        self.add('notes')
        first = self.start_site(lang='de_DE.UTF-8')
        self.assertEqual(self.site.wait_report('visits'), 1)
        self.assertEqual(self.site.wait_report('greeting'),
                         {'text': 'Hallo, Ann!', 'language': 'de-DE'})
        self.assertEqual(self.site.wait_report('answer'),
                         {'ext': 'mv3', 'answer': {'worker': 'mv3', 'from': SITE + '/index.html'}})
        self.assertEqual(self.site.wait_report('installed'), 'install')
        local = self.storage_file('notes', 'local')
        wait_until(lambda: os.path.exists(local) and json.load(open(local)) == {'visits': 1},
                   what='the extension storage written to the profile')
        first.stop()

        second = self.start_site()
        self.assertEqual(self.site.wait_report('visits'), 2)
        self.assertEqual(self.site.wait_report('greeting')['text'], 'Hello, Ann!')
        self.assertTrue(second.running())

    def test_the_options_page_writes_what_the_content_script_and_settings_page_see(self):
        self.add('notes')
        # The site sends the window on to the page where the content script asks the
        # background for the extension's options page.
        self.site.routes['/index.html'] = lambda handler: handler.answer(
            302, 'text/plain', '', {'Location': '/options-test.html'})
        self.site.routes['/options-test.html'] = ('text/html; charset=utf-8',
                                                  '<title>Site</title><body></body>')
        program = self.start(APP)
        self.assertEqual(self.site.wait_report('theme'), 'none')
        self.assertEqual(self.site.wait_report('options'), 'saved')
        wait_until(lambda: x_windows('Notes'), what='the options page in its window')
        # The content script hears of the new setting at once.
        self.assertEqual(self.site.wait_report('changed'), {'area': 'sync', 'theme': 'green'})
        # The hidden settings page reads the extension's storage; its snapshot is kept.
        wait_until(lambda: self.note('notes.json') == '{"id":"opt-1","theme":"green"}',
                   what='the settings snapshot (now %r)' % self.note('notes.json'))
        self.assertTrue(program.running())

    def created_tabs(self, app, opens):
        """What the marker's `tabs.create` gives for each address (with the notes extension
        beside it): "number" for a tab, else the error's message."""
        marker = self.add('marker')
        self.add('notes')
        with open(os.path.join(marker, 'report.js'), 'a') as f:
            f.write('\nvar opens = %s;\n' % json.dumps(opens))
        program = self.start(APP if app is None else app)
        self.site.wait_request('/index.html')
        return program, self.site.wait_report('created')

    def test_tabs_create_opens_only_the_extensions_own_pages_within_the_window_rules(self):
        other_page = 'chrome-extension://%s/options.html?q=1#x' % extension_id(
            os.path.join(self.extensions, 'notes'))
        program, outcomes = self.created_tabs(None, [
            SITE + '/other.html', 'http://127.0.0.1:9/foreign.html', 'https://elsewhere.example/',
            other_page, 'public/note.txt'])
        self.assertEqual(outcomes, [
            # The site, but one window only is configured.
            'Cannot open %s/other.html: this program opens no further windows' % SITE,
            # Covered by the host permissions, but not the site: not handed to the system
            # browser without the user.
            "Cannot open http://127.0.0.1:9/foreign.html outside the program's site",
            'tabs.create: the extension may not open https://elsewhere.example/',
            'tabs.create: the extension may not open ' + other_page,
            # Its own page.
            'number'])
        self.assertEqual(self.site.count('/other.html'), 0)
        self.assertTrue(program.running())

    def test_tabs_create_opens_a_further_window_for_the_site_where_allowed(self):
        program, outcomes = self.created_tabs('orlo-e2e-extensions-multi', [SITE + '/other.html'])
        self.assertEqual(outcomes, ['number'])
        self.site.wait_request('/other.html')
        self.assertTrue(program.running())

    def test_web_accessible_resources_and_the_extension_folder(self):
        marker = self.add('marker')
        notes = self.add('notes')
        with open(os.path.join(self.extensions, 'secret.txt'), 'w') as f:
            f.write('outside the extension')
        os.makedirs(os.path.join(self.home, 'outside'))
        with open(os.path.join(self.home, 'outside', 'secret.txt'), 'w') as f:
            f.write('outside the extension')
        os.symlink(os.path.join(self.home, 'outside'), os.path.join(notes, 'link'))
        base2 = 'chrome-extension://%s/' % extension_id(marker)
        base3 = 'chrome-extension://%s/' % extension_id(notes)
        self.site.routes['/index.html'] = ('text/html; charset=utf-8', REPORT_JS + """
<body><script>
const read = (src) => fetch(src).then((r) => r.ok ? 'read' : 'status ' + r.status, () => 'failed');
Promise.all([read('%spublic/note.txt'), read('%sprivate.txt'), read('%sshared/data.json'),
             read('%scontent.js')])
  .then((outcomes) => report('resources', outcomes));
</script><iframe src="%sshared/probe.html"></iframe></body>""" % (
            base2, base2, base3, base3, base3))
        program = self.start_site()
        # A file of a version 2 list reads (the list admits every origin), as does one of a
        # version 3 entry for this site; files they do not list do not.
        self.assertEqual(self.site.wait_report('resources'), ['read', 'failed', 'read', 'failed'])
        # Inside the extension's own page, its files read; "..", escaped or through a link,
        # does not leave the folder.
        self.assertEqual(self.site.wait_report('probe'),
                         {'apis': 'object',
                          'outcomes': ['read', 'status 404', 'status 404', 'status 404']})
        self.assertTrue(program.running())

    def test_a_page_loads_only_web_accessible_files_even_beside_the_extensions_own_frame(self):
        notes = self.add('notes')
        base = 'chrome-extension://%s/' % extension_id(notes)
        # Elements load without Origin or Referer. The page frames the extension's
        # web-accessible page (whose own scripts load), then asks for a file that is not
        # web-accessible: beside the frame, after the frame is gone, and from a frame of a
        # foreign origin.
        load_js = """<script>
function load(src) {
  return new Promise((resolve) => {
    const script = document.createElement('script');
    script.src = src;
    script.onload = () => resolve('loaded');
    script.onerror = () => resolve('refused');
    document.head.appendChild(script);
  });
}
</script>"""
        self.site.routes['/index.html'] = ('text/html; charset=utf-8', REPORT_JS + load_js + """
<body><iframe id="own" src="%sshared/probe.html"></iframe><script>
const probed = new Promise((resolve) => addEventListener('message', (event) => {
  if (event.data === 'probed') resolve();
}));
addEventListener('load', async () => {
  const outcomes = [await load('%scontent.js'), await load('%sshared/data.json')];
  await probed;  // removing the frame earlier would cut its report off
  document.getElementById('own').remove();
  outcomes.push(await load('%scontent.js'));
  report('page-loads', outcomes);
  const foreign = document.createElement('iframe');
  foreign.src = 'http://localhost:%d/foreign.html';
  document.body.appendChild(foreign);
});
</script></body>""" % (base, base, base, base, PORT))
        self.site.routes['/foreign.html'] = ('text/html; charset=utf-8', REPORT_JS + load_js + """
<script>load('%scontent.js').then((outcome) => report('foreign-load', outcome));</script>""" % base)
        program = self.start_site()
        # The extension's frame reads its own files, web-accessible or not.
        self.assertEqual(self.site.wait_report('probe')['apis'], 'object')
        self.assertEqual(self.site.wait_report('page-loads'), ['refused', 'loaded', 'refused'])
        self.assertEqual(self.site.wait_report('foreign-load'), 'refused')
        self.assertTrue(program.running())

    def test_an_extension_whose_messages_nest_too_deep_is_left_out_with_a_line(self):
        notes = self.add('notes')
        with open(os.path.join(notes, '_locales', 'en', 'messages.json'), 'w') as f:
            f.write('{"a":' * 100000 + '1' + '}' * 100000)
        self.add('marker')
        program = self.start_site()
        program.wait_log('[Orlo] Could not add the extension notes: '
                         '_locales/en/messages.json is nested deeper than 128 levels')
        # The other extension runs.
        self.assertEqual(self.site.wait_report('mark')['path'], '/index.html')
        self.assertTrue(program.running())

    def test_a_folder_name_that_is_not_utf8_is_left_out(self):
        self.add('marker')
        bad = os.path.join(os.fsencode(self.extensions), b'bad\xff')
        os.makedirs(bad)
        with open(os.path.join(bad, b'manifest.json'), 'w') as f:
            json.dump({'name': 'Bad', 'manifest_version': 3}, f)
        program = self.start_site()
        program.wait_log('[Orlo] Could not add the extension bad\ufffd: ')
        self.assertEqual(self.site.wait_report('mark')['path'], '/index.html')
        self.assertTrue(program.running())


if __name__ == '__main__':
    unittest.main()
