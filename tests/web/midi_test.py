#!/usr/bin/python3
"""The workbench and MIDI ports, in headless Chromium: a stand-in for the browser's Web
MIDI (navigator.requestMIDIAccess) is put in place before the page loads, with one
output and one input, and the tests check what Play sends the output against the song's
MIDI file as mido reads it (messages and times), that Stop ends every note, that a
phrase played on the input at known times becomes the notes it should in the text (one
edit, one undo step, no other note moved), and that a browser without Web MIDI, or a
user who refuses it, gets selects that say so and a page that still plays.

  /usr/bin/python3 tests/web/midi_test.py --web build/web --sngtool build/sngtool [unittest options]
"""
import collections
import io
import os
import sys
import time

import mido
from selenium.webdriver.common.by import By
from selenium.webdriver.support.ui import Select

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import workbench_test as base  # noqa: E402
from workbench_test import PageTest, output_of  # noqa: E402

AHEAD_MS = 100  # the page sends a message at most this long before its time

# The stand-in for Web MIDI, run in every document before its own scripts. MODE is
# 'ports' (one output, one input), 'refused' (the user says no) or 'absent' (a browser
# without Web MIDI). The output keeps what it is sent in window.midiSent: {data,
# timestamp, at}, `at` the performance time of the send() call; window.midiFeed(list)
# makes the input deliver [data, timeStamp] messages.
STAND_IN = """
(() => {
  const mode = 'MODE';
  if (mode === 'absent') {
    delete Navigator.prototype.requestMIDIAccess;
    return;
  }
  window.midiAsked = 0;
  window.midiSent = [];
  class Port extends EventTarget {
    constructor(id, name, type) {
      super();
      Object.assign(this, {id, name, type, manufacturer: 'Stand-in', version: '1', state: 'connected', connection: 'closed'});
    }
    open() { this.connection = 'open'; return Promise.resolve(this); }
    close() { this.connection = 'closed'; return Promise.resolve(this); }
  }
  class Output extends Port {
    send(data, timestamp = 0) { midiSent.push({data: Array.from(data), timestamp, at: performance.now()}); }
  }
  const output = new Output('stand-in-out', 'Arranger', 'output');
  const input = new Port('stand-in-in', 'Keyboard', 'input');
  window.midiFeed = (messages) => {
    for (const [data, timeStamp] of messages) {
      const event = new Event('midimessage');
      Object.defineProperty(event, 'data', {value: new Uint8Array(data)});
      Object.defineProperty(event, 'timeStamp', {value: timeStamp});
      input.dispatchEvent(event);
    }
  };
  const access = Object.assign(new EventTarget(), {
    inputs: new Map([[input.id, input]]), outputs: new Map([[output.id, output]]), sysexEnabled: false});
  Navigator.prototype.requestMIDIAccess = function () {
    ++midiAsked;
    return mode === 'refused' ? Promise.reject(new DOMException('the user said no', 'NotAllowedError')) : Promise.resolve(access);
  };
})();
"""

# Three tracks on three channels, two tempos, a key that ends and starts again at one
# tick, a drum, and a last chord whose notes the song's end cuts.
SONG = """\
title "Ports"
track 2 "Piano" channel 0 octave 3 patch 1 on
track 3 "Bass" channel 1 octave 3 patch 33 on
track 4 "Drums" channel 9 octave 3 patch 1 on
track 5 "Lead" channel 4 octave 3 patch 81 on
tempo 150
time 4/4
loudness 100
bar
C5 quarter track 1
C3 half track 2
F#3 quarter track 3
--
C5 quarter track 1
--
tempo 100
G5 eighth track 1
D3 quarter track 2
--
E5 eighth track 1
--
bar
C5 half track 1
E5 half track 1
G3 half track 2
--
C5 quarter track 1
--
bar
rest whole track 1
--
bar
C5 half track 1
--
song-end
"""


def setUpModule():
    base.setUpModule()


def tearDownModule():
    base.tearDownModule()


