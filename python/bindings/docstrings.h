/*
 * Holds the help texts as compile-time strings, which the module's init code hands to pybind11 as
 * it binds the module, its exceptions, its classes and their methods. pybind11's generated
 * signatures are switched off there, so the first line of a callable's text is the only signature
 * Python shows, and its defaults must be kept equal to the py::arg defaults by hand. The texts are
 * raw string literals: line breaks and quotes appear as typed, but a closing parenthesis directly
 * followed by a double quote would end a text early.
 */
#pragma once
// The module's reference, as help(songkit) shows it: each text is the docstring of one
// name, its call signature on its first line (the module writes them, as in songkit.pyi).

namespace songkit_python::docs {

// Becomes the module's __doc__. Its promise about threads rests on WithoutGil in the binding code,
// and its list of errors on RaiseFault and the argument converters, so a change to either belongs
// here too.
inline constexpr const char* kModule = R"(The song tools' library for Python: songs of a keyboard arranger's format (.sng).

songkit is the library under sngtool, called in-process: a song's text and back, its
Standard MIDI File and songs from MIDI files, every problem of a song, its piano roll and
its notes, and the traces of songsim and songtest. Each result equals what the sngtool
command of the same name writes for the same song, byte for byte.

    import songkit
    song = songkit.Song.read("prelude.sng")     # or a .txt text, a .mid file
    for problem in song.check():
        print(problem.line, problem.level, problem.message)
    notes = song.notes()                        # a numpy structured array
    trace = song.trace("songtest")              # stdout, stderr, status

Songs come from bytes (Song(data)), a file (Song.read), a song text (Song.assemble) or a
MIDI file (Song.import_midi). A Song never changes; its methods compute their answer
each time they are called.

Threads: every call releases Python's global lock while the library works, so songs
are worked on by several threads at once (concurrent.futures.ThreadPoolExecutor).

Errors: songkit.Error (a ValueError) for input the library refuses, with TextError for
a fault in a song text and MidiError for a MIDI file that cannot be imported; OSError
for a file that cannot be read; TypeError and ValueError for bad arguments. No bytes
at all crash the interpreter: any bytes are a song, as the programs read any bytes.

The programs are named as the commands name them: "songsim" (the playback simulator)
and "songtest" (the stream interpreter); a check also takes "both".
)";

// Passed to NewException as the base class's text. Besides the too-large file, RaiseError raises
// this class for a fault of the MIDI export and of the roll drawing.
inline constexpr const char* kError = R"(Input the song library refuses (a ValueError).

TextError and MidiError derive from it; Song.read raises it itself for a file larger
than the commands read ("FILE: larger than N bytes"), and Song.midi for a song that
plays past the last tick a MIDI file can time.)";

// The two attributes are not declared on the class: RaiseFault sets them on each instance it
// raises. An instance that Python code constructs itself has neither.
inline constexpr const char* kTextError = R"(A fault in a song text, at its first faulty line.

Attributes:
    line     the line of the fault, 1 for the first line of the text
    message  what is wrong there, as sngtool asm says it

str() gives "FILE:LINE: message" for a file read with Song.read, as the commands write
it, and "line LINE: message" for a text given to Song.assemble.)";

// RaiseFault sets message and report on the instance. The message attribute is formatted without a
// name, while str() comes from the source's message, which carries the file's name when there is
// one; that is why the two can differ.
inline constexpr const char* kMidiError = R"(A MIDI file that cannot be imported.

Attributes:
    message  what is wrong, as sngtool import says it after the file's name:
             "offset N: what is wrong" for a file that cannot be read (N the byte of
             the file), "bar B beat N: the song does not play as meant: ..." for an
             import that does not check out, or the refusal of a song that would be
             too large
    report   the lines the import wrote before it stopped (the automatic choice of
             programs, warnings), as a list of str

str() gives the message, after "FILE: " for a file read with Song.read.)";

// Opens with the constructor's signature because the bound constructor has no docstring of its
// own. A song made this way has an empty import_report and no text lines, so its problems fall on
// its disassembly.
inline constexpr const char* kSong = R"(Song(data: bytes)

