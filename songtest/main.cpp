/*
 * Runs the song test with the first command-line argument, or null without one, and turns its
 * outcome into messages and an exit status. Warnings alone leave the status 0; lack of memory, a
 * file that is too large or a failed trace write gives 1.
 */
#include <cstdio>
#include <cstring>
#include <iostream>

#include "song_file.h"
#include "songtest_driver.h"
#include "trace.h"

int main(int argc, char** argv) {
  core::SetTraceStream(&std::cout);
  const songtest::RunOutcome outcome = songtest::RunSongTest(argc > 1 ? argv[1] : nullptr);
  core::TraceFlush();
  if (outcome.outOfMemory) std::fprintf(stderr, "songtest: out of memory\n");
  if (outcome.tooLarge) {
    std::fprintf(stderr, "%s: larger than %d bytes\n", songtest::kSongFileName, core::kLargestSongFile);
  }
  // After running out of memory the warnings are left out, and the message above stands alone.
  if (!outcome.outOfMemory) {
    if (outcome.repeatsUnavailable) {
      std::fprintf(stderr, "warning: out of memory for the repeat stack, repeats were not played\n");
    }
    if (outcome.dataEndedEarly) {
      std::fprintf(stderr, "warning: song data ends at offset %d without a song-end mark\n", outcome.fileSize);
    }
  }
  if (const int error = core::TraceWriteError()) {
    std::fprintf(stderr, "songtest: standard output: cannot write: %s\n", std::strerror(error));
    return 1;
  }
  return outcome.outOfMemory || outcome.tooLarge ? 1 : 0;
}
