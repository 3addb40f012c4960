"""The song workbench page in headless Chromium, as its tests, its benchmark and the
README's screenshot drive it: build/web served on 127.0.0.1, Debian's chromium through
chromedriver (python3-selenium), and the page's own interface for scripts (input#open,
select#program, body[data-state], window.songWorkbench). The text editor in #text
(CodeMirror) is driven as a person does: clicks and key presses, and read in its DOM.

Run with Debian's /usr/bin/python3, which has python3-selenium.
"""
import base64
import functools
import http.server
import json
import os
import shutil
import tempfile
import threading
import time
import urllib.parse

from selenium import webdriver
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.action_chains import ActionChains
from selenium.webdriver.common.by import By
from selenium.webdriver.common.keys import Keys
from selenium.webdriver.support.ui import Select

CHROMIUM = '/usr/bin/chromium'
CHROMEDRIVER = '/usr/bin/chromedriver'


def check_page(web):
    """Stops with a message that says what to do when the page was not built."""
    missing = [name for name in ('index.html', 'app.js', 'workbench.mjs', 'workbench.wasm')
               if not os.path.isfile(os.path.join(web, name))]
    if missing:
        raise SystemExit(f'{web}: no built workbench page (missing {", ".join(missing)}): run `make web` first')


class _Handler(http.server.SimpleHTTPRequestHandler):
    # Types of our own: the system's mime.types may lack them, and a module worker or
    # WebAssembly streaming needs the right one.
    extensions_map = {
        '': 'application/octet-stream', '.html': 'text/html', '.js': 'text/javascript',
        '.mjs': 'text/javascript', '.css': 'text/css', '.wasm': 'application/wasm',
        '.svg': 'image/svg+xml', '.png': 'image/png', '.txt': 'text/plain', '.webmanifest': 'application/manifest+json',
    }

    def log_message(self, *args):
        pass

    def log_request(self, code='-', size='-'):
        self.server.seen.append((self.path, int(code) if str(code).isdigit() else code))


class PageServer:
    """A static server of the built page on 127.0.0.1, on a port of its own, in a thread.
    `seen` lists every request it answered: (path, status)."""

    def __init__(self, web):
        handler = functools.partial(_Handler, directory=web)
        self.httpd = http.server.ThreadingHTTPServer(('127.0.0.1', 0), handler)
        self.httpd.daemon_threads = True
        self.httpd.seen = []
        self.origin = f'http://127.0.0.1:{self.httpd.server_address[1]}'
        self.thread = threading.Thread(target=self.httpd.serve_forever, daemon=True)
        self.thread.start()

    @property
    def seen(self):
        return self.httpd.seen

    def close(self):
        self.httpd.shutdown()
        self.httpd.server_close()


