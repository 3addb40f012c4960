#!/usr/bin/python3
"""The song workbench page against the command line: the page in build/web, driven in
headless Chromium through its file input and window.songWorkbench, must show and save
byte for byte what sngtool writes for the same input, ask nothing of any other origin,
and log no error to the console.

  /usr/bin/python3 tests/web/workbench_test.py --web build/web --sngtool build/sngtool [unittest options]

Needs Debian's chromium, chromium-driver and python3-selenium; build the page with `make web`.
"""
import argparse
import json
import os
import random
import re
import shutil
import subprocess
import sys
import tempfile
import time
import unittest
import xml.etree.ElementTree as ElementTree

from selenium.webdriver.common.action_chains import ActionChains
from selenium.webdriver.common.by import By
from selenium.webdriver.common.keys import Keys
from selenium.webdriver.support.ui import Select

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import workbench_page  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
EXAMPLES = os.path.normpath(os.path.join(HERE, '..', '..', 'examples'))
# 45 bytes that ask for a song of hundreds of megabytes: a 1/64 meter and one note held
# for about 2^27 ticks.
SLOW_MIDI_FILE = bytes.fromhex(
    '4d546864000000060001000100304d54726b0000001700ff580401061808'
    '00903c64bfffff1c803c0000ff2f00')
PLANETBLUPI = '/usr/share/planetblupi/music'
PROGRAMS = ('songtest', 'songsim')

WEB = None
SNGTOOL = None
server = None
browser = None


def setUpModule():
    global server, browser
    server = workbench_page.PageServer(WEB)
    try:
        browser = workbench_page.Browser()
    except Exception:
        server.close()
        raise


def tearDownModule():
    if browser:
        browser.quit()
    if server:
        server.close()


def sngtool(*args, cwd=None, stdin=None):
    return subprocess.run([SNGTOOL, *args], cwd=cwd, input=stdin, capture_output=True, timeout=300)


def output_of(*args, cwd=None, stdin=None):
    run = sngtool(*args, cwd=cwd, stdin=stdin)
    if run.returncode != 0:
        raise AssertionError(f'sngtool {" ".join(args)}: status {run.returncode}: {run.stderr.decode()}')
    return run.stdout


def read_bytes(path):
    with open(path, 'rb') as file:
        return file.read()


def check_json(name, cwd=None, stdin=None):
    run = sngtool('check', '--json', '--for', 'both', name, cwd=cwd, stdin=stdin)
    return json.loads(run.stdout)['problems']


def roll_notes(svg):
    """The rect.note of a picture, as the page's #roll gives them."""
    notes = []
    for rect in ElementTree.fromstring(svg).iter('{http://www.w3.org/2000/svg}rect'):
        if 'note' in rect.get('class', '').split():
            notes.append(tuple(rect.get('data-' + name) for name in ('track', 'key', 'start', 'end', 'open')))
    return notes


def masked_trace(trace, wasm):
    """A trace with what differs between two runs of the same song masked: songtest's
    buffer address, and in wasm32 the size of songsim's event record (24 there, 32 in a
    64-bit build), which the page's first line then states."""
    lines = trace.split(b'\n')
    if wasm and lines and lines[0] == b'Size of SEVENT = 24':
        lines[0] = b'Size of SEVENT = 32'
    return b'\n'.join(re.sub(rb'^Event Buffer Address = .*$', b'Event Buffer Address = ADDRESS', line)
                      for line in lines)


# --- Songs drawn at random: the header made plausible, the stream of likely and unlikely
# tokens, as the C++ tests' SongGenerator draws them.

def note_bytes(g):
    usual = [3, 6, 9, 12, 15, 18, 20, 1, 4, 7, 10, 13, 16, 5, 8, 11, 14, 17]
    nibble = g.randrange(16) if g.randrange(12) == 0 else g.randrange(5)
    duration = g.choice([0, 2, 19, 21, 25, 31]) if g.randrange(15) == 0 else g.choice(usual)
    key = g.randrange(128) if g.randrange(8) == 0 else 57 + g.randrange(8)
    first = nibble | (0x10 if g.randrange(6) == 0 else 0) | (0x20 if g.randrange(4) == 0 else 0) \
        | (0x40 if g.randrange(4) == 0 else 0)
    second = duration | (0x20 if g.randrange(4) == 0 else 0) | (g.randrange(4) << 6)
    return bytes([first, second, key])


