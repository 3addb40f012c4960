#!/usr/bin/python3
"""The workbench page's text editor, its one history and its problems by program, driven
in headless Chromium as a person drives them (clicks and real key presses through
Selenium) and checked against sngtool: a fault typed shows at its line, undo and redo
give every text back byte for byte, each program's problems are counted as `sngtool
check --json` lists them, and the page's keys act where they should.

  /usr/bin/python3 tests/web/editor_test.py --web build/web --sngtool build/sngtool [unittest options]
"""
import argparse
import os
import sys
import time
import unittest

from selenium.webdriver.common.action_chains import ActionChains
from selenium.webdriver.common.by import By
from selenium.webdriver.common.keys import Keys
from selenium.webdriver.support.ui import Select

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import workbench_page  # noqa: E402
import workbench_test as base  # noqa: E402
from workbench_test import EXAMPLES, PLANETBLUPI, PageTest, check_json, read_bytes  # noqa: E402

CONTROL = Keys.CONTROL
SHIFT = Keys.SHIFT


def setUpModule():
    base.setUpModule()


def tearDownModule():
    base.tearDownModule()


def wait_for(what, condition, timeout=10):
    """The first true value of `condition()`, polled; a guard against a hang, not a time."""
    deadline = time.monotonic() + timeout
    while True:
        value = condition()
        if value:
            return value
        if time.monotonic() > deadline:
            raise AssertionError(f'{what}: not within {timeout} s')
        time.sleep(0.05)


def hover_messages(page, element):
    """The messages the editor shows with the mouse over `element`."""
    ActionChains(page.driver).move_to_element(element).perform()
    return wait_for('the messages on hover', lambda: page.driver.execute_script(
        "return [...document.querySelectorAll('.cm-tooltip-lint .cm-diagnosticText')].map((e) => e.textContent);"))


def counts(problems, program):
    """What `program` meets: a problem of both programs counts for each."""
    met = [p for p in problems if p['program'] in (program, 'both')]
    errors = sum(p['level'] == 'error' for p in met)
    return errors, len(met) - errors


def count_text(problems, program):
    errors, warnings = counts(problems, program)
    if errors + warnings == 0:
        return f'{program}: no problems'
    return f'{program}: {errors} error{"" if errors == 1 else "s"}, {warnings} warning{"" if warnings == 1 else "s"}'


def open_prelude_text_at_tempo(test):
    """Opens examples/prelude.txt in the test's page and puts the caret at the end of its
    'tempo 66' line: its text, and the line's number."""
    test.assertEqual(test.page.choose_file(test.copy(os.path.join(EXAMPLES, 'prelude.txt'))), 'ready')
    text = test.page.text()
    line = text.split('\n').index('tempo 66') + 1
    test.page.click_line_end(line)
    return text, line


def prelude_text():
    return read_bytes(os.path.join(EXAMPLES, 'prelude.txt')).decode()


# The bass's first tied note a tone up: problems for both programs, errors and warnings.
BASS_NOTE = 'C5 sixteenth track 3 tie-begin accent'
BASS_NOTE_MOVED = 'D5 sixteenth track 3 tie-begin accent'


