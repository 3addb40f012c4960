#!/usr/bin/python3
"""The workbench page's figures for `make bench`, in headless Chromium on this machine:
the time from choosing the largest planetblupi import through input#open until the page
is ready, the time from an edit of the Prelude (one note changed) until it is ready, and
the size of the built page without its SoundFont. Each is measured in the page's own
clock, from the file input's change event (or the setText call) to body[data-state]
becoming ready; the first frame painted after it is shown beside it.

  /usr/bin/python3 bench/web_bench.py --web build/web [--examples examples] [--midi FILE]
"""
import argparse
import os
import statistics
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'tests', 'web'))
import workbench_page  # noqa: E402
from selenium.webdriver.common.by import By  # noqa: E402

LARGEST_IMPORT = '/usr/share/planetblupi/music/music009.mid'  # 27,685 notes, the most of the package
RUNS = 3  # each on a fresh page; the median is reported

# Stamps the page's clock at the start of an action and when the page says ready, then
# again at the first frame after it.
STAMP = """
window.benchTimes = {};
document.addEventListener('change', () => { window.benchTimes.start ??= performance.now(); }, {capture: true, once: true});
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


def open_times(page, path):
    page.load()
    return measure(page, lambda: page.driver.find_element(By.ID, 'open').send_keys(path))


def edit_times(page, prelude):
    page.load()
    if page.choose_file(prelude) != 'ready':
        raise SystemExit(f'web_bench: {prelude}: {page.status()}')
    text = page.text()
    note = 'C6 sixteenth track 1'
    if note not in text:
        raise SystemExit(f'web_bench: the Prelude has no "{note}" to change')
    edited = text.replace(note, 'D6 sixteenth track 1', 1)
    # The call's own start is the action's: the page's setText is the edit.
    script = "window.benchTimes.start = performance.now(); window.songWorkbench.setText(arguments[0]);"
    return measure(page, lambda: page.driver.execute_script(script, edited))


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
        imports = [open_times(page, options.midi) for _ in range(RUNS)] if os.path.isfile(options.midi) else []
        edits = [edit_times(page, prelude) for _ in range(RUNS)]
    finally:
        browser.quit()
        server.close()

    size = page_bytes(web)
    print('\nthe workbench page (headless Chromium; median of %d fresh pages):' % RUNS)
    rows = []
    if imports:
        rows.append((f'open {os.path.basename(options.midi)}', imports, 2.0))
    else:
        print(f'  {options.midi}: not found (Debian\'s planetblupi-music-midi): the import is not measured')
    rows.append(('edit of the Prelude', edits, 0.3))
    for what, times, _ in rows:
        ready = statistics.median(t[0] for t in times)
        painted = statistics.median(t[1] for t in times)
        print(f'  {what:<24} ready in {ready:6.3f} s, painted in {painted:6.3f} s '
              f'(runs: {", ".join(f"{t[0]:.3f}" for t in times)})')
    print(f'  {"build/web":<24} {size / 1e6:.2f} MB without the SoundFont')
    print('\ntargets:')
    for what, times, aim in rows:
        ready = statistics.median(t[0] for t in times)
        print(f'  {what} until ready {ready:.3f} s (at most {aim:g} s): {"met" if ready <= aim else "MISSED"}')
    print(f'  build/web without the SoundFont {size / 1e6:.2f} MB (at most 2 MB): {"met" if size <= 2e6 else "MISSED"}')


if __name__ == '__main__':
    main()
