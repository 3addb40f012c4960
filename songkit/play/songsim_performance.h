#pragma once
// What songsim plays: the simulator runs with no trace, and every NOTE ON becomes a
// note from its tick to the tick its slot is released. Groups taken by the pre-roll
// are at tick 0; each tick of the play stage is one more.
#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "play/songsim_run.h"
#include "core/song_context.h"
#include "core/song_file.h"

namespace songkit {

inline constexpr std::int32_t kNotReleased = -1;

// Small, as a song may start millions (its channel is its track's).
struct SimulatedNote {
  std::int32_t start;         // the tick of its NOTE ON line
  std::int32_t end;           // the tick its slot was released, or kNotReleased when the run ended first
  std::int32_t streamOffset;  // of the note that started it
  std::int8_t track;          // the header track, 0 to 14
  std::uint8_t key;           // the note number as written
  std::int16_t velocity;
};

// A control event as the simulator takes it.
struct SimulatedControl {
  std::int32_t tick;
  std::uint8_t code;  // the token byte: 0x80 key, 0x81 tempo, 0x82 bar, 0x83 time, 0x84 loudness, ...
  std::int32_t value;    // as the simulator keeps it (a tempo is the converted value)
  std::int32_t written;  // the operand as the stream holds it (a tempo in beats per minute)
  std::int32_t streamOffset;
};

struct SongsimPerformance {
  SongsimRun run;
  std::vector<SimulatedNote> notes;  // one per NOTE ON line, in that order
  std::vector<SimulatedControl> controls;
  std::int32_t lastTick = 0;  // the last tick played
  char title[core::kTitleSize] = {};
  std::array<core::TrackInfo, core::kTrackCount> tracks{};
};

// Plays `song`; `watcher`, when given, sees every hook of the simulator as well.
SongsimPerformance PerformSongsim(std::span<const std::uint8_t> song,
                                  const songsim::SimulatorObserver* watcher = nullptr);

}  // namespace songkit
