// Bundles the parts of CodeMirror the page's editor uses (web/page/editor.js imports them)
// into one ES module, with esbuild, from the packages installed in web/node_modules: no
// network. Beside it, the licences of every package that went into the bundle.
//
//   node web/bundle-codemirror.mjs OUT_FOLDER
import * as esbuild from 'esbuild';
import {existsSync, readFileSync, writeFileSync} from 'node:fs';
import {dirname, join} from 'node:path';
import {fileURLToPath} from 'node:url';

const web = dirname(fileURLToPath(import.meta.url));
const out = process.argv[2];
if (!out) {
  console.error('usage: node web/bundle-codemirror.mjs OUT_FOLDER');
  process.exit(2);
}

// What editor.js imports from vendor/codemirror.js.
const entry = `
export {Annotation, EditorSelection, EditorState, StateEffect, StateField, Transaction} from '@codemirror/state';
export {Decoration, EditorView, drawSelection, highlightActiveLine, highlightActiveLineGutter, highlightSpecialChars,
        keymap, lineNumbers} from '@codemirror/view';
export {defaultKeymap, history, historyKeymap, isolateHistory, redo, redoDepth, undo, undoDepth} from '@codemirror/commands';
export {highlightSelectionMatches, search, searchKeymap} from '@codemirror/search';
export {forEachDiagnostic, lintGutter, lintKeymap, setDiagnostics} from '@codemirror/lint';
export {HighlightStyle, StreamLanguage, syntaxHighlighting} from '@codemirror/language';
export {tags} from '@lezer/highlight';
`;

const built = await esbuild.build({
  stdin: {contents: entry, resolveDir: web, sourcefile: 'codemirror-entry.js', loader: 'js'},
  bundle: true,
  format: 'esm',
  minify: true,
  target: 'es2020',
  legalComments: 'none',
  metafile: true,
  outfile: join(out, 'codemirror.js'),
  logLevel: 'warning',
});

// The packages the bundle holds, by the folders of its inputs, with their licences.
const packages = new Set();
for (const input of Object.keys(built.metafile.inputs)) {
  const match = /node_modules\/((?:@[^/]+\/)?[^/]+)\//.exec(input);
  if (match) packages.add(match[1]);
}
const licences = [...packages].sort().map((name) => {
  const folder = join(web, 'node_modules', name);
  const {version, license} = JSON.parse(readFileSync(join(folder, 'package.json'), 'utf8'));
  const file = ['LICENSE', 'LICENSE.md', 'LICENSE.txt'].map((base) => join(folder, base)).find(existsSync);
  if (!file) throw new Error(`${name}: no licence file`);
  return `${name} ${version} (${license})\n\n${readFileSync(file, 'utf8').trim()}\n`;
});
writeFileSync(join(out, 'LICENSE.codemirror.txt'),
              'The packages bundled into codemirror.js, each under its licence:\n\n' + licences.join('\n' + '-'.repeat(72) + '\n\n'));
