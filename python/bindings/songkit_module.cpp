// The Python module songkit: the song library's operations on Song objects. This file
// only converts: Python's arguments to the library's, the library's results and faults
// to Python's objects and exceptions. What songs are made of lives in song_sources.cpp
// and in the library.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "docstrings.h"
#include "song_sources.h"
#include "songkit/check.h"
#include "songkit/messages.h"
#include "songkit/midi.h"
#include "songkit/program.h"
#include "songkit/roll.h"
#include "songkit/text.h"
#include "songkit/trace.h"
#include "songkit/version.h"

namespace py = pybind11;

namespace songkit_python {

// What a Python Song object wraps. It holds a reference to a Python object, so copying or
// destroying one needs the global lock; code running without the lock may only read through it.
struct Song {
  py::bytes data;
  // The lines of the text the song was assembled from; null: those of its disassembly.
  std::shared_ptr<const songkit::SourceLines> textLines;
  // Filled by an import alone; the getter turns it into a fresh Python list.
  std::vector<std::string> importReport;
};

// Plain C++ values, so that TraceOf can fill it without the global lock; the conversion to bytes
// waits until Python reads an attribute.
struct TraceResult {
  std::string out;
  std::string err;
  int status = 0;
};

namespace {

// --- The library's work runs without Python's global lock.

// Runs `work` (library calls on C++ values, no Python object) with the global lock
// released, so that other Python threads run meanwhile: the library may be called from
// any number of threads at once.
template <typename Work>
auto WithoutGil(Work&& work) -> decltype(work()) {
  // The destructor takes the lock back after the result is built, and also when work throws, so
  // pybind11 translates an exception with the lock held. The result itself is made without the
  // lock and must therefore not be a Python object.
  const py::gil_scoped_release released;
  return work();
}

// --- Exceptions

// The module's exception classes, made once when it is imported and kept for the life
// of the interpreter (as pybind11 keeps the classes of register_exception).
struct Exceptions {
  PyObject* error = nullptr;
  PyObject* text = nullptr;
  PyObject* midi = nullptr;
};
// Filled by the module's init before Python can call any function here. Raw pointers have no
// destructor, so nothing touches Python's reference counts when the process tears down its
// statics.
Exceptions exceptions;

// Sets Python's error indicator, then throws the C++ exception that takes it over; pybind11
// restores it when the call returns to Python. Needs the global lock.
[[noreturn]] void Raise(PyObject* type, const py::object& instance) {
  PyErr_SetObject(type, instance.ptr());
  throw py::error_already_set();
}

[[noreturn]] void RaiseError(const std::string& message) {
  Raise(exceptions.error, py::reinterpret_borrow<py::object>(exceptions.error)(message));
}

// Maps each kind of fault to its Python exception and never returns. The path is used for the
// OSError cases alone; the other messages already carry the name if there is one.
[[noreturn]] void RaiseFault(const SongSource& source, const py::object& path) {
  switch (source.fault) {
    case SourceFault::CannotOpen:
    case SourceFault::CannotRead: {
      // OSError picks its subclass by the error number: FileNotFoundError and so on.
      const py::object error = py::reinterpret_borrow<py::object>(PyExc_OSError)(
          source.errorNumber, std::strerror(source.errorNumber), path);
      // The type is read from the instance, because calling OSError may return a subclass: error
      // number ENOENT gives a FileNotFoundError, and that is the type raised.
      Raise(reinterpret_cast<PyObject*>(Py_TYPE(error.ptr())), error);
    }
    case SourceFault::Text: {
      py::object error = py::reinterpret_borrow<py::object>(exceptions.text)(source.message);
      // The attributes come from the structured reason, so callers need not parse the line number
      // out of the message.
      error.attr("line") = source.reason.line;
      error.attr("message") = source.reason.message;
      Raise(exceptions.text, error);
    }
    case SourceFault::Midi: {
      py::object error = py::reinterpret_borrow<py::object>(exceptions.midi)(source.message);
      error.attr("message") = songkit::FaultMessage(source.reason);  // its offset, without the file's name
      py::list report;
      for (const std::string& line : source.importReport) report.append(line);
      error.attr("report") = report;
      Raise(exceptions.midi, error);
    }
    // Leaves the switch for the plain songkit.Error below. None does not occur in practice: SongOf
    // calls this only when there is a fault.
    case SourceFault::TooLarge:
    case SourceFault::None: break;
  }
  RaiseError(source.message);
}

// --- Arguments

std::string TypeName(py::handle value) { return Py_TYPE(value.ptr())->tp_name; }

// A str argument as the library takes text: UTF-8, with the bytes os.fsdecode keeps as
// surrogates given back.
std::string TextArgument(py::handle value, const char* what) {
  // Checked by hand so that the error names the argument and the type given. The message begins
  // with the text in what, such as "program takes a str, not int".
  if (!PyUnicode_Check(value.ptr())) {
    throw py::type_error(std::string(what) + " takes a str, not " + TypeName(value));
  }
  const py::object encoded =
      py::reinterpret_steal<py::object>(PyUnicode_AsEncodedString(value.ptr(), "utf-8", "surrogateescape"));
  // The encoder fails on a surrogate outside U+DC80 to U+DCFF, which stands for no byte; Python's
  // own UnicodeEncodeError is then passed on.
  if (!encoded) throw py::error_already_set();
  // Built with its length, so a NUL character inside the str does not cut it short.
  return std::string(PyBytes_AS_STRING(encoded.ptr()), static_cast<std::size_t>(PyBytes_GET_SIZE(encoded.ptr())));
}

// Keeps None apart from an empty str: None gives no value, while "" gives a value of length 0.
std::optional<std::string> OptionalTextArgument(py::handle value, const char* what) {
  if (value.is_none()) return std::nullopt;
  return TextArgument(value, what);
}

// Accepts bytes and its subclasses, but not bytearray or memoryview: the library reads the buffer
// while other threads run, which needs contents that cannot change. The result shares the caller's
// object instead of copying it.
py::bytes BytesArgument(py::handle value, const char* what) {
  if (!PyBytes_Check(value.ptr())) {
    throw py::type_error(std::string(what) + " takes bytes, not " + TypeName(value) +
                         (PyUnicode_Check(value.ptr()) ? " (a song text goes to Song.assemble)" : ""));
  }
  return py::reinterpret_borrow<py::bytes>(value);
}

// A view into the object's own buffer. It touches no reference count, so work running without the
// lock can call it, but the bytes object must outlive the span.
std::span<const std::uint8_t> SpanOf(const py::bytes& bytes) {
  return {reinterpret_cast<const std::uint8_t*>(PyBytes_AS_STRING(bytes.ptr())),
          static_cast<std::size_t>(PyBytes_GET_SIZE(bytes.ptr()))};
}

std::int32_t GridArgument(py::handle value) {
  // A Python bool is an int by type, so without the second test True would pass as a grid of 1.
  if (!PyLong_Check(value.ptr()) || PyBool_Check(value.ptr())) {
    throw py::type_error("grid takes an int, not " + TypeName(value));
  }
  int overflow = 0;
  const long long grid = PyLong_AsLongLongAndOverflow(value.ptr(), &overflow);
  // A number too big for long long, such as 2**70, sets overflow and raises no Python error, so it
  // ends in the same ValueError as 0 does. Past this test the value fits the narrowing cast below.
  if (overflow != 0 || grid < 1 || grid > songkit::kLargestGrid) {
    throw py::value_error("grid takes a whole number of ticks from 1 to " + std::to_string(songkit::kLargestGrid) +
                          ", not " + py::repr(value).cast<std::string>());
  }
  return static_cast<std::int32_t>(grid);
}

// ParseProgram is chosen by the type it writes to: with a CheckProgram it knows "both" as well,
// which the SongProgram form below refuses.
songkit::CheckProgram CheckProgramArgument(py::handle value) {
  const std::string name = TextArgument(value, "program");
  songkit::CheckProgram program{};
  if (!songkit::ParseProgram(name, &program)) {
    throw py::value_error("program takes both, songsim or songtest, not " + songkit::QuoteForMessage(name));
  }
  return program;
}

songkit::SongProgram SongProgramArgument(py::handle value) {
  const std::string name = TextArgument(value, "program");
  songkit::SongProgram program{};
  if (!songkit::ParseProgram(name, &program)) {
    throw py::value_error("program takes songsim or songtest, not " + songkit::QuoteForMessage(name));
  }
  return program;
}

// The word "automatic" is handled here and becomes an empty target, which leaves the choice of
// programs to the import. Other names go to the library's parser.
std::optional<songkit::ImportTarget> ModeArgument(py::handle value) {
  const std::string name = TextArgument(value, "mode");
  if (name == "automatic") return std::nullopt;
  songkit::ImportTarget target{};
  if (!songkit::ParseTarget(name, &target)) {
    throw py::value_error("mode takes automatic, both, songtest or songsim, not " + songkit::QuoteForMessage(name));
  }
  return target;
}

// --- Results

py::str Text(const std::string& text) {
  // The reverse of TextArgument: a byte that is not UTF-8, say 0xFF, becomes U+DCFF and turns back
  // into 0xFF when the str is given to Song.assemble. That keeps a song's text lossless.
  return py::reinterpret_steal<py::str>(
      PyUnicode_DecodeUTF8(text.data(), static_cast<Py_ssize_t>(text.size()), "surrogateescape"));
}

// The length is passed explicitly, so NUL bytes in a trace are kept.
py::bytes Bytes(const std::string& bytes) { return py::bytes(bytes.data(), bytes.size()); }

py::bytes Bytes(const std::vector<std::uint8_t>& bytes) {
  return py::bytes(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

// The one way from a SongSource to a Song, raising its fault instead if it has one. It makes
// Python objects, so it must run after WithoutGil has returned.
Song SongOf(SongSource&& source, const py::object& path = py::none()) {
  if (source.fault != SourceFault::None) RaiseFault(source, path);
  Song song{Bytes(source.song), nullptr, std::move(source.importReport)};
  // Held through a shared pointer, so copies of a Song share one set of lines. It stays null when
  // the source has none, which CheckOf and RollOf rely on.
  if (source.textLines) song.textLines = std::make_shared<const songkit::SourceLines>(std::move(*source.textLines));
  return song;
}

py::object OptionalNumber(std::optional<std::int32_t> number) {
  // Tests whether a number is there, not its value: offset 0 stays 0 and does not become None.
  // Both arms are cast to py::object because the conditional needs one type.
  return number ? py::object(py::int_(*number)) : py::object(py::none());
}

py::str Name(std::string_view name) { return py::str(name.data(), name.size()); }

// A problem's message as its JSON reads back: ASCII, and any other byte a \u00HH escape.
py::str Message(const std::string& message) {
  // Latin-1 maps each byte to the code point of the same number, 0xE9 to U+00E9, so the decoding
  // cannot fail on any byte.
  return py::reinterpret_steal<py::str>(
      PyUnicode_DecodeLatin1(message.data(), static_cast<Py_ssize_t>(message.size()), nullptr));
}

// The order of the assignments is part of the result, since a dict keeps insertion order and
// as_dict documents it.
py::dict ProblemDict(const songkit::ProblemFields& problem) {
  py::dict object;
  object["offset"] = OptionalNumber(problem.offset);
  object["line"] = OptionalNumber(problem.line);
  object["level"] = Name(problem.level);
  object["program"] = Name(problem.program);
  object["kind"] = Name(problem.kind);
  object["message"] = Message(problem.message);
  return object;
}

// --- Song's operations

Song ReadSong(const py::object& path) {
  const py::module_ os = py::module_::import("os");
  // The path as open() names it in its errors: a str or bytes, not a path object.
  const py::object given = os.attr("fspath")(path);
  // The bytes the file system knows the name by; fsencode returns a bytes path unchanged and
  // encodes a str.
  const std::string name = py::bytes(os.attr("fsencode")(given));
  // The file is opened through a C string, which would stop at the NUL: "a.sng\0b" would open
  // "a.sng".
  if (name.find('\0') != std::string::npos) throw py::value_error("path holds a NUL byte");
  SongSource source = WithoutGil([&] { return SongOfFile(name); });
  // Passes the path as the caller gave it, not the encoded name, so it becomes the filename
  // attribute of an OSError.
  return SongOf(std::move(source), given);
}

Song AssembleSong(const py::object& text) {
  const std::string bytes = TextArgument(text, "Song.assemble");
  // The assembler runs without the lock on the C++ copy of the text; the lock is back before
  // SongOf makes the Song or raises. No name is passed, so the message names no file.
  return SongOf(WithoutGil([&] { return SongOfText(bytes); }));
}

Song ImportSong(const py::object& data, const py::object& mode, const py::object& grid, const py::object& title,
                const py::object& fileTitle) {
  // Holds a reference to the caller's bytes for the whole call, which keeps the span valid while
  // the import runs without the lock. The arguments are converted in order first, so the first bad
  // one decides the exception.
  const py::bytes midi = BytesArgument(data, "Song.import_midi");
  songkit::ImportSettings settings;
  settings.target = ModeArgument(mode);
  settings.grid = GridArgument(grid);
  settings.title = OptionalTextArgument(title, "title");
  settings.fileTitle = TextArgument(fileTitle, "file_title");
  return SongOf(WithoutGil([&] { return SongOfMidi(SpanOf(midi), settings); }));
}

py::bytes MidiOf(const Song& song) {
  const songkit::MidiExport exported = WithoutGil([&] { return songkit::ExportMidi(SpanOf(song.data)); });
  // Checked before the file is used. There is no file name or place to add, so the fault's bare
  // message is raised.
  if (exported.fault) RaiseError(exported.fault->message);
  return Bytes(exported.file);
}

py::list CheckOf(const Song& song, const py::object& programName) {
  const songkit::CheckProgram program = CheckProgramArgument(programName);
  const std::vector<songkit::ProblemFields> problems = WithoutGil([&] {
    // With kept text lines the problems are placed on the text the song came from; without them
    // the library places them on the disassembly.
    const songkit::SongCheck check = song.textLines ? songkit::CheckSong(SpanOf(song.data), program, *song.textLines)
                                                    : songkit::CheckSong(SpanOf(song.data), program);
    std::vector<songkit::ProblemFields> fields;
    fields.reserve(check.problems.size());
    // Flattened into plain fields while the lock is still released, so only the making of Python
    // objects below needs it.
    for (const songkit::SongProblem& problem : check.problems) fields.push_back(songkit::FieldsOf(problem, check.fault));
    return fields;
  });
  py::list list(problems.size());
  // Each problem is copied into an object Python owns, so the list outlives the local vector. The
  // list was created at its final size, and every slot is filled here.
  for (std::size_t i = 0; i < problems.size(); ++i) list[i] = py::cast(problems[i]);
  return list;
}

// The rows of Song.notes(), packed as its dtype lays them out: int32 track, key, start
// and end, then bool open, 17 bytes a row.
constexpr std::size_t kNoteRowSize = 4 * sizeof(std::int32_t) + 1;

// Packs the notes into rows of raw bytes without the lock, then describes those bytes to numpy
// with a matching dtype. A song without notes gives an array of length 0 that still has the five
// fields.
py::array NotesOf(const Song& song, const py::object& programName) {
  const songkit::SongProgram program = SongProgramArgument(programName);
  const std::vector<char> rows = WithoutGil([&] {
    const std::vector<songkit::RollNote> notes = songkit::RollNotes(SpanOf(song.data), program);
    std::vector<char> packed(notes.size() * kNoteRowSize);
    char* row = packed.data();
    for (const songkit::RollNote& note : notes) {
      // The order of this list is the column order of the dtype below. The values are copied with
      // memcpy because rows of 17 bytes leave later ones unaligned: the second row starts at byte
      // 17.
      for (const std::int32_t field : {note.track, note.key, note.start, note.end}) {
        std::memcpy(row, &field, sizeof field);
        row += sizeof field;
      }
      *row++ = note.open ? 1 : 0;
    }
    return packed;
  });
  py::list fields;
  // "=i4" is a 4-byte integer in the machine's own byte order, which is what memcpy wrote. numpy
  // adds no padding unless asked, so the item size comes to 4 * 4 + 1 = 17, equal to kNoteRowSize.
  for (const char* name : {"track", "key", "start", "end"}) fields.append(py::make_tuple(name, "=i4"));
  fields.append(py::make_tuple("open", "?"));
  // Exact, as the buffer was sized in whole rows: 51 bytes are 3 notes.
  const py::ssize_t count = static_cast<py::ssize_t>(rows.size() / kNoteRowSize);
  return py::array(py::dtype::from_args(fields), {count}, rows.data());  // a copy numpy owns
}

py::str RollOf(const Song& song, const py::object& programName) {
  const songkit::SongProgram program = SongProgramArgument(programName);
  // A song of a text draws each note's line, as `sngtool roll` of the text does.
  const songkit::RollDrawing drawing = WithoutGil(
      [&] { return songkit::DrawRoll(SpanOf(song.data), program, songkit::RollLayout{}, song.textLines.get()); });
  // The drawing can be refused too; the fault is raised as songkit.Error with its place, if it has
  // one.
  if (drawing.fault) RaiseError(songkit::FaultMessage(*drawing.fault));
  return Text(drawing.svg);
}

TraceResult TraceOf(const Song& song, const py::object& programName, const py::object& argumentText) {
  const songkit::SongProgram program = SongProgramArgument(programName);
  // Converted before the lock is released, since reading a str needs it; the work below then sees
  // only C++ values.
  const std::optional<std::string> argument = OptionalTextArgument(argumentText, "argument");
  return WithoutGil([&] {
    TraceResult trace;
    // The program's output goes straight into trace.out through the pointer, while the returned
    // run carries standard error and the exit status.
    const songkit::TraceRun run = songkit::TraceSongToText(SpanOf(song.data), program, argument, &trace.out);
    trace.err = run.standardError;
    trace.status = run.exitStatus;
    return trace;
  });
}

// Leaves the quoting and escaping to Python's repr, so quotes or line breaks in a message still
// give a readable literal.
std::string QuotedPython(const py::str& text) { return py::repr(text).cast<std::string>(); }

// Reads like a constructor call, though Problem has none. A missing offset or line is shown as
// None.
std::string ProblemRepr(const songkit::ProblemFields& problem) {
  const auto number = [](std::optional<std::int32_t> value) { return value ? std::to_string(*value) : "None"; };
  return "Problem(kind=" + QuotedPython(Name(problem.kind)) + ", level=" + QuotedPython(Name(problem.level)) +
         ", program=" + QuotedPython(Name(problem.program)) + ", offset=" + number(problem.offset) +
         ", line=" + number(problem.line) + ", message=" + QuotedPython(Message(problem.message)) + ")";
}

// Compares all six fields. Two missing numbers count as equal, a missing one and 0 do not.
bool SameProblem(const songkit::ProblemFields& a, const songkit::ProblemFields& b) {
  return a.offset == b.offset && a.line == b.line && a.level == b.level && a.program == b.program &&
         a.kind == b.kind && a.message == b.message;
}

// Returns a new reference that the exceptions struct keeps and never releases. On failure Python's
// error is already set, and throwing it makes the import of the module fail.
PyObject* NewException(const char* name, const char* doc, PyObject* base) {
  PyObject* type = PyErr_NewExceptionWithDoc(name, doc, base, nullptr);
  if (type == nullptr) throw py::error_already_set();
  return type;
}

}  // namespace
}  // namespace songkit_python

// Runs once, when Python imports the module. The order matters: the options must be set before the
// functions are bound, and the exception classes must exist before a bound function can raise one.
PYBIND11_MODULE(songkit, module) {
  using namespace songkit_python;
  // Each docstring carries its signature, as songkit.pyi gives it.
  py::options options;
  // Holds for as long as the options object lives, which is to the end of this block, so all the
  // bindings below are covered.
  options.disable_function_signatures();
  module.doc() = docs::kModule;
  module.attr("__version__") = std::string(songkit::kVersion);

  // Made first, because the next two take it as their base. As it derives from ValueError, "except
  // ValueError" catches all three.
  exceptions.error = NewException("songkit.Error", docs::kError, PyExc_ValueError);
  exceptions.text = NewException("songkit.TextError", docs::kTextError, exceptions.error);
  exceptions.midi = NewException("songkit.MidiError", docs::kMidiError, exceptions.error);
  // The module takes a reference of its own, so deleting or replacing the attribute from Python
  // leaves the pointer used for raising valid.
  module.attr("Error") = py::handle(exceptions.error);
  module.attr("TextError") = py::handle(exceptions.text);
  module.attr("MidiError") = py::handle(exceptions.midi);

  // Bound with read-only properties and no constructor. The getters convert at each access, and
  // the six of them match what as_dict gives.
  py::class_<songkit::ProblemFields>(module, "Problem", docs::kProblem)
      .def_property_readonly("kind", [](const songkit::ProblemFields& p) { return Name(p.kind); },
                             "The kind's name, such as \"error-2\" or \"slots-full\".")
      .def_property_readonly("level", [](const songkit::ProblemFields& p) { return Name(p.level); },
                             "\"error\" or \"warning\".")
      .def_property_readonly("program", [](const songkit::ProblemFields& p) { return Name(p.program); },
                             "\"songsim\", \"songtest\" or \"both\".")
      .def_property_readonly("offset", [](const songkit::ProblemFields& p) { return OptionalNumber(p.offset); },
                             "The file offset of the token that causes it, or None.")
      .def_property_readonly("line", [](const songkit::ProblemFields& p) { return OptionalNumber(p.line); },
                             "Its line in the song's text, or None.")
      .def_property_readonly("message", [](const songkit::ProblemFields& p) { return Message(p.message); },
                             "What the program does with the song there, and what would fix it.")
      .def("as_dict", &ProblemDict, docs::kAsDict)
      .def("__eq__",
           [](const songkit::ProblemFields& a, const py::object& b) -> py::object {
             // NotImplemented lets Python try the other operand's comparison and then fall back to
             // identity, so comparing a problem with 3 gives False instead of a TypeError.
             if (!py::isinstance<songkit::ProblemFields>(b)) return py::reinterpret_borrow<py::object>(Py_NotImplemented);
             return py::bool_(SameProblem(a, b.cast<const songkit::ProblemFields&>()));
           })
      .def("__repr__", &ProblemRepr);
  // Problems compare by value and are not hashed, as dicts are not.
  module.attr("Problem").attr("__hash__") = py::none();

  // The two outputs are copied into new bytes objects at each access, so code that reads a long
  // trace repeatedly does better to keep the result.
  py::class_<TraceResult>(module, "Trace", docs::kTraceClass)
      .def_property_readonly("stdout", [](const TraceResult& t) { return Bytes(t.out); }, "What the program prints (bytes).")
      .def_property_readonly("stderr", [](const TraceResult& t) { return Bytes(t.err); },
                             "What the program writes to standard error (bytes).")
      .def_readonly("status", &TraceResult::status, "The program's exit status (int).")
      .def("__repr__", [](const TraceResult& t) {
        // Shows sizes only, since a trace may be long: status 0 with 120 bytes printed and none on
        // standard error reads "status 0, 120 bytes of trace, 0 of standard error".
        return "<songkit.Trace: status " + std::to_string(t.status) + ", " + std::to_string(t.out.size()) +
               " bytes of trace, " + std::to_string(t.err.size()) + " of standard error>";
      });

  // Offers no way to change a song after it is made: the data is read-only and the methods take
  // the Song as const. That is what lets several threads work on one song while the lock is
  // released.
  py::class_<Song>(module, "Song", docs::kSong)
      .def(py::init([](const py::object& data) { return Song{BytesArgument(data, "Song()"), nullptr, {}}; }),
           py::arg("data"))
      .def_static("read", &ReadSong, py::arg("path"), docs::kRead)
      .def_static("assemble", &AssembleSong, py::arg("text"), docs::kAssemble)
      .def_static("import_midi", &ImportSong, py::arg("data"), py::arg("mode") = "automatic", py::arg("grid") = 4,
                  py::arg("title") = py::none(), py::arg("file_title") = "", docs::kImportMidi)
      .def_readonly("data", &Song::data, docs::kData)
      .def_property_readonly(
          "import_report",
          [](const Song& song) {
            py::list report;
            // Copied line by line into a new list, so the caller may change it without touching
            // the song.
            for (const std::string& line : song.importReport) report.append(line);
            return report;
          },
          docs::kImportReport)
      .def(
          "text",
          [](const Song& song) {
            // Disassembled without the lock into a C++ string; the str is made on the next line,
            // after the lock is back.
            const std::string text = WithoutGil([&] { return songkit::Disassemble(SpanOf(song.data)); });
            return Text(text);
          },
          docs::kText)
      .def("midi", &MidiOf, docs::kMidi)
      .def("check", &CheckOf, py::arg("program") = "both", docs::kCheck)
      .def("notes", &NotesOf, py::arg("program") = "songtest", docs::kNotes)
      .def("roll", &RollOf, py::arg("program") = "songtest", docs::kRoll)
      .def("trace", &TraceOf, py::arg("program"), py::arg("argument") = py::none(), docs::kTrace)
      .def("__repr__",
           [](const Song& song) { return "<songkit.Song of " + std::to_string(SpanOf(song.data).size()) + " bytes>"; });
}
