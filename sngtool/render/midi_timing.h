#pragma once
// How long a Standard MIDI File plays: the tick of its end and the seconds to it, timed
// by its tempo changes, as a synthesizer plays it.
#include <cstdint>
#include <span>

namespace sngtool {

struct MidiTiming {
  bool ok = false;            // false: the bytes are not a MIDI file this reads
  std::int64_t endTick = 0;   // the latest end of a track
  double endSeconds = 0;      // the time from tick 0 to endTick
};

// Reads formats 0 and 1 with a division in ticks per quarter note, as `sngtool midi`
// writes them; before the first tempo event a quarter note lasts 500,000 microseconds.
MidiTiming TimeMidiFile(std::span<const std::uint8_t> file);

}  // namespace sngtool