def control_bytes(g):
    out = b''
    if g.randrange(4) == 0:
        out += bytes([0x81, g.choice([0, 1, 2, 3, 4, 60, 66, 120, 255]) if g.randrange(2) else g.randrange(256)])
    if g.randrange(8) == 0:
        out += bytes([0x80, g.randrange(256), g.randrange(20)])
    if g.randrange(8) == 0:
        out += bytes([0x83, (g.randrange(12) - 2) & 0xFF])
    if g.randrange(4) == 0:
        out += bytes([0x84, 0x00, g.randrange(256) if g.randrange(3) == 0 else 40 + g.randrange(88)])
    if g.randrange(6) == 0:
        out += b'\x82'
    if g.randrange(12) == 0:
        out += bytes([0x85, 1 if g.randrange(2) else (g.randrange(4) - 1) & 0xFF])
    return out


def random_text(g, longest):
    return bytes(1 + g.randrange(255) if g.randrange(10) == 0 else 32 + g.randrange(95)
                 for _ in range(g.randrange(longest + 1)))


def generated_song(g):
    header = bytearray(520)
    for track in range(15):
        name = random_text(g, 10)
        header[280 + 10 * track:280 + 10 * track + len(name)] = name
        octave = g.randrange(16) if g.randrange(4) == 0 else 3
        header[430 + track] = octave << 4 | g.randrange(6)
        header[445 + track] = g.randrange(256) if g.randrange(6) == 0 else 1 + g.randrange(127)
    title = random_text(g, 31)
    header[480:480 + len(title)] = title
    mask = g.randrange(0x10000)
    header[512:514] = bytes([mask >> 8, mask & 0xFF])
    if g.randrange(25) == 0:
        return bytes(header) + bytes(g.randrange(256) for _ in range(g.randrange(200)))
    stream = bytearray()
    for _ in range(g.randrange(40)):
        stream += control_bytes(g)
        for _ in range(14 + g.randrange(6) if g.randrange(30) == 0 else g.randrange(5)):
            stream += note_bytes(g)
        stream.append(0x86 if g.randrange(8) == 0 else 0x00)
    if g.randrange(8) == 0 and stream:
        stream.pop()  # the last notes meet the song's end
    if g.randrange(10) != 0:
        stream.append(0xFF)
    return bytes(header) + bytes(stream)


def edited_text(g, text):
    """A song text with one line changed as a hand might: a word misspelt, a line gone,
    two lines swapped, or none at all."""
    lines = text.split('\n')
    body = [i for i, line in enumerate(lines) if line.strip() and not line.startswith('#')]
    how = g.randrange(4)
    if how == 0 and body:
        i = g.choice(body)
        lines[i] = lines[i].replace(' ', ' x', 1) if ' ' in lines[i] else lines[i] + 'x'
    elif how == 1 and body:
        del lines[g.choice(body)]
    elif how == 2 and len(body) > 1:
        i, j = g.sample(body, 2)
        lines[i], lines[j] = lines[j], lines[i]
    return '\n'.join(lines)