def midi_messages(midi_bytes):
    """The file's channel messages as mido reads them: [(seconds, bytes)], merged over
    the tracks by time, with the tempo map."""
    messages = []
    at = 0.0
    for message in mido.MidiFile(file=io.BytesIO(midi_bytes)):
        at += message.time
        if not message.is_meta:
            messages.append((at, message.bytes()))
    return messages


def is_note_off(data):
    return data[0] & 0xF0 == 0x80 or (data[0] & 0xF0 == 0x90 and data[2] == 0)


class StandInTest(PageTest):
    """Each test's page loads with the stand-in of MODE in place."""
    MODE = 'ports'

    @classmethod
    def setUpClass(cls):
        cls.script = base.browser.driver.execute_cdp_cmd(
            'Page.addScriptToEvaluateOnNewDocument', {'source': STAND_IN.replace('MODE', cls.MODE)})['identifier']

    @classmethod
    def tearDownClass(cls):
        base.browser.driver.execute_cdp_cmd('Page.removeScriptToEvaluateOnNewDocument', {'identifier': cls.script})

    def js(self, script, *args):
        return self.page.driver.execute_script(script, *args)

    def open_select(self, element_id):
        """Opens a select as a person does, with the mouse: the page asks for MIDI access."""
        self.page.driver.find_element(By.ID, element_id).click()
        self.page.driver.find_element(By.ID, 'status').click()  # closes it again

    def options(self, element_id):
        return self.js("return [...document.getElementById(arguments[0]).options].map((o) => [o.value, o.text]);", element_id)

    def chosen_text(self, element_id):
        return self.js("const s = document.getElementById(arguments[0]); return s.options[s.selectedIndex].text;", element_id)

    def open_song(self, text):
        self.assertEqual(self.page.choose_file(self.write('ports.txt', text)), 'ready', self.page.status())

    def choose_ports(self):
        self.open_select('midi-output')
        deadline = time.monotonic() + 10
        while len(self.options('midi-output')) < 2 and time.monotonic() < deadline:
            time.sleep(0.02)
        self.assertEqual(self.options('midi-output'), [['', "this page's synthesizer"], ['stand-in-out', 'Arranger (Stand-in)']])
        self.assertEqual(self.options('midi-input'), [['', 'no input chosen'], ['stand-in-in', 'Keyboard (Stand-in)']])
        Select(self.page.driver.find_element(By.ID, 'midi-output')).select_by_value('stand-in-out')
        Select(self.page.driver.find_element(By.ID, 'midi-input')).select_by_value('stand-in-in')

    def sent(self):
        return self.js('return midiSent;')

    def wait_for(self, condition, what, timeout=30):
        deadline = time.monotonic() + timeout
        while not condition():
            if time.monotonic() > deadline:
                raise AssertionError(f'{what} within {timeout} s')
            time.sleep(0.05)

    def set_start_bar(self, bar):
        field = self.page.driver.find_element(By.ID, 'start-bar')
        field.clear()
        field.send_keys(str(bar))


def rank(data):
    """The page's order at one tick: note-offs, program changes, note-ons."""
    return 0 if is_note_off(data) else (1 if data[0] & 0xF0 == 0xC0 else 2)


