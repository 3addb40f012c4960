// The page's worker calls the song library through these: the workbench's functions,
// their results as JavaScript values. The one input the page holds lives here.
#include <emscripten/bind.h>
#include <emscripten/val.h>

#include <cstdint>
#include <string>
#include <vector>

#include "songkit/input.h"
#include "songkit/midi.h"
#include "songkit/program.h"
#include "workbench.h"

namespace workbench {
namespace {

using emscripten::val;

Held held;

std::vector<std::uint8_t> BytesOf(const val& array) { return emscripten::convertJSArrayToNumberVector<std::uint8_t>(array); }

// A copy the page owns: a view on the module's memory is gone at its next growth.
template <typename Number>
val ArrayOf(const Number* numbers, std::size_t count) {
  return val(emscripten::typed_memory_view(count, numbers)).template call<val>("slice");
}

val ArrayOf(const std::vector<std::string>& lines) {
  val array = val::array();
  for (const std::string& line : lines) array.call<void>("push", line);
  return array;
}

songkit::SongProgram ProgramOf(const std::string& name) {
  songkit::SongProgram program = songkit::SongProgram::Songtest;
  songkit::ParseProgram(name, &program);
  return program;
}

// "song", "text" or "midi".
std::string KindOf(const std::string& name, const val& array) {
  switch (songkit::KindOfFile(name, BytesOf(array))) {
    case songkit::FileKind::Song: return "song";
    case songkit::FileKind::Text: return "text";
    case songkit::FileKind::Midi: return "midi";
  }
  return "song";
}

val ResultOf(const Opened& opened) {
  val result = val::object();
  result.set("ok", opened.ok);
  result.set("text", opened.text);
  result.set("line", opened.line);
  result.set("message", opened.message);
  return result;
}

// A song file or a song text, as its name and bytes tell: {ok, text, line, message}.
val OpenFile(const std::string& name, const val& array) {
  std::vector<std::uint8_t> bytes = BytesOf(array);
  const songkit::InputKind kind = songkit::KindOfFile(name, bytes) == songkit::FileKind::Text ? songkit::InputKind::Text
                                                                                               : songkit::InputKind::Song;
  return ResultOf(Open(held, name, std::move(bytes), kind));
}

val SetText(const std::string& text) { return ResultOf(Retype(held, text)); }

std::string Problems() { return ProblemsJson(held); }

// {svg, noteLines, problemLines}
val Roll(const std::string& program) {
  const Picture picture = DrawPicture(held, ProgramOf(program));
  val result = val::object();
  result.set("svg", picture.svg);
  result.set("noteLines", ArrayOf(picture.noteLines.data(), picture.noteLines.size()));
  result.set("problemLines", ArrayOf(picture.problemLines.data(), picture.problemLines.size()));
  return result;
}

// {ok, file, warnings, error}
val Midi() {
  const songkit::MidiExport exported = songkit::ExportMidi(held.song);
  val result = val::object();
  result.set("ok", exported.ok);
  result.set("file", ArrayOf(exported.file.data(), exported.file.size()));
  result.set("warnings", ArrayOf(exported.warnings));
  result.set("error", exported.error);
  return result;
}

val Song() { return ArrayOf(held.song.data(), held.song.size()); }

// {trace, standardError, exitStatus}; the trace as bytes, since one of millions of lines
// is no JavaScript string.
val TraceOf(const std::string& program) {
  const Trace trace = TraceHeld(held, ProgramOf(program));
  val result = val::object();
  result.set("trace", ArrayOf(reinterpret_cast<const std::uint8_t*>(trace.bytes.data()), trace.bytes.size()));
  result.set("standardError", trace.standardError);
  result.set("exitStatus", trace.exitStatus);
  return result;
}

// {ok, song, messages}; target "" for the automatic choice.
val ImportMidi(const std::string& name, const val& array, const std::string& target, int grid) {
  std::optional<songkit::ImportTarget> chosen;
  if (songkit::ImportTarget parsed{}; songkit::ParseTarget(target, &parsed)) chosen = parsed;
  const songkit::MidiImport imported = ImportFile(name, BytesOf(array), chosen, grid);
  val result = val::object();
  result.set("ok", imported.ok);
  result.set("song", ArrayOf(imported.song.data(), imported.song.size()));
  result.set("messages", ArrayOf(imported.messages));
  return result;
}

}  // namespace
}  // namespace workbench

EMSCRIPTEN_BINDINGS(workbench) {
  emscripten::function("kindOf", &workbench::KindOf);
  emscripten::function("openFile", &workbench::OpenFile);
  emscripten::function("setText", &workbench::SetText);
  emscripten::function("problems", &workbench::Problems);
  emscripten::function("roll", &workbench::Roll);
  emscripten::function("midi", &workbench::Midi);
  emscripten::function("song", &workbench::Song);
  emscripten::function("trace", &workbench::TraceOf);
  emscripten::function("importMidi", &workbench::ImportMidi);
}