class PageTest(unittest.TestCase):
    """Each test starts on a fresh page; after each, the console holds no error and every
    request went to the page's own origin."""

    def setUp(self):
        self.page = workbench_page.Workbench(browser, server.origin)
        self.seen_before = len(server.seen)
        self.page.load()
        self.work = tempfile.mkdtemp(prefix='workbench-test-')

    def tearDown(self):
        shutil.rmtree(self.work, ignore_errors=True)
        errors = [entry for entry in browser.console() if entry['level'] == 'SEVERE']
        elsewhere = [url for url in browser.requested_urls() if not url.startswith(server.origin + '/')]
        failed = [(path, code) for path, code in server.seen[self.seen_before:] if code != 200 and code != 304]
        self.assertEqual(errors, [], 'the console shows errors')
        self.assertEqual(elsewhere, [], 'requests left the page\'s origin')
        self.assertEqual(failed, [], 'the page asked for files it does not have')

    def copy(self, path, name=None):
        target = os.path.join(self.work, name or os.path.basename(path))
        shutil.copyfile(path, target)
        return target

    def write(self, name, data):
        path = os.path.join(self.work, name)
        with open(path, 'wb') as file:
            file.write(data if isinstance(data, bytes) else data.encode())
        return path

    def assert_shows(self, name, traces=True):
        """What the page holds is the input `name` in self.work, as sngtool reads it: its
        text, song, MIDI file, problems, and each program's roll and trace."""
        page = self.page
        cwd = self.work
        is_text = name.lower().endswith('.txt')
        held = read_bytes(os.path.join(cwd, name))
        expected_text = held if is_text else output_of('disasm', name, '-o', '-', cwd=cwd)
        self.assertEqual(page.text().encode(), expected_text, f'{name}: text')
        assembled = sngtool('asm', name, '-o', '-', cwd=cwd) if is_text else None
        if assembled is None or assembled.returncode == 0:
            song = assembled.stdout if assembled else held
            self.assertEqual(page.song(), song, f'{name}: song')
            song_name = self.write('held-song.sng', song)
            midi = sngtool('midi', song_name, '-o', '-')
            if midi.returncode == 0:
                self.assertEqual(page.midi(), midi.stdout, f'{name}: MIDI file')
            else:
                with self.assertRaises(AssertionError, msg=f'{name}: a MIDI file the command refuses'):
                    page.midi()

        problems = check_json(name, cwd=cwd)
        self.assertEqual(page.problems(), problems, f'{name}: problems')
        self.assertEqual(page.problem_items(), [
            {'kind': p['kind'], 'level': p['level'], 'program': p['program'],
             'offset': '' if p['offset'] is None else str(p['offset']),
             'line': '' if p['line'] is None else str(p['line'])} for p in problems], f'{name}: #problems')

        if assembled is not None and assembled.returncode != 0:
            # A text opened with a fault has no song: nothing is drawn, for either program.
            for program in PROGRAMS:
                self.assertEqual(page.choose_program(program), 'ready')
                self.assertEqual((page.picture(), page.rects()), ('', []), f'{name}: roll for {program}')
            self.assertEqual(page.choose_program('songtest'), 'ready')
            return
        for program in PROGRAMS:
            if program != 'songtest':
                self.assertEqual(page.choose_program(program), 'ready')
            picture = output_of('roll', name, '--for', program, '-o', '-', cwd=cwd)
            self.assertEqual(page.picture().encode(), picture, f'{name}: picture for {program}')
            self.assertEqual(page.rects(), roll_notes(picture), f'{name}: notes of the roll for {program}')
            if traces:
                trace = sngtool('trace', name, '--for', program, cwd=cwd).stdout
                self.assertEqual(masked_trace(page.trace(program), wasm=True), masked_trace(trace, wasm=False),
                                 f'{name}: trace for {program}')
        self.assertEqual(page.choose_program('songtest'), 'ready')