class HighlightTest(PageTest):
    def test_each_kind_of_word_has_its_class(self):
        # Line by line, the words the editor marks and the class of each.
        lines = (
            ('# a comment line', [('# a comment line', 'comment')]),
            ('title "Tune # not a comment"', [('title', 'control'), ('"Tune # not a comment"', 'string')]),
            ('track 1 "Piano" channel 0 octave 3 patch 1 on',
             [('track', 'control'), ('1', 'number'), ('"Piano"', 'string'), ('channel', 'control'), ('0', 'number'),
              ('octave', 'control'), ('3', 'number'), ('patch', 'control'), ('1', 'number'), ('on', 'control')]),
            ('tempo 100', [('tempo', 'control'), ('100', 'number')]),
            ('key F#MAJ', [('key', 'control'), ('F#MAJ', 'name')]),
            ('time 3/4', [('time', 'control'), ('3/4', 'name')]),
            ('loudness 0x5a', [('loudness', 'control'), ('0x5a', 'number')]),
            ('repeat-start 1', [('repeat-start', 'control'), ('1', 'number')]),
            ('bar', [('bar', 'control')]),
            ('C#5 dotted-quarter track 3 tie-begin accent # the tune',
             [('C#5', 'note'), ('dotted-quarter', 'duration'), ('track', 'track'), ('3', 'track'),
              ('tie-begin', 'tie'), ('accent', 'flag'), ('# the tune', 'comment')]),
            ('rest 16th-trip track 2 tie-end', [('rest', 'note'), ('16th-trip', 'duration'), ('track', 'track'),
                                                ('2', 'track'), ('tie-end', 'tie')]),
            ('g5 12 Track 1 sharp', [('g5', 'note'), ('12', 'duration'), ('Track', 'track'), ('1', 'track'),
                                     ('sharp', 'flag')]),
            ('--', [('--', 'control')]),
            ('repeat-end', [('repeat-end', 'control')]),
            ('song-end', [('song-end', 'control')]),
        )
        text = '\n'.join(line for line, _ in lines) + '\n'
        self.assertEqual(self.page.set_text(text), 'ready')
        marked = self.page.driver.execute_script("""
            return [...document.querySelectorAll('#text .cm-content > .cm-line')].map((line) =>
              [...line.querySelectorAll('span')].flatMap((span) => [...span.classList]
                .filter((name) => name.startsWith('sng-')).map((name) => [span.textContent, name.slice(4)])));""")
        for number, (line, expected) in enumerate(lines):
            with self.subTest(line):
                self.assertEqual([tuple(word) for word in marked[number]], expected)


class TypingTest(PageTest):
    def test_a_fault_typed_shows_at_its_line_and_ctrl_z_takes_it_away(self):
        page = self.page
        original, line = open_prelude_text_at_tempo(self)
        self.assertEqual(page.type_and_wait(' 66'), 'ready')
        text = page.text()
        expected = original.split('\n')
        expected[line - 1] = 'tempo 66 66'
        self.assertEqual(text, '\n'.join(expected))
        problems = check_json('-', stdin=text.encode())
        self.assertEqual(page.problems(), problems)
        self.assertEqual([(p['kind'], p['line']) for p in problems], [('text', line)])

        view = page.editor_view()
        self.assertEqual(view['gutter'], [[line, 'error']])
        self.assertEqual(view['underlines'], [[line, 'error']])
        self.assertTrue(view['focused'])
        # The message shows on hover over the underline.
        underline = page.driver.find_element(By.CSS_SELECTOR, '#text .cm-lintRange-error')
        self.assertEqual(hover_messages(page, underline), [problems[0]['message']])

        self.assertEqual(page.type_and_wait((CONTROL, 'z')), 'ready')
        self.assertEqual(page.text(), original)
        self.assertEqual(page.problems(), [])
        view = page.editor_view()
        self.assertEqual((view['gutter'], view['underlines']), ([], []))

    def test_every_problem_with_a_line_is_marked_at_it(self):
        page = self.page
        self.assertEqual(page.choose_file(self.copy(os.path.join(EXAMPLES, 'prelude.txt'))), 'ready')
        text = page.text().replace(BASS_NOTE, BASS_NOTE_MOVED, 1)
        self.assertEqual(page.set_text(text), 'ready')
        problems = check_json('-', stdin=text.encode())
        self.assertEqual(page.problems(), problems)
        levels = {}
        for problem in problems:
            if problem['line'] is not None:
                levels.setdefault(problem['line'], set()).add(problem['level'])
        self.assertTrue(any(len(found) == 2 for found in levels.values()), levels)
        gravest = {line: 'error' if 'error' in found else 'warning' for line, found in levels.items()}
        for line in sorted(levels):
            with self.subTest(line=line):
                page.scroll_text_to(line)
                view = page.editor_view()
                in_view = {number for number, _ in view['lines']}
                # The gutter and the underline show the gravest level of a line's problems.
                expected = {l: level for l, level in gravest.items() if l in in_view}
                self.assertEqual({l: level for l, level in view['gutter']}, expected)
                self.assertEqual(set(map(tuple, view['underlines'])), set(expected.items()))
        # On hover, every message of the line.
        line = next(l for l, found in levels.items() if len(found) == 2)
        page.scroll_text_to(line)
        underline = page.driver.execute_script(
            "return [...document.querySelectorAll('#text .cm-lintRange')].find((r) => r.closest('.cm-line') === arguments[0]);",
            page.line_element(line))
        self.assertEqual(sorted(hover_messages(page, underline)),
                         sorted(p['message'] for p in problems if p['line'] == line))


