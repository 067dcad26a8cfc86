"""What the web view asks the program, answered by the user in the program's prompts: a page
asks for the microphone (a PulseAudio null source stands in for it), Allow gives a live track and
is remembered after a restart, Deny gives NotAllowedError, a frame of another origin is named
together with the page it is in."""

import math
import os
import re
import shutil
import struct
import subprocess
import tempfile
import unittest

from harness import stop_process_group
from program import ProgramTestCase, Site, close_window, wait_until, x_windows

PORT = 23860
ORIGIN = 'http://127.0.0.1:%d' % PORT
FRAME_PORT = 23861
FRAME_ORIGIN = 'http://localhost:%d' % FRAME_PORT

ASK_MICROPHONE = """<script>
navigator.mediaDevices.getUserMedia({audio: true}).then(
  (stream) => report('microphone', {track: stream.getAudioTracks()[0].readyState}),
  (error) => report('microphone', {error: error.name}));
</script>"""

MICROPHONE_PROMPT = 'Allow %s to use your microphone?'

# An editor that objects to being left once something is typed.
EDITOR = """<textarea id="text" style="width: 90%; height: 300px"></textarea><script>
let dirty = false;
document.getElementById('text').addEventListener('input', () => {
  if (!dirty) report('typed', true);
  dirty = true;
});
addEventListener('beforeunload', (event) => {
  if (!dirty) return;
  report('beforeunload', true);
  event.preventDefault();
  event.returnValue = '';
});
</script>"""
LEAVE_PROMPT = 'Leave this page?'

# A call site's ring tone, started by script a while after the user's click; before any action,
# audible media waits and muted media plays.
RING = """<button id="join" style="width: 400px; height: 200px">Join</button><script>
const muted = new Audio('/tone.wav');
muted.muted = true;
muted.play().then(() => report('muted', 'playing'), (error) => report('muted', error.name));
new Audio('/tone.wav').play().then(() => report('early', 'playing'),
                                   (error) => report('early', error.name));
document.getElementById('join').addEventListener('click', () => setTimeout(() => {
  const ring = new Audio('/tone.wav');
  ring.loop = true;
  ring.play().then(() => {
    const start = ring.currentTime;
    setTimeout(() => report('ring', ring.currentTime > start ? 'advancing' : 'stuck'), 1000);
  }, (error) => report('ring', error.name));
}, 1500));
</script>"""


def tone_wav(seconds=2, rate=8000):
    samples = b''.join(struct.pack('<h', int(8000 * math.sin(2 * math.pi * 440 * i / rate)))
                       for i in range(seconds * rate))
    return (b'RIFF' + struct.pack('<I', 36 + len(samples)) + b'WAVEfmt ' +
            struct.pack('<IHHIIHH', 16, 1, 1, rate, rate * 2, 2, 16) + b'data' +
            struct.pack('<I', len(samples)) + samples)


def type_text(window, text):
    """Types into the focused field of the window, as the user's keyboard does."""
    subprocess.run(['xdotool', 'windowfocus', '--sync', window], check=True, timeout=10)
    subprocess.run(['xdotool', 'type', '--delay', '20', text], check=True, timeout=30)


def red_pixels(window):
    """How many pixels of the window are the red of a spelling mark."""
    with tempfile.TemporaryDirectory() as folder:
        shot = os.path.join(folder, 'shot.rgb')
        subprocess.run(['import', '-window', window, '-depth', '8', 'rgb:' + shot], check=True,
                       timeout=30)
        with open(shot, 'rb') as f:
            data = f.read()
    return sum(1 for i in range(0, len(data) - 2, 3)
               if data[i] > 180 and data[i + 1] < 90 and data[i + 2] < 90)


class PulseAudio:
    """A private PulseAudio server with a silent microphone (a null source) and speakers."""

    def __init__(self, home):
        self.folder = os.path.join(home, 'pulse')
        os.makedirs(self.folder, exist_ok=True)
        socket = os.path.join(self.folder, 'native')
        self.server = 'unix:' + socket
        env = dict(os.environ, HOME=home, PULSE_RUNTIME_PATH=self.folder,
                   PULSE_STATE_PATH=self.folder)
        self.process = subprocess.Popen(
            ['pulseaudio', '-n', '--daemonize=no', '--exit-idle-time=-1', '--disallow-exit',
             '--use-pid-file=no', '--system=no',
             '--load=module-native-protocol-unix auth-anonymous=1 socket=' + socket,
             '--load=module-null-source source_name=microphone',
             '--load=module-null-sink sink_name=speakers'],
            env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
            start_new_session=True)
        wait_until(lambda: self.answers(), what='the PulseAudio server answering')

    def answers(self):
        return subprocess.run(['pactl', '--server', self.server, 'info'],
                              capture_output=True, timeout=10).returncode == 0

    def stop(self):
        stop_process_group(self.process)


