#!/usr/bin/python3
"""The workbench's sound file, in headless Chromium: songWorkbench.wav() and the Save
button "sound (.wav)" give the WAV file `sngtool render` writes for the same song, in
form and length (16-bit PCM, 44.1 kHz, stereo, the MIDI file and the release), made
by the page's own synthesizer, normalized alike (peak at -1 dBFS) or at the gain chosen;
the page shows the progress, can cancel, and goes on answering while it works.

  /usr/bin/python3 tests/web/wav_test.py --web build/web --sngtool build/sngtool [unittest options]
"""
import array
import io
import math
import os
import sys
import time
import wave

from selenium.webdriver.common.by import By

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import workbench_test as base  # noqa: E402
from workbench_test import PageTest, output_of  # noqa: E402

FULL_SCALE = 32767
WINDOW_SECONDS = 0.5


def setUpModule():
    base.setUpModule()


def tearDownModule():
    base.tearDownModule()


class Sound:
    """A WAV file as Python's wave module reads it."""

    def __init__(self, data):
        with wave.open(io.BytesIO(data), 'rb') as wav:
            self.params = (wav.getnchannels(), wav.getsampwidth(), wav.getframerate(), wav.getcomptype())
            self.frames = wav.getnframes()
            samples = array.array('h')
            samples.frombytes(wav.readframes(self.frames))
        if sys.byteorder == 'big':
            samples.byteswap()
        self.header = data[:44]
        self.size = len(data)
        self.peak = max(map(abs, samples), default=0)
        step = round(WINDOW_SECONDS * 44100) * 2
        self.rms = [math.sqrt(sum(x * x for x in samples[i:i + step]) / len(samples[i:i + step]))
                    for i in range(0, len(samples), step)]

    def peak_db(self):
        return 20 * math.log10(self.peak / FULL_SCALE)


def decibels(ratio):
    return 20 * math.log10(ratio)


class WavTest(PageTest):
    def open_prelude(self):
        self.prelude = os.path.join(base.EXAMPLES, 'prelude.sng')
        self.assertEqual(self.page.choose_file(self.prelude), 'ready')

    def js(self, script, *args):
        return self.page.driver.execute_script(script, *args)

    def set_gain(self, gain):
        field = self.page.driver.find_element(By.ID, 'wav-gain')
        field.clear()
        field.send_keys(gain)

    def test_the_page_makes_the_sound_sngtool_render_makes(self):
        self.open_prelude()
        self.page.click('save-wav')
        page = Sound(self.browser_download('prelude.wav'))
        render = Sound(output_of('render', self.prelude, '-o', '-'))
        self.assertEqual(page.params, (2, 2, 44100, 'NONE'))
        self.assertEqual(page.params, render.params)
        self.assertEqual(page.frames, render.frames)
        self.assertEqual(page.header, render.header)
        self.assertEqual(page.size, render.size)
        # Both normalized: the loudest sample 1 dB under full scale.
        self.assertAlmostEqual(page.peak_db(), -1, delta=0.01)
        self.assertAlmostEqual(render.peak_db(), -1, delta=0.01)
        # The same sound: every half second as loud in both, where the song sounds.
        for i, (a, b) in enumerate(zip(page.rms, render.rms)):
            if b > FULL_SCALE / 100:
                self.assertLess(abs(decibels(a / b)), 1.5, f'{i * WINDOW_SECONDS} s: {a:.0f} in the page, {b:.0f} rendered')
        info = self.page.driver.find_element(By.ID, 'wav-info').text
        self.assertRegex(info, r'^prelude\.wav: 78\.1 s, peak -1\.0 dBFS, made in \d+\.\d s$')
        self.assertFalse(self.page.driver.find_element(By.ID, 'wav-progress').is_displayed())

    def browser_download(self, name):
        return base.browser.downloaded(name, timeout=120)

    def test_a_gain_in_decibels_is_the_synthesizers_level_raised_or_lowered(self):
        self.open_prelude()
        self.set_gain('-6')
        lower = Sound(self.page.call('songWorkbench.wav()'))
        own = Sound(self.page.call("songWorkbench.wav('0 dB')"))
        self.assertAlmostEqual(lower.peak_db() - own.peak_db(), -6, delta=0.01)
        # The level of the synthesizer as sngtool render's: fluidsynth's own gain.
        rendered = Sound(output_of('render', self.prelude, '--gain', '0', '-o', '-'))
        self.assertLess(abs(own.peak_db() - rendered.peak_db()), 1.5)
        # Past full scale the samples are held there, and the page says how many.
        self.set_gain('+30')
        loud = Sound(self.page.call('songWorkbench.wav()'))
        self.assertEqual(loud.peak, FULL_SCALE)
        self.assertRegex(self.page.driver.find_element(By.ID, 'wav-info').text,
                         r'^prelude\.wav: 78\.1 s, peak \+\d+\.\d dBFS, [\d,]+ samples clipped, made in ')
        # A gain of no form is refused as sngtool refuses it.
        self.set_gain('loud')
        self.page.click('save-wav')
        deadline = time.monotonic() + 10
        while 'Cannot save' not in self.page.status() and time.monotonic() < deadline:
            time.sleep(0.05)
        self.assertEqual(self.page.status(), "Cannot save: the gain takes 'normalize' or a number of decibels from -60 to "
                                             "+60 (such as -6 or +3.5), not 'loud'")

    def test_progress_cancel_and_a_page_that_goes_on_answering(self):
        base.browser.clear_downloads()
        self.open_prelude()
        progress = self.page.driver.find_element(By.ID, 'wav-progress')
        self.page.click('save-wav')
        deadline = time.monotonic() + 60
        while not (progress.is_displayed() and float(progress.get_attribute('value')) > 0):
            self.assertLess(time.monotonic(), deadline, 'no progress shown')
            time.sleep(0.02)
        # While the sound is made, the page answers: an edit of the text is checked.
        text = self.page.text()
        self.assertEqual(self.page.set_text(text.replace('tempo 66', 'tempo 70', 1)), 'ready')
        self.assertTrue(progress.is_displayed(), 'the sound was made before the edit was checked')
        self.page.click('wav-cancel')
        self.assertFalse(progress.is_displayed())
        self.assertFalse(self.page.driver.find_element(By.ID, 'wav-cancel').is_displayed())
        self.assertEqual(self.page.status(), 'Cannot save: the sound was cancelled')
        time.sleep(1)
        self.assertEqual(os.listdir(base.browser.downloads), [])


if __name__ == '__main__':
    base.main()
