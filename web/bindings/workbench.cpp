#include "workbench.h"

#include <sstream>
#include <utility>

#include "songkit/check.h"
#include "songkit/limits.h"
#include "songkit/messages.h"
#include "songkit/roll.h"
#include "songkit/trace.h"

namespace workbench {
namespace {

bool EndsWithInAnyCase(std::string_view name, std::string_view ending) {
  if (name.size() < ending.size()) return false;
  for (std::size_t i = 0; i < ending.size(); ++i) {
    const char c = name[name.size() - ending.size() + i];
    if ((c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c) != ending[i]) return false;
  }
  return true;
}

// The file's name without its folder and extension, as the import titles a song without a name.
std::string FileTitle(const std::string& name) {
  const std::size_t slash = name.find_last_of('/');
  std::string base = slash == std::string::npos ? name : name.substr(slash + 1);
  const std::size_t dot = base.find_last_of('.');
  if (dot != std::string::npos && dot > 0) base.resize(dot);
  return base;
}

std::string LargerThan(const std::string& name, std::size_t limit) {
  return songkit::EscapeForMessage(name) + ": larger than " + std::to_string(limit) + " bytes";
}

}  // namespace

FileKind KindOfFile(std::string_view name, std::span<const std::uint8_t> bytes) {
  if (EndsWithInAnyCase(name, ".mid") || EndsWithInAnyCase(name, ".midi")) return FileKind::Midi;
  if (!songkit::KindOfName(name) && bytes.size() >= 4 && bytes[0] == 'M' && bytes[1] == 'T' && bytes[2] == 'h' &&
      bytes[3] == 'd') {
    return FileKind::Midi;
  }
  return songkit::KindOfInput(name, bytes) == songkit::InputKind::Text ? FileKind::Text : FileKind::Song;
}

namespace {

Opened Hold(Held& held, std::string name, std::vector<std::uint8_t> bytes, songkit::InputKind kind) {
  Opened opened;
  const std::size_t limit = kind == songkit::InputKind::Text ? songkit::kLargestSongTextInput : songkit::kLargestSongInput;
  if (bytes.size() > limit) {
    opened.message = LargerThan(name, limit);
    return opened;
  }
  held.name = std::move(name);
  held.kind = kind;
  held.input = std::move(bytes);
  if (kind == songkit::InputKind::Song) {
    held.song = held.input;
    held.lines = songkit::DisassemblyLines(held.song);
    held.hasSong = true;
    opened.ok = true;
    opened.text = songkit::Disassemble(held.song);
    return opened;
  }
  opened.text.assign(held.input.begin(), held.input.end());
  songkit::AssembleResult assembled = songkit::Assemble(opened.text);
  if (!assembled.ok) {
    opened.line = assembled.error.line;
    opened.message = songkit::EscapeForMessage(held.name) + ":" + std::to_string(assembled.error.line) + ": " +
                     assembled.error.message;
    return opened;
  }
  opened.ok = true;
  held.song = std::move(assembled.bytes);
  held.lines = std::move(assembled.lines);
  held.hasSong = true;
  return opened;
}

}  // namespace

Opened Open(Held& held, std::string name, std::vector<std::uint8_t> bytes, songkit::InputKind kind) {
  Held fresh;
  Opened opened = Hold(fresh, std::move(name), std::move(bytes), kind);
  if (opened.ok || opened.line > 0) held = std::move(fresh);
  return opened;
}

Opened Retype(Held& held, std::string text) {
  std::string name = held.name;
  return Hold(held, std::move(name), std::vector<std::uint8_t>(text.begin(), text.end()), songkit::InputKind::Text);
}

std::string ProblemsJson(const Held& held) {
  const songkit::SongCheck check = songkit::CheckInput(held.input, held.kind, songkit::CheckProgram::Both);
  std::ostringstream out;
  songkit::ProblemCounts counts;
  songkit::WriteJsonProblems(out, songkit::EscapeForMessage(held.name), check, &counts);
  return out.str();
}

Picture DrawPicture(const Held& held, songkit::SongProgram program) {
  Picture picture;
  songkit::RollMarks marks;
  songkit::RollDrawing drawing = songkit::DrawRoll(held.song, program, songkit::RollLayout{}, &held.lines, &marks);
  picture.svg = std::move(drawing.svg);
  picture.noteLines = std::move(marks.noteLines);
  picture.problemLines = std::move(marks.problemLines);
  return picture;
}

Trace TraceHeld(const Held& held, songkit::SongProgram program) {
  Trace trace;
  const songkit::TraceRun run = songkit::TraceSongToText(held.song, program, std::nullopt, &trace.bytes);
  trace.standardError = run.standardError;
  trace.exitStatus = run.exitStatus;
  return trace;
}

songkit::MidiImport ImportFile(const std::string& name, std::span<const std::uint8_t> midi,
                               std::optional<songkit::ImportTarget> target, std::int32_t grid) {
  songkit::MidiImport imported;
  if (midi.size() > songkit::kLargestMidiInput) {
    imported.messages.push_back(LargerThan(name, songkit::kLargestMidiInput));
    return imported;
  }
  songkit::ImportSettings settings;
  settings.target = target;
  settings.grid = grid;
  settings.fileTitle = FileTitle(name);
  imported = songkit::ImportMidi(midi, settings);
  if (!imported.ok && !imported.messages.empty()) {
    imported.messages.back() = songkit::EscapeForMessage(name) + ": " + imported.messages.back();
  }
  return imported;
}

}  // namespace workbench
