// The work kept in this browser's own storage (IndexedDB), never sent anywhere: each song
// worked on is one record, the newest the one a new visit opens; the ten newest are kept.
//
// A record: {id, changed (ms since 1970), name, program, importOptions: {target, grid},
// madeFor, import (null, or {midiName, report}), parts: {text: [part ids], bytes: part id,
// midi: part id or null}}. Its large values are parts apart, each written once: the text
// in blocks (joined by '\n'), the input as it opened (a song file, a song text, or the
// song an import made) and the MIDI file an import came from; a change of a few lines of
// a long text writes the block that holds them, not the whole text. Beside each record,
// what the Recent list shows of it, read without the rest: {id, name, title, changed}.
//
//   keepWork(record, title, added, gone)
//                         puts the record, the parts `added` (a Map id -> value) and takes
//                         away the parts `gone` (ids); the oldest works beyond KEPT_WORKS go
//   recentWorks()         what the list shows of each, newest first
//   keptWork(id)          {record, parts: Map id -> value}, or undefined
//   newestWork()          the same for the newest work, or undefined
//   forgetWork(id)        removes one
//
// Every call answers a promise; one that fails says why (storage may be off or full).

export const KEPT_WORKS = 10;
const DATABASE = 'song-workbench';
const WORKS = 'works';
const RECENT = 'recent';
const PARTS = 'parts';  // keys [work id, part id]

let opening = null;
let opened = null;  // the database, once open: a write asked as the page goes starts at once

function database() {
  opening ??= new Promise((resolve, reject) => {
    const request = indexedDB.open(DATABASE, 1);
    request.onupgradeneeded = () => {
      const db = request.result;
      db.createObjectStore(WORKS, {keyPath: 'id'});
      db.createObjectStore(RECENT, {keyPath: 'id'}).createIndex('changed', 'changed');
      db.createObjectStore(PARTS);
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

// Opened as the page starts: a write asked as it goes finds it open.
database().catch(() => {});

// Runs `work(stores)` in one transaction of `db` over every store; resolves with what
// `work` answers (a function, called once the transaction committed), or undefined.
function transact(db, mode, work) {
  return new Promise((resolve, reject) => {
    const transaction = db.transaction([WORKS, RECENT, PARTS], mode);
    const answer = work({works: transaction.objectStore(WORKS), recent: transaction.objectStore(RECENT),
                         parts: transaction.objectStore(PARTS), transaction});
    transaction.oncomplete = () => resolve(answer?.());
    transaction.onabort = transaction.onerror = () => reject(transaction.error ?? new Error('the storage refused'));
  });
}

async function inStores(mode, work) {
  return transact(await database(), mode, work);
}

const partsOfWork = (id) => IDBKeyRange.bound([id], [id, []]);

function deleteWork({works, recent, parts}, id) {
  works.delete(id);
  recent.delete(id);
  parts.delete(partsOfWork(id));
}

// The newest first: past the first KEPT_WORKS, each goes.
function dropOldest() {
  return inStores('readwrite', (stores) => {
    let seen = 0;
    stores.recent.index('changed').openKeyCursor(null, 'prev').onsuccess = (event) => {
      const cursor = event.target.result;
      if (!cursor) return;
      if (++seen > KEPT_WORKS) deleteWork(stores, cursor.primaryKey);
      cursor.continue();
    };
  });
}

// One transaction, committed at once, started in the same task when the database is
// open: it lands also when the page is going (a reload, a closed tab).
export function keepWork(record, title, added, gone) {
  const put = (db) => transact(db, 'readwrite', ({works, recent, parts, transaction}) => {
    for (const [part, value] of added) parts.put(value, [record.id, part]);
    for (const part of gone) parts.delete([record.id, part]);
    works.put(record);
    recent.put({id: record.id, name: record.name, title, changed: record.changed});
    transaction.commit?.();
  });
  return (opened ? put(opened) : database().then(put)).then(dropOldest);
}

export async function recentWorks() {
  const summaries = await inStores('readonly', ({recent}) => {
    const request = recent.getAll();
    return () => request.result;
  });
  return summaries.sort((a, b) => b.changed - a.changed).slice(0, KEPT_WORKS);
}

export function keptWork(id) {
  return inStores('readonly', ({works, parts}) => {
    const record = works.get(id);
    const keys = parts.getAllKeys(partsOfWork(id));
    const values = parts.getAll(partsOfWork(id));
    return () => record.result && {
      record: record.result,
      parts: new Map(keys.result.map((key, i) => [key[1], values.result[i]])),
    };
  });
}

export async function newestWork() {
  const id = await inStores('readonly', ({recent}) => {
    const request = recent.index('changed').openKeyCursor(null, 'prev');
    return () => request.result?.primaryKey;
  });
  return id === undefined ? undefined : keptWork(id);
}

export function forgetWork(id) {
  return inStores('readwrite', (stores) => deleteWork(stores, id));
}
