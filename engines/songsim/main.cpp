/*
 * Runs the simulator on the fixed song file with its trace on standard output; a failed trace
 * write, checked once the trace is closed, overrides the run's own exit status.
 */
#include <cstdio>
#include <cstring>
#include <iostream>

#include "songsim/simulator.h"
#include "core/trace.h"

int main() {
  core::TraceOutput trace;
  core::OpenTrace(&trace, core::TraceTarget{&std::cout, core::TraceSink{nullptr, nullptr}});
  const songsim::RunOutcome outcome = songsim::RunSimulator(songsim::kSongFileName, &trace);
  core::CloseTrace(&trace);
  std::fputs(songsim::OutcomeMessages(outcome).c_str(), stderr);
  if (const int error = core::TraceWriteError(&trace)) {
    std::fprintf(stderr, "songsim: standard output: cannot write: %s\n", std::strerror(error));
    return 1;
  }
  return outcome.exitStatus;
}