def prompt_window(question):
    return wait_until(lambda: x_windows(re.escape(question)), what='the prompt %r' % question)[0]


def answer(window, keys):
    """Presses keys in a prompt window as its user would."""
    subprocess.run(['xdotool', 'windowfocus', '--sync', window], check=True, timeout=10)
    subprocess.run(['xdotool', 'key', '--clearmodifiers', keys], check=True, timeout=10)
    wait_until(lambda: window not in x_windows('.*', visible=False),
               what='the prompt gone')


class PromptsTest(ProgramTestCase):
    PORT = PORT

    def setUp(self):
        if not shutil.which('pulseaudio'):
            self.skipTest('pulseaudio is not installed (scripts/setup.sh installs it)')
        super().setUp()
        self.pulse = PulseAudio(self.home)
        self.addCleanup(self.pulse.stop)

    def start_program(self):
        return self.start('orlo-e2e-program-prompts', env={'PULSE_SERVER': self.pulse.server})

    def test_allow_gives_a_live_track_and_is_remembered_after_a_restart(self):
        self.site.page('/index.html', ASK_MICROPHONE)
        program = self.start_program()
        window = prompt_window(MICROPHONE_PROMPT % ORIGIN)
        answer(window, 'alt+a')
        self.assertEqual(self.site.wait_report('microphone'), {'track': 'live'})
        self.assertIn('allowed: %s asks for microphone (by the user)' % ORIGIN, program.log())
        program.stop()

        again = self.start_program()
        self.assertEqual(self.site.wait_report('microphone'), {'track': 'live'})
        self.assertIn('(remembered)', again.log())
        self.assertEqual(x_windows(re.escape(MICROPHONE_PROMPT % ORIGIN)), [])
        files = [os.path.join(root, name) for root, _, names in os.walk(self.home)
                 for name in names if name == 'site-permissions.json']
        self.assertEqual(len(files), 1, files)
        self.assertEqual(os.stat(files[0]).st_mode & 0o777, 0o600)

    def test_deny_gives_not_allowed_and_closing_the_prompt_denies_only_once(self):
        self.site.page('/index.html', ASK_MICROPHONE)
        program = self.start_program()
        answer(prompt_window(MICROPHONE_PROMPT % ORIGIN), 'Escape')
        self.assertEqual(self.site.wait_report('microphone'), {'error': 'NotAllowedError'})
        self.assertIn('the prompt was closed', program.log())
        program.stop()

        # Closed without an answer: asked again.
        program = self.start_program()
        answer(prompt_window(MICROPHONE_PROMPT % ORIGIN), 'alt+d')
        self.assertEqual(self.site.wait_report('microphone'), {'error': 'NotAllowedError'})
        program.stop()

        # Denied: remembered, not asked again.
        program = self.start_program()
        self.assertEqual(self.site.wait_report('microphone'), {'error': 'NotAllowedError'})
        self.assertIn('(remembered)', program.log())

    def test_a_frame_of_another_origin_is_named_with_the_page(self):
        frames = Site(FRAME_PORT)
        self.addCleanup(frames.close)
        frames.routes['/frame.html'] = ('text/html', """<script>
navigator.mediaDevices.getUserMedia({audio: true}).then(
  (stream) => parent.postMessage(stream.getAudioTracks()[0].readyState, '*'),
  (error) => parent.postMessage(error.name, '*'));
</script>""", {})
        self.site.page('/index.html', """<script>
addEventListener('message', (event) => report('frame', event.data));
</script><iframe allow="microphone" src="%s/frame.html"></iframe>""" % FRAME_ORIGIN)
        program = self.start_program()
        window = prompt_window(MICROPHONE_PROMPT % FRAME_ORIGIN)
        program.wait_log('It asks from within a page of %s.' % ORIGIN)
        answer(window, 'alt+a')
        self.assertEqual(self.site.wait_report('frame'), 'live')

    def test_audible_media_plays_once_the_user_has_acted(self):
        self.site.file('/tone.wav', 'audio/wav', tone_wav())
        self.site.page('/index.html', RING)
        self.start_program()
        self.assertEqual(self.site.wait_report('muted'), 'playing')
        self.assertEqual(self.site.wait_report('early'), 'NotAllowedError')
        [window] = self.wait_visible(1)
        subprocess.run(['xdotool', 'mousemove', '--window', window, '100', '100', 'click', '1'],
                       check=True, timeout=10)
        self.assertEqual(self.site.wait_report('ring'), 'advancing')


if __name__ == '__main__':
    unittest.main()
