// The workbench offline: this service worker keeps every file of one build of the page in
// a cache named after that build, and answers the page from it, so that after one visit
// the page works with no server and no network.
//
// One build, one cache: the files are fetched past the browser's HTTP cache and each must
// have the SHA-256 the build wrote here, else the install fails and the build before goes
// on. A new build's worker waits while a page of the old one is open (the browser's rule:
// a page keeps the worker it started with); the page offers to reload into it
// (offline.js), and once it is active it removes every older build's cache whole.

// web/stamp-service-worker.mjs writes {cache, files: {path: sha256}} here when the page is
// assembled: the cache is named by the project's version and a hash of every file.
const BUILD = null;

const CACHE_PREFIX = 'workbench-';

async function sha256(bytes) {
  const digest = new Uint8Array(await crypto.subtle.digest('SHA-256', bytes));
  return Array.from(digest, (byte) => byte.toString(16).padStart(2, '0')).join('');
}

async function fill() {
  const cache = await caches.open(BUILD.cache);
  try {
    await Promise.all(Object.entries(BUILD.files).map(async ([path, hash]) => {
      const response = await fetch(path, {cache: 'reload'});
      if (!response.ok) throw new Error(`${path}: ${response.status} ${response.statusText}`);
      if ((await sha256(await response.clone().arrayBuffer())) !== hash) {
        throw new Error(`${path} is not the file of this build: the server holds another`);
      }
      await cache.put(path, response);
    }));
  } catch (error) {
    await caches.delete(BUILD.cache);
    throw error;
  }
}

self.addEventListener('install', (event) => event.waitUntil(fill()));

self.addEventListener('activate', (event) => event.waitUntil((async () => {
  const names = await caches.keys();
  await Promise.all(names.filter((name) => name.startsWith(CACHE_PREFIX) && name !== BUILD.cache)
    .map((name) => caches.delete(name)));
})()));

// The page asks a waiting worker to take over when its user chose to reload into it.
self.addEventListener('message', (event) => {
  if (event.data === 'take-over') self.skipWaiting();
});

async function answer(request) {
  const cache = await caches.open(BUILD.cache);
  let kept = await cache.match(request, {ignoreSearch: true});
  // The page's folder itself is its index.html.
  if (!kept && request.mode === 'navigate' && request.url.split(/[?#]/)[0] === self.registration.scope) {
    kept = await cache.match('index.html');
  }
  return kept ?? fetch(request);
}

self.addEventListener('fetch', (event) => {
  if (event.request.method === 'GET') event.respondWith(answer(event.request));
});
