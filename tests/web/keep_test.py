#!/usr/bin/python3
"""The workbench keeps and shares songs, and works offline, in headless Chromium: an edit
comes back after a reload and on a new visit; the Recent list reopens and removes works; a
share link opens the same song text and bytes in a fresh browser profile, and broken,
foreign and too large links say so; after one visit the page opens and plays with its
server stopped, and a new build replaces the old one's cache whole. The songs are checked
against sngtool; every page asks nothing of another origin and logs no error.

  /usr/bin/python3 tests/web/keep_test.py --web build/web --sngtool build/sngtool [unittest options]
"""
import base64
import json
import os
import random
import re
import shutil
import subprocess
import sys
import tempfile
import unittest
import zlib

from selenium.common.exceptions import WebDriverException
from selenium.webdriver.common.by import By
from selenium.webdriver.support.ui import Select

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import workbench_page  # noqa: E402
import workbench_test as base  # noqa: E402
from editor_test import wait_for  # noqa: E402
from workbench_test import EXAMPLES, PLANETBLUPI, PageTest, output_of, read_bytes  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
STAMP = os.path.normpath(os.path.join(HERE, '..', '..', 'web', 'stamp-service-worker.mjs'))
WORKER_SOURCE = os.path.normpath(os.path.join(HERE, '..', '..', 'web', 'page', 'service-worker.js'))
LONGEST_LINK = 65536


def setUpModule():
    base.setUpModule()


def tearDownModule():
    base.tearDownModule()


# The works the page keeps, read from its IndexedDB by the test itself: [{id, name, text,
# program, changed}], newest first, the text joined from its parts. A profile without the
# database has none (and gets none).
_KEPT = """
const done = arguments[arguments.length - 1];
const request = indexedDB.open('song-workbench');
request.onupgradeneeded = () => request.transaction.abort();
request.onerror = () => done([]);
request.onsuccess = () => {
  const db = request.result;
  const transaction = db.transaction(['works', 'parts']);
  const works = transaction.objectStore('works').getAll();
  const keys = transaction.objectStore('parts').getAllKeys();
  const parts = transaction.objectStore('parts').getAll();
  transaction.oncomplete = () => {
    db.close();
    const part = new Map(keys.result.map((key, i) => [key.join(' '), parts.result[i]]));
    done(works.result.sort((a, b) => b.changed - a.changed).map((w) => ({
      id: w.id, name: w.name, program: w.program, changed: w.changed,
      text: w.parts.text.map((id) => part.get(w.id + ' ' + id)).join('\\n'),
      // the parts it names, and those stored
      parts: [...w.parts.text, w.parts.bytes, w.parts.midi].filter(Boolean).length,
      stored: keys.result.filter((key) => key[0] === w.id).length})));
  };
};
"""


def kept_works(page):
    return page.driver.execute_async_script(_KEPT)


def recent_list(page):
    """The Recent list, opened: [(name, current)] as it shows them."""
    page.driver.execute_script("document.getElementById('recent').open = true;")
    return page.driver.execute_script("""
        return [...document.querySelectorAll('#recent-list > li')].map((li) =>
          [li.dataset.name, li.getAttribute('aria-current') === 'true']);""")


def assert_clean_browser(test, browser, origin):
    """What PageTest checks after each test, for a browser of the test's own."""
    errors = [entry for entry in browser.console() if entry['level'] == 'SEVERE']
    elsewhere = [url for url in browser.requested_urls() if not url.startswith(origin + '/')]
    test.assertEqual(errors, [], 'the console shows errors')
    test.assertEqual(elsewhere, [], "requests left the page's origin")


