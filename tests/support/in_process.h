#pragma once
// The programs run inside the test's own process: sngtool's command line, and the runs
// of songsim and songtest with their traces captured.
#include <string>
#include <vector>

#include "program_runner.h"
#include "songsim/simulator.h"
#include "song_builder.h"

namespace testing_support {

// Runs one sngtool command line as the program's main does, with `standardInput`.
ProgramResult RunSngtoolInProcess(const std::vector<std::string>& arguments, const std::string& standardInput = {});

struct SongsimTrace {
  std::string text;  // the trace, as the program prints it
  bool loaded = false;  // false: the song could not be loaded, and nothing ran
  songsim::RunOutcome outcome{};
};

// songsim's whole run of `song` (as if it were entertan.sng), its trace captured.
SongsimTrace RunSongsimInProcess(const Bytes& song);

struct SongtestTrace {
  std::string text;  // the interpreter's trace lines
  bool loaded = false;  // false: the song could not be loaded, and nothing ran
  bool songEnded = false;  // the stream's song-end mark was reached
  bool dataEndedEarly = false;  // the stream ran out before a song-end mark
};

// The interpreter's clock run on `song` from loading to its last step, its trace captured.
SongtestTrace RunSongtestInProcess(const Bytes& song);

}  // namespace testing_support
