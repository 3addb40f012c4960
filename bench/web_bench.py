#!/usr/bin/python3
"""The workbench page's figures for `make bench`, in headless Chromium on this machine, as
medians over fresh pages, each measured in the page's own clock from the action's start
to body[data-state] becoming ready (and the first frame painted after it, beside it):

- the start of a page with nothing kept, from the navigation to ready (no target: it
  includes the warm-up of the song library);
- opening the largest planetblupi import through input#open, on a page just started;
- on that song, one note edited on the roll (chosen with a click, moved a semitone with
  ArrowUp: the key press is the start) and in the text (one note's line changed through
  songWorkbench.setText, an edit as typing makes one: the call is the start);
- switching the roll's program (select#program) to songsim and back;
- one note of the Prelude edited in the text;
- making the Prelude's WAV file (songWorkbench.wav(), from the call to its bytes), which
  has no target: the page answers while it is made;
- the size of the built page without its SoundFont.

  /usr/bin/python3 bench/web_bench.py --web build/web [--examples examples] [--midi FILE]
"""
import argparse
import os
import statistics
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'tests', 'web'))
import workbench_page  # noqa: E402
from selenium.webdriver.common.action_chains import ActionChains  # noqa: E402
from selenium.webdriver.common.by import By  # noqa: E402
from selenium.webdriver.common.keys import Keys  # noqa: E402
from selenium.webdriver.support.ui import Select  # noqa: E402

LARGEST_IMPORT = '/usr/share/planetblupi/music/music009.mid'  # 27,685 notes, the most of the package
RUNS = 3     # fresh pages; the median is reported
EDITS = 3    # edits on each page

# Stamps the page's clock at the start of an action (the first change or key press) and
# when the page says ready, then again at the first frame after it.
STAMP = """
window.benchTimes = {};
for (const kind of ['change', 'keydown']) {
  document.addEventListener(kind, () => { window.benchTimes.start ??= performance.now(); }, {capture: true, once: true});
}
const observer = new MutationObserver(() => {
  if (document.body.dataset.state !== 'ready' && document.body.dataset.state !== 'failed') return;
  observer.disconnect();
  window.benchTimes.ready = performance.now();
  window.benchTimes.state = document.body.dataset.state;
  requestAnimationFrame(() => setTimeout(() => { window.benchTimes.painted = performance.now(); }, 0));
});
observer.observe(document.body, {attributes: true, attributeFilter: ['data-state']});
document.body.dataset.state = 'waiting';
"""

# Notes when the page first says ready or failed, in the page's clock (from its navigation).
STARTED = """
new MutationObserver((changes, observer) => {
  const state = document.body?.dataset.state;
  if (state !== 'ready' && state !== 'failed') return;
  window.benchStarted = performance.now();
  observer.disconnect();
}).observe(document, {attributes: true, subtree: true, attributeFilter: ['data-state']});
"""

FINISHED = """
const done = arguments[arguments.length - 1];
const poll = () => window.benchTimes.painted ? done(window.benchTimes) : setTimeout(poll, 10);
poll();
"""


def measure(page, action):
    page.driver.execute_script(STAMP)
    action()
    times = page.driver.execute_async_script(FINISHED)
    if times['state'] != 'ready':
        raise SystemExit(f'web_bench: the page failed: {page.status()}')
    return (times['ready'] - times['start']) / 1000, (times['painted'] - times['start']) / 1000


def set_text(page, text):
    # The call's own start is the action's: the text's way into the page is not.
    script = "window.benchTimes.start = performance.now(); window.songWorkbench.setText(arguments[0]);"
    return measure(page, lambda: page.driver.execute_script(script, text))


def one_note_changed(text, upward):
    """The text with the first plain note line a semitone up (or back down)."""
    lines = text.split('\n')
    names = ['C', 'C#', 'D', 'D#', 'E', 'F', 'F#', 'G', 'G#', 'A', 'A#', 'B']
    for number, line in enumerate(lines):
        words = line.split()
        if len(words) >= 4 and words[2] == 'track' and words[0][:-1] in names and 'tie-begin' not in words \
                and 'tie-end' not in words:
            name, octave = words[0][:-1], int(words[0][-1])
            index = names.index(name) + (1 if upward else -1)
            words[0] = f'{names[index % 12]}{octave + index // 12}'
            lines[number] = ' '.join(words)
            return '\n'.join(lines)
    raise SystemExit('web_bench: the song has no plain note line to change')


