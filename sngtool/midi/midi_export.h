#pragma once
// Plays a song on songtest's stream interpreter and clock, with no trace, and
// writes down what it plays as a Standard MIDI File.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "midi/midi_file.h"

namespace sngtool {

struct MidiExport {
  bool ok;
  ByteBuffer file;
  // One line each (no line end): messages left out of the file, and the song's
  // data ending without a song-end mark.
  std::vector<std::string> warnings;
  std::string error;  // why there is no file, when not ok
};

// The interpreter's program-wide state is reset before and after, and the trace
// stream is put back as it was.
MidiExport ExportMidi(std::span<const std::uint8_t> song);

}  // namespace sngtool
