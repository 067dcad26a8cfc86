"""Nothing left behind, nothing of the user's removed: a program killed again and again while it
saves (an extension's storage, written on every page load) leaves temporaries that the next
start removes, while a user's files that only look like temporaries stay."""

import os
import random
import shutil
import signal
import sys
import unittest

from program import REPORT_JS, ProgramTestCase, wait_until

APP = 'orlo-e2e-extensions'
PORT = 23840
FIXTURES = os.path.join(os.path.dirname(os.path.abspath(__file__)), 'fixtures', 'extensions')
KILLS = 12

# Loads itself again and again while `reloading`, so that the storage is written all the time.
RELOADING = REPORT_JS + """<title>Site</title><body><script>
setTimeout(() => location.reload(), 100);
</script></body>"""
STILL = REPORT_JS + '<title>Site</title><body>still</body>'

# A user's own files, named like the program's temporaries but without their mark.
LOOK_ALIKES = {'Downloads': ['.notes.1-1-1.orlo-part', '.notes.1-1-1-0123456789ab.orlo-part'],
               '.config': ['.local.json.tmp-1-1', '.local.json.tmp-1-1-1-0123456789ab']}


def temporaries(home):
    """Every writer or download temporary below the home, look-alikes excluded."""
    found = []
    for folder, _, files in os.walk(home):
        for name in files:
            if name in LOOK_ALIKES['Downloads'] + LOOK_ALIKES['.config']:
                continue
            if '.tmp-' in name or '.orlo-part' in name:
                found.append(os.path.join(folder, name))
    return found


class LeftoversTest(ProgramTestCase):
    PORT = PORT

    def test_killed_saves_leave_nothing_after_the_next_start_and_a_users_files_stay(self):
        shutil.copytree(os.path.join(FIXTURES, 'notes'), os.path.join(self.home, 'extensions',
                                                                      'notes'))
        for folder, names in LOOK_ALIKES.items():
            os.makedirs(os.path.join(self.home, folder), exist_ok=True)
            for name in names:
                with open(os.path.join(self.home, folder, name), 'w') as f:
                    f.write('mine')
        self.site.routes['/index.html'] = ('text/html; charset=utf-8', RELOADING)
        caught = 0
        visits = 0
        rng = random.Random(22)
        for _ in range(KILLS):
            program = self.start(APP)
            # A kill after one to four writes of this start, while the next ones go on.
            for _ in range(rng.randint(1, 4)):
                visits = self.site.wait_report('visits', where=lambda v, seen=visits: v > seen)
            os.killpg(program.process.pid, signal.SIGKILL)  # as a crash or kill -9 does
            program.process.wait()
            caught += bool(temporaries(self.home))
        print('kills that left a temporary: %d of %d' % (caught, KILLS), file=sys.stderr)

        self.site.routes['/index.html'] = ('text/html; charset=utf-8', STILL)
        program = self.start(APP)
        self.site.wait_request('/index.html')
        wait_until(lambda: not temporaries(self.home),
                   what='no temporary left (found %r)' % temporaries(self.home))
        for folder, names in LOOK_ALIKES.items():
            for name in names:
                with open(os.path.join(self.home, folder, name)) as f:
                    self.assertEqual(f.read(), 'mine', name)
        self.assertTrue(program.running())


if __name__ == '__main__':
    unittest.main()