def large_song_times(page, path):
    """The page's start, opening `path`, then edits on the roll and in the text, and
    switching programs."""
    page.load()
    started = page.driver.execute_script('return window.benchStarted') / 1000
    opened = measure(page, lambda: page.driver.find_element(By.ID, 'open').send_keys(path))
    driver = page.driver
    roll_edits = []
    rect = page.show_on_roll(driver.execute_script("return document.querySelectorAll('#roll rect.note')[200];"))
    ActionChains(driver).move_to_element(rect).click().perform()
    for edit in range(EDITS):
        key = Keys.ARROW_UP if edit % 2 == 0 else Keys.ARROW_DOWN
        roll_edits.append(measure(page, lambda: ActionChains(driver).send_keys(key).perform()))
    text_edits = []
    text = page.text()
    for edit in range(EDITS):
        text = one_note_changed(text, edit % 2 == 0)
        text_edits.append(set_text(page, text))
    switches = []
    select = Select(driver.find_element(By.ID, 'program'))
    for program in ('songsim', 'songtest', 'songsim', 'songtest'):
        switches.append(measure(page, lambda: select.select_by_value(program)))
    return (started, None), opened, roll_edits, text_edits, switches


def prelude_edit_time(page, prelude):
    page.load()
    if page.choose_file(prelude) != 'ready':
        raise SystemExit(f'web_bench: {prelude}: {page.status()}')
    return set_text(page, one_note_changed(page.text(), True))


WAV_TIME = """
const done = arguments[arguments.length - 1];
const start = performance.now();
songWorkbench.wav('normalize').then((bytes) => done((performance.now() - start) / 1000), (error) => done(String(error)));
"""


def prelude_wav_time(page, prelude):
    page.load()
    if page.choose_file(prelude) != 'ready':
        raise SystemExit(f'web_bench: {prelude}: {page.status()}')
    seconds = page.driver.execute_async_script(WAV_TIME)
    if isinstance(seconds, str):
        raise SystemExit(f'web_bench: the Prelude\'s WAV file: {seconds}')
    return seconds, seconds


def page_bytes(web):
    total = 0
    for folder, folders, files in os.walk(web):
        folders[:] = [name for name in folders if not (folder == web and name == 'soundfont')]
        total += sum(os.path.getsize(os.path.join(folder, name)) for name in files)
    return total


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument('--web', required=True, help='the built page (build/web)')
    parser.add_argument('--examples', default=os.path.join(here, '..', 'examples'))
    parser.add_argument('--midi', default=LARGEST_IMPORT, help='the MIDI file to import')
    options = parser.parse_args()
    web = os.path.abspath(options.web)
    workbench_page.check_page(web)
    prelude = os.path.abspath(os.path.join(options.examples, 'prelude.sng'))

    server = workbench_page.PageServer(web)
    browser = workbench_page.Browser()
    try:
        page = workbench_page.Workbench(browser, server.origin)
        page.driver.set_script_timeout(300)
        page.driver.execute_cdp_cmd('Page.addScriptToEvaluateOnNewDocument', {'source': STARTED})
        large = [large_song_times(page, options.midi) for _ in range(RUNS)] if os.path.isfile(options.midi) else []
        prelude_edits = [prelude_edit_time(page, prelude) for _ in range(RUNS)]
        prelude_wavs = [prelude_wav_time(page, prelude) for _ in range(RUNS)]
    finally:
        browser.quit()
        server.close()

    name = os.path.basename(options.midi)
    rows = []  # (what, [(ready, painted)], target in s, or None)
    if large:
        rows.append(('start of a page with nothing kept', [run[0] for run in large], None))
        rows.append((f'open {name}', [run[1] for run in large], 1.0))
        rows.append((f'one-note edit on the roll, {name}', [t for run in large for t in run[2]], 0.1))
        rows.append((f'one-note edit in the text, {name}', [t for run in large for t in run[3]], 0.1))
        rows.append((f'first switch to songsim, {name}', [run[4][0] for run in large], None))
        rows.append((f'switching the roll\'s program, {name}', [t for run in large for t in run[4][1:]], 0.2))
    else:
        print(f'  {options.midi}: not found (Debian\'s planetblupi-music-midi): the large song is not measured')
    rows.append(('one-note edit of the Prelude', prelude_edits, 0.3))
    rows.append(('the Prelude\'s WAV file (78.1 s of sound)', prelude_wavs, None))
    size = page_bytes(web)

    print('\nthe workbench page (headless Chromium; medians, each from its start to ready, and to the frame painted after):')
    for what, times, _ in rows:
        ready = statistics.median(t[0] for t in times)
        painted = f'painted {statistics.median(t[1] for t in times):6.3f} s' if times[0][1] is not None else 'no frame timed'
        print(f'  {what:<48} ready {ready:6.3f} s, {painted} '
              f'(runs: {", ".join(f"{t[0]:.3f}" for t in times)})')
    print(f'  {"build/web":<48} {size / 1e6:.2f} MB without the SoundFont')
    print('\ntargets:')
    for what, times, aim in rows:
        if aim is None:
            continue
        ready = statistics.median(t[0] for t in times)
        print(f'  {what}: {ready:.3f} s (at most {aim:g} s): {"met" if ready <= aim else "MISSED"}')
    print(f'  build/web without the SoundFont: {size / 1e6:.2f} MB (at most 2 MB): {"met" if size <= 2e6 else "MISSED"}')


if __name__ == '__main__':
    main()