class KeepTest(PageTest):
    def test_an_edit_comes_back_after_a_reload_and_on_a_new_visit(self):
        page = self.page
        self.assertEqual(page.choose_file(self.copy(os.path.join(EXAMPLES, 'prelude.sng'))), 'ready')
        self.assertEqual(page.choose_program('songsim'), 'ready')
        edited = page.text().replace('tempo 66', 'tempo 72 # a little faster', 1)
        self.assertNotEqual(edited, page.text())
        self.assertEqual(page.set_text(edited), 'ready')
        # Kept by the page itself, as it changes: nothing asks it to.
        wait_for('the edit kept', lambda: any(w['text'] == edited for w in kept_works(page)[:1]))
        self.write('edited.txt', edited)

        def assert_back(how):
            with self.subTest(how):
                self.assertEqual(page.text(), edited)
                self.assertEqual(page.driver.find_element(By.ID, 'file-name').text, 'prelude.sng')
                self.assertEqual(Select(page.driver.find_element(By.ID, 'program')).first_selected_option.get_attribute('value'),
                                 'songsim')
                self.assertEqual(page.choose_program('songtest'), 'ready')
                self.assert_shows('edited.txt', traces=False)
                self.assertEqual(page.choose_program('songsim'), 'ready')

        # Every state the page says from its start: busy until the work kept is open.
        watch = page.driver.execute_cdp_cmd('Page.addScriptToEvaluateOnNewDocument', {'source': '''
            window.statesSeen = [];
            new MutationObserver(() => window.statesSeen.push(
              [document.body.dataset.state, window.songWorkbench?.text() ?? null])).observe(
              document, {subtree: true, attributes: true, attributeFilter: ['data-state']});'''})
        page.driver.refresh()
        self.assertEqual(page.wait(), 'ready', page.status())
        page.driver.execute_cdp_cmd('Page.removeScriptToEvaluateOnNewDocument', watch)
        seen = page.driver.execute_script('return window.statesSeen;')
        self.assertEqual(seen[-1], ['ready', edited])
        self.assertEqual({state for state, _ in seen[:-1]}, {'busy'}, seen)
        assert_back('a reload')
        # A new visit in the same profile: a new tab, the old one closed.
        old = page.driver.current_window_handle
        page.driver.switch_to.new_window('tab')
        page.driver.switch_to.window(old)
        page.driver.close()
        page.driver.switch_to.window(page.driver.window_handles[0])
        page.load(clean=False)
        assert_back('a new visit')
        # More edits, and what is kept stays what the work names: no part is left behind.
        for tempo in (80, 90):
            self.assertEqual(page.set_text(page.text().replace('tempo 72', f'tempo {tempo}', 1)), 'ready')
            page.call('window.songWorkbench.keep()')
        self.assertEqual([(w['parts'], w['text']) for w in kept_works(page)], [(w['stored'], page.text()) for w in kept_works(page)])

    def test_an_import_comes_back_with_its_options(self):
        if not os.path.isdir(PLANETBLUPI):
            self.skipTest("install Debian's planetblupi-music-midi")
        page = self.page
        midi = os.path.join(PLANETBLUPI, 'music004.mid')
        self.assertEqual(page.choose_file(midi), 'ready')
        # Other options, imported again: what the page keeps.
        Select(page.driver.find_element(By.ID, 'import-target')).select_by_value('songtest')
        grid = page.driver.find_element(By.ID, 'import-grid')
        grid.clear()
        grid.send_keys('8')
        self.assertEqual(page.act(lambda: page.click('reimport')), 'ready')
        imported = output_of('import', midi, '--for', 'songtest', '--grid', '8', '-o', '-')
        self.assertEqual(page.song(), imported)
        report = page.driver.find_element(By.ID, 'import-report').text
        status = page.status()
        page.call('window.songWorkbench.keep()')
        page.driver.refresh()
        self.assertEqual(page.wait(), 'ready', page.status())
        self.assertEqual(page.song(), imported)
        self.assertEqual(page.status(), status, 'the import for songtest alone says so again')
        self.assertTrue(page.driver.find_element(By.ID, 'import-panel').is_displayed())
        self.assertEqual(page.driver.find_element(By.ID, 'import-report').text, report)
        self.assertEqual(page.driver.find_element(By.ID, 'import-grid').get_attribute('value'), '8')
        self.assertEqual(page.driver.find_element(By.ID, 'problem-filter').get_attribute('value'), 'songtest')
        # Import again imports the MIDI file kept with it, with the options changed.
        grid = page.driver.find_element(By.ID, 'import-grid')
        grid.clear()
        grid.send_keys('4')
        self.assertEqual(page.act(lambda: page.click('reimport')), 'ready')
        self.assertEqual(page.song(), output_of('import', midi, '--for', 'songtest', '--grid', '4', '-o', '-'))
        self.assertEqual([w['name'] for w in kept_works(page)], ['music004.sng'], 'Import again is the same work')