class PlayTest(StandInTest):
    def assert_every_note_ends(self, sent):
        """Each note-on is followed by its note-off or All Notes Off on its channel."""
        sounding = set()
        for message in sent:
            data = message['data']
            channel = data[0] & 0x0F
            if data[0] & 0xF0 == 0x90 and data[2] > 0:
                sounding.add((channel, data[1]))
            elif is_note_off(data):
                sounding.discard((channel, data[1]))
            elif data[0] & 0xF0 == 0xB0 and data[1] == 123:
                sounding = {key for key in sounding if key[0] != channel}
        self.assertEqual(sounding, set(), 'notes left sounding')

    def assert_ends_after_the_rest(self, sent, at):
        """The last messages, all at `at` and after every other: the note-offs of the notes
        still sounding, then All Notes Off on every channel used."""
        block = [m for m in sent if m['timestamp'] == at]
        self.assertEqual(sent[-len(block):], block, 'messages after the end')
        self.assertTrue(all(m['timestamp'] < at for m in sent[:-len(block)]), 'the end before other messages')
        offs = [m['data'] for m in block if m['data'][0] & 0xF0 != 0xB0]
        self.assertTrue(all(is_note_off(data) for data in offs), offs)
        used = sorted({m['data'][0] & 0x0F for m in sent})
        self.assertEqual([m['data'] for m in block[len(offs):]], [[0xB0 | channel, 123, 0] for channel in used])
        self.assert_every_note_ends(sent)

    def test_play_sends_the_midi_files_messages_at_its_times_and_ends_every_note(self):
        self.open_song(SONG)
        self.assertEqual(self.js('return midiAsked;'), 0, 'the page asked for MIDI access before a select was opened')
        self.choose_ports()
        midi = self.page.midi()
        self.page.click('play')
        # The song plays for 4.8 s; at its end the notes it cuts end too.
        self.wait_for(lambda: any(m['data'][0] & 0xF0 == 0xB0 for m in self.sent()), 'the song\'s end')
        time.sleep(0.2)
        sent = self.sent()
        # Every message of the file, in its order, but at one time note-offs first, then
        # program changes, then note-ons (two notes of C5 meet at one tick: the first ends
        # before the second starts); timed from the first, a program change at tick 0.
        expected = sorted(enumerate(midi_messages(midi)), key=lambda m: (round(m[1][0], 9), rank(m[1][1]), m[0]))
        start = sent[0]['timestamp']
        self.assertEqual(rank(sent[0]['data']), 1, 'a program change first')
        for (_, (seconds, data)), message in zip(expected, sent):
            self.assertEqual(message['data'], data, f'at {seconds} s')
            self.assertAlmostEqual(message['timestamp'] - start, seconds * 1000, delta=0.01, msg=f'{data} at {seconds} s')
        # Scheduled ahead of their times, never more than AHEAD_MS.
        ahead = max(m['timestamp'] - m['at'] for m in sent)
        self.assertLessEqual(ahead, AHEAD_MS + 0.5)
        self.assertGreater(ahead, AHEAD_MS / 2, 'the messages were not sent ahead of their times')
        # The notes that have no note-off in the file end with it.
        sounding = set()
        for _, (_, data) in expected:
            if data[0] & 0xF0 == 0x90 and data[2] > 0:
                sounding.add((data[0] & 0x0F, data[1]))
            elif is_note_off(data):
                sounding.discard((data[0] & 0x0F, data[1]))
        tail = sent[len(expected):]
        self.assertEqual(sorted(m['data'] for m in tail if m['data'][0] & 0xF0 == 0x80),
                         sorted([0x80 | channel, key, 0] for channel, key in sounding))
        length = mido.MidiFile(file=io.BytesIO(midi)).length
        self.assertAlmostEqual(tail[0]['timestamp'] - start, length * 1000, delta=0.01)
        self.assert_ends_after_the_rest(sent, tail[0]['timestamp'])

    def test_stop_silences_every_note_after_the_last_message_sent(self):
        self.assertEqual(self.page.choose_file(os.path.join(base.EXAMPLES, 'prelude.sng')), 'ready')
        self.choose_ports()
        self.set_start_bar(3)
        bar_tick = self.js("return Number([...document.querySelectorAll('#roll line.bar')][2].dataset.tick);")
        midi = self.page.midi()
        self.page.click('play')
        self.wait_for(lambda: len(self.sent()) > 40, 'forty messages')
        self.page.click('stop')
        stopped_at = self.js('return performance.now();')
        time.sleep(AHEAD_MS * 3 / 1000)
        sent = self.sent()

        # From bar 3: first each channel's program there, then the notes from that tick on.
        tick = 0
        programs = {}
        note_ons = []
        for message in mido.merge_tracks(mido.MidiFile(file=io.BytesIO(midi)).tracks):
            tick += message.time
            if message.type == 'program_change' and tick <= bar_tick:
                programs[message.channel] = message.program
            elif message.type == 'note_on' and message.velocity > 0 and tick >= bar_tick:
                note_ons.append(message.bytes())
        self.assertEqual(sorted(m['data'] for m in sent[:len(programs)]),
                         sorted([0xC0 | channel, program] for channel, program in programs.items()))
        played = [m['data'] for m in sent if m['data'][0] & 0xF0 == 0x90 and m['data'][2] > 0]
        self.assertGreater(len(played), 10)
        self.assertEqual(played, note_ons[:len(played)])
        # Stop: the notes sounding end, after the last message sent before it, at once.
        end = sent[-1]['timestamp']
        last = max(m['timestamp'] for m in sent if m['timestamp'] != end)
        self.assertGreater(end, last)
        self.assertLessEqual(end, max(stopped_at, last + 1))
        self.assert_ends_after_the_rest(sent, end)
        self.assertIsNone(self.js("return document.querySelector('#roll line.cursor');"), 'the cursor after Stop')


