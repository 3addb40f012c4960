// The song text in a CodeMirror editor: the song text's words highlighted, line numbers,
// every problem marked at its line (gutter, underline, message on hover), search (Ctrl+F),
// and one history of every change to the text, typed or made by the page.
//
// The editor, for app.js and for edits the page makes (the roll's):
//
//   createEditor({host, onChange, onTyping}) puts the editor in `host` and answers:
//
//   setText(text)       A new song: the text whole, a fresh history, the view at the top.
//                       Calls no callback: the caller opens the song itself.
//   warmUp(text)        Shows `text` and at once what was shown before, history and all,
//                       before the page paints: the browser compiles the editor's code
//                       as it first runs it, before a song's text is waiting for it.
//   text()              The text, byte for byte as set or typed (a '\r' stays a '\r').
//   applyChange(changes)
//                       A change the page makes, as ONE step of the history that never
//                       merges with typing. `changes` is one change or a list; each is
//                         {from, to, insert}   characters from..to (UTF-16 offsets into
//                                              text(), to >= from) replaced by `insert`, or
//                         {line, insert}       the text of line `line` (from 1, without its
//                                              line end) replaced by `insert`.
//                       Every place in a list refers to the text before the change (they
//                       must not overlap). To remove line N with its line end use
//                       {from: lineSpan(N).from, to: lineSpan(N + 1).from, insert: ''}.
//                       Answers what onChange answered, or null when nothing changed.
//   lineSpan(line)      {from, to, text} of line `line` (from 1; `to` before its line
//                       end), or null past the last line.
//   undo(), redo()      A step back or forward in the history; answer what onChange
//                       answered, or null when there is no step to take.
//   setDiagnostics(list)
//                       The problems to mark: [{line, level: 'error' | 'warning', message,
//                       source}], lines from 1; those outside the text are left out.
//   showLine(line, {focus = true})
//                       Scrolls line `line` into the middle of the view and marks it; with
//                       focus it also selects the line and gives the editor the focus,
//                       without, the focus stays where it is.
//   takeChanges()       How the text changed since the last call (or setText), as whole
//                       lines: [{firstLine, lineCount, text}], in order, apart: lines
//                       firstLine .. firstLine + lineCount - 1 of the text then became
//                       `text` (whole lines, each with its line end). The song library
//                       reads again only those lines.
//   shownLine()         The line marked by showLine, 0 for none.
//   hasFocus()          Whether the focus is in the editor (its text or its search panel).
//   view                The CodeMirror EditorView, for what the above does not cover.
//
//   onTyping()          Called at once for every typed change: the text is not checked yet.
//   onChange(how)       Called when the text is to be checked again (takeChanges tells what
//                       changed): after a pause in typing (how: 'typed'), and at once after
//                       a change of applyChange ('page'), an undo ('undo') or a redo ('redo').
//
// Long texts: CodeMirror lays out only the lines in view, so a text of 100,000 lines
// scrolls and takes typing as a short one does.
import {
  Annotation, Decoration, EditorSelection, EditorState, EditorView, HighlightStyle, StateEffect, StateField,
  StreamLanguage, defaultKeymap, drawSelection, highlightActiveLine, highlightActiveLineGutter,
  highlightSelectionMatches, highlightSpecialChars, history, historyKeymap, isolateHistory, keymap, lineNumbers,
  lintGutter, lintKeymap, redo as redoCommand, search, searchKeymap, setDiagnostics as lintDiagnostics,
  syntaxHighlighting, tags, undo as undoCommand,
} from './vendor/codemirror.js';

// A pause in typing this long ends a run of typing: the text is checked again, and the
// run is one step of the history.
const PAUSE_MS = 350;
const HISTORY_STEPS = 1000;  // the history keeps at least this many steps

// --- The song text's words (man/sng.5, SONG TEXT), as the assembler splits a line: blanks
// part words, '"' starts quoted text, and a word that starts with '#' starts a comment.