class SearchTest(PageTest):
    def test_ctrl_f_finds_a_word_and_shows_its_line(self):
        page = self.page
        self.assertEqual(page.choose_file(self.copy(os.path.join(EXAMPLES, 'prelude.txt'))), 'ready')
        text = page.text()
        page.click_line_end(1)
        page.press((CONTROL, 'f'))
        wait_for('the search panel', lambda: page.driver.execute_script(
            "return document.activeElement?.matches('#text .cm-search input[name=search]');"))
        page.press('song-end', Keys.ENTER)
        line = text.split('\n').index('song-end') + 1
        found = wait_for('the match chosen', lambda: page.driver.execute_script(
            "return document.querySelector('#text .cm-searchMatch-selected')?.closest('.cm-line') ?? null;"))
        self.assertEqual(found, page.line_element(line))
        page.press(Keys.ESCAPE)
        wait_for('the search panel closed', lambda: page.driver.execute_script(
            "return !document.querySelector('#text .cm-search');"))
        self.assertEqual(page.text(), text)


class HistoryTest(PageTest):
    KEYS = {'undo': (CONTROL, 'z'), 'redo': (CONTROL, 'y')}

    def step(self, name, how):
        """An undo or redo asked through songWorkbench, or by its keys in or outside the text."""
        page = self.page
        if how == 'api':
            return page.act(lambda: page.call(f'window.songWorkbench.{name}()'))
        if how == 'keys outside the text':
            page.focus_outside_the_text()
        return page.type_and_wait(self.KEYS[name])

    def test_a_page_that_starts_with_nothing_has_nothing_to_undo(self):
        # The page warms its editor up on an example while it starts: none of it stays.
        page = self.page
        self.assertEqual(page.text(), '')
        self.assertEqual(page.rects(), [])
        for how in ('api', 'keys outside the text'):
            with self.subTest(how):
                self.assertEqual(self.step('undo', how), 'ready')
                self.assertEqual(page.text(), '')
        page.click_line_end(1)
        self.assertEqual(page.type_and_wait('C4'), 'ready')
        self.assertEqual(page.text(), 'C4')
        self.assertEqual(self.step('undo', 'keys in the text'), 'ready')
        self.assertEqual(page.text(), '')

    def test_undo_and_redo_give_every_text_back_byte_for_byte(self):
        page = self.page
        # Line ends of '\r\n' and a stray '\r': the text's bytes stay as they are.
        data = prelude_text().replace('\n', '\r\n').replace('tempo 66', 'tempo 66 \r', 1).encode()
        self.assertEqual(page.choose_file(self.write('crlf.txt', data)), 'ready')
        self.assertEqual(page.text().encode(), data)
        texts = [page.text()]
        lines = texts[0].split('\n')
        tempo = next(n for n, line in enumerate(lines) if line.startswith('tempo 66')) + 1
        bass = next(n for n, line in enumerate(lines) if line.startswith(BASS_NOTE)) + 1

        # A change by the page, typing (two runs between pauses: two steps), and the page again.
        texts.append(texts[-1].replace(BASS_NOTE, BASS_NOTE_MOVED, 1))
        self.assertEqual(page.set_text(texts[-1]), 'ready')
        for typed in (' # one', ' two'):
            page.click_line_end(tempo)
            self.assertEqual(page.type_and_wait(typed), 'ready')
            edited = texts[-1].split('\n')
            edited[tempo - 1] += typed
            texts.append('\n'.join(edited))
            self.assertEqual(page.text(), texts[-1])
        edited = texts[-1].split('\n')
        del edited[bass - 1]
        texts.append('\n'.join(edited))
        self.assertEqual(page.set_text(texts[-1]), 'ready')

        ways = ('keys in the text', 'api', 'keys outside the text')
        page.click_line_end(1)
        for step, expected in enumerate(reversed(texts[:-1])):
            with self.subTest(undo=step):
                self.assertEqual(self.step('undo', ways[step % 3]), 'ready')
                self.assertEqual(page.text().encode(), expected.encode())
                self.assertEqual(page.problems(), check_json('-', stdin=expected.encode()))
        # Back at the song as it was opened: nothing more to undo.
        self.assertEqual(self.step('undo', 'api'), 'ready')
        self.assertEqual(page.text().encode(), data)
        page.click_line_end(1)
        for step, expected in enumerate(texts[1:]):
            with self.subTest(redo=step):
                self.assertEqual(self.step('redo', ways[step % 3]), 'ready')
                self.assertEqual(page.text(), expected)
        self.assertEqual(page.type_and_wait((CONTROL, SHIFT, 'z')), 'ready')
        self.assertEqual(page.text(), texts[-1], 'nothing more to redo')
        page.click_line_end(1)
        self.assertEqual(page.type_and_wait((CONTROL, 'z')), 'ready')
        self.assertEqual(page.text(), texts[-2])
        self.assertEqual(page.type_and_wait((CONTROL, SHIFT, 'z')), 'ready')
        self.assertEqual(page.text(), texts[-1])

    def test_a_page_change_right_after_typing_is_a_step_of_its_own(self):
        page = self.page
        original, line = open_prelude_text_at_tempo(self)
        # The page changes the line being typed before the pause in typing is over.
        page.press(' 7')
        self.assertEqual(page.act(lambda: page.call('window.songWorkbench.setText(arguments[0])',
                                                    original.replace('tempo 66', 'tempo 70', 1))), 'ready')
        self.assertEqual(page.text(), original.replace('tempo 66', 'tempo 70', 1))
        for expected in (original.replace('tempo 66', 'tempo 66 7', 1), original):
            self.assertEqual(page.act(lambda: page.call('window.songWorkbench.undo()')), 'ready')
            self.assertEqual(page.text(), expected)

    def test_undo_and_redo_say_busy_then_ready(self):
        page = self.page
        self.assertEqual(page.choose_file(self.copy(os.path.join(EXAMPLES, 'prelude.txt'))), 'ready')
        self.assertEqual(page.set_text(page.text().replace('tempo 66', 'tempo 70')), 'ready')
        page.driver.execute_script("""
            window.statesSeen = [];
            new MutationObserver(() => window.statesSeen.push(document.body.dataset.state))
              .observe(document.body, {attributes: true, attributeFilter: ['data-state']});""")
        for name in ('undo', 'redo', 'redo'):  # the last has nothing to redo
            with self.subTest(name):
                page.driver.execute_script('window.statesSeen = [];')
                self.assertEqual(page.call(f'window.songWorkbench.{name}()'), 'ready')
                seen = page.driver.execute_script('return window.statesSeen;')
                self.assertEqual((seen[0], seen[-1]), ('busy', 'ready'), seen)

    def test_the_history_holds_more_than_200_steps_and_opening_starts_a_fresh_one(self):
        page = self.page
        text = 'title "Steps"\ntrack 1 "" channel 0 octave 3 patch 1 on\ntempo 100\nbar\nsong-end\n'
        self.assertEqual(page.choose_file(self.write('steps.txt', text)), 'ready')
        steps = 205
        answer = page.call("""(async () => {
            const page = window.songWorkbench;
            const base = page.text();
            for (let i = 1; i <= arguments[0]; ++i) await page.setText(base.replace('tempo 100', `tempo ${20 + i}`));
            const last = page.text();
            for (let i = 0; i < arguments[0]; ++i) await page.undo();
            return [last, page.text()];
        })()""", steps)
        self.assertEqual(answer, [text.replace('tempo 100', f'tempo {20 + steps}'), text])
        self.assertEqual(page.choose_file(self.copy(os.path.join(EXAMPLES, 'prelude.txt'))), 'ready')
        prelude = page.text()
        self.assertEqual(page.act(lambda: page.call('window.songWorkbench.undo()')), 'ready')
        self.assertEqual(page.text(), prelude, 'opening a song starts a fresh history')


