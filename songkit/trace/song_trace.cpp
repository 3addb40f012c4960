#include "songkit/trace.h"

#include <string>

#include "interpreter_state.h"
#include "simulator.h"
#include "songtest_driver.h"
#include "trace.h"

namespace songkit {

TraceRun TraceSong(std::span<const std::uint8_t> song, SongProgram program, std::optional<std::string_view> argument,
                   ByteSink output) {
  const core::TraceTarget previous = core::CurrentTraceTarget();
  core::SetTraceSink(core::TraceSink{output.context, output.write});
  TraceRun run;
  const auto size = static_cast<std::int64_t>(song.size());
  if (program == SongProgram::Songsim) {
    songsim::ResetSimulatorState();
    const songsim::RunOutcome outcome = songsim::RunSimulatorOnBytes(song.data(), size);
    songsim::ResetSimulatorState();
    run.exitStatus = outcome.exitStatus;
    run.standardError = songsim::OutcomeMessages(outcome);
  } else {
    // As argv holds it: up to a NUL byte.
    const std::string argumentText = argument ? std::string(*argument) : std::string();
    songtest::ResetInterpreterState(true);
    const songtest::RunOutcome outcome =
        songtest::RunSongTestOnBytes(argument ? argumentText.c_str() : nullptr, song.data(), size);
    songtest::ResetInterpreterState(true);
    run.exitStatus = songtest::ExitStatus(outcome);
    run.standardError = songtest::OutcomeMessages(outcome);
  }
  core::TraceFlush();
  run.writeError = core::TraceWriteError();
  core::SetTraceTarget(previous);
  return run;
}

TraceRun TraceSongToText(std::span<const std::uint8_t> song, SongProgram program,
                         std::optional<std::string_view> argument, std::string* trace) {
  trace->clear();
  return TraceSong(song, program, argument, TextSink(trace));
}

}  // namespace songkit