class Browser:
    """Headless Chromium with a fresh profile, its console and network logged, and
    downloads landing in `downloads` (a fresh folder)."""

    def __init__(self, width=1400, height=900, arguments=()):
        self.profile = tempfile.mkdtemp(prefix='workbench-profile-')
        self.downloads = tempfile.mkdtemp(prefix='workbench-downloads-')
        options = webdriver.ChromeOptions()
        options.binary_location = CHROMIUM
        for argument in ('--headless', '--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
                         '--disable-background-networking', '--disable-component-update', '--disable-sync',
                         # Shared memory in the temporary folder: a bare system may have no /dev/shm.
                         '--disable-dev-shm-usage',
                         f'--user-data-dir={self.profile}', f'--window-size={width},{height}',
                         # Nothing but the page's own server resolves: a request elsewhere fails.
                         '--host-resolver-rules=MAP * ~NOTFOUND, EXCLUDE 127.0.0.1', *arguments):
            options.add_argument(argument)
        options.set_capability('goog:loggingPrefs', {'browser': 'ALL', 'performance': 'ALL'})
        options.add_experimental_option('prefs', {
            'download.default_directory': self.downloads,
            'download.prompt_for_download': False,
            'download.directory_upgrade': True,
            'safebrowsing.enabled': False,
        })
        self.driver = webdriver.Chrome(options=options, service=Service(CHROMEDRIVER))
        self.driver.execute_cdp_cmd('Browser.setDownloadBehavior',
                                    {'behavior': 'allow', 'downloadPath': self.downloads})
        self.driver.set_script_timeout(60)

    def console(self):
        """The console entries since the last call."""
        return self.driver.get_log('browser')

    def requested_urls(self):
        """The URLs of http, https and ws requests the browser sent since the last call."""
        urls = []
        for entry in self.driver.get_log('performance'):
            message = json.loads(entry['message'])['message']
            if message.get('method') == 'Network.requestWillBeSent':
                url = message['params']['request']['url']
                if urllib.parse.urlsplit(url).scheme in ('http', 'https', 'ws', 'wss'):
                    urls.append(url)
            elif message.get('method') == 'Network.webSocketCreated':
                urls.append(message['params']['url'])
        return urls

    def clear_downloads(self):
        for name in os.listdir(self.downloads):
            os.remove(os.path.join(self.downloads, name))

    def downloaded(self, name, timeout=30):
        """The bytes of a finished download."""
        path = os.path.join(self.downloads, name)
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            if os.path.exists(path) and not os.path.exists(path + '.crdownload'):
                with open(path, 'rb') as file:
                    return file.read()
            time.sleep(0.05)
        raise AssertionError(f'no download {name} within {timeout} s; the folder has {os.listdir(self.downloads)}')

    def quit(self):
        try:
            self.driver.quit()
        finally:
            shutil.rmtree(self.profile, ignore_errors=True)
            shutil.rmtree(self.downloads, ignore_errors=True)


# Resolves once body[data-state] is ready or failed, with that state.
_WAIT_FOR_STATE = """
const done = arguments[arguments.length - 1];
let observer = null;
const settled = () => {
  const state = document.body.dataset.state;
  if (state !== 'ready' && state !== 'failed') return false;
  observer?.disconnect();
  done(state);
  return true;
};
if (!settled()) {
  observer = new MutationObserver(settled);
  observer.observe(document.body, {attributes: true, attributeFilter: ['data-state']});
}
"""

# Runs an async function of the page and answers {value} with bytes as {base64}.
_CALL = """
const done = arguments[arguments.length - 1];
const encode = (value) => {
  if (!ArrayBuffer.isView(value)) return value;
  const bytes = new Uint8Array(value.buffer, value.byteOffset, value.byteLength);
  let binary = '';
  for (let i = 0; i < bytes.length; i += 0x8000) binary += String.fromCharCode.apply(null, bytes.subarray(i, i + 0x8000));
  return {base64: btoa(binary)};
};
(async () => %s)().then((value) => done({value: encode(value)}), (error) => done({error: String(error)}));
"""


# What the editor shows, read in its DOM: each thing by the number of the line it stands
# on, which the line-number gutter beside it tells.
_EDITOR_VIEW = """
const editor = document.querySelector('#text .cm-editor');
const numbers = [...editor.querySelectorAll('.cm-lineNumbers .cm-gutterElement')]
  .filter((e) => e.offsetHeight > 0 && getComputedStyle(e).visibility !== 'hidden')
  .map((e) => [e.getBoundingClientRect().top, Number(e.textContent)]);
const lineOf = (element) => {
  const top = element.getBoundingClientRect().top;
  let best = null;
  for (const [at, number] of numbers) if (best === null || Math.abs(at - top) < Math.abs(best[0] - top)) best = [at, number];
  return best === null || Math.abs(best[0] - top) > 4 ? null : best[1];
};
const level = (element, prefix) => element.classList.contains(prefix + 'error') ? 'error'
  : element.classList.contains(prefix + 'warning') ? 'warning' : 'other';
return {
  lines: [...editor.querySelectorAll('.cm-content > .cm-line')].map((l) => [lineOf(l), l.textContent]),
  gutter: [...editor.querySelectorAll('.cm-gutter-lint .cm-gutterElement')].filter((e) => e.querySelector('.cm-lint-marker'))
    .map((e) => [lineOf(e), level(e.querySelector('.cm-lint-marker'), 'cm-lint-marker-')]),
  underlines: [...editor.querySelectorAll('.cm-lintRange, .cm-lintPoint')]
    .map((r) => [lineOf(r.closest('.cm-line')), level(r, r.classList.contains('cm-lintPoint') ? 'cm-lintPoint-' : 'cm-lintRange-')]),
  shown: [...editor.querySelectorAll('.cm-shownLine')].map(lineOf),
  focused: editor.contains(document.activeElement),
};
"""


