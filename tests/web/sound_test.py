#!/usr/bin/python3
"""The workbench page's sound, in headless Chromium.

What Play plays, rendered offline by the page's own synthesizer
(songWorkbench.renderSound), is silent while the song rests and sounds from where its
first note starts; playing from a bar sounds as playing through to it does; and Play
moves the cursor over the roll from the bar chosen, until Stop. The console stays free
of errors and warnings, and the page asks for nothing outside its own origin.

    sound_test.py WEB_DIR SNGTOOL

WEB_DIR is the assembled page (make web: build/web), SNGTOOL the built sngtool.
"""

import io
import os
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

import mido

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import workbench_page  # noqa: E402

WEB_DIR = None
SNGTOOL = None

# At 120 to the quarter note a bar of 4/4 lasts 2 seconds. Bar 1 rests; bar 2 begins with
# notes 4 ticks long (their x in the roll off its pixel grid); bar 4 holds a flute note,
# whose program change comes in bar 2, before a seek to bar 4 lands; bar 20 strikes
# drums on channel 10 with patch 34, a kit the SoundFont lacks (fluidsynth takes the
# standard kit, and says so in its log, which must not reach the console).
SONG = """\
title "Quiet start"
track 2 "Flute" channel 0 octave 3 patch 74 on
track 3 "Drums" channel 9 octave 3 patch 34 on
tempo 120
time 4/4
loudness 100
bar
rest whole track 1
--
bar
C5 32nd-trip track 1
--
D5 32nd-trip track 1
--
E5 32nd-trip track 1
--
F5 sixteenth track 1
--
G5 eighth track 1
--
C6 quarter track 1
--
C5 half track 1
--
bar
rest whole track 1
--
bar
C5 whole track 1
--
""" + "bar\nrest whole track 1\n--\n" * 15 + """\
bar
C3 quarter track 2
C#4 quarter track 2
--
rest half track 1
--
rest quarter track 1
--
bar
song-end
"""

BAR_SECONDS = 2.0
RATE = 44100
WINDOW = 441          # 10 ms
SILENT = 1e-5         # RMS at most this is silence (fluidsynth idles near 1e-8)
SOUNDING = 1e-3       # RMS above this is sound
HANG_GUARD = 60       # seconds any one page call may take before the test gives up

# The RMS of every 10 ms window of renderSound(seconds, bar), both channels together.
RENDER_RMS = """
const [seconds, bar, window, done] = arguments;
songWorkbench.renderSound(seconds, bar).then(([left, right]) => {
  const rms = [];
  for (let start = 0; start + window <= left.length; start += window) {
    let sum = 0;
    for (let i = start; i < start + window; ++i) sum += left[i] * left[i] + right[i] * right[i];
    rms.push(Math.sqrt(sum / (2 * window)));
  }
  done({rms});
}, (error) => done({error: String(error)}));
"""

OPEN_SONG = """
const [name, bytes, done] = arguments;
songWorkbench.open(name, new Uint8Array(bytes)).then((state) => done({state}), (error) => done({error: String(error)}));
"""

CURSOR_X = """
const cursor = document.querySelector('#roll line.cursor');
return cursor ? Number(cursor.getAttribute('x1')) : null;
"""

# Every x the page gives the cursor from now on, null when it takes the cursor away.
WATCH_CURSOR = """
window.cursorXs = [];
window.cursorWatch?.disconnect();
window.cursorWatch = new MutationObserver(() => {
  const cursor = document.querySelector('#roll line.cursor');
  const x = cursor ? Number(cursor.getAttribute('x1')) : null;
  if (x !== cursorXs.at(-1)) cursorXs.push(x);
});
cursorWatch.observe(document.getElementById('roll'), {subtree: true, childList: true, attributes: true, attributeFilter: ['x1']});
"""

# The x of bar `number`'s line in the roll, as `sngtool roll` wrote it.
BAR_X = """
const label = [...document.querySelectorAll('#roll g.bars text.barnumber')].find((t) => t.textContent === String(arguments[0]));
return label ? Number(label.getAttribute('x')) - 2 : null;
"""


def first_note_seconds(midi_bytes):
    """When the first note-on sounds, by the tempo map of the MIDI file."""
    at = 0.0
    for message in mido.MidiFile(file=io.BytesIO(midi_bytes)):
        at += message.time
        if message.type == 'note_on' and message.velocity > 0:
            return at
    raise AssertionError('the MIDI file holds no note')


class SoundTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.folder = tempfile.mkdtemp(prefix='sound-test-')
        text = os.path.join(cls.folder, 'quiet.txt')
        song = os.path.join(cls.folder, 'quiet.sng')
        with open(text, 'w') as file:
            file.write(SONG)
        subprocess.run([SNGTOOL, 'asm', text, '-o', song], check=True)
        with open(song, 'rb') as file:
            cls.song = file.read()
        cls.server = workbench_page.PageServer(WEB_DIR)
        cls.browser = workbench_page.Browser(arguments=('--autoplay-policy=no-user-gesture-required',))
        cls.driver = cls.browser.driver
        cls.driver.set_script_timeout(HANG_GUARD)
        cls.driver.get(f'{cls.server.origin}/index.html')
        cls.driver.execute_script("""
            window.violations = [];
            document.addEventListener('securitypolicyviolation', (event) => violations.push(event.blockedURI));""")
        opened = cls.driver.execute_async_script(OPEN_SONG, 'quiet.sng', list(cls.song))
        if opened.get('state') != 'ready':
            raise AssertionError(f'the page did not open the song: {opened}')
        cls.midi = bytes(cls.driver.execute_async_script(
            "const done = arguments[0]; songWorkbench.midi().then((midi) => done([...midi]));"))

    @classmethod
    def tearDownClass(cls):
        cls.browser.quit()
        cls.server.close()
        shutil.rmtree(cls.folder, ignore_errors=True)

    def tearDown(self):
        # After each test: no console error or warning, no request outside the origin.
        complaints = [entry['message'] for entry in self.browser.console() if entry['level'] in ('SEVERE', 'WARNING')]
        self.assertEqual(complaints, [], 'the console')
        outside = [url for url in self.browser.requested_urls() if not url.startswith(self.server.origin + '/')]
        self.assertEqual(outside, [], 'requests outside the page')
        self.assertEqual(self.driver.execute_script('return violations;'), [], 'the page\'s security policy')

    def render(self, seconds, bar):
        result = self.driver.execute_async_script(RENDER_RMS, seconds, bar, WINDOW)
        self.assertNotIn('error', result)
        return result['rms']

    def test_silent_until_the_first_note_then_sounding(self):
        first = first_note_seconds(self.midi)
        self.assertAlmostEqual(first, BAR_SECONDS, places=6, msg='the song rests for its first bar')
        rms = self.render(first + 1.0, 1)
        window = WINDOW / RATE
        onset = next((i for i, value in enumerate(rms) if value > SILENT), None)
        self.assertIsNotNone(onset, 'nothing sounds')
        # Sound starts with the first note, not before: to two windows, as fluidsynth times
        # events to its blocks of 64 frames, and a few windows of the flute's attack.
        self.assertGreaterEqual(onset * window, first - 2 * window, f'sound at {onset * window:.3f} s')
        self.assertLessEqual(onset * window, first + 3 * window, f'sound only at {onset * window:.3f} s')
        # ... and goes on while the notes play.
        quiet = [i * window for i in range(len(rms)) if first + 0.05 <= i * window <= first + 0.95 and rms[i] <= SOUNDING]
        self.assertEqual(quiet, [], 'silent windows while the notes play')

    def test_from_a_bar_sounds_as_playing_through_to_it(self):
        # Bar 4's flute note, through bars 1 to 3 and straight from bar 4, in 100 ms windows:
        # a seek that lost the flute's program change would play a piano, which dies away.
        through = self.render(4 * BAR_SECONDS, 1)[int(3 * BAR_SECONDS * RATE / WINDOW):]
        straight = self.render(BAR_SECONDS, 4)
        step = 10
        for start in range(0, min(len(through), len(straight)) - step + 1, step):
            a = sum(through[start:start + step]) / step
            b = sum(straight[start:start + step]) / step
            self.assertGreater(a, SOUNDING, f'bar 4 at {start / 100:.1f} s played through')
            self.assertGreater(b, SOUNDING, f'bar 4 at {start / 100:.1f} s from bar 4')
            self.assertLess(max(a, b) / min(a, b), 1.25,
                            f'bar 4 at {start / 100:.1f} s: {a:.4f} played through, {b:.4f} from bar 4')

    def test_from_bar_20_its_drums_sound_at_once(self):
        # Bar 20 starts 3,648 ticks along: a roll scale taken from bar 2's 4-tick notes put
        # it 89 ticks later, past the drums' quarter note. Channel 10 sounds the standard kit.
        rms = self.render(0.5, 20)
        self.assertGreater(rms[0], SILENT, 'the first 10 ms')
        quiet = [i for i in range(0, 20) if rms[i] <= SOUNDING]
        self.assertEqual(quiet, [], 'silent windows in the first 200 ms')

    def play_from(self, bar, until):
        """Clicks Play from `bar`, watching the cursor, and waits until `until()` holds."""
        driver = self.driver
        start_bar = driver.find_element('id', 'start-bar')
        start_bar.clear()
        start_bar.send_keys(str(bar))
        driver.execute_script(WATCH_CURSOR)
        driver.find_element('id', 'play').click()
        deadline = time.monotonic() + HANG_GUARD
        while not until() and time.monotonic() < deadline:
            time.sleep(0.05)

    def test_play_moves_the_cursor_from_the_bar_until_stop(self):
        # The first play loads the synthesizer, the second plays on it as it runs.
        driver = self.driver
        for bar in [2, 4]:
            bar_x = driver.execute_script(BAR_X, bar)
            self.assertIsNotNone(bar_x, f'the roll shows bar {bar}')
            self.play_from(bar, lambda: len(driver.execute_script('return cursorXs;')) >= 4)
            seen = driver.execute_script('return cursorXs;')
            self.assertGreaterEqual(len(seen), 4, f'the cursor stood still: {seen}')
            self.assertNotIn(None, seen, 'the cursor went away while playing')
            self.assertLess(abs(seen[0] - bar_x), 0.6, f'the cursor started at {seen[0]}, bar {bar} at {bar_x}')
            self.assertEqual(seen, sorted(seen), f'the cursor went back: {seen}')
            driver.find_element('id', 'stop').click()
            time.sleep(0.5)
            self.assertIsNone(driver.execute_script('return cursorXs.at(-1);'), 'a cursor after Stop')
        # A bar the song lacks is said, and plays nothing.
        status = lambda: driver.find_element('id', 'status').text
        self.play_from(99, lambda: 'Cannot play' in status())
        self.assertIn('no bar 99', status())
        self.assertIsNone(driver.execute_script(CURSOR_X), 'a cursor for a bar the song lacks')


if __name__ == '__main__':
    if len(sys.argv) < 3:
        sys.exit(__doc__)
    WEB_DIR, SNGTOOL = sys.argv[1], sys.argv[2]
    workbench_page.check_page(WEB_DIR)
    unittest.main(argv=sys.argv[:1] + sys.argv[3:], verbosity=2)
