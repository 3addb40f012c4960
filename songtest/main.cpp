#include <cstdio>
#include <iostream>

#include "songtest_driver.h"
#include "trace.h"

int main(int argc, char** argv) {
  core::SetTraceStream(&std::cout);
  const songtest::RunOutcome outcome = songtest::RunSongTest(argc > 1 ? argv[1] : nullptr);
  core::TraceFlush();
  if (outcome.outOfMemory) {
    std::fprintf(stderr, "songtest: out of memory\n");
    return 1;
  }
  if (outcome.repeatsUnavailable) {
    std::fprintf(stderr, "warning: out of memory for the repeat stack, repeats were not played\n");
  }
  if (outcome.dataEndedEarly) {
    std::fprintf(stderr, "warning: song data ends at offset %d without a song-end mark\n", outcome.fileSize);
  }
  return 0;
}
