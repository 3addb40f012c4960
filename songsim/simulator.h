#pragma once
// The playback simulator: loads a song, decodes its header, and reports.
#include <cstdint>

namespace songsim {

inline constexpr const char* kSongFileName = "entertan.sng";
inline constexpr std::int32_t kSlotCount = 16;
inline constexpr std::int32_t kTextBufferSize = 4096;

// How a run ended; the program's main turns it into messages and an exit status.
struct RunOutcome {
  std::int32_t exitStatus;  // 0 when the driver returned, 1 for a fatal end of play
  bool outOfMemory;
};

// The whole run on the song file at `path`, trace lines to the trace stream.
RunOutcome RunSimulator(const char* path);

}  // namespace songsim