class ProblemsByProgramTest(PageTest):
    def filter(self, value):
        Select(self.page.driver.find_element(By.ID, 'problem-filter')).select_by_value(value)

    def hidden(self):
        return self.page.driver.execute_script(
            "return [...document.querySelectorAll('#problems > li')].map((li) => li.hidden);")

    def shown_counts(self):
        return self.page.driver.execute_script("""
            return [...document.querySelectorAll('#problem-count [data-program]')].map((part) =>
              [part.dataset.program, Number(part.dataset.errors), Number(part.dataset.warnings), part.textContent]);""")

    def assert_counts(self, problems, name, made_for=None):
        expected = []
        for program in ('songtest', 'songsim'):
            text = count_text(problems, program)
            if made_for and made_for != program:
                text += f' (not made for {program})'
            expected.append([program, *counts(problems, program), text])
        self.assertEqual(self.shown_counts(), expected)
        made = f', imported for {made_for} alone' if made_for else ''
        self.assertEqual(self.page.status(), f'{name}{made} — {expected[0][3]} · {expected[1][3]}')

    def test_counts_per_program_and_the_filter_hides_items(self):
        page = self.page
        self.assertEqual(page.choose_file(self.copy(os.path.join(EXAMPLES, 'prelude.sng'))), 'ready')
        self.assert_counts([], 'prelude.sng')
        text = page.text().replace(BASS_NOTE, BASS_NOTE_MOVED, 1)
        self.assertEqual(page.set_text(text), 'ready')
        problems = check_json('-', stdin=text.encode())
        self.assertEqual(page.problems(), problems)
        self.assertTrue(all(counts(problems, program) != (0, 0) for program in ('songtest', 'songsim')))
        self.assert_counts(problems, 'prelude.sng')

        def shows(program):
            return [not (program is None or p['program'] in (program, 'both')) for p in problems]

        marked_lines = lambda: {line for line, _ in page.editor_view()['underlines']}  # noqa: E731
        for value, program in (('songtest', 'songtest'), ('songsim', 'songsim'), ('both', None)):
            with self.subTest(filter=value):
                self.filter(value)
                self.assertEqual(self.hidden(), shows(program))
                self.assertEqual(len(page.problem_items()), len(problems), 'a filter removes no li')
                # The text marks what the list shows.
                page.scroll_text_to(problems[0]['line'])
                in_view = {number for number, _ in page.editor_view()['lines']}
                self.assertEqual(marked_lines(), {p['line'] for p, hidden in zip(problems, shows(program))
                                                  if not hidden and p['line'] in in_view})
        self.filter('roll')
        for program in ('songsim', 'songtest'):
            with self.subTest(roll=program):
                self.assertEqual(page.choose_program(program), 'ready')
                self.assertEqual(self.hidden(), shows(program))
                self.assert_counts(problems, 'prelude.sng')

    def test_a_song_imported_for_songtest_alone_says_so(self):
        if not os.path.isdir(PLANETBLUPI):
            self.skipTest("install Debian's planetblupi-music-midi")
        page = self.page
        # Its 8 channels are more than both programs hold: the import is for songtest.
        imported = base.sngtool('import', os.path.join(PLANETBLUPI, 'music003.mid'), '-o', 'music003.sng', cwd=self.work)
        self.assertIn(b'for songtest', imported.stderr)
        self.assertEqual(page.choose_file(os.path.join(PLANETBLUPI, 'music003.mid')), 'ready')
        problems = check_json('music003.sng', cwd=self.work)
        self.assertEqual(page.problems(), problems)
        self.assertEqual(counts(problems, 'songtest'), (0, 0))
        self.assertGreater(counts(problems, 'songsim')[0], 100)
        self.assert_counts(problems, 'music003.sng', made_for='songtest')
        # The list shows songtest's problems: every songsim li is there, hidden.
        self.assertEqual(page.driver.find_element(By.ID, 'problem-filter').get_attribute('value'), 'songtest')
        self.assertEqual(self.hidden(), [p['program'] == 'songsim' for p in problems])
        self.assertEqual(page.editor_view()['underlines'], [])
        self.filter('both')
        self.assertEqual(self.hidden(), [False] * len(problems))
        # The next song, made for both, shows both again.
        self.assertEqual(page.choose_file(self.copy(os.path.join(EXAMPLES, 'prelude.sng'))), 'ready')
        self.assertEqual(page.driver.find_element(By.ID, 'problem-filter').get_attribute('value'), 'both')
        self.assert_counts([], 'prelude.sng')