const CONTROL_WORDS = new Set([
  '--', 'key', 'tempo', 'bar', 'time', 'loudness', 'repeat-start', 'repeat-end', 'song-end', 'no-song-end',
  'title', 'track', 'lead', 'gap', 'word', 'length', 'mask-bit-15', 'trailing',
]);
const HEADER_WORDS = new Set(['channel', 'octave', 'patch', 'on', 'off', 'skip']);
const DURATIONS = new Set([
  '32nd-trip', 'thirtysecond', '16th-trip', 'dotted-ts', 'sixteenth', '8th-trip', 'dotted-sixteenth', 'eighth',
  '1/4-trip', 'dotted-eighth', 'quarter', '1/2-trip', 'dotted-quarter', 'half', 'whole-trip', 'dotted-half',
  'whole', 'dotted-whole', 'dptted-half',
]);
const TIE_WORDS = new Set(['tie-begin', 'tie-end']);
const FLAG_WORDS = new Set(['accent', 'natural', 'sharp', 'flat', 'bit7', 'note-bit7']);
const KEY_NAMES = new Set(['cmaj', 'gmaj', 'dmaj', 'amaj', 'emaj', 'bmaj', 'f#maj', 'c#maj', 'fmaj', 'bbmaj', 'ebmaj',
  'abmaj', 'dbmaj', 'gbmaj', 'cbmaj']);
