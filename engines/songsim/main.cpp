#include <cstdio>
#include <cstring>
#include <iostream>

#include "simulator.h"
#include "trace.h"

int main() {
  core::SetTraceStream(&std::cout);
  const songsim::RunOutcome outcome = songsim::RunSimulator(songsim::kSongFileName);
  core::TraceFlush();
  std::fputs(songsim::OutcomeMessages(outcome).c_str(), stderr);
  if (const int error = core::TraceWriteError()) {
    std::fprintf(stderr, "songsim: standard output: cannot write: %s\n", std::strerror(error));
    return 1;
  }
  return outcome.exitStatus;
}
