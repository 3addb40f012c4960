#pragma once
// The whole import of a Standard MIDI File, without files: read it, take its notes by
// the note rule, build the song for its target, play the song on the target's programs
// and compare, and say what was left out.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "import/import_report.h"
#include "import/import_target.h"
#include "midi/midi_file.h"

namespace sngtool {

inline constexpr std::int32_t kDefaultGrid = 4;
inline constexpr std::int32_t kLargestGrid = 192;

struct ImportSettings {
  std::optional<ImportTarget> target;  // none: both when the channels fit in it, else songtest
  std::int32_t grid = kDefaultGrid;    // 1..kLargestGrid song ticks
  std::optional<std::string> title;
  std::string fileTitle;  // the title when the file names none
};

struct MidiImport {
  bool ok = false;
  ByteBuffer song;
  ImportTarget target = ImportTarget::Both;
  // Lines for standard error, without line ends: the automatic choice of target, the
  // warnings, and last the summary; when not ok, last the error, for the input's name
  // to go before it ("offset N: what is wrong", or "bar B beat N: ..." for a song that
  // does not play as meant). A grid outside 1..kLargestGrid is refused before the file
  // is read, with a message of its own.
  std::vector<std::string> messages;
  ImportCounts counts;
};

MidiImport ImportMidi(std::span<const std::uint8_t> midi, const ImportSettings& settings);

}  // namespace sngtool
