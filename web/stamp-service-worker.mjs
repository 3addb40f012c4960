// Writes into OUT/service-worker.js the build it keeps offline: every other file of the
// assembled page with its SHA-256, and the cache's name, `workbench-VERSION-HASH`: the
// project's version (songkit/include/songkit/version.h) and the first 16 hex digits of the
// SHA-256 of that list. Any change of any file is a new cache.
//
//   node web/stamp-service-worker.mjs OUT_FOLDER
import {createHash} from 'node:crypto';
import {readFileSync, readdirSync, writeFileSync} from 'node:fs';
import {dirname, join, relative, sep} from 'node:path';
import {fileURLToPath} from 'node:url';

const out = process.argv[2];
if (!out) {
  console.error('usage: node web/stamp-service-worker.mjs OUT_FOLDER');
  process.exit(2);
}
const WORKER = 'service-worker.js';
const PLACEHOLDER = /^const BUILD = null;$/m;

const root = join(dirname(fileURLToPath(import.meta.url)), '..');
const version = /kVersion = "([^"]+)"/.exec(readFileSync(join(root, 'songkit/include/songkit/version.h'), 'utf8'))?.[1];
if (!version) {
  console.error('stamp-service-worker: no version in songkit/include/songkit/version.h');
  process.exit(1);
}

function filesIn(folder) {
  return readdirSync(folder, {withFileTypes: true}).flatMap((entry) => {
    const path = join(folder, entry.name);
    return entry.isDirectory() ? filesIn(path) : [relative(out, path).split(sep).join('/')];
  });
}

const files = {};
for (const path of filesIn(out).filter((path) => path !== WORKER).sort()) {
  files[path] = createHash('sha256').update(readFileSync(join(out, path))).digest('hex');
}
const listing = Object.entries(files).map(([path, hash]) => `${hash}  ${path}\n`).join('');
const cache = `workbench-${version}-${createHash('sha256').update(listing).digest('hex').slice(0, 16)}`;

const workerPath = join(out, WORKER);
const worker = readFileSync(workerPath, 'utf8');
if (!PLACEHOLDER.test(worker)) {
  console.error(`stamp-service-worker: ${workerPath} has no line "const BUILD = null;" (stamped already?)`);
  process.exit(1);
}
writeFileSync(workerPath, worker.replace(PLACEHOLDER, () => `const BUILD = ${JSON.stringify({cache, files}, null, 1)};`));
console.log(`stamp-service-worker: ${Object.keys(files).length} files in the cache ${cache}`);