class OpenTest(PageTest):
    def test_examples_songs_and_texts(self):
        for name in ('prelude.sng', 'entertan.sng', 'prelude.txt', 'entertan.txt'):
            with self.subTest(name):
                self.assertEqual(self.page.choose_file(self.copy(os.path.join(EXAMPLES, name))), 'ready')
                self.assert_shows(name)
                self.assertEqual(self.page.problems(), [], 'the examples check clean')

    def test_a_text_keeps_its_own_bytes_a_byte_order_mark_included(self):
        text = read_bytes(os.path.join(EXAMPLES, 'prelude.txt'))
        for name, data in (('marked.txt', b'\xef\xbb\xbf' + text), ('marked-comment.txt', b'# \xef\xbb\xbf\n' + text)):
            with self.subTest(name):
                self.write(name, data)
                self.assertEqual(self.page.choose_file(os.path.join(self.work, name)), 'ready')
                self.assert_shows(name, traces=False)

    def test_example_buttons_open_what_the_file_input_opens(self):
        for button, name in (('example-prelude', 'prelude.sng'), ('example-entertan', 'entertan.sng')):
            with self.subTest(button):
                self.assertEqual(self.page.act(lambda: self.page.click(button)), 'ready')
                self.copy(os.path.join(EXAMPLES, name))
                self.assert_shows(name, traces=False)

    def test_generated_songs_and_texts(self):
        g = random.Random(20240607)
        for number in range(10):
            song = generated_song(g)
            name = f'generated-{number}.sng'
            with self.subTest(name):
                self.write(name, song)
                self.assertEqual(self.page.choose_file(os.path.join(self.work, name)), 'ready')
                self.assert_shows(name)
            if number % 2 == 0:
                # Its text, edited by hand: a fault opens at its line and holds no song.
                text = edited_text(g, output_of('disasm', name, '-o', '-', cwd=self.work).decode())
                name = f'generated-{number}.txt'
                with self.subTest(name):
                    self.write(name, text)
                    self.assertEqual(self.page.choose_file(os.path.join(self.work, name)), 'ready')
                    self.assert_shows(name)

    def test_planetblupi_imports(self):
        if not os.path.isdir(PLANETBLUPI):
            self.skipTest("install Debian's planetblupi-music-midi")
        # The largest (music009.mid, 27,685 notes), one of the channels that `both` cannot
        # all hold (music003.mid), and a small one.
        for midi in ('music009.mid', 'music003.mid', 'music004.mid'):
            with self.subTest(midi):
                stem = midi[:-len('.mid')]
                imported = sngtool('import', os.path.join(PLANETBLUPI, midi), '-o', f'{stem}.sng', cwd=self.work)
                self.assertEqual(imported.returncode, 0, imported.stderr)
                self.assertEqual(self.page.choose_file(os.path.join(PLANETBLUPI, midi)), 'ready')
                self.assertEqual(self.page.song(), read_bytes(os.path.join(self.work, f'{stem}.sng')))
                self.assertEqual(self.page.driver.execute_script(
                    "return document.getElementById('import-report').textContent;"), imported.stderr.decode().rstrip('\n'))
                self.assert_shows(f'{stem}.sng', traces=False)

    def test_inputs_that_cannot_be_opened_fail_with_the_commands_message(self):
        self.assertEqual(self.page.choose_file(self.copy(os.path.join(EXAMPLES, 'prelude.sng'))), 'ready')
        prelude = self.page.song()
        cases = (
            ('truncated.mid', b'MThd\x00\x00\x00\x06\x00\x01\x00\x01\x00\x60MTrk\x00\x00\x00\x20\x00\x90\x3c'),
            ('format2.mid', b'MThd\x00\x00\x00\x06\x00\x02\x00\x01\x00\x60MTrk\x00\x00\x00\x04\x00\xff\x2f\x00'),
            ('header.midi', b'MThd\x00\x00'),
        )
        for name, data in cases:
            with self.subTest(name):
                self.write(name, data)
                run = sngtool('import', name, '-o', 'out.sng', cwd=self.work)
                self.assertEqual(run.returncode, 1)
                self.assertEqual(self.page.choose_file(os.path.join(self.work, name)), 'failed')
                self.assertIn(run.stderr.decode().rstrip('\n').split('\n')[-1], self.page.status())
                # What the page held stays.
                self.assertEqual(self.page.song(), prelude)

    def test_a_file_larger_than_its_name_allows_is_refused_before_it_is_read(self):
        self.assertEqual(self.page.choose_file(self.copy(os.path.join(EXAMPLES, 'prelude.sng'))), 'ready')
        prelude = self.page.song()
        # One byte past the MIDI file's limit, found by sngtool's refusal; sparse on disk.
        name = 'large.MIDI'
        path = os.path.join(self.work, name)
        with open(path, 'wb') as file:
            file.truncate(256 * 2 ** 20 + 1)
        run = sngtool('import', name, '-o', 'out.sng', cwd=self.work)
        self.assertEqual(run.returncode, 1)
        refusal = run.stderr.decode().rstrip('\n').split('\n')[-1]
        self.assertIn('larger than', refusal)
        driver = self.page.driver
        driver.execute_script("""
            window.importStarted = false;
            new MutationObserver(() => {
              if (!document.getElementById('cancel').hidden) window.importStarted = true;
            }).observe(document.getElementById('cancel'), {attributes: true, attributeFilter: ['hidden']});""")
        self.assertEqual(self.page.choose_file(path), 'failed')
        self.assertEqual(self.page.status(), refusal)
        self.assertFalse(driver.execute_script('return window.importStarted;'), 'the file went to the import')
        self.assertEqual(self.page.song(), prelude)

    def test_the_45_byte_midi_file_ends_and_the_page_answers_meanwhile(self):
        path = self.write('slow.mid', SLOW_MIDI_FILE)
        driver = self.page.driver
        driver.execute_script("document.body.dataset.state = 'waiting';")
        driver.find_element(By.ID, 'open').send_keys(path)
        deadline = time.monotonic() + 60  # a guard against a hang, not a time to meet
        state = None
        while time.monotonic() < deadline:
            asked = time.monotonic()
            state = self.page.state()
            self.assertLess(time.monotonic() - asked, 5, 'the page did not answer while it worked')
            if state in ('ready', 'failed'):
                break
            time.sleep(0.05)
        self.assertIn(state, ('ready', 'failed'), 'the import did not end')
        run = sngtool('import', 'slow.mid', '-o', 'slow.sng', cwd=self.work)
        if run.returncode == 0:
            self.assertEqual(state, 'ready')
            self.assertEqual(self.page.song(), read_bytes(os.path.join(self.work, 'slow.sng')))
            self.assert_shows('slow.sng')
        else:
            self.assertEqual(state, 'failed')
            self.assertIn(run.stderr.decode().rstrip('\n').split('\n')[-1], self.page.status())

    def test_a_cancelled_import_fails_and_keeps_what_the_page_held(self):
        if not os.path.isdir(PLANETBLUPI):
            self.skipTest('install planetblupi-music-midi')
        self.assertEqual(self.page.choose_file(self.copy(os.path.join(EXAMPLES, 'prelude.sng'))), 'ready')
        prelude = self.page.song()
        driver = self.page.driver
        # Cancel is clicked the moment it shows, as the import of the largest of
        # planetblupi's files starts (it takes the import most of a second).
        driver.execute_script("""
            const cancel = document.getElementById('cancel');
            window.cancelClicked = false;
            new MutationObserver((changes, observer) => {
              if (cancel.hidden) return;
              observer.disconnect();
              window.cancelClicked = true;
              cancel.click();
            }).observe(cancel, {attributes: true, attributeFilter: ['hidden']});""")
        self.page.act(lambda: driver.find_element(By.ID, 'open').send_keys(os.path.join(PLANETBLUPI, 'music009.mid')))
        self.assertTrue(driver.execute_script('return window.cancelClicked;'), 'no Cancel while the import ran')
        cancel = driver.find_element(By.ID, 'cancel')
        self.assertEqual(self.page.state(), 'failed')
        self.assertIn('the import was cancelled', self.page.status())
        self.assertFalse(cancel.is_displayed())
        # The page goes on with what it held, on a new worker.
        self.assertEqual(self.page.song(), prelude)
        self.assertEqual(self.page.set_text(self.page.text()), 'ready')
        self.assertEqual(self.page.song(), prelude)


