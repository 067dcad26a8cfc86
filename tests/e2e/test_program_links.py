"""Links in the real engine: addresses the engine cannot show go to the system's handler (a
script's navigation asks the user first) and the page stays; a sign-in pop-up on another origin hands its result to its opener and closes; a
subframe's middle click, a refused shell-open, a new-tab form and a page's own globals of the
page scripts' names all behave. The system's handler is a recording stand-in registered for the
schemes in the test's private XDG folders; clicks are real X pointer events."""

import json
import os
import re
import subprocess
import threading
import unittest

from program import ProgramTestCase, Site, wait_until, x_windows

PORT = 23850  # the configured origin of tests/e2e/apps/program_links.json
OTHER_PORT = 23851  # another origin: a sign-in provider, a foreign page, a frame
OTHER = 'http://localhost:%d' % OTHER_PORT
SCHEMES = ('http', 'https', 'mailto', 'tel', 'zoommtg')

# A block at a fixed place of the page, for a real click at its middle.
SPOT = 'position:fixed;left:%dpx;top:%dpx;width:160px;height:40px;display:block;'

# Each page has an identity; `alive` reports it after the test releases /poll, which a page
# replaced by an error page or another document never does.
ALIVE_JS = """<script>
window.pageId = Math.random();
window.addEventListener('load', () => {
  fetch('/poll').then(() => report('alive', {id: window.pageId, url: location.href}));
});
</script>"""


def global_names():
    path = os.path.join(os.path.dirname(__file__), '..', 'scripts', 'fixtures', 'global_names.json')
    with open(path) as f:
        return json.load(f)['names']