class Workbench:
    """The page in a browser: each action waits until the page says it is ready or failed."""

    def __init__(self, browser, origin):
        self.browser = browser
        self.driver = browser.driver
        self.origin = origin
        self.url = origin + '/index.html'

    def load(self, clean=True):
        """Opens the page and waits until it is ready: `clean`, as on a first visit, with
        nothing kept in the profile; else with the work the profile keeps."""
        if self.visit(clean=clean) != 'ready':
            raise AssertionError(f'the page did not start: {self.status()}')

    def visit(self, address=None, clean=False):
        """Opens the page at `address` (its own by default; a share link, say), as a new
        page load, and returns the state it settles in."""
        if clean:
            self.forget_kept_work()
        self.driver.get(address or self.url)
        return self.wait()

    def forget_kept_work(self):
        """Clears the work pages of this origin keep in the profile (IndexedDB). The page
        open writes what it was about to first, and goes: nothing lands after the clearing."""
        self.driver.execute_async_script("""
            const done = arguments[arguments.length - 1];
            Promise.resolve(window.songWorkbench?.keep?.()).then(() => done(), () => done());""")
        self.driver.get('about:blank')
        self.driver.execute_cdp_cmd('Storage.clearDataForOrigin', {'origin': self.origin, 'storageTypes': 'indexeddb'})

    def wait(self):
        return self.driver.execute_async_script(_WAIT_FOR_STATE)

    def act(self, action):
        """Does `action` and returns the state it ends in: 'ready' or 'failed'."""
        self.driver.execute_script("document.body.dataset.state = 'waiting';")
        action()
        return self.wait()

    def choose_file(self, path):
        return self.act(lambda: self.driver.find_element(By.ID, 'open').send_keys(os.path.abspath(path)))

    def set_text(self, text):
        return self.act(lambda: self.call('window.songWorkbench.setText(arguments[0])', text))

    def choose_program(self, program):
        select = Select(self.driver.find_element(By.ID, 'program'))
        # Choosing what is chosen is no change: the page is not asked anything.
        if select.first_selected_option.get_attribute('value') == program:
            return self.state()
        return self.act(lambda: select.select_by_value(program))

    def click(self, element_id):
        self.driver.find_element(By.ID, element_id).click()

    def call(self, expression, *args):
        """The value of an expression of the page, awaited; bytes come back as bytes."""
        answer = self.driver.execute_async_script(_CALL % expression, *args)
        if 'error' in answer:
            raise AssertionError(f'{expression}: {answer["error"]}')
        value = answer['value']
        if isinstance(value, dict) and set(value) == {'base64'}:
            return base64.b64decode(value['base64'])
        return value

    def state(self):
        return self.driver.execute_script('return document.body.dataset.state;')

    def status(self):
        return self.driver.execute_script("return document.getElementById('status').textContent;")

    def text(self):
        return self.call('window.songWorkbench.text()')

    def song(self):
        return self.call('window.songWorkbench.song()')

    def midi(self):
        return self.call('window.songWorkbench.midi()')

    def picture(self):
        return self.call('window.songWorkbench.picture()')

    def problems(self):
        return self.call('window.songWorkbench.problems()')

    def trace(self, program):
        return self.call('window.songWorkbench.trace(arguments[0])', program)

    # --- The text editor, as a person uses it.

    def editor_view(self):
        """What the editor shows: lines [(number, text)] in view, lint marks in the gutter
        and underlines [(line, level)], the lines marked by showLine, and whether the
        focus is in the editor."""
        return self.driver.execute_script(_EDITOR_VIEW)

    def scroll_text_to(self, line):
        """Scrolls the editor as a reader does, until `line` is in view."""
        self.driver.execute_script("""
            const scroller = document.querySelector('#text .cm-scroller');
            const height = document.querySelector('#text .cm-line').getBoundingClientRect().height;
            scroller.scrollTop = Math.max(0, (arguments[0] - 5) * height);""", line)
        deadline = time.monotonic() + 10
        while not any(number == line for number, _ in self.editor_view()['lines']):
            if time.monotonic() > deadline:
                raise AssertionError(f'line {line} does not come into view')
            time.sleep(0.05)

    def line_element(self, line):
        """The editor's element of `line`, once it is in view."""
        self.scroll_text_to(line)
        return self.driver.execute_script("""
            const numbers = [...document.querySelectorAll('#text .cm-lineNumbers .cm-gutterElement')]
              .filter((e) => e.offsetHeight > 0 && e.textContent === String(arguments[0]));
            if (!numbers.length) return null;
            const top = numbers[0].getBoundingClientRect().top;
            return [...document.querySelectorAll('#text .cm-content > .cm-line')]
              .find((l) => Math.abs(l.getBoundingClientRect().top - top) <= 4) ?? null;""", line)

    def click_line_end(self, line):
        """Clicks `line` in the editor and puts the caret at its end."""
        element = self.line_element(line)
        if element is None:
            raise AssertionError(f'no line {line} in the editor')
        ActionChains(self.driver).move_to_element(element).click().send_keys(Keys.END).perform()

    def press(self, *keys):
        """Key presses to what has the focus; a combination as a tuple: (Keys.CONTROL, 'z')."""
        chain = ActionChains(self.driver)
        for key in keys:
            if isinstance(key, tuple):
                *modifiers, last = key
                for modifier in modifiers:
                    chain.key_down(modifier)
                chain.send_keys(last)
                for modifier in reversed(modifiers):
                    chain.key_up(modifier)
            else:
                chain.send_keys(key)
        chain.perform()

    def type_and_wait(self, *keys):
        """Types into the editor and returns the state the page ends in once the typing is
        checked."""
        return self.act(lambda: self.press(*keys))

    def focus_outside_the_text(self):
        """Clicks the status line: the focus leaves the editor for the page."""
        self.driver.find_element(By.ID, 'status').click()

    def show_on_roll(self, rect):
        """Scrolls the roll until the rect.note `rect` is in the middle of its view and laid
        out (the roll lays out only the notes near its view); returns it."""
        self.driver.execute_script("""
            const [rect, roll] = [arguments[0], document.getElementById('roll')];
            const [x, y] = [Number(rect.getAttribute('x')), Number(rect.getAttribute('y'))];
            roll.scrollTo({left: x - roll.clientWidth / 2, top: y - roll.clientHeight / 2});""", rect)
        deadline = time.monotonic() + 10
        while not self.driver.execute_script("return arguments[0].getBoundingClientRect().width > 0;", rect):
            if time.monotonic() > deadline:
                raise AssertionError('the note is not laid out in the view of the roll')
            time.sleep(0.02)
        return rect

    def rects(self):
        """The notes of #roll: (track, key, start, end, open) per rect.note, in order."""
        return [tuple(note) for note in self.driver.execute_script("""
            return [...document.querySelectorAll('#roll rect.note')].map((r) =>
              ['track', 'key', 'start', 'end', 'open'].map((name) => r.getAttribute('data-' + name)));""")]

    def problem_items(self):
        """The li of #problems: their data-* attributes."""
        return self.driver.execute_script("""
            return [...document.querySelectorAll('#problems > li')].map((li) => ({
              kind: li.getAttribute('data-kind'), level: li.getAttribute('data-level'),
              program: li.getAttribute('data-program'), offset: li.getAttribute('data-offset'),
              line: li.getAttribute('data-line')}));""")
