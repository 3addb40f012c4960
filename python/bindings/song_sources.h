#pragma once
// Where the Python module's songs come from: song files as they are, song texts
// assembled, MIDI files imported, and files known by their name first, as the commands
// know them (songkit::KindOfFile). Plain C++, with no Python in it, so that the fuzzer
// drives it as the module does.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "songkit/fault.h"
#include "songkit/midi.h"
#include "songkit/text.h"

namespace songkit_python {

// Why there is no song.
enum class SourceFault : std::uint8_t {
  None,
  CannotOpen,  // the file cannot be opened (errorNumber)
  CannotRead,  // ... or read (errorNumber)
  TooLarge,    // the file is larger than the limit of its kind
  Text,        // a fault in a song text, at `line`
  Midi,        // a MIDI file that cannot be imported
};

struct SongSource {
  SourceFault fault = SourceFault::None;
  std::vector<std::uint8_t> song;
  // The lines of the text the song was assembled from; none for a song file or an
  // import, whose lines are those of its disassembly.
  std::optional<songkit::SourceLines> textLines;
  // An import's lines, as `sngtool import` writes them to standard error: the automatic
  // choice, the warnings and the summary; the lines before the error when it failed.
  std::vector<std::string> importReport;
  int errorNumber = 0;
  // The fault of a text or an import as the library gives it, at its line or offset...
  songkit::SongFault reason;
  // ... and every fault as the commands write it, named after the file when there is one
  // (songkit::FaultMessage): "FILE:LINE: what is wrong", "FILE: offset N: what is wrong",
  // "FILE: larger than N bytes".
  std::string message;
};

// A song text assembled; `name`, when not empty, names it in the message.
SongSource SongOfText(std::string_view text, std::string_view name = {});

// A MIDI file imported with `settings` (a grid outside 1..kLargestGrid is the caller's
// to refuse); `name`, when not empty, names it in the message.
SongSource SongOfMidi(std::span<const std::uint8_t> midi, const songkit::ImportSettings& settings,
                      std::string_view name = {});

// The file at `path` read, and taken by its kind.
SongSource SongOfFile(const std::string& path);

// The bytes of a file named `path`, taken by their kind as SongOfFile takes them: a song
// file as it is, a text assembled, a MIDI file imported as `sngtool import` imports it
// by default, titled by the file's name; each kind within its limit.
SongSource SongOfFileBytes(const std::string& path, std::vector<std::uint8_t> bytes);

}  // namespace songkit_python
