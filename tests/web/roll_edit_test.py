#!/usr/bin/python3
"""Editing notes on the workbench's piano roll, driven in headless Chromium with real mouse
and key events (Selenium's ActionChains): after each edit the page's song, both rolls and
its problems are what sngtool makes of the page's own text (asm, roll, check --json),
every note but those edited is where it was, or the page refused the edit with a reason
and changed nothing; undo and redo give the texts back byte for byte.

  /usr/bin/python3 tests/web/roll_edit_test.py --web build/web --sngtool build/sngtool [unittest options]
"""
import argparse
import collections
import os
import random
import sys
import unittest

from selenium.webdriver.common.action_chains import ActionChains
from selenium.webdriver.common.by import By
from selenium.webdriver.common.keys import Keys
from selenium.webdriver.support.ui import Select

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import workbench_test as base  # noqa: E402
from workbench_test import EXAMPLES, PLANETBLUPI, PROGRAMS, PageTest, check_json, output_of  # noqa: E402

import xml.etree.ElementTree as ElementTree  # noqa: E402

CONTROL = Keys.CONTROL
SHIFT = Keys.SHIFT
NOTE_FIELDS = ('track', 'key', 'start', 'end', 'open', 'line')


def setUpModule():
    base.setUpModule()


def tearDownModule():
    base.tearDownModule()


def picture_notes(svg):
    """The rect.note of a picture: their data-* attributes, in order."""
    return [tuple(rect.get('data-' + name) for name in NOTE_FIELDS)
            for rect in ElementTree.fromstring(svg).iter('{http://www.w3.org/2000/svg}rect')
            if 'note' in rect.get('class', '').split()]


def clean_song_text(g, groups=40):
    """A song text as an author writes one for both programs: each group's notes as long
    as each other, long notes tied over groups."""
    lines = ['title "Drawn"']
    for track in range(1, 5):
        lines.append(f'track {track} "T{track}" channel {track - 1} octave 3 patch {1 + 8 * track} on')
    lines += ['tempo 100', 'time 4/4', 'loudness 80']
    tied = {}
    ticks = 0
    for _ in range(groups):
        if ticks % 192 == 0:
            lines.append('bar')
        length = g.choice(['sixteenth', 'eighth', 'eighth', 'quarter'])
        notes = {}
        for key, track in tied.items():
            notes[key] = (track, 'tie-end')
        tied = {}
        for _ in range(g.randrange(1, 4)):
            key = g.choice(['C5', 'D5', 'E5', 'G5', 'A5', 'C4', 'G3', 'E6'])
            if key not in notes:
                notes[key] = (g.randrange(1, 4), '')
        for key, (track, flags) in notes.items():
            if g.randrange(5) == 0:
                flags = (flags + ' tie-begin').strip()
                tied[key] = track
            lines.append(f'{key} {length} track {track} {flags}'.rstrip())
        lines.append('--')
        ticks += {'sixteenth': 12, 'eighth': 24, 'quarter': 48}[length]
    for key, track in tied.items():
        lines.append(f'{key} sixteenth track {track} tie-end')
    if tied:
        lines.append('--')
    lines.append('song-end')
    return '\n'.join(lines) + '\n'