A song file: any bytes at all are a song, as songsim and songtest read any bytes.

Make one from its bytes, or with Song.read (a file), Song.assemble (a song text) or
Song.import_midi (a Standard MIDI File). A Song never changes.

Attributes:
    data           the song file's bytes
    import_report  for a song made by an import: its lines, as sngtool import writes
                   them to standard error (the automatic choice of programs, the
                   warnings, and last "imported N notes on T tracks, M left out");
                   else an empty list

A song assembled from a text (Song.assemble, or Song.read of a .txt file) keeps the
lines of that text: its problems are placed on them, as sngtool check places the
problems of a text. Any other song's problems are on the lines of its disassembly
(Song.text()).)";

// For a MIDI file the reading code sets only the file title and leaves the other import settings
// at the library's defaults, so the grid and the choice of programs stated here follow those
// defaults, not the ones of import_midi's arguments.
inline constexpr const char* kRead = R"(read(path: str | bytes | os.PathLike) -> Song

The song in the file at `path`, known by its name first, as the commands know it (in any
letter case):

    .sng          a song file, whatever its bytes
    .txt          a song text, assembled (songkit.TextError at its fault)
    .mid, .midi   a Standard MIDI File, imported as `sngtool import FILE` imports it:
                  the programs chosen automatically, grid 4, the title from the file's
                  first track, else the file's name (songkit.MidiError when it cannot be)

Any other name is known by the bytes: a MIDI file by its "MThd" chunk, a song text by
holding no NUL byte (and not being empty), else a song file.

Each kind is read to the limit the commands read it to: a song 2146435071 bytes, a song
text 1 GiB, a MIDI file 256 MiB; a larger file raises songkit.Error ("FILE: larger than
N bytes"), a regular file without being read. A file that cannot be opened or read
raises OSError (FileNotFoundError, PermissionError, IsADirectoryError, ...).)";

// The closing remark describes the surrogateescape handler in TextArgument: U+DCFF in the str, for
// example, reaches the assembler as the single byte 0xFF.
inline constexpr const char* kAssemble = R"(assemble(text: str) -> Song

The song that a song text describes, as `sngtool asm` builds it; the song keeps the
text's lines for its problems. A fault in the text raises songkit.TextError with its
.line and .message. (A str holding bytes that are not UTF-8, as os.fsdecode makes them,
gives those bytes back.))";

// The four defaults are repeated in the binding of import_midi and must agree with it. A bad mode
// or grid is refused while the arguments are converted, before the library sees the file.
inline constexpr const char* kImportMidi = R"(import_midi(data: bytes, mode: str = "automatic", grid: int = 4, title: str | None = None, file_title: str = "") -> Song

A song built from the Standard MIDI File `data`, equal to what
`sngtool import FILE -o SONG` writes with the same options:

    mode        "both", "songtest" or "songsim": the programs the song plays right on
                (--for); "automatic" (no --for) takes both when the file's channels fit
                in the 7 it holds, else songtest
    grid        the grid in song ticks, 48 to the quarter note, 1 to 192 (--grid)
    title       the song's title (--title); None takes the first track's name, else
                file_title
    file_title  the title where the file names none: the command takes the file's
                name without its folder and extension

The import's summary and warnings are the song's import_report. A file that cannot be
imported raises songkit.MidiError; a mode or grid out of range, ValueError.)";

// No signature line, since this is an attribute. Each access gives the same bytes object that the
// Song holds, not a copy.
inline constexpr const char* kData = "The song file's bytes.";

// The getter builds the list from the stored lines each time, so changing a returned list leaves
// the song as it was.
inline constexpr const char* kImportReport = R"(The import's lines (a new list of str at each access): the automatic choice of
programs, the warnings and the summary, as `sngtool import` writes them to standard
error; empty for a song that no import made.)";

// The text is disassembled from the bytes at each call, even for a song that was assembled, so it
// need not be the text the song was made from.
inline constexpr const char* kText = R"(text() -> str

The song's text, as `sngtool disasm` writes it: one line per token, and the forms that
keep every byte, so that Song.assemble(song.text()).data == song.data for any song.)";

