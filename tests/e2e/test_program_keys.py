"""The browser's reload keys in the site's pages: F5, Ctrl+F5 and Ctrl+Shift+R reload the page
as a browser's web view does by itself, Ctrl+R (the page scripts') also when Ctrl goes up a
moment before the letter, and a page that takes F5 itself keeps it. Ctrl+Q quits from the site's
pages and from a page of another site alike. Ctrl+W closes a pop-up of the site, asking first
when its page has unsaved work. Ctrl with the arrow keys in a text area moves its caret and
leaves the page where it is; Ctrl+wheel zooms as the zoom keys do, unless the page takes the
wheel. Documents that the engine shows itself keep the keys to go back,
forward, reload, zoom and quit: the PDF viewer, where the page scripts do not run, and images,
text and JSON."""

import base64
import queue
import subprocess
import unittest

from harness import click
from program import ProgramTestCase, wait_until, x_windows
from test_program_prompts import EDITOR, LEAVE_PROMPT, answer, prompt_window, type_text

APP = 'orlo-e2e-program-keys'
PAGE = """<title>Keys</title><body><script>
report('loaded', location.href);
let grab = false;
window.addEventListener('keydown', (event) => {
  if (event.key === 'g') { grab = true; report('grab', true); }
  if (event.key === 'F5' && grab) { event.preventDefault(); report('kept', 'F5'); }
});
</script></body>"""


# A click anywhere opens a sized pop-up of the same site, as a report window is opened: the first
# a page, the next a PDF document.
OPENER = """<title>Keys</title><body>
<button id="open" style="position: fixed; left: 0; top: 0; width: 100%; height: 100%">open</button>
<script>
const targets = ['/report.html', '/report.pdf'];
document.getElementById('open').addEventListener('click', () => report(
  'opened', window.open(targets.shift(), 'report', 'width=500,height=400') !== null));
window.addEventListener('load', () => report('ready', true));
</script></body>"""


# A text area well down a long page, scrolled to 300 px; each key's release reports the scroll
# position and the text area's selection, once the page scripts have had the key.
FIELD_PAGE = """<title>Keys</title><body style="margin: 0">
<div style="height: 400px"></div>
<textarea id="text" rows="6" style="width: 400px">one\ntwo\nthree\n\nfour\nfive</textarea>
<div style="height: 3000px"></div>
<script>
const text = document.getElementById('text');
addEventListener('load', () => {
  scrollTo(0, 300);
  text.focus();
  text.setSelectionRange(0, 0);
  addEventListener('keyup', (event) => {
    if (event.key.startsWith('Arrow')) setTimeout(() => report('after', {
      key: event.key, scrollY: scrollY, start: text.selectionStart, end: text.selectionEnd}));
  });
  report('ready', scrollY);
});
</script></body>"""


# A map in the top 300 px zooms itself on Ctrl+wheel; the rest of the page is the page scripts'.
# Every change of the page's width (its zoom) is reported with the stored zoom and how many
# Ctrl+= presses the page has seen by then.
WHEEL_PAGE = """<title>Keys</title><body style="margin: 0">
<div id="map" style="height: 300px; background: #ccc"></div><div style="height: 3000px"></div>
<script>
let equals = 0;
document.getElementById('map').addEventListener('wheel', (event) => {
  if (!event.ctrlKey) return;
  event.preventDefault();
  report('map', true);
}, {passive: false});
addEventListener('keydown', (event) => { if (event.key === '=') equals += 1; });
addEventListener('resize', () => report('zoom', {
  width: innerWidth, stored: localStorage.getItem('htmlZoom'), equals: equals}));
addEventListener('load', () => report('ready', innerWidth));
</script></body>"""


def xdotool(*args):
    subprocess.run(['xdotool'] + list(args), check=True, timeout=30)


