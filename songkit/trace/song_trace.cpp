/*
 * Runs one of the two song programs on bytes in memory and sends its trace to the caller's sink. A
 * trace output local to the call is opened on the sink, passed to the chosen program, closed, and
 * then asked for a write error. Exit status and messages come back in the result and are not
 * printed here.
 */
#include "songkit/trace.h"

#include <string>

#include "songsim/simulator.h"
#include "songtest/songtest_driver.h"
#include "core/trace.h"

namespace songkit {

TraceRun TraceSong(std::span<const std::uint8_t> song, SongProgram program, std::optional<std::string_view> argument,
                   ByteSink output) {
  // The run's own trace output: nothing is shared with runs on other threads.
  core::TraceOutput trace;
  core::OpenTrace(&trace, core::TraceTarget{nullptr, core::TraceSink{output.context, output.write}});
  TraceRun run;
  const auto size = static_cast<std::int64_t>(song.size());
  if (program == SongProgram::Songsim) {
    const songsim::RunOutcome outcome = songsim::RunSimulatorOnBytes(song.data(), size, &trace);
    run.exitStatus = outcome.exitStatus;
    run.standardError = songsim::OutcomeMessages(outcome);
  } else {
    // As argv holds it: up to a NUL byte.
    const std::string argumentText = argument ? std::string(*argument) : std::string();
    // A missing argument is passed as null, which stays distinct from an empty one. The string
    // copy must live until the run returns, since the program gets a pointer into it.
    const songtest::RunOutcome outcome =
        songtest::RunSongTestOnBytes(argument ? argumentText.c_str() : nullptr, song.data(), size, &trace);
    run.exitStatus = songtest::ExitStatus(outcome);
    run.standardError = songtest::OutcomeMessages(outcome);
  }
  core::CloseTrace(&trace);
  // Asked after the close, so the answer can also cover output that closing writes.
  run.writeError = core::TraceWriteError(&trace);
  return run;
}

TraceRun TraceSongToText(std::span<const std::uint8_t> song, SongProgram program,
                         std::optional<std::string_view> argument, std::string* trace) {
  trace->clear();
  return TraceSong(song, program, argument, TextSink(trace));
}

}  // namespace songkit