class RollTest(PageTest):
    # --- The roll as the page shows it.

    def notes(self):
        """Each rect.note of #roll: its data-* and whether it is chosen."""
        return self.page.driver.execute_script("""
            return [...document.querySelectorAll('#roll rect.note')].map((r) => ({
              fields: ['track', 'key', 'start', 'end', 'open', 'line'].map((n) => r.getAttribute('data-' + n)),
              chosen: r.getAttribute('aria-selected') === 'true'}));""")

    def chosen_lines(self):
        return sorted({int(note['fields'][5]) for note in self.notes() if note['chosen']})

    def rect(self, line):
        """The rect.note of the first pass of the note of `line`, scrolled into view."""
        rect = self.page.driver.execute_script("""
            const rects = [...document.querySelectorAll(`#roll rect.note[data-line="${arguments[0]}"]`)];
            rects.sort((a, b) => a.dataset.start - b.dataset.start);
            return rects[0] ?? null;""", line)
        return rect and self.page.show_on_roll(rect)

    def click_note(self, line, *modifiers):
        rect = self.rect(line)
        self.assertIsNotNone(rect, f'no note of line {line} on the roll')
        chain = ActionChains(self.page.driver)
        for modifier in modifiers:
            chain.key_down(modifier)
        chain.move_to_element(rect).click()
        for modifier in modifiers:
            chain.key_up(modifier)
        chain.perform()

    def act(self, action):
        return self.page.act(action)

    def keys(self, *keys):
        return self.act(lambda: self.page.press(*keys))

    def drag(self, element, dx, dy, grip='middle'):
        """Presses on `element` (its middle, or 2 pixels in from its right edge), moves in
        steps and lets go."""
        width = element.size['width']
        x = 0 if grip == 'middle' else width / 2 - 2
        chain = ActionChains(self.page.driver).move_to_element_with_offset(element, int(x), 0).click_and_hold()
        for step in range(1, 5):
            chain.move_by_offset(dx / 4, dy / 4) if step < 4 else chain.move_by_offset(dx - 3 * (dx / 4), dy - 3 * (dy / 4))
        chain.release()
        return self.act(chain.perform)

    def at_roll_point(self, x, y):
        """An ActionChains at the picture's point (x, y), scrolled into view first."""
        driver = self.page.driver
        roll = driver.find_element(By.ID, 'roll')
        offset = driver.execute_script("""
            const [x, y] = [arguments[0], arguments[1]];
            const roll = document.getElementById('roll');
            roll.scrollTo({left: x - roll.clientWidth / 2, top: y - roll.clientHeight / 2});
            const box = roll.getBoundingClientRect();
            const svg = roll.querySelector('svg').getBoundingClientRect();
            return [svg.left + x - (box.left + box.width / 2), svg.top + y - (box.top + box.height / 2)];""", x, y)
        return ActionChains(driver).move_to_element_with_offset(roll, int(offset[0]), int(offset[1]))

    def scale(self):
        return self.page.driver.execute_script("""
            const svg = document.querySelector('#roll svg');
            return {tickWidth: Number(svg.dataset.tickWidth), keyHeight: Number(svg.dataset.keyHeight)};""")

    # --- What the page must hold after an edit.

    def assert_page_is_its_text(self):
        """The page's song, each program's roll (notes and their lines) and problems are
        what sngtool makes of the page's own text."""
        page = self.page
        text = page.text()
        path = self.write('page.txt', text)
        self.assertEqual(page.song(), output_of('asm', path, '-o', '-'), 'the song')
        self.assertEqual(page.problems(), check_json(path), 'the problems')
        shown = Select(page.driver.find_element(By.ID, 'program')).first_selected_option.get_attribute('value')
        for program in (shown, *[p for p in PROGRAMS if p != shown]):
            self.assertEqual(page.choose_program(program), 'ready')
            expected = picture_notes(output_of('roll', path, '--for', program, '-o', '-'))
            self.assertEqual([tuple(n['fields']) for n in self.notes()], expected, f'the roll of {program}')
        self.assertEqual(page.choose_program(shown), 'ready')

    def assert_others_kept(self, before, edited_lines):
        """Every note of the roll before but those of `edited_lines` is on the roll now,
        and nothing else but the notes chosen (the notes the edit wrote)."""
        def key(note):
            return tuple(note['fields'][:5])
        others_before = collections.Counter(key(n) for n in before if int(n['fields'][5]) not in edited_lines)
        others_after = collections.Counter(key(n) for n in self.notes() if not n['chosen'])
        self.assertEqual(others_after, others_before, 'a note that was not edited moved')

    def edit(self, what, action, edited_lines, refused_ok=False):
        """Runs an edit; a refusal must leave the text as it was and say why."""
        before = self.notes()
        text = self.page.text()
        state = action()
        if state == 'failed':
            self.assertTrue(refused_ok, f'{what}: {self.page.status()}')
            self.assertRegex(self.page.status(), r'^Cannot .*: ', what)
            self.assertEqual(self.page.text(), text, f'{what}: a refused edit changed the text')
            return False
        self.assertEqual(state, 'ready', what)
        self.assertNotEqual(self.page.text(), text, f'{what}: the text did not change')
        self.assert_others_kept(before, set(edited_lines))
        return True


