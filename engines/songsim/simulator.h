#pragma once
// The playback simulator: loads a song, decodes its header, parses and lists the
// event stream, plays it on the tick clock and reports.
#include <cstdint>
#include <span>
#include <string>

#include "core/song_context.h"
#include "songsim/tick_loop.h"

namespace songsim {

inline constexpr const char* kSongFileName = "entertan.sng";
inline constexpr std::int32_t kSlotCount = 16;
inline constexpr std::int32_t kTextBufferSize = 4096;

// How a run ended; the program's main turns it into messages and an exit status.
struct RunOutcome {
  std::int32_t exitStatus;      // 0 when the driver returned, 1 for a fatal ending, no memory or a too large file
  bool outOfMemory;             // nothing more was traced once memory ran out
  bool dataEndedEarly;          // the stream ran out before a song-end mark
  bool tooLarge;                // the song file is larger than core::kLargestSongFile: nothing was loaded
  std::int32_t fileSize;        // the song file's size, for the message about dataEndedEarly
  FatalEnding fatalEnding;
};

// The whole run on the song file at `path`, trace lines to `trace` (null: none).
RunOutcome RunSimulator(const char* path, core::TraceOutput* trace);
// The whole run on `size` bytes held in memory, traced as the run on a file of these bytes.
RunOutcome RunSimulatorOnBytes(const std::uint8_t* bytes, std::int64_t size, core::TraceOutput* trace);

// What the program writes to standard error once the run is over, line ends included
// (empty when it writes nothing); a failed trace write is the caller's to report.
std::string OutcomeMessages(const RunOutcome& outcome);

// Every step after loading, on a context fresh from LoadSongFile or LoadSongBytes:
// header, parse, listing, pre-roll, play and the closing report, traced to ctx->trace
// and watched by ctx->observer when the caller set them. The caller keeps the context
// and releases it with core::ReleaseSongContext, whatever the outcome.
RunOutcome RunLoadedSong(core::SongContext* ctx, std::span<char, kTextBufferSize> text);

}  // namespace songsim
