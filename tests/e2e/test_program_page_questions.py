"""Questions a page puts to its user through the program: leaving a page with unsaved work asks
first (Stay keeps the window and the program), a frame of another site asks before an address goes
to another application (Cancel starts nothing; the site's own link opens at once), misspelt words
are marked, and the page's print() opens the system's print dialog, whose Print to File writes a
PDF."""

import os
import subprocess
import unittest

from program import ProgramTestCase, Site, close_window, wait_until, x_windows
from test_program_prompts import (EDITOR, FRAME_ORIGIN, FRAME_PORT, LEAVE_PROMPT, PORT, answer,
                                  prompt_window, red_pixels, type_text)


class OpeningApplicationsTest(ProgramTestCase):
    PORT = PORT

    def stand_in_handler(self):
        """A stand-in application for zoommtg: addresses that logs what it is started with."""
        launches = os.path.join(self.home, 'launches.log')
        script = os.path.join(self.home, 'stand-in.sh')
        with open(script, 'w') as f:
            f.write('#!/bin/sh\necho "$1" >> %s\n' % launches)
        os.chmod(script, 0o755)
        applications = os.path.join(self.home, '.local', 'share', 'applications')
        os.makedirs(applications, exist_ok=True)
        with open(os.path.join(applications, 'orlo-stand-in.desktop'), 'w') as f:
            f.write('[Desktop Entry]\nType=Application\nName=Stand-in Meeting\n'
                    'Exec=%s %%u\nMimeType=x-scheme-handler/zoommtg;\n' % script)
        os.makedirs(os.path.join(self.home, '.config'), exist_ok=True)
        with open(os.path.join(self.home, '.config', 'mimeapps.list'), 'w') as f:
            f.write('[Default Applications]\nx-scheme-handler/zoommtg=orlo-stand-in.desktop\n')
        return launches

    def test_a_foreign_frame_asks_and_cancel_launches_nothing(self):
        launches = self.stand_in_handler()
        frames = Site(FRAME_PORT)
        self.addCleanup(frames.close)
        frames.routes['/frame.html'] = ('text/html', """<script>
location.href = 'zoommtg:join?from=frame';
</script>""", {})
        self.site.page('/index.html', """<a id="own" href="zoommtg:join?from=own"
style="display: block; width: 400px; height: 100px">Join</a>
<iframe src="%s/frame.html"></iframe>""" % FRAME_ORIGIN)
        program = self.start('orlo-e2e-program-prompts')
        [window] = self.wait_visible(1)
        answer(prompt_window('Open Stand-in Meeting?'), 'alt+c')
        self.assertIn('the user chose to not open zoommtg:join?from=frame', program.log())
        # The site's own link, clicked by the user, opens at once.
        subprocess.run(['xdotool', 'mousemove', '--window', window, '60', '40', 'click', '1'],
                       check=True, timeout=10)
        wait_until(lambda: os.path.exists(launches), what='the stand-in application started')
        with open(launches) as f:
            self.assertEqual(f.read(), 'zoommtg:join?from=own\n')


class LeavingTest(ProgramTestCase):
    PORT = PORT

    def test_closing_with_unsaved_work_asks_and_stay_keeps_the_window(self):
        self.site.page('/index.html', EDITOR)
        program = self.start('orlo-e2e-program-prompts')
        [window] = self.wait_visible(1)
        subprocess.run(['xdotool', 'mousemove', '--window', window, '60', '60', 'click', '1'],
                       check=True, timeout=10)
        type_text(window, 'unsaved')
        self.site.wait_report('typed')

        # The window manager's close: the page objects, the user stays.
        close_window(window)
        answer(prompt_window(LEAVE_PROMPT), 'alt+s')
        self.assertTrue(program.running())
        self.assertEqual(x_windows(), [window])

        # Ctrl+Q: asked again; leaving ends the program.
        subprocess.run(['xdotool', 'windowfocus', '--sync', window], check=True, timeout=10)
        subprocess.run(['xdotool', 'key', '--clearmodifiers', 'ctrl+q'], check=True, timeout=10)
        answer(prompt_window(LEAVE_PROMPT), 'alt+l')
        self.assertEqual(program.wait_exit(), 0)

    def test_a_page_without_unsaved_work_closes_at_once(self):
        self.site.page('/index.html', EDITOR)
        program = self.start('orlo-e2e-program-prompts')
        [window] = self.wait_visible(1)
        close_window(window)
        self.assertEqual(program.wait_exit(timeout=10), 0)
        self.assertNotIn('asking the user', program.log())


class SpellingTest(ProgramTestCase):
    PORT = PORT

    def test_a_misspelt_word_is_marked(self):
        self.site.page('/index.html', """<textarea id="text" spellcheck="true"
style="width: 600px; height: 200px; font-size: 24px"></textarea><script>
document.getElementById('text').addEventListener('input', () => report('typed', true));
</script>""")
        self.start('orlo-e2e-program-prompts', lang='en_US.UTF-8')
        [window] = self.wait_visible(1)
        subprocess.run(['xdotool', 'mousemove', '--window', window, '60', '60', 'click', '1'],
                       check=True, timeout=10)
        type_text(window, 'This is right ')
        self.site.wait_report('typed')
        self.assertEqual(red_pixels(window), 0, 'a correct sentence is marked')
        type_text(window, 'but thsi wrod is mispelt ')
        wait_until(lambda: red_pixels(window) > 10, what='the misspelt words marked')


