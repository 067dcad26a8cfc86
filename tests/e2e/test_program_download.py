"""The web view's own downloads go to the configured download folder (~/Files/Saved here) under
a free name; a folder that cannot be created cancels them with a log line and a toast."""

import os
import unittest

from program import ProgramTestCase, wait_until

PDF = b'%PDF-1.4\n% test report\n' + bytes(range(256)) * 64

PAGE = """<title>Downloads</title><body>
<a id="linked" href="/files/report.pdf" download>report</a>
<script>
window.addEventListener('load', () => {
  // After the page scripts' own load handlers; the click goes through their routing.
  setTimeout(() => { document.getElementById('linked').click(); report('clicked', true); }, 0);
});
</script></body>"""

ATTACHMENT_PAGE = """<title>Attachment</title><body><script>
window.addEventListener('load', () => setTimeout(() => location.assign('/files/sheet'), 0));
</script></body>"""


class DownloadTest(ProgramTestCase):
    PORT = 23828

    def setUp(self):
        super().setUp()
        self.site.file('/files/report.pdf', 'application/pdf', PDF)
        self.site.file('/files/sheet', 'application/octet-stream', PDF[::-1],
                       {'Content-Disposition': 'attachment; filename="report.pdf"'})
        self.folder = os.path.join(self.home, 'Files', 'Saved')

    def saved(self, name, content):
        path = os.path.join(self.folder, name)

        def complete():
            try:
                with open(path, 'rb') as f:
                    return f.read() == content
            except OSError:
                return False
        wait_until(complete, what='%s saved (folder: %r)' % (name, self._listing()))

    def _listing(self):
        return os.listdir(self.folder) if os.path.isdir(self.folder) else None

    def test_saved_beside_an_existing_file_under_a_free_name(self):
        os.makedirs(self.folder)
        with open(os.path.join(self.folder, 'report.pdf'), 'wb') as f:
            f.write(b'the older report')
        self.site.page('/index.html', PAGE)
        program = self.start('orlo-e2e-program-download')
        self.site.wait_report('clicked')
        self.saved('report-1.pdf', PDF)
        with open(os.path.join(self.folder, 'report.pdf'), 'rb') as f:
            self.assertEqual(f.read(), b'the older report')
        program.stop()

        # A response the page asks to be saved (an attachment), from a navigation.
        self.site.page('/index.html', ATTACHMENT_PAGE)
        self.start('orlo-e2e-program-download')
        self.saved('report-2.pdf', PDF[::-1])
        self.assertEqual(sorted(os.listdir(self.folder)),
                         ['report-1.pdf', 'report-2.pdf', 'report.pdf'])
        self.assertFalse(os.path.exists(os.path.join(self.home, 'Downloads')))

    def test_folder_that_cannot_be_created(self):
        # A file where the folder's parent should be.
        with open(os.path.join(self.home, 'Files'), 'w') as f:
            f.write('not a folder')
        self.site.page('/index.html', PAGE)
        # The locale variables in their POSIX precedence: LC_ALL over LANG.
        for lang, env, toast in (
                ('en_US.UTF-8', {}, 'Cannot save to the download directory~'),
                ('zh_CN.UTF-8', {}, '无法保存到下载目录~'),
                ('en_US.UTF-8', {'LC_ALL': 'zh_CN.UTF-8'}, '无法保存到下载目录~')):
            with self.subTest(lang=lang, env=env):
                program = self.start('orlo-e2e-program-download', lang=lang, env=env)
                self.site.wait_report('clicked')
                self.assertEqual(self.site.wait_report('toast'), toast)
                program.wait_log('[Orlo] Failed to resolve download destination: '
                                 'Cannot create download directory %s: ' % self.folder)
                self.assertTrue(program.running())
                program.stop()
        self.assertFalse(os.path.exists(os.path.join(self.home, 'Downloads')))


if __name__ == '__main__':
    unittest.main()
