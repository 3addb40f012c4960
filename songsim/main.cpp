/*
 * Runs the simulator on its fixed song file, with the trace on standard output and messages on
 * standard error. A failed trace write makes the exit status 1, whatever the run returned.
 */
#include <cstdio>
#include <cstring>
#include <iostream>

#include "simulator.h"
#include "song_file.h"
#include "trace.h"

int main() {
  core::SetTraceStream(&std::cout);
  const songsim::RunOutcome outcome = songsim::RunSimulator(songsim::kSongFileName);
  // Flushed before the messages and before the error query below, so buffered trace text is
  // covered by both.
  core::TraceFlush();
  if (outcome.outOfMemory) std::fprintf(stderr, "songsim: out of memory\n");
  if (outcome.tooLarge) {
    std::fprintf(stderr, "%s: larger than %d bytes\n", songsim::kSongFileName, core::kLargestSongFile);
  }
  if (outcome.dataEndedEarly && !outcome.outOfMemory) {
    std::fprintf(stderr, "warning: song data ends at offset %d without a song-end mark\n", outcome.fileSize);
  }
  if (const int error = core::TraceWriteError()) {
    std::fprintf(stderr, "songsim: standard output: cannot write: %s\n", std::strerror(error));
    return 1;
  }
  return outcome.exitStatus;
}