class EditKindsTest(RollTest):
    def test_each_kind_of_edit_on_the_prelude(self):
        page = self.page
        self.assertEqual(page.choose_file(self.copy(os.path.join(EXAMPLES, 'prelude.txt'))), 'ready')
        lines = page.text().split('\n')
        # Line 51: G5, songtest's track 2, played at ticks 24 and 120 (a repeated half bar).
        self.assertEqual(lines[50], 'G5 sixteenth track 1')
        self.click_note(51)
        self.assertEqual(self.chosen_lines(), [51])
        self.assertEqual(sum(n['chosen'] for n in self.notes()), 2, 'both passes are chosen')
        self.assertEqual(page.state(), 'ready', 'choosing is not an action')
        self.assertFalse(page.editor_view()['focused'], 'a click on the roll gave the text the focus')

        self.edit('a semitone up', lambda: self.keys(Keys.ARROW_UP), [51])
        self.assertEqual(page.text().split('\n')[50], 'G#5 sixteenth track 1')
        self.edit('an octave down', lambda: self.keys((SHIFT, Keys.ARROW_DOWN)), [51])
        self.assertEqual(page.text().split('\n')[50], 'G#4 sixteenth track 1')
        self.assert_page_is_its_text()

        self.edit('a snap step later', lambda: self.keys(Keys.ARROW_RIGHT), self.chosen_lines())
        self.edit('a snap step earlier', lambda: self.keys(Keys.ARROW_LEFT), self.chosen_lines())
        self.assert_page_is_its_text()

        # Dragged up two lanes, then a sixteenth to the right.
        line = self.chosen_lines()[0]
        scale = self.scale()
        self.edit('dragged two keys up', lambda: self.drag(self.rect(line), 0, -2 * scale['keyHeight']), [line])
        self.assertEqual(int(self.rect(self.chosen_lines()[0]).get_attribute('data-key')), 58)
        line = self.chosen_lines()[0]
        self.edit('dragged a sixteenth later', lambda: self.drag(self.rect(line), 12 * scale['tickWidth'], 0), [line])
        self.assertEqual(int(self.rect(self.chosen_lines()[0]).get_attribute('data-start')), 36)
        self.assert_page_is_its_text()

        # Lengthened by its edge, zoomed in until it is wide enough to have one.
        for _ in range(2):
            self.assertEqual(self.act(lambda: page.click('zoom-in')), 'ready')
        line = self.chosen_lines()[0]
        rect = self.rect(line)
        self.assertGreaterEqual(rect.size['width'], 12)
        self.edit('lengthened to an eighth', lambda: self.drag(rect, 12 * self.scale()['tickWidth'], 0, grip='edge'),
                  [line])
        chosen = self.rect(self.chosen_lines()[0])
        self.assertEqual(int(chosen.get_attribute('data-end')) - int(chosen.get_attribute('data-start')), 24)
        self.assert_page_is_its_text()

        # Deleted; then a new note by a double click on an empty lane.
        self.edit('deleted', lambda: self.keys(Keys.DELETE), self.chosen_lines())
        self.assertEqual(self.chosen_lines(), [])
        self.assert_page_is_its_text()

    def test_new_notes_copies_and_the_choice_of_notes(self):
        page = self.page
        self.assertEqual(page.choose_file(self.copy(os.path.join(EXAMPLES, 'prelude.txt'))), 'ready')
        # A double click on an empty place high above the song, at the start of bar 3.
        Select(page.driver.find_element(By.ID, 'track')).select_by_value('5')
        place = page.driver.execute_script("""
            const svg = document.querySelector('#roll svg');
            const d = svg.dataset;
            const bar = [...svg.querySelectorAll('line.bar')][2];
            const x = Number(d.originX) + Number(bar.dataset.tick) * Number(d.tickWidth) + 2;
            const y = Number(d.gridTop) + 2 + Number(d.keyHeight) / 2;
            return {x, y, tick: Number(bar.dataset.tick), key: Number(d.topKey)};""")

        def double_click():
            self.at_roll_point(place['x'], place['y']).double_click().perform()
        self.assertTrue(self.edit('a new note', lambda: self.act(double_click), []))
        new = [n['fields'] for n in self.notes() if n['chosen']]
        self.assertEqual([(f[0], int(f[1]), int(f[2]), int(f[3]) - int(f[2])) for f in new][:1],
                         [('5', place['key'], place['tick'], 12)])
        self.assert_page_is_its_text()

        # Copied, and pasted at bar 5 (the bar chosen); cut; duplicated right after itself.
        page.press((CONTROL, 'c'))
        page.driver.find_element(By.ID, 'start-bar').clear()
        page.driver.find_element(By.ID, 'start-bar').send_keys('5')
        page.focus_outside_the_text()
        self.edit('pasted at bar 5', lambda: self.keys((CONTROL, 'v')), [])
        # The bar is a repeated half bar: the note plays on both passes.
        pasted = [n['fields'] for n in self.notes() if n['chosen']]
        self.assertEqual(len(self.chosen_lines()), 1)
        self.assertEqual(min(int(p[2]) for p in pasted), page.driver.execute_script(
            "return Number([...document.querySelectorAll('#roll line.bar')][4].dataset.tick);"))
        self.edit('duplicated', lambda: self.keys((CONTROL, 'd')), [])
        self.assertEqual(len(self.chosen_lines()), 1)
        self.edit('cut', lambda: self.keys((CONTROL, 'x')), self.chosen_lines())
        self.assert_page_is_its_text()

        # Shift-click adds a note; Escape chooses none; Ctrl+A every note; a box the notes in it.
        self.click_note(51)
        self.click_note(55, SHIFT)
        self.assertEqual(self.chosen_lines(), [51, 55])
        page.press(Keys.ESCAPE)
        self.assertEqual(self.chosen_lines(), [])
        page.press((CONTROL, 'a'))
        self.assertTrue(all(n['chosen'] for n in self.notes()))
        page.press(Keys.ESCAPE)
        box = page.driver.execute_script("""
            const rects = [51, 63].map((line) => [...document.querySelectorAll(`#roll rect.note[data-line="${line}"]`)]
              .sort((a, b) => a.dataset.start - b.dataset.start)[0]);
            const [a, b] = rects.map((r) => ({x: Number(r.getAttribute('x')), y: Number(r.getAttribute('y')),
                                               w: Number(r.getAttribute('width')), h: Number(r.getAttribute('height'))}));
            return {x: Math.min(a.x, b.x) - 2, y: Math.min(a.y, b.y) - 2,
                    right: Math.max(a.x + a.w, b.x + b.w) + 2, bottom: Math.max(a.y + a.h, b.y + b.h) + 2};""")
        (self.at_roll_point(box['x'], box['y']).click_and_hold()
         .move_by_offset(int((box['right'] - box['x']) / 2), int((box['bottom'] - box['y']) / 2))
         .move_by_offset(int((box['right'] - box['x']) / 2), int((box['bottom'] - box['y']) / 2))
         .release().perform())
        chosen = self.chosen_lines()
        self.assertIn(51, chosen)
        self.assertIn(63, chosen)

    def test_the_roll_gives_its_scale_and_opens_at_the_notes(self):
        page = self.page
        self.assertEqual(page.choose_file(self.copy(os.path.join(EXAMPLES, 'entertan.sng'))), 'ready')
        scale = page.driver.execute_script("""
            const svg = document.querySelector('#roll svg');
            const roll = document.getElementById('roll').getBoundingClientRect();
            const first = [...document.querySelectorAll('#roll rect.note')].sort((a, b) => a.dataset.start - b.dataset.start)[0];
            const box = first.getBoundingClientRect();
            return {keyHeight: Number(svg.dataset.keyHeight), lines: first.dataset.line,
                    inView: box.left >= roll.left && box.right <= roll.right && box.top >= roll.top && box.bottom <= roll.bottom};""")
        self.assertGreaterEqual(scale['keyHeight'], 8)
        self.assertTrue(scale['inView'], 'the roll opens away from the notes')
        self.assertEqual(self.act(lambda: page.click('keys-taller')), 'ready')
        self.assertGreater(self.scale()['keyHeight'], scale['keyHeight'])