// Two parentheses close the last example's outer calls after midi() itself, and one more ends the
// literal; dropping one while editing would cut the example short.
inline constexpr const char* kMidi = R"(midi() -> bytes

The Standard MIDI File of how songtest plays the song, as `sngtool midi` writes it:
format 1, 48 ticks to the quarter note. What the file leaves out (keys outside 0..127,
patches of 0 or below) is among the song's problems (Song.check). A song that plays past
the last tick a MIDI file can time raises songkit.Error.

For mido and pretty_midi:
    mido.MidiFile(file=io.BytesIO(song.midi()))
    pretty_midi.PrettyMIDI(io.BytesIO(song.midi())))";

// The default "both" is a name that only this method takes; notes, roll and trace play the song
// with one program and refuse it.
inline constexpr const char* kCheck = R"(check(program: str = "both") -> list[Problem]

Every problem of the song, as `sngtool check --json --for PROGRAM` lists them: what a
reader of the file can tell and what the programs meet while they play it silently,
sorted by place. `program` is "both", "songsim" or "songtest".)";

// The table of fields mirrors the packing loop and the dtype in NotesOf. A field added, moved or
// retyped there has to change here as well, since callers index the array by these names.
inline constexpr const char* kNotes = R"(notes(program: str = "songtest") -> numpy.ndarray

The notes as `program` ("songtest" or "songsim") plays them: a numpy structured array
with one row per note of the piano roll (Song.roll), in its order, and the fields of
its rect.note elements:

    track  int32  the header track, 1 to 15 as the song text numbers them
    key    int32  the MIDI key (60 is C5)
    start  int32  ticks of the program's clock, 48 to the quarter note
    end    int32
    open   bool   the note never ends: it is drawn to the end of the song

For songtest they are the notes of the song's MIDI file; for songsim one per NOTE ON
line of its trace, to the tick its slot is released.)";

// The data-line attribute depends on the text lines kept with the song: DrawRoll gets a null
// pointer for a song without them.
inline constexpr const char* kRoll = R"(roll(program: str = "songtest") -> str

The piano roll of the whole song as `program` ("songtest" or "songsim") plays it, as
`sngtool roll --for PROGRAM` draws it: a self-contained SVG picture with one
<rect class="note"> per note (Song.notes) and the problems marked. For a song of a
text each note also has data-line, its line in the text.)";

// Unlike the other methods that take a program, this one has no default for it. An empty argument
// is still an argument; only None means that there is none.
inline constexpr const char* kTrace = R"(trace(program: str, argument: str | None = None) -> Trace

What `sngtool trace --for PROGRAM` writes: the bytes `program` ("songsim" or
"songtest") prints for the song as its own song file, its standard error and its exit
status. `argument` is songtest's first argument, which it prints (None: run without
one). Only songtest's "Event Buffer Address = ..." line differs from run to run, as it
does between two runs of the program.)";

// There is no constructor signature because none is bound: Python code gets these objects from
// Song.check and cannot build them itself.
inline constexpr const char* kProblem = R"(A problem of a song, as an object of `sngtool check --json` gives it.

Attributes (None where the JSON has null):
    kind     the kind's name: "error-1" ... "error-5", "slots-full", "no-track",
             "no-song-end", "fatal", "tie-to-free-slot", ... (the table of sngtool(1))
    level    "error" or "warning"
    program  "songsim", "songtest" or "both"
    offset   the file offset of the token that causes it, or None
    line     its line in the song's text, or None
    message  what the program does with the song there, and what would fix it)";

// The order stated is the order in which ProblemDict inserts the keys, which a Python dict keeps.
inline constexpr const char* kAsDict = R"(as_dict() -> dict

The problem as the object `sngtool check --json` writes for it: the keys offset, line,
level, program, kind and message, in that order.)";

// Both outputs are bytes, not str, so that whatever a program prints comes through without
// decoding.
inline constexpr const char* kTraceClass = R"(A program's trace of a song, as `sngtool trace` gives it.

Attributes:
    stdout  bytes: what the program prints
    stderr  bytes: what it writes to standard error
    status  int: its exit status (0; 1 for songsim's fatal endings))";

}  // namespace songkit_python::docs
