#include <cstdio>
#include <iostream>

#include "simulator.h"
#include "trace.h"

int main() {
  core::SetTraceStream(&std::cout);
  const songsim::RunOutcome outcome = songsim::RunSimulator(songsim::kSongFileName);
  core::TraceFlush();
  if (outcome.outOfMemory) {
    std::fprintf(stderr, "songsim: out of memory\n");
    return 1;
  }
  if (outcome.dataEndedEarly) {
    std::fprintf(stderr, "warning: song data ends at offset %d without a song-end mark\n", outcome.fileSize);
  }
  return outcome.exitStatus;
}