class PrintingTest(ProgramTestCase):
    PORT = PORT

    PAGE = """<button style="width: 400px; height: 150px" onclick="print()">Print</button>"""

    def test_window_print_opens_the_print_dialog(self):
        self.site.page('/index.html', self.PAGE)
        self.start('orlo-e2e-program-prompts')
        [window] = self.wait_visible(1)
        subprocess.run(['xdotool', 'mousemove', '--window', window, '60', '40', 'click', '1'],
                       check=True, timeout=10)
        wait_until(lambda: x_windows('Print'), what='the print dialog')

    def test_print_to_file_writes_a_pdf_and_cancel_leaves_the_page_alone(self):
        # The page counts the engine's print events and its own print() calls that returned.
        self.site.page('/index.html', """<button style="width: 400px; height: 150px"
onclick="print(); count('returned')">Print</button><script>
const counts = {beforeprint: 0, afterprint: 0, returned: 0};
function count(what) {
  counts[what]++;
  report('counts', Object.assign({}, counts));
}
addEventListener('beforeprint', () => count('beforeprint'));
addEventListener('afterprint', () => count('afterprint'));
</script>""")
        pdf = os.path.join(self.home, 'printed', 'page.pdf')
        os.makedirs(os.path.dirname(pdf))
        self.start('orlo-e2e-program-prompts')
        [window] = self.wait_visible(1)

        # Escape closes the dialog: print() returns, nothing printed, the page as it was.
        self.press_in(self.open_print_dialog(window), 'Escape')
        wait_until(lambda: not x_windows('Print'), what='the print dialog closed')
        self.assertEqual(self.site.wait_report('counts'),
                         {'beforeprint': 0, 'afterprint': 0, 'returned': 1})
        self.assertEqual(self.site.count('/index.html'), 1, 'the page was loaded again')

        self.print_to_file(self.open_print_dialog(window), pdf)
        # The engine sends each print event once, around the printing itself.
        counts = self.site.wait_report(
            'counts', where=lambda value: value['afterprint'] and value['returned'] == 2)
        self.assertEqual(counts, {'beforeprint': 1, 'afterprint': 1, 'returned': 2})

        # Ctrl+P prints the same way.
        subprocess.run(['xdotool', 'windowfocus', '--sync', window], check=True, timeout=10)
        subprocess.run(['xdotool', 'key', '--clearmodifiers', 'ctrl+p'], check=True, timeout=10)
        keyed = os.path.join(os.path.dirname(pdf), 'keyed.pdf')
        self.print_to_file(wait_until(lambda: x_windows('Print'), what='the print dialog')[0],
                           keyed)
        counts = self.site.wait_report('counts', where=lambda value: value['afterprint'] == 2)
        self.assertEqual(counts, {'beforeprint': 2, 'afterprint': 2, 'returned': 2})
        self.assertEqual(sorted(os.listdir(os.path.dirname(pdf))), ['keyed.pdf', 'page.pdf'])

    def print_to_file(self, dialog, pdf):
        """Print to File, named in the dialog's file chooser, then Print; waits for the PDF."""
        self.press_in(dialog, 'Down', 'Tab', 'Return')  # the printer list, then its File button
        chooser = wait_until(lambda: x_windows('Select a filename'), what='the file chooser')[0]
        self.press_in(chooser, 'ctrl+a')
        subprocess.run(['xdotool', 'type', pdf], check=True, timeout=30)
        self.press_in(chooser, 'Return')
        wait_until(lambda: not x_windows('Select a filename'), what='the file chooser closed')
        self.press_in(dialog, 'alt+p')

        def whole_pdf():
            if not os.path.exists(pdf):
                return False
            with open(pdf, 'rb') as f:
                content = f.read()
            return content.startswith(b'%PDF') and b'%%EOF' in content[-32:]
        wait_until(whole_pdf, what='the printed PDF %s' % pdf)

    def open_print_dialog(self, window):
        subprocess.run(['xdotool', 'mousemove', '--window', window, '60', '40', 'click', '1'],
                       check=True, timeout=10)
        return wait_until(lambda: x_windows('Print'), what='the print dialog')[0]

    def press_in(self, window, *keys):
        """Keys pressed in a dialog as its user would, the dialog focused first."""
        subprocess.run(['xdotool', 'windowfocus', '--sync', window], check=True, timeout=10)
        subprocess.run(['xdotool', 'key', '--clearmodifiers'] + list(keys), check=True,
                       timeout=10)

    def test_ctrl_p_opens_the_print_dialog_unless_the_page_takes_it(self):
        # The page takes Ctrl+P for itself after a "t" and leaves it alone after a "u".
        self.site.page('/index.html', """<script>
let taking = false;
addEventListener('keydown', event => {
  if (event.key === 't' || event.key === 'u') taking = event.key === 't';
  if (event.ctrlKey && event.key === 'p') {
    if (taking) event.preventDefault();
    report(taking ? 'taken' : 'left', true);
  }
});
</script>""")
        self.start('orlo-e2e-program-prompts')
        [window] = self.wait_visible(1)
        subprocess.run(['xdotool', 'windowfocus', '--sync', window], check=True, timeout=10)

        subprocess.run(['xdotool', 'key', '--clearmodifiers', 't', 'ctrl+p'], check=True,
                       timeout=10)
        self.site.wait_report('taken')
        self.assertEqual(x_windows('Print'), [], 'the page took Ctrl+P for itself')

        subprocess.run(['xdotool', 'key', '--clearmodifiers', 'u', 'ctrl+p'], check=True,
                       timeout=10)
        self.site.wait_report('left')
        wait_until(lambda: x_windows('Print'), what='the print dialog')


if __name__ == '__main__':
    unittest.main()