class RecentTest(PageTest):
    def test_the_recent_list_reopens_and_removes_songs(self):
        page = self.page
        self.assertEqual(recent_list(page), [])
        self.assertEqual(page.choose_file(self.copy(os.path.join(EXAMPLES, 'prelude.sng'))), 'ready')
        prelude = page.text().replace('tempo 66', 'tempo 60', 1)
        self.assertEqual(page.set_text(prelude), 'ready')
        self.assertEqual(page.act(lambda: page.click('example-entertan')), 'ready')
        self.assertEqual(page.call('window.songWorkbench.keep()'), None)
        self.assertEqual(wait_for('the list', lambda: shown if len(shown := recent_list(page)) == 2 else None),
                         [['entertan.sng', True], ['prelude.sng', False]])
        # One click on an entry opens it as it was left.
        item = page.driver.find_element(By.CSS_SELECTOR, '#recent-list > li[data-name="prelude.sng"] .recent-open')
        self.assertEqual(page.act(item.click), 'ready')
        self.assertEqual(page.text(), prelude)
        self.assertFalse(page.driver.execute_script("return document.getElementById('recent').open;"),
                         'the list closes once a song is chosen')
        self.assertEqual(wait_for('the list', lambda: shown if (shown := recent_list(page))[0][0] == 'prelude.sng' else None),
                         [['prelude.sng', True], ['entertan.sng', False]])
        # An entry removed is gone from the list, and from the browser: a reload still lacks it.
        page.driver.find_element(By.CSS_SELECTOR, '#recent-list > li[data-name="entertan.sng"] .recent-remove').click()
        wait_for('the entry removed', lambda: recent_list(page) == [['prelude.sng', True]])
        page.driver.refresh()
        self.assertEqual(page.wait(), 'ready')
        self.assertEqual(page.text(), prelude)
        self.assertEqual(wait_for('the list', lambda: recent_list(page)), [['prelude.sng', True]])
        self.assertEqual([w['name'] for w in kept_works(page)], ['prelude.sng'])

    def test_the_ten_songs_worked_on_last_are_kept(self):
        page = self.page
        names = [f'song-{number}.sng' for number in range(12)]
        song = read_bytes(os.path.join(EXAMPLES, 'prelude.sng'))
        for name in names:
            state = page.call("""window.songWorkbench.open(arguments[0], new Uint8Array(arguments[1])).then(
                () => window.songWorkbench.keep()).then(() => document.body.dataset.state)""", name, list(song))
            self.assertEqual(state, 'ready')
        newest_first = list(reversed(names))[:10]
        self.assertEqual([w['name'] for w in kept_works(page)], newest_first)
        self.assertEqual(wait_for('the list', lambda: shown if len(shown := recent_list(page)) == 10 else None),
                         [[name, name == names[-1]] for name in newest_first])