def pdf_document(text):
    """A one-page PDF document showing `text`."""
    stream = b'BT /F1 24 Tf 40 100 Td (%s) Tj ET' % text.encode()
    objects = [b'<< /Type /Catalog /Pages 2 0 R >>',
               b'<< /Type /Pages /Kids [3 0 R] /Count 1 >>',
               b'<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 200] /Contents 4 0 R '
               b'/Resources << /Font << /F1 5 0 R >> >> >>',
               b'<< /Length %d >>\nstream\n%s\nendstream' % (len(stream), stream),
               b'<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>']
    out, offsets = b'%PDF-1.4\n', []
    for number, body in enumerate(objects, start=1):
        offsets.append(len(out))
        out += b'%d 0 obj\n%s\nendobj\n' % (number, body)
    table = len(out)
    out += b'xref\n0 %d\n0000000000 65535 f \n' % (len(objects) + 1)
    out += b''.join(b'%010d 00000 n \n' % offset for offset in offsets)
    return out + b'trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n' % (
        len(objects) + 1, table)


PNG = base64.b64decode('iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDw'
                       'AEhQGAhKmMIQAAAABJRU5ErkJggg==')

# A green page that goes to the address /next gives it, each time it is shown, and reports its
# width in CSS pixels (less than the window's once zoomed in).
GREEN = (0, 160, 0)
DOCUMENTS_PAGE = """<style>html, body { background: rgb%s; height: 100%%; margin: 0 }</style>
<script>
addEventListener('pageshow', () => report('shown', innerWidth)
  .then(() => fetch('/next')).then((answer) => answer.text())
  .then((next) => { if (next) location.href = next; }));
</script>""" % (GREEN,)


