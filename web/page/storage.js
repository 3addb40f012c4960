// The work kept in this browser's own storage (IndexedDB), never sent anywhere: each song
// worked on is one record, the newest the one a new visit opens; the ten newest are kept.
//
// A record: {id, changed (ms since 1970), name, bytes (the input as it opened: a song file,
// a song text, or the song an import made), text (the text as edited, or null when it is
// still the one `bytes` gives), program, importOptions: {target, grid}, madeFor, import
// (null, or {midiName, midi, report}: the MIDI file it came from, to import again)}.
//
//   keepWork(record)     puts the record; the oldest beyond KEPT_WORKS go
//   keptWorks()          the records, newest first
//   newestWork()         the newest record, or undefined
//   forgetWork(id)       removes one
//
// Every call answers a promise; one that fails says why (storage may be off or full).

export const KEPT_WORKS = 10;
const DATABASE = 'song-workbench';
const WORKS = 'works';

let opening = null;
let opened = null;  // the database, once open: a write asked as the page goes starts at once

function database() {
  opening ??= new Promise((resolve, reject) => {
    const request = indexedDB.open(DATABASE, 1);
    request.onupgradeneeded = () => {
      request.result.createObjectStore(WORKS, {keyPath: 'id'}).createIndex('changed', 'changed');
    };
    request.onsuccess = () => {
      const db = request.result;
      // Storage cleared or the database changed elsewhere: the next call opens it again.
      const drop = () => {
        db.close();
        opening = opened = null;
      };
      db.onclose = drop;
      db.onversionchange = drop;
      opened = db;
      resolve(db);
    };
    request.onerror = () => reject(request.error);
    request.onblocked = () => reject(new Error('the storage is held by another tab of an older page'));
  });
  opening.catch(() => {
    opening = null;
  });
  return opening;
}

// Runs `work(store)` in one transaction of `db`; answers what its last request gave, once
// committed.
function transact(db, mode, work) {
  return new Promise((resolve, reject) => {
    const transaction = db.transaction(WORKS, mode);
    let answer;
    const request = work(transaction.objectStore(WORKS));
    if (request) request.onsuccess = () => (answer = request.result);
    transaction.oncomplete = () => resolve(answer);
    transaction.onabort = transaction.onerror = () => reject(transaction.error ?? new Error('the storage refused'));
  });
}

// Opened as the page starts: a write asked as it goes finds it open.
database().catch(() => {});

async function inStore(mode, work) {
  return transact(await database(), mode, work);
}

// The put is one request, committed at once and started in the same task when the
// database is open: it lands also when the page is going (a reload, a closed tab).
// The oldest records go apart, after it.
export function keepWork(record) {
  const put = (db) => transact(db, 'readwrite', (store) => {
    const request = store.put(record);
    store.transaction.commit?.();
    return request;
  });
  return (opened ? put(opened) : database().then(put)).then(() => inStore('readwrite', (store) => {
    // The newest first: past the first KEPT_WORKS, each goes.
    let seen = 0;
    store.index('changed').openCursor(null, 'prev').onsuccess = (event) => {
      const cursor = event.target.result;
      if (!cursor) return;
      if (++seen > KEPT_WORKS) cursor.delete();
      cursor.continue();
    };
  }));
}

export async function keptWorks() {
  const records = await inStore('readonly', (store) => store.getAll());
  return records.sort((a, b) => b.changed - a.changed).slice(0, KEPT_WORKS);
}

export async function newestWork() {
  let newest;
  await inStore('readonly', (store) => {
    store.index('changed').openCursor(null, 'prev').onsuccess = (event) => (newest = event.target.result?.value);
  });
  return newest;
}

export function forgetWork(id) {
  return inStore('readwrite', (store) => store.delete(id));
}