class ShareTest(PageTest):
    def link_of(self):
        link = self.page.call('window.songWorkbench.shareLink()')
        self.assertTrue(link.startswith(self.page.url + '#song='), link[:80])
        return link

    def test_a_link_opens_the_same_song_in_a_fresh_profile(self):
        page = self.page
        g = random.Random(20250101)
        cases = [('prelude.sng', read_bytes(os.path.join(EXAMPLES, 'prelude.sng')), None)]
        # Songs with every odd byte the text carries, and a text with its own comments.
        for number in range(3):
            cases.append((f'generated-{number}.sng', base.generated_song(g), None))
        entertan = read_bytes(os.path.join(EXAMPLES, 'entertan.txt')).decode()
        cases.append(('entertan.txt', entertan.encode(), '# Shared: ünïcode and\ttabs\r\n' + entertan))
        links = []
        for name, data, text in cases:
            self.write(name, data)
            self.assertEqual(page.choose_file(os.path.join(self.work, name)), 'ready')
            if text is not None:
                self.assertEqual(page.set_text(text), 'ready')
            links.append((name, self.link_of(), page.text(), page.song()))
        # The Share button shows the same link.
        page.click('share')
        dialog = wait_for('the share dialog', lambda: page.driver.find_element(By.ID, 'share-dialog').is_displayed())
        self.assertTrue(dialog)
        self.assertEqual(page.driver.find_element(By.ID, 'share-link').get_attribute('value'), links[-1][1])
        page.click('close-share')

        server = base.server
        fresh = workbench_page.Browser()
        try:
            other = workbench_page.Workbench(fresh, server.origin)
            for name, link, text, song in links:
                with self.subTest(name):
                    self.assertEqual(other.visit(link), 'ready', other.status())
                    self.assertEqual(other.text(), text)
                    self.assertEqual(other.song(), song, 'the song, byte for byte')
                    self.assertEqual(fresh.driver.current_url, other.url, 'the address keeps no song')
                    # The song opened is the work kept: a reload opens it, not the link again.
                    fresh.driver.refresh()
                    self.assertEqual(other.wait(), 'ready')
                    self.assertEqual(other.song(), song)
            stem = links[0][0][:-len('.sng')]
            self.assertEqual([w['name'] for w in kept_works(other)][-1], f'{stem}.txt')
            # Every song opened is the text of the sngtool song, as asm reads it.
            self.write('last.txt', links[-1][2])
            self.assertEqual(links[-1][3], output_of('asm', 'last.txt', '-o', '-', cwd=self.work))
            assert_clean_browser(self, fresh, server.origin)
        finally:
            fresh.quit()

    def test_broken_and_foreign_links_say_so_and_keep_the_work(self):
        page = self.page
        self.assertEqual(page.choose_file(self.copy(os.path.join(EXAMPLES, 'prelude.sng'))), 'ready')
        text = page.text()
        link = self.link_of()
        packed = lambda value: base64.urlsafe_b64encode(zlib.compress(value)).decode().rstrip('=')  # noqa: E731
        cases = (
            ('cut short', link[:len(link) - 40], 'This share link is broken'),
            ('a character changed', link[:-30] + ('A' if link[-30] != 'A' else 'B') + link[-29:], 'This share link is broken'),
            ('not base64url', page.url + '#song=ab$cd', 'This share link is broken'),
            ('not deflated', page.url + '#song=' + base64.urlsafe_b64encode(b'just bytes').decode(), 'This share link is broken'),
            ('no text', page.url + '#song=' + packed(json.dumps({'name': 'x.txt'}).encode()), 'This share link is broken'),
            ('not UTF-8', page.url + '#song=' + packed(b'{"name": "\xff", "text": ""}'), 'This share link is broken'),
            ('foreign', page.url + '#section-2', 'holds no song of the workbench'),
        )
        for number, (what, address, message) in enumerate(cases):
            with self.subTest(what):
                if number % 2:
                    # A new page load, and a link pasted into the address of the open page.
                    state = page.visit(address)
                else:
                    state = page.act(lambda: page.driver.get(address))
                self.assertEqual(state, 'failed')
                self.assertIn(message, page.status())
                self.assertEqual(page.text(), text, 'the work stays')
                self.assertEqual(page.driver.current_url, page.url)
                self.assertEqual(page.driver.find_element(By.ID, 'file-name').text, 'prelude.sng')

    def test_a_song_too_large_for_a_link_says_to_save_the_file(self):
        page = self.page
        self.assertEqual(page.choose_file(self.copy(os.path.join(EXAMPLES, 'prelude.sng'))), 'ready')
        g = random.Random(7)
        # Comments of random digits: they pack to about half, past the longest link.
        noise = ''.join(f'# {g.getrandbits(256):064x}\n' for _ in range(3000))
        self.assertEqual(page.set_text(noise + page.text()), 'ready')
        with self.assertRaises(AssertionError) as refused:
            page.call('window.songWorkbench.shareLink()')
        self.assertIn('too large for a link', str(refused.exception))
        self.assertIn(f'at most {LONGEST_LINK:,}', str(refused.exception))
        self.assertIn('Save the song file (.sng)', str(refused.exception))
        page.click('share')
        wait_for('the message', lambda: 'Cannot share' in page.status())
        self.assertIn('Save the song file (.sng)', page.status())
        self.assertFalse(page.driver.find_element(By.ID, 'share-dialog').is_displayed())
        # A link just under the limit still opens: the largest the test makes of prelude.
        self.assertEqual(page.set_text(noise[:len(noise) // 3] + page.text()[len(noise):]), 'ready')
        self.assertLessEqual(len(self.link_of()), LONGEST_LINK)


class OfflineTest(unittest.TestCase):
    """A browser and a server of the test's own, on a copy of the page: the server stops,
    and the copy becomes a new build."""

    def setUp(self):
        self.folder = tempfile.mkdtemp(prefix='workbench-offline-')
        self.web = os.path.join(self.folder, 'web')
        shutil.copytree(base.WEB, self.web)
        self.server = workbench_page.PageServer(self.web)
        self.browser = workbench_page.Browser()
        self.page = workbench_page.Workbench(self.browser, self.server.origin)

    def tearDown(self):
        try:
            assert_clean_browser(self, self.browser, self.server.origin)
        finally:
            self.browser.quit()
            self.server.close()
            shutil.rmtree(self.folder, ignore_errors=True)

    def cache_name(self):
        with open(os.path.join(self.web, 'service-worker.js')) as file:
            return re.search(r'"cache": "([^"]+)"', file.read()).group(1)

    def wait_until_kept_offline(self):
        self.page.call("""navigator.serviceWorker.ready.then((registration) => new Promise((resolve) => {
            const worker = registration.active;
            if (worker.state === 'activated') resolve();
            else worker.addEventListener('statechange', () => worker.state === 'activated' && resolve());
        }))""")

    def test_after_one_visit_the_page_works_without_its_server(self):
        page = self.page
        page.load()
        self.assertEqual(page.driver.execute_cdp_cmd('Page.getInstallabilityErrors', {})['installabilityErrors'], [])
        self.wait_until_kept_offline()
        self.assertEqual(page.call('caches.keys()'), [self.cache_name()])
        self.server.close()
        self.assertEqual(page.visit(), 'ready', page.status())
        self.assertEqual(page.act(lambda: page.click('example-prelude')), 'ready')
        self.assertEqual(page.song(), read_bytes(os.path.join(EXAMPLES, 'prelude.sng')))
        self.assertGreater(len(page.driver.find_elements(By.CSS_SELECTOR, '#roll rect.note')), 100)
        # The synthesizer and its SoundFont come from the cache too.
        loudest = page.call('''window.songWorkbench.renderSound(2).then((channels) => {
            let loudest = 0;
            for (const channel of channels) for (const sample of channel) loudest = Math.max(loudest, Math.abs(sample));
            return loudest;
        })''')
        self.assertGreater(loudest, 0.01, 'the song sounds')

    def test_a_new_build_replaces_the_old_cache_whole(self):
        page = self.page
        page.load()
        self.assertEqual(page.act(lambda: page.click('example-prelude')), 'ready')
        self.wait_until_kept_offline()
        old_cache = self.cache_name()
        # A new build: a file changed, the service worker stamped anew.
        with open(os.path.join(self.web, 'style.css'), 'a') as file:
            file.write('/* the next build */\n')
        shutil.copyfile(WORKER_SOURCE, os.path.join(self.web, 'service-worker.js'))
        version = output_of('--version').decode().split()[1]
        subprocess.run(['node', STAMP, self.web, version], check=True, capture_output=True)
        new_cache = self.cache_name()
        self.assertNotEqual(new_cache, old_cache)
        # The page open keeps its build until its user reloads into the new one.
        self.assertEqual(page.visit(), 'ready')
        note = page.driver.find_element(By.ID, 'update-ready')
        wait_for('the note of a new build', note.is_displayed, timeout=60)
        self.assertFalse(page.call("fetch('style.css').then((r) => r.text())").endswith('/* the next build */\n'))
        page.driver.execute_script("document.body.dataset.state = 'reloading';")
        page.click('update-reload')

        def reloaded():
            try:
                return page.state() in ('ready', 'failed')
            except WebDriverException:
                return False  # between the two pages
        wait_for('the reload into the new build', reloaded, timeout=60)
        self.assertEqual(page.state(), 'ready', page.status())
        self.assertFalse(page.driver.find_element(By.ID, 'update-ready').is_displayed())
        wait_for('the old cache removed', lambda: page.call('caches.keys()') == [new_cache])
        self.assertTrue(page.call("fetch('style.css').then((r) => r.text())").endswith('/* the next build */\n'))
        self.assertEqual(page.song(), read_bytes(os.path.join(EXAMPLES, 'prelude.sng')), 'the work comes back')


if __name__ == '__main__':
    base.main()  # --web and --sngtool, as every test of the page takes them