const TIME_NAMES = new Set(['2/2', '3/2', '2/4', '3/4', '4/4', '5/4', '6/8']);
const NOTE_NAME = /^(c#?|d#?|e|f#?|g#?|a#?|b)[0-9]{1,2}$/;
const NUMBER = /^[+-]?([0-9]+|0x[0-9a-f]+)$/;
const HEX_BYTE = /^[0-9a-f]{1,2}$/;
const BLANK = /[ \t\r\f\v]/;

// One line's words, with what the line is so far: its first word, and whether the note's
// duration or track number comes next.
const songText = StreamLanguage.define({
  name: 'song-text',
  startState: () => ({first: null, next: null}),
  copyState: (state) => ({...state}),
  token(stream, state) {
    if (stream.sol()) {
      state.first = null;
      state.next = null;
    }
    if (stream.eatWhile(BLANK)) return null;
    if (stream.peek() === '#') {
      stream.skipToEnd();
      return 'comment';
    }
    if (stream.peek() === '"') {
      stream.next();
      for (let escaped = false; !stream.eol();) {
        const c = stream.next();
        if (escaped) escaped = false;
        else if (c === '\\') escaped = true;
        else if (c === '"') break;
      }
      state.first ??= '"';
      state.next = null;
      return 'string';
    }
    stream.eatWhile((c) => !BLANK.test(c) && c !== '"');
    const word = stream.current().toLowerCase();
    const next = state.next;
    state.next = null;
    if (state.first === null) {
      state.first = word;
      if (word === 'rest' || NOTE_NAME.test(word)) {
        state.next = 'duration';
        return 'note';
      }
      return CONTROL_WORDS.has(word) ? 'control' : null;
    }
    const first = state.first;
    if (first === 'rest' || NOTE_NAME.test(first)) {
      if (next === 'duration' && first === 'rest' && NOTE_NAME.test(word)) {
        state.next = 'duration';
        return 'note';
      }
      if (next === 'duration' && (DURATIONS.has(word) || NUMBER.test(word))) return 'duration';
      if (next === 'track' && NUMBER.test(word)) return 'track';
      if (word === 'track') {
        state.next = 'track';
        return 'track';
      }
      if (TIE_WORDS.has(word)) return 'tie';
      if (FLAG_WORDS.has(word)) return 'flag';
      return NUMBER.test(word) ? 'number' : null;
    }
    if (HEADER_WORDS.has(word)) return 'control';
    if ((first === 'key' && KEY_NAMES.has(word)) || (first === 'time' && TIME_NAMES.has(word))) return 'name';
    if ((first === 'lead' || first === 'gap' || first === 'trailing') && HEX_BYTE.test(word)) return 'number';
    return NUMBER.test(word) ? 'number' : null;
  },
  tokenTable: {
    note: tags.atom, duration: tags.unit, track: tags.labelName, tie: tags.modifier, flag: tags.attributeName,
    control: tags.keyword, name: tags.literal, number: tags.number, string: tags.string, comment: tags.comment,
  },
  languageData: {commentTokens: {line: '#'}},
});

// Each kind of word by a class of its own; style.css colours them.
const songTextClasses = HighlightStyle.define([
  {tag: tags.atom, class: 'sng-note'},
  {tag: tags.unit, class: 'sng-duration'},
  {tag: tags.labelName, class: 'sng-track'},
  {tag: tags.modifier, class: 'sng-tie'},
  {tag: tags.attributeName, class: 'sng-flag'},
  {tag: tags.keyword, class: 'sng-control'},
  {tag: tags.literal, class: 'sng-name'},
  {tag: tags.number, class: 'sng-number'},
  {tag: tags.string, class: 'sng-string'},
  {tag: tags.comment, class: 'sng-comment'},
]);

// --- The line shown by showLine: marked until the text is set anew.

const showLineEffect = StateEffect.define();
const shownLineMark = Decoration.line({class: 'cm-shownLine'});
const shownLineField = StateField.define({
  create: () => Decoration.none,
  update(marks, transaction) {
    marks = marks.map(transaction.changes);
    for (const effect of transaction.effects) {
      if (effect.is(showLineEffect)) marks = Decoration.set(effect.value === null ? [] : [shownLineMark.range(effect.value)]);
    }
    return marks;
  },
  provide: (field) => EditorView.decorations.from(field),
});

// A change the page made, as its own step of the history.
const pageChange = Annotation.define();

// A '\r' kept in a line (the text's bytes stay as they are) shows as a faint sign.
function specialCharacter(code, description, placeholder) {
  const mark = document.createElement('span');
  mark.textContent = code === 13 ? '␍' : placeholder;
  mark.title = description;
  mark.className = code === 13 ? 'cm-carriageReturn' : 'cm-specialChar';
  return mark;
}

// Whole lines changed, from the changes made to `before`, which gave `after`: touched
// lines of `before` and the lines of `after` they became, ranges that share a line joined.
function changedLines(before, after, changes) {
  const ranges = [];
  changes.iterChangedRanges((fromA, toA, fromB, toB) => {
    const range = {
      firstA: before.lineAt(fromA).number, lastA: before.lineAt(toA).number,
      firstB: after.lineAt(fromB).number, lastB: after.lineAt(toB).number,
    };
    const last = ranges.at(-1);
    if (last && range.firstA <= last.lastA) {
      last.lastA = Math.max(last.lastA, range.lastA);
      last.lastB = Math.max(last.lastB, range.lastB);
    } else {
      ranges.push(range);
    }
  });
  return ranges.map(({firstA, lastA, firstB, lastB}) => {
    const from = after.line(firstB).from;
    const to = after.line(lastB).to;
    return {firstLine: firstA, lineCount: lastA - firstA + 1,
            text: after.sliceString(from, to) + (lastB < after.lines ? '\n' : '')};
  });
}

export function createEditor({host, onChange, onTyping}) {
  let timer = 0;
  let answer = null;  // what onChange answered for the change being made
  let taken = null;   // the text as takeChanges last gave it
  let pending = null; // the changes made to it since

  function changed(how) {
    clearTimeout(timer);
    answer = onChange(how);
  }

  const listener = EditorView.updateListener.of((update) => {
    if (!update.docChanged) return;
    pending = pending ? pending.compose(update.changes) : update.changes;
    const how = update.transactions.some((t) => t.annotation(pageChange)) ? 'page'
      : update.transactions.some((t) => t.isUserEvent('undo')) ? 'undo'
        : update.transactions.some((t) => t.isUserEvent('redo')) ? 'redo' : 'typed';
    if (how !== 'typed') {
      changed(how);
      return;
    }
    clearTimeout(timer);
    onTyping();
    timer = setTimeout(() => changed('typed'), PAUSE_MS);
  });

  const extensions = [
    // Lines end at '\n' alone: a '\r' is kept as a character of its line, as the text's
    // own bytes have it.
    EditorState.lineSeparator.of('\n'),
    lineNumbers(),
    lintGutter(),
    highlightActiveLineGutter(),
    highlightSpecialChars({render: specialCharacter}),
    history({minDepth: HISTORY_STEPS, newGroupDelay: PAUSE_MS}),
    drawSelection(),
    highlightActiveLine(),
    highlightSelectionMatches(),
    songText,
    syntaxHighlighting(songTextClasses),
    search({top: true}),
    shownLineField,
    keymap.of([...searchKeymap, ...historyKeymap, ...lintKeymap, ...defaultKeymap]),
    EditorView.contentAttributes.of({'aria-label': 'The song text', spellcheck: 'false', autocorrect: 'off',
      autocapitalize: 'off'}),
    listener,
  ];

  const view = new EditorView({state: EditorState.create({doc: '', extensions}), parent: host});
  taken = view.state.doc;

  function lineSpan(line) {
    const doc = view.state.doc;
    if (!(Number.isInteger(line) && line >= 1 && line <= doc.lines)) return null;
    const {from, to, text} = doc.line(line);
    return {from, to, text};
  }

  function changeSpec(change) {
    if (change.line !== undefined) {
      const span = lineSpan(change.line);
      if (!span) throw new RangeError(`the text has no line ${change.line}`);
      return {from: span.from, to: span.to, insert: change.insert ?? ''};
    }
    return {from: change.from, to: change.to ?? change.from, insert: change.insert ?? ''};
  }

  // Runs `command`, answering what onChange answered for the change it made, if any.
  function answerOf(command) {
    answer = null;
    command();
    const made = answer;
    answer = null;
    return made;
  }

  return {
    view,
    warmUp(text) {
      const before = view.state;
      view.setState(EditorState.create({doc: text, extensions}));
      view.setState(before);
    },
    setText(text) {
      clearTimeout(timer);
      view.setState(EditorState.create({doc: text, extensions}));
      taken = view.state.doc;
      pending = null;
      // At the top, once the editor has measured: setting the scroll now would lay the page out at once.
      view.requestMeasure({key: 'new-text', read: () => null, write: () => view.scrollDOM.scrollTo(0, 0)});
    },
    text: () => view.state.doc.toString(),
    lineSpan,
    takeChanges() {
      const before = taken ?? view.state.doc;
      const changes = pending;
      taken = view.state.doc;
      pending = null;
      return changes ? changedLines(before, taken, changes) : [];
    },
    applyChange(changes) {
      const specs = (Array.isArray(changes) ? changes : [changes]).map(changeSpec);
      return answerOf(() => view.dispatch({
        changes: specs,
        annotations: [pageChange.of(true), isolateHistory.of('full')],
      }));
    },
    undo: () => answerOf(() => undoCommand(view)),
    redo: () => answerOf(() => redoCommand(view)),
    setDiagnostics(list) {
      const doc = view.state.doc;
      const diagnostics = [];
      for (const {line, level, message, source} of list) {
        if (!(line >= 1 && line <= doc.lines)) continue;
        const {from, to} = doc.line(line);
        diagnostics.push({from, to, severity: level === 'warning' ? 'warning' : 'error', message, source});
      }
      view.dispatch(lintDiagnostics(view.state, diagnostics));
    },
    showLine(line, {focus = true} = {}) {
      const span = lineSpan(line);
      if (!span) return;
      view.dispatch({
        effects: [showLineEffect.of(span.from), EditorView.scrollIntoView(span.from, {y: 'center'})],
        selection: focus ? EditorSelection.range(span.from, span.to) : undefined,
      });
      if (focus) view.focus();
    },
    shownLine() {
      const marks = view.state.field(shownLineField);
      const cursor = marks.iter();
      return cursor.value ? view.state.doc.lineAt(cursor.from).number : 0;
    },
    hasFocus: () => view.dom.contains(document.activeElement),
  };
}
