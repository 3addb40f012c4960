// Writes into OUT/service-worker.js the build it keeps offline: every other file of the
// assembled page with its SHA-256, and the cache's name, `workbench-VERSION-HASH`: the
// project's version, as CMake's project() sets it (the WebAssembly build writes it to
// workbench-version.txt), and the first 16 hex digits of the SHA-256 of that list. Any
// change of any file is a new cache.
//
//   node web/stamp-service-worker.mjs OUT_FOLDER VERSION
import {createHash} from 'node:crypto';
import {readFileSync, readdirSync, writeFileSync} from 'node:fs';
import {join, relative, sep} from 'node:path';

const [out, version] = process.argv.slice(2);
if (!out || !/^[0-9]+(\.[0-9]+)+$/.test(version ?? '')) {
  console.error('usage: node web/stamp-service-worker.mjs OUT_FOLDER VERSION');
  process.exit(2);
}
const WORKER = 'service-worker.js';
const PLACEHOLDER = /^const BUILD = null;$/m;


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