class RefusalTest(RollTest):
    def test_a_refused_edit_changes_nothing_and_says_why(self):
        page = self.page
        self.assertEqual(page.choose_file(self.copy(os.path.join(EXAMPLES, 'prelude.txt'))), 'ready')
        # The bass's half note (line 44, tied over eight sixteenths) a sixteenth later would
        # reach past its repeated half bar.
        self.click_note(44)
        self.assertFalse(self.edit('the tied bass a sixteenth later', lambda: self.keys(Keys.ARROW_RIGHT), [44],
                                   refused_ok=True))
        self.assertIn('without moving', page.status())
        self.assertEqual(self.chosen_lines(), [44], 'the choice stays')


class UndoTest(RollTest):
    def test_undo_and_redo_give_back_every_text(self):
        page = self.page
        self.assertEqual(page.choose_file(self.copy(os.path.join(EXAMPLES, 'entertan.txt'))), 'ready')
        texts = [page.text()]
        self.click_note(self.first_note_line())
        # The first note, D6, a semitone down and a sixteenth later, beside D#6; an octave up.
        for keys in (Keys.ARROW_DOWN, Keys.ARROW_RIGHT, (SHIFT, Keys.ARROW_UP), Keys.DELETE):
            self.assertEqual(self.keys(keys), 'ready', page.status())
            texts.append(page.text())
            if keys == Keys.DELETE:
                break
        # A line typed in the text is one more step of the same history.
        page.click_line_end(1)
        self.assertEqual(page.type_and_wait(' # typed'), 'ready')
        texts.append(page.text())
        page.focus_outside_the_text()
        for text in reversed(texts[:-1]):
            self.assertEqual(self.keys((CONTROL, 'z')), 'ready')
            self.assertEqual(page.text(), text)
        self.assert_page_is_its_text()
        for text in texts[1:]:
            self.assertEqual(self.act(lambda: page.call('window.songWorkbench.redo()')), 'ready')
            self.assertEqual(page.text(), text)
        self.assert_page_is_its_text()

    def first_note_line(self):
        notes = sorted(self.notes(), key=lambda n: int(n['fields'][2]))
        return int(notes[0]['fields'][5])


