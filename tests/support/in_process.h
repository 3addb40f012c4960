#pragma once
// The programs run inside the test's own process: sngtool's command line, and songsim's
// whole run with its trace captured.
#include <string>
#include <vector>

#include "program_runner.h"
#include "simulator.h"
#include "song_builder.h"

namespace testing_support {

// Runs one sngtool command line as the program's main does, with `standardInput`.
ProgramResult RunSngtoolInProcess(const std::vector<std::string>& arguments, const std::string& standardInput = {});

struct SongsimTrace {
  std::string text;  // the trace, as the program prints it
  songsim::RunOutcome outcome{};
};

// songsim's whole run of `song` (as if it were entertan.sng), its trace captured.
SongsimTrace RunSongsimInProcess(const Bytes& song);

}  // namespace testing_support
