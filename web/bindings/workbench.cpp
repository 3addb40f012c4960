#include "workbench.h"

#include <sstream>
#include <utility>

#include "songkit/check.h"
#include "songkit/input.h"
#include "songkit/limits.h"
#include "songkit/messages.h"
#include "songkit/roll.h"
#include "songkit/trace.h"

namespace workbench {
namespace {

Opened Hold(Held& held, std::string name, std::vector<std::uint8_t> bytes, songkit::InputKind kind) {
  Opened opened;
  const std::size_t limit = kind == songkit::InputKind::Text ? songkit::kLargestSongTextInput : songkit::kLargestSongInput;
  if (bytes.size() > limit) {
    opened.message = songkit::LargerThanMessage(songkit::EscapeForMessage(name), limit);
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
    imported.messages.push_back(songkit::LargerThanMessage(songkit::EscapeForMessage(name), songkit::kLargestMidiInput));
    return imported;
  }
  songkit::ImportSettings settings;
  settings.target = target;
  settings.grid = grid;
  settings.fileTitle = songkit::TitleOfFileName(name);
  imported = songkit::ImportMidi(midi, settings);
  if (!imported.ok && !imported.messages.empty()) {
    imported.messages.back() = songkit::EscapeForMessage(name) + ": " + imported.messages.back();
  }
  return imported;
}

}  // namespace workbench