def window_pixel(window, x, y):
    """The colour of one pixel of the window as (r, g, b)."""
    out = subprocess.run(['import', '-window', window, '-crop', '1x1+%d+%d' % (x, y), '-depth',
                          '8', 'rgb:-'], capture_output=True, check=True, timeout=30).stdout
    return tuple(out[:3])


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

    def test_ctrl_arrows_in_a_text_area_move_its_caret_and_leave_the_page_still(self):
        self.site.page('/index.html', FIELD_PAGE)
        self.start(APP)
        self.assertEqual(self.site.wait_report('ready'), 300)
        [window] = self.wait_visible(1)
        xdotool('windowfocus', '--sync', window)
        xdotool('key', 'ctrl+Down')
        down = self.site.wait_report('after')
        self.assertEqual(down['scrollY'], 300)
        self.assertGreater(down['start'], 0, 'the caret moved down')
        self.assertEqual(down['start'], down['end'])
        xdotool('key', 'ctrl+shift+Up')
        up = self.site.wait_report('after')
        self.assertEqual(up['scrollY'], 300)
        self.assertEqual((up['start'], up['end']), (0, down['start']), 'selected up to the caret')

    def test_ctrl_wheel_zooms_in_the_keys_steps_unless_the_page_takes_it(self):
        self.site.page('/index.html', WHEEL_PAGE)
        self.start(APP)
        width = self.site.wait_report('ready')
        [window] = self.wait_visible(1)
        xdotool('windowfocus', '--sync', window)
        xdotool('mousemove', '--window', window, '200', '500')
        xdotool('keydown', 'ctrl', 'click', '4', 'keyup', 'ctrl')
        zoomed = self.site.wait_report('zoom')
        self.assertAlmostEqual(zoomed['width'], width / 1.1, delta=1)
        self.assertEqual(zoomed['stored'], '110%')
        xdotool('keydown', 'ctrl', 'click', '5', 'keyup', 'ctrl')
        self.assertEqual(self.site.wait_report('zoom'),
                         {'width': width, 'stored': '100%', 'equals': 0})
        # Over the map: the map's. The next change of zoom is the key's, one step from 100.
        xdotool('mousemove', '--window', window, '200', '100')
        xdotool('keydown', 'ctrl', 'click', '4', 'keyup', 'ctrl')
        self.assertTrue(self.site.wait_report('map'))
        xdotool('key', 'ctrl+equal')
        zoomed = self.site.wait_report('zoom')
        self.assertEqual((zoomed['stored'], zoomed['equals']), ('110%', 1))

    def test_documents_the_engine_shows_itself_keep_the_keys(self):
        documents = [('/picture.png', 'image/png', PNG), ('/notes.txt', 'text/plain', 'notes'),
                     ('/data.json', 'application/json', '{"a": 1}'),
                     # Last: forward and Ctrl+Q are tried there too.
                     ('/report.pdf', 'application/pdf', pdf_document('Report'))]
        for path, content_type, body in documents:
            self.site.file(path, content_type, body)
        self.site.page('/index.html', DOCUMENTS_PAGE)
        nexts = queue.Queue()
        self.site.routes['/next'] = lambda handler: handler.answer(
            200, 'text/plain', nexts.get(timeout=60))
        program = self.start(APP)
        width = self.site.wait_report('shown')
        [window] = self.wait_visible(1)
        xdotool('windowfocus', '--sync', window)

        def shown(green):
            wait_until(lambda: (window_pixel(window, 20, 300) == GREEN) == green,
                       what='the page on show' if green else 'the document on show')

        for path, _, _ in documents:
            with self.subTest(document=path):
                shown(True)
                nexts.put(path)
                shown(False)
                xdotool('key', 'alt+Left')
                self.assertEqual(self.site.wait_report('shown'), width)
        # The zoom keys that the PDF viewer leaves zoom the window's view, as set_zoom does.
        shown(True)
        xdotool('key', 'alt+Right')
        shown(False)
        xdotool('key', 'ctrl+equal')
        xdotool('key', 'alt+Left')
        self.assertAlmostEqual(self.site.wait_report('shown'), width / 1.1, delta=1)
        shown(True)
        xdotool('key', 'alt+Right')
        shown(False)
        loads = self.site.count('/report.pdf')
        xdotool('key', 'ctrl+r')
        wait_until(lambda: self.site.count('/report.pdf') > loads, what='the PDF loaded again')
        xdotool('key', 'ctrl+q')
        self.assertEqual(program.wait_exit(), 0)

    def test_ctrl_w_closes_popups_of_the_site_asking_first_for_unsaved_work(self):
        self.site.page('/index.html', OPENER)
        self.site.page('/report.html', '<title>Report</title>' + EDITOR)
        self.site.file('/report.pdf', 'application/pdf', pdf_document('Report'))
        program = self.start(APP)
        self.site.wait_report('ready')
        [main] = self.wait_visible(1)
        click(main)
        self.assertTrue(self.site.wait_report('opened'))
        [popup] = wait_until(lambda: x_windows('Report'), what='the pop-up')
        click(popup, 60, 60)
        type_text(popup, 'unsaved')
        self.site.wait_report('typed')

        xdotool('key', '--clearmodifiers', 'ctrl+w')
        answer(prompt_window(LEAVE_PROMPT), 'alt+s')
        self.assertEqual(x_windows('Report'), [popup])
        xdotool('windowfocus', '--sync', popup)
        xdotool('key', '--clearmodifiers', 'ctrl+w')
        answer(prompt_window(LEAVE_PROMPT), 'alt+l')
        wait_until(lambda: not x_windows('Report', visible=False), what='the pop-up closed')
        self.assertEqual(x_windows(), [main])

        # A pop-up showing a PDF document, titled with its host.
        click(main)
        self.assertTrue(self.site.wait_report('opened'))
        [popup] = wait_until(lambda: x_windows('127.0.0.1'), what='the PDF pop-up')
        # The viewer's grey around the page, once the document is on show.
        wait_until(lambda: window_pixel(popup, 5, 300) not in ((255, 255, 255), (0, 0, 0)),
                   what='the PDF on show')
        xdotool('windowfocus', '--sync', popup)
        xdotool('key', 'ctrl+w')
        wait_until(lambda: not x_windows('127.0.0.1', visible=False), what='the PDF closed')
        self.assertEqual(x_windows(), [main])
        self.assertTrue(program.running())


if __name__ == '__main__':
    unittest.main()