class LinksTest(ProgramTestCase):
    PORT = PORT

    def setUp(self):
        super().setUp()
        self.other = Site(OTHER_PORT)
        self.addCleanup(self.other.close)
        self.opened_log = os.path.join(self.home, 'opened.log')
        self._register_system_handler()
        self.released = False
        self.addCleanup(setattr, self, 'released', True)

        def poll(handler):
            wait_until(lambda: self.released, what='the test releasing /poll')
            handler.answer(200, 'text/plain', 'go')
        self.site.routes['/poll'] = poll

    def _register_system_handler(self):
        """A stand-in for the desktop's browser, mail and telephone programs: it appends each
        address it is given to opened.log."""
        script = os.path.join(self.home, 'system-handler.sh')
        with open(script, 'w') as f:
            f.write('#!/bin/sh\nprintf "%%s\\n" "$1" >> "%s"\n' % self.opened_log)
        os.chmod(script, 0o755)
        apps = os.path.join(self.home, '.local', 'share', 'applications')
        os.makedirs(apps, exist_ok=True)
        mimes = ''.join('x-scheme-handler/%s;' % s for s in SCHEMES)
        with open(os.path.join(apps, 'orlo-test-handler.desktop'), 'w') as f:
            f.write('[Desktop Entry]\nType=Application\nName=Handler\nExec=%s %%u\n'
                    'MimeType=%s\nNoDisplay=true\n' % (script, mimes))
        config = os.path.join(self.home, '.config')
        os.makedirs(config, exist_ok=True)
        with open(os.path.join(config, 'mimeapps.list'), 'w') as f:
            f.write('[Default Applications]\n' + ''.join(
                'x-scheme-handler/%s=orlo-test-handler.desktop\n' % s for s in SCHEMES))

    def opened(self):
        if not os.path.exists(self.opened_log):
            return []
        with open(self.opened_log) as f:
            return f.read().splitlines()

    def wait_opened(self, count, what):
        return wait_until(lambda: len(self.opened()) >= count and self.opened(),
                          what='%s (opened so far: %r)' % (what, self.opened()))

    def start_on(self, html):
        self.site.page('/index.html', ALIVE_JS + html)
        program = self.start('orlo-e2e-program-links')
        self.assertEqual(self.site.wait_report('ready'), True)
        [window] = self.wait_visible(1, 'the main window')
        return program, window

    def click(self, window, x, y, button=1):
        subprocess.run(['xdotool', 'mousemove', '--window', window, str(x), str(y),
                        'click', str(button)], check=True, timeout=10)

    def assert_page_stayed(self, url=None):
        self.released = True
        value = self.site.wait_report('alive')
        self.assertEqual(value['url'], url or self.site.base + '/index.html')
        return value

    def test_unshowable_schemes_go_to_the_system_and_the_page_stays(self):
        _, window = self.start_on("""
<a id="top" href="mailto:top@example.com" target="_top" style="%s">top</a>
<a id="middle" href="mailto:middle@example.com" style="%s">middle</a>
<script>
report('ready', true);
window.addEventListener('load', () => {
  location.href = 'tel:+15551234';
  setTimeout(() => { location.href = 'zoommtg://zoom.example/join?confno=1'; }, 0);
});
</script>""" % (SPOT % (10, 10), SPOT % (10, 60)))
        # Script navigations, with no action of the user, ask first; the second, made while the
        # question is open, is dropped; Cancel hands nothing over.
        question = wait_until(lambda: x_windows(re.escape('Open Handler?')),
                              what='the question to open the handler')[0]
        subprocess.run(['xdotool', 'windowfocus', '--sync', question], check=True, timeout=10)
        subprocess.run(['xdotool', 'key', '--clearmodifiers', 'alt+c'], check=True, timeout=10)
        wait_until(lambda: question not in x_windows('.*', visible=False),
                   what='the question answered')
        # The user's own clicks on the site's links open at once.
        self.click(window, 40, 25)
        self.wait_opened(1, 'the "_top" mailto link')
        self.click(window, 40, 75, button=2)
        self.wait_opened(2, 'the middle-clicked mailto link')
        self.assertEqual(sorted(self.opened()),
                         sorted(['mailto:top@example.com', 'mailto:middle@example.com']))
        self.assert_page_stayed()
        self.assertEqual(self.site.count('/index.html'), 1)

    def test_sign_in_popup_posts_to_its_opener_and_closes(self):
        self.other.page('/oauth/authorize', """<title>Provider</title><script>
window.opener.postMessage({token: 'granted'}, '%s');
window.close();
</script>""" % self.site.base)
        provider = OTHER + '/oauth/authorize'
        # The provider's page waits until the test has seen the pop-up window.
        shown = threading.Event()
        self.addCleanup(shown.set)
        route = self.other.routes['/oauth/authorize']

        def held(handler):
            shown.wait(60)
            handler.answer(200, *route)
        self.other.routes['/oauth/authorize'] = held
        _, window = self.start_on("""
<button id="signin" style="%s">Sign in</button>
<script>
window.addEventListener('message', (event) => {
  if (event.origin === '%s') report('result', event.data);
});
document.getElementById('signin').onclick = () => {
  const popup = window.open('%s?client_id=app', 'signin', 'width=500,height=600');
  report('popup', popup !== null && popup !== window);
};
report('ready', true);
</script>""" % (SPOT % (10, 10), OTHER, provider))
        before = set(x_windows('.*', visible=False))
        self.click(window, 40, 25)
        self.assertTrue(self.site.wait_report('popup'))
        popups = wait_until(lambda: set(x_windows('.*', visible=False)) - before,
                            what='the pop-up window')
        shown.set()
        self.assertEqual(self.site.wait_report('result'), {'token': 'granted'})
        wait_until(lambda: not popups & set(x_windows('.*', visible=False)),
                   what='the pop-up closed by its page')
        self.assert_page_stayed()
        self.assertEqual(self.opened(), [])
        self.assertEqual(len(x_windows()), 1)

    def test_subframe_middle_click_new_tab_form_and_refused_open(self):
        self.other.page('/frame.html', '<a href="http://external.example/from-frame" style="%s">'
                        'ext</a>' % (SPOT % (0, 0)))
        self.other.page('/foreign.html', """
<a href="%s/followed.html" style="%s">ext</a><script>report('foreign', true);</script>"""
                        % (self.site.base, SPOT % (10, 10)), )
        self.site.page('/followed.html', '<script>report("followed", location.href);</script>')
        _, window = self.start_on("""
<iframe src="%s/frame.html"
  style="position:fixed;left:10px;top:10px;width:200px;height:60px;border:0"></iframe>
<form action="%s/search" target="_blank"><input name="q" value="a b">
  <button style="%s">go</button></form>
<button id="away" style="%s">away</button>
<script>
document.getElementById('away').onclick = () => { location.href = '%s/foreign.html'; };
window.addEventListener('load', () => report('ready', true));
</script>""" % (OTHER, OTHER, SPOT % (10, 100), SPOT % (10, 160), OTHER))
        # A middle click in a frame of another origin: forwarded to the system like the click.
        self.click(window, 30, 20, button=2)
        self.wait_opened(1, 'the middle-clicked frame link')
        # A GET form for a new window, bound for another origin: the system browser.
        self.click(window, 40, 115)
        self.wait_opened(2, 'the new-tab form')
        self.assertEqual(self.opened(), ['http://external.example/from-frame',
                                         OTHER + '/search?q=a+b'])
        # On a page of another origin the shell refuses to open: the link is followed in place.
        self.click(window, 40, 175)
        self.assertTrue(self.other.wait_report('foreign'))
        self.click(window, 40, 25)
        self.assertEqual(self.site.wait_report('followed'), self.site.base + '/followed.html')
        self.assertEqual(len(self.opened()), 2)

    def test_pop_ups_follow_the_users_last_input_and_refusals_give_null(self):
        # The provider's pop-up page reports what it got and closes itself.
        self.other.page('/oauth/authorize', """<script>
report('provider', {search: location.search, opener: window.opener !== null})
  .then(() => window.close());
</script>""")
        provider = OTHER + '/oauth/authorize'
        answered = threading.Event()
        self.addCleanup(answered.set)

        def slow(handler):
            # Longer than the engine's own allowance for pop-ups after a click.
            answered.wait(1.5)
            handler.answer(200, 'text/plain', 'late')
        self.site.routes['/slow'] = slow
        _, window = self.start_on("""
<button id="signin" style="%s">Sign in</button>
<script>
document.getElementById('signin').onclick = async () => {
  await fetch('/slow');
  const popup = window.open('%s?a', 'signin', 'popup');
  const again = window.open('%s?b', 'login', 'width=400,height=400');
  report('late', {popup: popup !== null && popup !== window, again: again === null});
};
window.addEventListener('load', () => {
  // No user input yet: refused, and the page stays.
  report('ready', window.open('%s?load', 'signin', 'width=500,height=600') === null);
});
</script>""" % (SPOT % (10, 10), provider, provider, provider))
        before = set(x_windows('.*', visible=False))
        self.click(window, 40, 25)
        self.assertEqual(self.site.wait_report('late'), {'popup': True, 'again': True})
        self.assertEqual(self.other.wait_report('provider'), {'search': '?a', 'opener': True})
        wait_until(lambda: set(x_windows('.*', visible=False)) <= before,
                   what='the pop-up closed by its page')
        self.assert_page_stayed()
        self.assertEqual(self.other.count('/oauth/authorize'), 1)
        self.assertEqual(self.opened(), [])

    def test_third_sites_from_foreign_pages_and_new_tab_forms_go_to_the_browser(self):
        self.other.page('/foreign.html', """
<a href="http://third.example/from-foreign" style="%s">third</a>
<a href="http://third.example/blank-from-foreign" target="_blank" style="%s">blank</a>
<a href="http://localhost:%d/provider-own.html" style="%s">own</a>
<script>report('foreign', location.pathname);</script>""" % (
            SPOT % (10, 10), SPOT % (10, 60), OTHER_PORT, SPOT % (10, 110)))
        self.other.page('/provider-own.html', "<script>report('foreign', location.pathname);</script>")
        # Forms for a new window whose submit event never reaches the window: one stopped by the
        # page, one sent by the page's script after its own checks.
        _, window = self.start_on("""
<form id="stopped" action="http://third.example/stopped" target="_blank">
  <input name="q" value="1"><button style="%s">stopped</button></form>
<form id="scripted" action="http://third.example/scripted" target="_blank">
  <input name="q" value="2"><button style="%s">scripted</button></form>
<button id="away" style="%s">away</button>
<script>
document.getElementById('stopped').addEventListener('submit', (e) => e.stopPropagation());
document.getElementById('scripted').addEventListener('submit', (e) => {
  e.preventDefault();
  e.target.submit();
});
document.getElementById('away').onclick = () => { location.href = '%s/foreign.html'; };
window.addEventListener('load', () => report('ready', true));
</script>""" % (SPOT % (10, 10), SPOT % (10, 60), SPOT % (10, 110), OTHER))
        before = set(x_windows('.*', visible=False))
        self.click(window, 40, 25)
        self.wait_opened(1, 'the stopped form')
        self.click(window, 40, 75)
        self.wait_opened(2, 'the scripted form')
        self.assertEqual(self.opened(), ['http://third.example/stopped?q=1',
                                         'http://third.example/scripted?q=2'])
        self.assertEqual(set(x_windows('.*', visible=False)), before)
        # On a page of another site: links to a third site go to the browser, the page stays,
        # and the page's own links are followed.
        self.click(window, 40, 125)
        self.assertEqual(self.other.wait_report('foreign'), '/foreign.html')
        self.click(window, 40, 25)
        self.wait_opened(3, 'the third-site link of the foreign page')
        self.click(window, 40, 75)
        self.wait_opened(4, 'the new-tab third-site link of the foreign page')
        self.assertEqual(self.opened()[2:], ['http://third.example/from-foreign',
                                             'http://third.example/blank-from-foreign'])
        self.click(window, 40, 125)
        self.assertEqual(self.other.wait_report('foreign'), '/provider-own.html')
        self.assertEqual(self.other.count('/foreign.html'), 1)
        self.assertEqual(set(x_windows('.*', visible=False)), before)

    def test_page_globals_of_the_scripts_names_leave_the_routing_unchanged(self):
        names = global_names()
        for count, kind in enumerate(('let', 'const', 'function'), start=1):
            with self.subTest(kind=kind):
                if kind == 'function':
                    body = '\n'.join('function %s() { return false; }' % n for n in names)
                else:
                    body = '\n'.join('%s %s = false;' % (kind, n) for n in names)
                # The page also calls window.open at load, with no click: that opens nothing.
                program, window = self.start_on("""
<a href="%s/%s" style="%s">ext</a>
<script>%s
window.addEventListener('load', () => report('ready', window.open('%s/unasked') === null));
</script>""" % (OTHER, kind, SPOT % (10, 10), body, OTHER))
                self.click(window, 40, 25)
                self.wait_opened(count, 'the external link on the %s page' % kind)
                program.stop()
                self.programs.remove(program)
        self.assertEqual(self.opened(), ['%s/%s' % (OTHER, k) for k in ('let', 'const', 'function')])


if __name__ == '__main__':
    unittest.main()
