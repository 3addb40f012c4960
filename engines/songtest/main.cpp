/*
 * Runs the song test with its trace on standard output, then turns the outcome into messages and
 * an exit status.
 */
#include <cstdio>
#include <cstring>
#include <iostream>

#include "songtest/songtest_driver.h"
#include "core/trace.h"

int main(int argc, char** argv) {
  core::TraceOutput trace;
  core::OpenTrace(&trace, core::TraceTarget{&std::cout, core::TraceSink{nullptr, nullptr}});
  const songtest::RunOutcome outcome = songtest::RunSongTest(argc > 1 ? argv[1] : nullptr, &trace);
  core::CloseTrace(&trace);
  std::fputs(songtest::OutcomeMessages(outcome).c_str(), stderr);
  // A failed trace write gives status 1 even when the run itself succeeded.
  if (const int error = core::TraceWriteError(&trace)) {
    std::fprintf(stderr, "songtest: standard output: cannot write: %s\n", std::strerror(error));
    return 1;
  }
  return songtest::ExitStatus(outcome);
}