class ShortcutTest(PageTest):
    def setUp(self):
        super().setUp()
        self.assertEqual(self.page.choose_file(self.copy(os.path.join(EXAMPLES, 'prelude.sng'))), 'ready')

    def dialog_open(self):
        return self.page.driver.execute_script("return document.getElementById('shortcuts').open;")

    def test_question_mark_shows_the_list_and_escape_closes_it(self):
        page = self.page
        page.focus_outside_the_text()
        page.press('?')
        self.assertTrue(self.dialog_open())
        self.assertTrue(page.driver.find_element(By.ID, 'shortcuts').is_displayed())
        for key in ('Space', 'Home', 'Ctrl', '?'):
            self.assertIn(key, page.driver.find_element(By.ID, 'shortcuts').text)
        page.press(Keys.ESCAPE)
        self.assertFalse(self.dialog_open())
        # In the text, '?' is a character typed.
        text = page.text()
        page.click_line_end(1)
        self.assertEqual(page.type_and_wait('?'), 'ready')
        self.assertFalse(self.dialog_open())
        self.assertEqual(page.text(), text.replace('\n', '?\n', 1))

    def test_space_plays_and_stops(self):
        page = self.page
        cursor = "return document.querySelector('#roll line.cursor')?.getAttribute('x1') ?? null;"
        page.focus_outside_the_text()
        page.press(' ')
        places = set()

        def moved():
            place = page.driver.execute_script(cursor)
            if place is not None:
                places.add(place)
            return len(places) >= 3 or 'Cannot play' in page.status()
        wait_for('the cursor moving', moved, timeout=60)  # the synthesizer and its SoundFont load first
        self.assertNotIn('Cannot play', page.status())
        page.press(' ')
        wait_for('the cursor gone', lambda: page.driver.execute_script(cursor) is None)
        self.assertEqual(page.text(), base.output_of('disasm', 'prelude.sng', '-o', '-', cwd=self.work).decode(),
                         'the text took no key')

    def test_home_goes_back_to_bar_1_unless_the_text_has_the_focus(self):
        page = self.page
        start_bar = page.driver.find_element(By.ID, 'start-bar')
        start_bar.clear()
        start_bar.send_keys('5')
        page.click_line_end(3)
        page.press(Keys.HOME)
        self.assertEqual(start_bar.get_attribute('value'), '5', 'Home in the text moves the caret')
        page.focus_outside_the_text()
        page.press(Keys.HOME)
        self.assertEqual(start_bar.get_attribute('value'), '1')


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument('--web', required=True, help='the built page (build/web)')
    parser.add_argument('--sngtool', required=True, help='the sngtool program to compare with')
    options, rest = parser.parse_known_args()
    base.WEB = os.path.abspath(options.web)
    base.SNGTOOL = os.path.abspath(options.sngtool)
    workbench_page.check_page(base.WEB)
    unittest.main(argv=[sys.argv[0], *rest], verbosity=2)


if __name__ == '__main__':
    main()