class RecordTest(StandInTest):
    TEMPO = 100  # the song's tempo from its second group on: 12.5 ms a tick

    def ms(self, ticks):
        return ticks * 60000 / self.TEMPO / 48

    def record(self, phrase, bar, snap, track):
        """Records `phrase` ([(key, start ms, length ms)], from the take's first tick) on
        the stand-in input from `bar`; returns the take's first tick and the state the
        page ends in once Stop has written the take (None for an empty take, which is no
        action)."""
        page = self.page
        self.set_start_bar(bar)
        Select(page.driver.find_element(By.ID, 'snap')).select_by_value(str(snap))
        Select(page.driver.find_element(By.ID, 'track')).select_by_value(str(track))
        page.click('record')
        self.wait_for(lambda: self.js('return songWorkbench.recording();') is not None, 'the take\'s start')
        take = self.js('return songWorkbench.recording();')
        self.assertEqual(page.driver.find_element(By.ID, 'record').get_attribute('aria-pressed'), 'true')
        messages = []
        for key, start, length in phrase:
            messages.append(([0x90, key, 90], take['start'] + start))
            messages.append(([0x80, key, 0] if key % 2 else [0x90, key, 0], take['start'] + start + length))
        self.js('midiFeed(arguments[0]);', sorted(messages, key=lambda m: m[1]))
        if phrase:
            state = page.act(lambda: page.click('stop'))
        else:
            state = None
            page.click('stop')
        self.assertEqual(page.driver.find_element(By.ID, 'record').get_attribute('aria-pressed'), 'false')
        self.assertIsNone(self.js('return songWorkbench.recording();'))
        return take['tick'], state

    def test_a_phrase_becomes_quantised_notes_in_one_edit(self):
        page = self.page
        self.open_song(SONG)
        self.choose_ports()
        before_text = page.text()
        before = collections.Counter(page.rects())
        # Played a little early and late, as a hand plays, at tempo 100 from bar 2: a
        # sixteenth is 12 ticks, 150 ms. One note starts 20 ms before the bar.
        phrase = [
            (72, -20, self.ms(24) + 10),              # C6: at the bar (tick 0), an eighth
            (74, self.ms(12) + 40, self.ms(12) - 30),   # D6: 40 ms late, a sixteenth
            (76, self.ms(36) - 60, self.ms(36) + 50),   # E6: 60 ms early, a dotted eighth
            (76, self.ms(72), self.ms(4)),              # E6 again: shorter than a step, one step
            (67, self.ms(96) + 30, self.ms(96)),        # G5: a half, across into bar 3
        ]
        tick, state = self.record(phrase, bar=2, snap=12, track=5)
        self.assertEqual(state, 'ready', page.status())
        expected = [(72, 0, 24), (74, 12, 12), (76, 36, 36), (76, 72, 12), (67, 96, 96)]
        after = collections.Counter(page.rects())
        added = after - before
        self.assertEqual(before - after, collections.Counter(), 'a note that was there moved')
        self.assertEqual(sorted(added.elements()), sorted(('5', str(key), str(tick + start), str(tick + start + length), None)
                                                          for key, start, length in expected))
        # The take is one step of the history.
        self.assertEqual(page.act(lambda: page.call('songWorkbench.undo()')), 'ready')
        self.assertEqual(page.text(), before_text)
        self.assertEqual(page.act(lambda: page.call('songWorkbench.redo()')), 'ready')
        self.assertEqual(collections.Counter(page.rects()), after)
        # The song played along on the output while the take was recorded.
        self.assertTrue(any(m['data'][0] & 0xF0 == 0x90 for m in self.sent()), 'the song did not play along')

    def test_with_no_song_open_a_take_starts_a_new_song_at_120(self):
        page = self.page
        self.choose_ports()
        Select(page.driver.find_element(By.ID, 'midi-output')).select_by_value('')
        self.TEMPO = 120
        phrase = [(60, 0, self.ms(48)), (64, self.ms(48) + 20, self.ms(48)), (67, self.ms(192 + 96) - 25, self.ms(96))]
        tick, state = self.record(phrase, bar=1, snap=48, track=2)
        self.assertEqual(state, 'ready', page.status())
        self.assertEqual(tick, 0)
        text = page.text()
        self.assertIn('\ntempo 120\n', text)
        self.assertEqual(sorted(page.rects()), sorted([('2', '60', '0', '48', None), ('2', '64', '48', '96', None),
                                                       ('2', '67', '288', '384', None)]))
        # Written as the roll's edits are: what sngtool makes of the text is what the page shows.
        path = self.write('new.txt', text)
        self.assertEqual(page.song(), output_of('asm', path, '-o', '-'))
        # Undo gives back the new song without the take: its bars of rests.
        self.assertEqual(page.act(lambda: page.call('songWorkbench.undo()')), 'ready')
        self.assertEqual(page.rects(), [])
        self.assertIn('\ntempo 120\n', page.text())

    def test_an_empty_take_changes_nothing(self):
        page = self.page
        self.open_song(SONG)
        self.choose_ports()
        text = page.text()
        self.record([], bar=1, snap=12, track=2)
        self.assertEqual(page.text(), text)
        self.assertIn('holds no notes', page.status())


