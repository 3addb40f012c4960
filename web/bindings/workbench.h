#pragma once
// What the page's worker asks of the song library, on the input the page holds: the
// input as it was opened or typed (a song file or a song text), and the last song that
// input gave, with the lines of its text. A text with a fault keeps the last good song,
// so the picture stays while its author types. Every command's input limit holds here.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "songkit/input.h"
#include "songkit/midi.h"
#include "songkit/program.h"
#include "songkit/text.h"

namespace workbench {

struct Held {
  std::string name;                 // the file's name, as messages show it
  std::vector<std::uint8_t> input;  // the bytes of the song file or of the text
  songkit::InputKind kind = songkit::InputKind::Song;
  std::vector<std::uint8_t> song;   // the last song the input gave
  songkit::SourceLines lines;       // where the lines of the song's text stand in it
  bool hasSong = false;
};

struct Opened {
  bool ok = false;
  std::string text;     // the song's text: the disassembly, or the text as given
  std::int32_t line = 0;  // the line of a fault in the text
  std::string message;  // the fault or the refusal, named after the file as the commands name it
};

// Holds a song file or a song text newly opened: a text with a fault holds no song.
Opened Open(Held& held, std::string name, std::vector<std::uint8_t> bytes, songkit::InputKind kind);
// Holds the text as typed: a fault keeps the last good song.
Opened Retype(Held& held, std::string text);

// What `sngtool check --json` writes for the input held: one JSON line.
std::string ProblemsJson(const Held& held);

struct Picture {
  std::string svg;  // what `sngtool roll --for PROGRAM` draws
  std::vector<std::int32_t> noteLines;
  std::vector<std::int32_t> problemLines;
};
Picture DrawPicture(const Held& held, songkit::SongProgram program);

struct Trace {
  std::string bytes;  // what `sngtool trace --for PROGRAM` writes
  std::string standardError;
  int exitStatus = 0;
};
Trace TraceHeld(const Held& held, songkit::SongProgram program);

// `sngtool import NAME -o SONG`, with `target` none for the automatic choice: the last
// message of a failed import is named after the file, as the command writes it.
songkit::MidiImport ImportFile(const std::string& name, std::span<const std::uint8_t> midi,
                               std::optional<songkit::ImportTarget> target, std::int32_t grid);

}  // namespace workbench
