"""The browser's reload keys in the site's pages: F5, Ctrl+F5 and Ctrl+Shift+R reload the page
as a browser's web view does by itself, Ctrl+R (the page scripts') also when Ctrl goes up a
moment before the letter, and a page that takes F5 itself keeps it. Ctrl+Q quits from the site's
pages and from a page of another site alike."""

import subprocess
import unittest

from program import ProgramTestCase

APP = 'orlo-e2e-program-keys'
PAGE = """<title>Keys</title><body><script>
report('loaded', location.href);
let grab = false;
window.addEventListener('keydown', (event) => {
  if (event.key === 'g') { grab = true; report('grab', true); }
  if (event.key === 'F5' && grab) { event.preventDefault(); report('kept', 'F5'); }
});
</script></body>"""


def xdotool(*args):
    subprocess.run(['xdotool'] + list(args), check=True, timeout=30)


class KeysTest(ProgramTestCase):
    PORT = 23881

    def test_the_reload_keys_reload_the_site_unless_the_page_takes_them(self):
        url = self.site.page('/index.html', PAGE)
        self.start(APP)
        self.assertEqual(self.site.wait_report('loaded'), url)
        [window] = self.wait_visible(1)
        xdotool('windowfocus', '--sync', window)
        presses = [
            ['key', 'F5'],
            ['key', 'ctrl+F5'],
            ['key', 'ctrl+shift+r'],
            ['key', 'ctrl+r'],
            # Ctrl released before the letter, as a fast typist does.
            ['keydown', 'ctrl', 'keydown', 'r', 'keyup', 'ctrl', 'keyup', 'r'],
        ]
        for count, press in enumerate(presses, start=2):
            with self.subTest(press=press):
                xdotool(*press)
                self.assertEqual(self.site.wait_report('loaded'), url)
                self.assertEqual(self.site.count('/index.html'), count)

        # A page that prevents F5 keeps it; Ctrl+R afterwards is the only reload.
        xdotool('key', 'g')
        self.site.wait_report('grab')
        xdotool('key', 'F5')
        self.assertEqual(self.site.wait_report('kept'), 'F5')
        xdotool('key', 'ctrl+r')
        self.site.wait_report('loaded')
        self.assertEqual(self.site.count('/index.html'), len(presses) + 2)

    def test_ctrl_q_quits_from_the_sites_pages_and_from_another_sites(self):
        # The site is 127.0.0.1; "localhost" is another site, as a sign-in provider would be.
        provider = 'http://localhost:%d/authorize' % self.PORT
        self.site.page('/authorize', "<title>Provider</title><script>report('loaded', "
                       "location.href);</script>")
        for start_page, shown in ((PAGE, None), ("<script>location.href = '%s';</script>" % provider,
                                                 provider)):
            with self.subTest(page=shown or 'the site'):
                url = self.site.page('/index.html', start_page)
                program = self.start(APP)
                self.assertEqual(self.site.wait_report('loaded'), shown or url)
                [window] = self.wait_visible(1)
                xdotool('windowfocus', '--sync', window)
                xdotool('key', 'ctrl+q')
                self.assertEqual(program.wait_exit(), 0)


if __name__ == '__main__':
    unittest.main()