class RefusedTest(StandInTest):
    MODE = 'refused'

    def test_a_refused_access_is_said_and_the_synthesizer_plays(self):
        page = self.page
        self.open_song(SONG)
        self.open_select('midi-input')
        self.wait_for(lambda: 'refused' in self.chosen_text('midi-input'), 'the refusal in the select')
        self.assertEqual(self.options('midi-output'), [['', "this page's synthesizer (MIDI access refused)"]])
        self.assertEqual(self.options('midi-input'), [['', 'MIDI access refused']])
        self.assertIn('MIDI access was refused', page.status())
        assert_the_synthesizer_plays(self)
        # Record without an input says what to do.
        page.click('record')
        self.assertIn('Cannot record: choose the MIDI input', page.status())


class AbsentTest(StandInTest):
    MODE = 'absent'

    def test_a_browser_without_web_midi_says_so_and_the_synthesizer_plays(self):
        self.open_song(SONG)
        self.assertEqual(self.options('midi-output'), [['', "this page's synthesizer (no Web MIDI here)"]])
        self.assertEqual(self.options('midi-input'), [['', 'no Web MIDI in this browser']])
        assert_the_synthesizer_plays(self)


def assert_the_synthesizer_plays(test):
    """Play on the page's synthesizer moves the cursor over the roll until Stop."""
    driver = test.page.driver
    driver.execute_script("""
        window.cursorXs = [];
        new MutationObserver(() => {
          const cursor = document.querySelector('#roll line.cursor');
          if (cursor) cursorXs.push(Number(cursor.getAttribute('x1')));
        }).observe(document.getElementById('roll'), {subtree: true, childList: true, attributes: true});""")
    test.page.click('play')
    test.wait_for(lambda: len(set(driver.execute_script('return cursorXs;'))) >= 3, 'the cursor moving')
    test.page.click('stop')


if __name__ == '__main__':
    base.main()