class EditTest(PageTest):
    def setUp(self):
        super().setUp()
        self.assertEqual(self.page.choose_file(self.copy(os.path.join(EXAMPLES, 'prelude.sng'))), 'ready')
        self.prelude = self.page.text()

    def test_an_edited_note_changes_roll_and_problems_as_the_command_line(self):
        before = self.page.rects()
        # The bass's first tied note moves a tone up: its continuations find no note.
        first = 'C5 sixteenth track 3 tie-begin accent'
        self.assertIn(first, self.prelude)
        edited = self.prelude.replace(first, 'D5 sixteenth track 3 tie-begin accent', 1)
        self.assertEqual(self.page.set_text(edited), 'ready')
        self.write('edited.txt', edited)
        self.assertNotEqual(self.page.rects(), before)
        self.assertNotEqual(self.page.problems(), [])
        self.assert_shows('edited.txt')

    def test_a_fault_in_the_text_is_its_one_problem_and_the_roll_stays(self):
        pictures = {}
        for program in reversed(PROGRAMS):
            self.assertEqual(self.page.choose_program(program), 'ready')
            pictures[program] = (self.page.picture(), self.page.rects())
        song = self.page.song()
        lines = self.prelude.split('\n')
        line = lines.index('tempo 66') + 1
        for broken in ('tempo 66 66', 'C5 sixteenth track 3 tie-beguine', 'bar bar', '"'):
            with self.subTest(broken):
                lines[line - 1] = broken
                text = '\n'.join(lines)
                self.assertEqual(self.page.set_text(text), 'ready')
                items = self.page.problem_items()
                self.assertEqual(items, [{'kind': 'text', 'level': 'error', 'program': 'both', 'offset': '',
                                          'line': str(line)}])
                self.assertEqual(self.page.problems(), check_json('-', stdin=text.encode()))
                self.assertEqual(self.page.text(), text)
                self.assertEqual(self.page.song(), song, 'the last good song stays')
                self.assertEqual((self.page.picture(), self.page.rects()), pictures['songtest'])
                self.assertEqual(self.page.choose_program('songsim'), 'ready')
                self.assertEqual((self.page.picture(), self.page.rects()), pictures['songsim'])
                self.assertEqual(self.page.choose_program('songtest'), 'ready')
        self.assertEqual(self.page.set_text(self.prelude), 'ready')
        self.assertEqual(self.page.problem_items(), [])
        self.assertEqual(self.page.song(), song)


