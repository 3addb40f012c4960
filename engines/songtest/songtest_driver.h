#pragma once
// The whole songtest run: list self-test, argument line, repeat stack, loading
// the song, the clock loop, the title and the track table.
#include <cstdint>
#include <string>

#include "core/trace.h"

namespace songtest {

inline constexpr const char* kSongFileName = "prelude.sng";
inline constexpr std::int32_t kTrackTableBufferSize = 1024;

// How a run ended; the program's main turns it into messages and an exit status.
struct RunOutcome {
  bool outOfMemory;         // the run stopped where memory ran out
  bool repeatsUnavailable;  // no memory for the repeat stack: the song played without repeats
  bool dataEndedEarly;      // the stream ran out before a song-end mark
  bool tooLarge;            // the song file is larger than core::kLargestSongFile: nothing was loaded
  std::int32_t fileSize;    // the song file's size, for the message about dataEndedEarly
};

// Runs with the first command-line argument (null when there is none), trace lines
// to `trace` (null: none), the song file `path` from the current directory. Releases
// everything it made, the repeat stack included.
RunOutcome RunSongTest(const char* argument, core::TraceOutput* trace, const char* path = kSongFileName);
// The same run on `size` bytes held in memory, traced as the run on a file of these bytes.
RunOutcome RunSongTestOnBytes(const char* argument, const std::uint8_t* bytes, std::int64_t size,
                              core::TraceOutput* trace);

// What the program writes to standard error once the run is over, line ends included
// (empty when it writes nothing), and its exit status; a failed trace write is the
// caller's to report.
std::string OutcomeMessages(const RunOutcome& outcome);
int ExitStatus(const RunOutcome& outcome);

}  // namespace songtest