class SongsTest(RollTest):
    """Edits at random by the keys, on generated songs and an imported MIDI file."""

    def random_edits(self, count, g):
        made = 0
        for _ in range(count):
            notes = self.notes()
            lines = sorted({int(n['fields'][5]) for n in notes})
            if not lines:
                return made
            line = g.choice(lines)
            self.click_note(line)
            keys = g.choice([Keys.ARROW_UP, Keys.ARROW_DOWN, Keys.ARROW_RIGHT, Keys.ARROW_LEFT, Keys.DELETE,
                             (SHIFT, Keys.ARROW_UP), (CONTROL, 'd')])
            edited = [] if keys == (CONTROL, 'd') else [line]
            made += self.edit(f'{keys!r} on line {line}', lambda: self.keys(keys), edited, refused_ok=True)
        return made

    def test_generated_songs(self):
        g = random.Random(17)
        made = 0
        for number in range(4):
            name = f'drawn{number}.txt'
            self.write(name, clean_song_text(g))
            self.assertEqual(self.page.choose_file(os.path.join(self.work, name)), 'ready')
            made += self.random_edits(5, g)
            self.assert_page_is_its_text()
        self.assertGreater(made, 10)

    def test_an_imported_midi_file(self):
        path = os.path.join(PLANETBLUPI, 'music005.mid')
        if not os.path.isfile(path):
            self.skipTest(f'{path}: Debian\'s planetblupi-music-midi is not installed')
        self.assertEqual(self.page.choose_file(path), 'ready')
        made = self.random_edits(4, random.Random(5))
        self.assertGreater(made, 0)
        self.assert_page_is_its_text()


if __name__ == '__main__':
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument('--web', required=True)
    parser.add_argument('--sngtool', required=True)
    options, rest = parser.parse_known_args()
    base.WEB = os.path.abspath(options.web)
    base.SNGTOOL = os.path.abspath(options.sngtool)
    base.workbench_page.check_page(base.WEB)
    unittest.main(argv=[sys.argv[0], *rest], verbosity=2)