class LongTextTest(PageTest):
    """A text far longer than the editor lays out at once (it draws the lines in view)."""

    def test_scrolling_keeps_the_text_and_typing_over_a_note_edits_it(self):
        page = self.page
        lines = read_bytes(os.path.join(EXAMPLES, 'prelude.txt')).decode().split('\n')
        body = lines.index('bar')
        end = lines.index('song-end')
        text = '\n'.join(lines[:body] + lines[body:end] * 20 + lines[end:])
        self.write('long.txt', text)
        self.assertEqual(page.choose_file(os.path.join(self.work, 'long.txt')), 'ready')
        total = text.count('\n') + 1
        for line in (total, total // 2, 1, total // 3):
            page.scroll_text_to(line)
            self.assertEqual(page.text(), text)
            # The text stays inside its pane: what lies below it is the trace.
            below = page.driver.execute_script("""
                const pane = document.getElementById('trace-pane').getBoundingClientRect();
                const text = document.getElementById('text-pane').getBoundingClientRect();
                return document.elementFromPoint(text.left + 20, pane.top + 40).closest('#trace-pane') !== null;""")
            self.assertTrue(below, 'the text spills out of its pane')
        # A note near the song's end chosen on the roll: its line is shown in the text and
        # the focus stays off the text; the line clicked, chosen and typed over is replaced.
        rect = page.show_on_roll(page.driver.execute_script("""
            const notes = [...document.querySelectorAll('#roll rect.note')];
            return notes[notes.length - 5];"""))
        ActionChains(page.driver).move_to_element(rect).click().perform()
        # Its words come when the mouse is over it.
        deadline = time.monotonic() + 10
        while not (note := page.driver.execute_script("return arguments[0].querySelector('title')?.textContent;", rect)):
            self.assertLess(time.monotonic(), deadline, 'the note tells no words on hover')
            time.sleep(0.05)
        shown = page.editor_view()
        self.assertEqual(len(shown['shown']), 1, shown['shown'])
        self.assertFalse(shown['focused'], 'a click on the roll gave the text the focus')
        line = shown['shown'][0]
        chosen = text.split('\n')[line - 1]
        self.assertEqual(chosen.split()[0], note.split(',')[0], f'the line of the note: {chosen!r}, {note!r}')
        typed = 'C4 quarter track 1'
        page.click_line_end(line)
        self.assertEqual(page.type_and_wait((Keys.SHIFT, Keys.HOME), typed), 'ready')
        before = text.split('\n')
        after = page.text().split('\n')
        self.assertEqual(len(after), len(before))
        changed = [number for number, line in enumerate(after) if line != before[number]]
        self.assertEqual(changed, [line - 1])
        self.assertEqual((before[line - 1], after[line - 1]), (chosen, typed))
        self.assertGreater(line, len(before) - (end - body), 'the line is in the last of the copies')
        self.write('edited.txt', '\n'.join(after))
        self.assert_shows('edited.txt', traces=False)


class StateTest(PageTest):
    def test_every_action_says_busy_then_ready_even_with_nothing_to_do(self):
        page = self.page
        page.driver.execute_script("""
            window.statesSeen = [];
            new MutationObserver(() => window.statesSeen.push(document.body.dataset.state))
              .observe(document.body, {attributes: true, attributeFilter: ['data-state']});""")
        prelude = self.copy(os.path.join(EXAMPLES, 'prelude.sng'))
        actions = (
            ('a program chosen before any song', lambda: Select(page.driver.find_element(By.ID, 'program')).select_by_value('songsim')),
            ('a song chosen', lambda: page.driver.find_element(By.ID, 'open').send_keys(prelude)),
            ('the same song chosen again', lambda: page.driver.find_element(By.ID, 'open').send_keys(prelude)),
            ('the text set as it is', lambda: page.call('window.songWorkbench.setText(window.songWorkbench.text())')),
            ('the program chosen back', lambda: Select(page.driver.find_element(By.ID, 'program')).select_by_value('songtest')),
        )
        for what, action in actions:
            with self.subTest(what):
                page.driver.execute_script('window.statesSeen = [];')
                self.assertEqual(page.act(action), 'ready')
                # What the page wrote, without the test's own 'waiting'.
                seen = [state for state in page.driver.execute_script('return window.statesSeen;') if state != 'waiting']
                self.assertEqual(seen[0], 'busy', seen)
                self.assertEqual(seen[-1], 'ready', seen)
                self.assertNotIn('failed', seen)

    def test_a_text_typed_into_the_empty_page_is_a_song_of_its_own(self):
        text = read_bytes(os.path.join(EXAMPLES, 'prelude.txt')).decode()
        self.assertEqual(self.page.call('window.songWorkbench.setText(arguments[0])', text), 'ready')
        self.write('untitled.txt', text)
        self.assertEqual(self.page.song(), output_of('asm', 'untitled.txt', '-o', '-', cwd=self.work))
        self.assertEqual(self.page.problems(), check_json('untitled.txt', cwd=self.work))

    def test_open_resolves_when_ready(self):
        song = read_bytes(os.path.join(EXAMPLES, 'entertan.sng'))
        answer = self.page.call("""window.songWorkbench.open('entertan.sng', new Uint8Array(arguments[0])).then(
            () => document.body.dataset.state)""", list(song))
        self.assertEqual(answer, 'ready')
        self.assertEqual(self.page.song(), song)


class PlayTest(PageTest):
    def test_play_moves_the_cursor_and_stop_removes_it(self):
        page = self.page
        self.assertEqual(page.choose_file(self.copy(os.path.join(EXAMPLES, 'prelude.sng'))), 'ready')
        page.click('play')
        cursor = "return document.querySelector('#roll line.cursor')?.getAttribute('x1') ?? null;"
        places = []
        deadline = time.monotonic() + 60  # the synthesizer and its SoundFont load first
        while time.monotonic() < deadline and len(set(places)) < 3 and 'Cannot play' not in page.status():
            place = page.driver.execute_script(cursor)
            if place is not None:
                places.append(place)
            time.sleep(0.2)
        self.assertGreaterEqual(len(set(places)), 3, f'the cursor did not move; status: {page.status()}')
        page.click('stop')
        deadline = time.monotonic() + 10
        while page.driver.execute_script(cursor) is not None and time.monotonic() < deadline:
            time.sleep(0.1)
        self.assertIsNone(page.driver.execute_script(cursor))
        self.assertNotIn('Cannot play', page.status())


class DownloadTest(PageTest):
    def test_saved_files_are_the_commands_output(self):
        page = self.page
        browser.clear_downloads()
        self.assertEqual(page.choose_file(self.copy(os.path.join(EXAMPLES, 'prelude.sng'))), 'ready')
        self.assertEqual(page.choose_program('songsim'), 'ready')
        self.assertEqual(page.act(lambda: page.click('trace-songtest')), 'ready')
        for button in ('save-song', 'save-text', 'save-midi', 'save-picture', 'trace-download'):
            page.click(button)
        cwd = self.work
        expected = {
            'prelude.sng': read_bytes(os.path.join(cwd, 'prelude.sng')),
            'prelude.txt': output_of('disasm', 'prelude.sng', '-o', '-', cwd=cwd),
            'prelude.mid': output_of('midi', 'prelude.sng', '-o', '-', cwd=cwd),
            'prelude.songsim.svg': output_of('roll', 'prelude.sng', '--for', 'songsim', '-o', '-', cwd=cwd),
            'prelude.songtest.trace': sngtool('trace', 'prelude.sng', '--for', 'songtest', cwd=cwd).stdout,
        }
        for name, data in expected.items():
            with self.subTest(name):
                saved = browser.downloaded(name)
                if name.endswith('.trace'):
                    self.assertEqual(masked_trace(saved, wasm=True), masked_trace(data, wasm=False))
                else:
                    self.assertEqual(saved, data)
        self.assertEqual(page.song(), expected['prelude.sng'])
        self.assertEqual(page.midi(), expected['prelude.mid'])
        self.assertEqual(page.picture().encode(), expected['prelude.songsim.svg'])


def main():
    global WEB, SNGTOOL
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument('--web', required=True, help='the built page (build/web)')
    parser.add_argument('--sngtool', required=True, help='the sngtool program to compare with')
    options, rest = parser.parse_known_args()
    WEB = os.path.abspath(options.web)
    SNGTOOL = os.path.abspath(options.sngtool)
    workbench_page.check_page(WEB)
    unittest.main(argv=[sys.argv[0], *rest], verbosity=2)


if __name__ == '__main__':
    main()
