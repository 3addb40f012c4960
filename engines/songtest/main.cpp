#include <cstdio>
#include <cstring>
#include <iostream>

#include "songtest_driver.h"
#include "trace.h"

int main(int argc, char** argv) {
  core::SetTraceStream(&std::cout);
  const songtest::RunOutcome outcome = songtest::RunSongTest(argc > 1 ? argv[1] : nullptr);
  core::TraceFlush();
  std::fputs(songtest::OutcomeMessages(outcome).c_str(), stderr);
  if (const int error = core::TraceWriteError()) {
    std::fprintf(stderr, "songtest: standard output: cannot write: %s\n", std::strerror(error));
    return 1;
  }
  return songtest::ExitStatus(outcome);
}
