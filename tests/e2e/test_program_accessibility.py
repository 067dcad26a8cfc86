"""The program under a screen reader (a stand-in listening on the accessibility bus) and the
keyboard alone: a download's toasts are spoken once each, failures at once; closing the find bar
gives the keys back to the page where they were; the program's prompts are named by what they
ask."""

import os
import subprocess
import unittest

from program import ProgramTestCase, ScreenReader, close_window, wait_until, x_windows

PORT = 23895  # the configured origin of tests/e2e/apps/program_accessibility.json
APP = 'orlo-e2e-program-accessibility'

REPORT = b'%PDF-1.4\n% report\n' + bytes(range(256)) * 16

DOWNLOAD_PAGE = """<title>Files</title>
<a id="report" href="/files/report.pdf" download>report</a>
<script>
document.getElementById('report').focus();
window.addEventListener('load', () => report('loaded', true));
</script>"""

# Three links; the second has the focus from the start when the placeholder is true.
LINKS_PAGE = """<title>Links</title>
<a id="one" href="#1">one</a> <a id="two" href="#2">two</a> <a id="three" href="#3">three</a>
<script>
if (%s) document.getElementById('two').focus();
window.addEventListener('load', () => report('loaded', true));
</script>"""

EDITOR_PAGE = """<title>Editor</title>
<textarea id="text" style="width: 90%; height: 300px"></textarea><script>
let dirty = false;
document.getElementById('text').addEventListener('input', () => {
  if (!dirty) report('typed', true);
  dirty = true;
});
addEventListener('beforeunload', (event) => {
  if (dirty) event.preventDefault();
});
</script>"""


def keys(window, *names):
    """Presses keys in the window, as its user does."""
    subprocess.run(['xdotool', 'windowfocus', '--sync', window], check=True, timeout=10)
    for name in names:
        subprocess.run(['xdotool', 'key', '--clearmodifiers', name], check=True, timeout=10)


class AccessibilityTest(ProgramTestCase):
    PORT = PORT

    def setUp(self):
        super().setUp()
        self.reader = ScreenReader()
        self.addCleanup(self.reader.stop)

    def start_read(self, title):
        """Starts the program on the bus and lets the screen reader read its page."""
        program = self.start(APP, accessibility=True)
        self.site.wait_report('loaded')
        [window] = self.wait_visible(1)
        self.reader.read(program, title)
        return program, window

    def test_download_toasts_are_spoken_once_each_and_failures_at_once(self):
        self.site.file('/files/report.pdf', 'application/pdf', REPORT)
        self.site.page('/index.html', DOWNLOAD_PAGE)
        _, window = self.start_read('Files')
        downloads = os.path.join(self.home, 'Downloads')

        # Enter on the focused link, as a keyboard user downloads.
        keys(window, 'Return')
        wait_until(lambda: os.path.exists(os.path.join(downloads, 'report.pdf')),
                   what='the file saved')
        self.reader.expect('LIVE polite Download successful, click to show in folder~')

        # The folder turned into a file: the failure is an alert.
        os.remove(os.path.join(downloads, 'report.pdf'))
        os.rmdir(downloads)
        with open(downloads, 'w') as f:
            f.write('not a folder')
        keys(window, 'Return')
        self.reader.expect('LIVE assertive Cannot save to the download directory~')
        self.assertEqual(self.reader.said('LIVE '), [
            'LIVE polite Start downloading~',
            'LIVE polite Download successful, click to show in folder~',
            'LIVE assertive Cannot save to the download directory~',
        ])

    def test_closing_the_find_bar_gives_the_keys_back_where_they_were(self):
        for focused, back, tab in ((True, 'FOCUS link\ttwo', 'FOCUS link\tthree'),
                                   (False, None, 'FOCUS link\tone')):
            with self.subTest(focused=focused):
                self.site.page('/index.html', LINKS_PAGE % ('true' if focused else 'false'))
                try:
                    _, window = self.start_read('Links')
                    keys(window, 'ctrl+f')
                    self.reader.expect('FOCUS entry\tFind in page')
                    keys(window, 'Escape')
                    if back:
                        self.reader.expect(back)
                    # The next Tab goes on in the page.
                    keys(window, 'Tab')
                    self.reader.expect(tab)
                finally:
                    for program in self.programs:
                        program.stop()
                    self.site.reports.forget('loaded')

    def test_a_prompt_is_named_by_its_question(self):
        self.site.page('/index.html', EDITOR_PAGE)
        program = self.start(APP, accessibility=True)
        [window] = self.wait_visible(1)
        subprocess.run(['xdotool', 'mousemove', '--window', window, '60', '60', 'click', '1'],
                       check=True, timeout=10)
        subprocess.run(['xdotool', 'type', '--delay', '20', 'unsaved'], check=True, timeout=30)
        self.site.wait_report('typed')
        close_window(window)

        question = wait_until(
            lambda: [w for w in self.reader.windows(program) if w[0] == 'alert'],
            what='the prompt on the bus')
        self.assertEqual(question, [(
            'alert', 'Leave this page?',
            'Changes you made on http://127.0.0.1:%d may not be saved.' % PORT)])
        # Its focus as before: once its window has the keyboard, the safe answer has the focus.
        [prompt] = x_windows('Leave this page\\?')
        keys(prompt)
        self.reader.expect('FOCUS push button\tStay')


if __name__ == '__main__':
    unittest.main()
