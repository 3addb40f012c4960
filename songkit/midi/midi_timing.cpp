#include <algorithm>

#include "midi/midi_reader.h"
#include "songkit/midi.h"

namespace songkit {
namespace {

constexpr std::uint32_t kDefaultMicrosecondsPerQuarter = 500000;

}  // namespace

MidiTiming TimeMidiFile(std::span<const std::uint8_t> file) {
  MidiTiming timing;
  const MidiFileReading reading = ReadMidiFile(file);
  if (!reading.ok) return timing;
  for (const MidiTrack& track : reading.tracks) timing.endTick = std::max(timing.endTick, track.endTick);
  // The reading's tempo map is in the order of its ticks; at one tick the last one holds.
  double microseconds = 0;
  std::int64_t tick = 0;
  std::uint32_t microsecondsPerQuarter = kDefaultMicrosecondsPerQuarter;
  for (const MidiTempo& change : reading.tempos) {
    if (change.tick >= timing.endTick) break;
    microseconds += static_cast<double>(change.tick - tick) * microsecondsPerQuarter / reading.division;
    tick = change.tick;
    microsecondsPerQuarter = change.microsecondsPerQuarter;
  }
  microseconds += static_cast<double>(timing.endTick - tick) * microsecondsPerQuarter / reading.division;
  timing.endSeconds = microseconds / 1e6;
  timing.ok = true;
  return timing;
}

}  // namespace songkit
