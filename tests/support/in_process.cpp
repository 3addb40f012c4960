/*
 * Runs the tools' code inside the test process and returns what it prints as strings. The two song
 * runners follow one path: load the bytes, point the context's trace at a TraceCapture, run, copy
 * the results out and release the context. If loading fails, loaded stays false and the run is
 * skipped.
 */
#include "in_process.h"

#include <sstream>
#include <string_view>

#include "commands.h"
#include "songtest/interpreter_clock.h"
#include "songtest/interpreter_context.h"
#include "core/repeat_stack.h"
#include "core/song_context.h"
#include "trace_capture.h"

namespace testing_support {

ProgramResult RunSngtoolInProcess(const std::vector<std::string>& arguments, const std::string& standardInput) {
  // The views point into arguments, which outlives the call.
  const std::vector<std::string_view> args(arguments.begin(), arguments.end());
  std::istringstream in(standardInput);
  std::ostringstream out, err;
  ProgramResult result;
  result.exitStatus = sngtool::RunCommandLine(args, sngtool::ToolStreams{&in, &out, &err});
  result.out = out.str();
  result.err = err.str();
  return result;
}

SongsimTrace RunSongsimInProcess(const Bytes& song) {
  SongsimTrace run;
  TraceCapture capture;
  core::SongContext* ctx = core::LoadSongBytes(song.data(), static_cast<std::int32_t>(song.size()), songsim::kSlotCount);
  run.loaded = ctx != nullptr;
  if (ctx != nullptr) {
    char text[songsim::kTextBufferSize];
    ctx->trace = capture.Output();
    run.outcome = songsim::RunLoadedSong(ctx, text);
    core::ReleaseSongContext(ctx);
  }
  run.text = capture.Text();
  return run;
}

SongtestTrace RunSongtestInProcess(const Bytes& song) {
  SongtestTrace run;
  TraceCapture capture;
  songtest::SongContext* ctx =
      songtest::LoadSongBytes(song.data(), static_cast<std::int32_t>(song.size()), songtest::kSlotCount);
  run.loaded = ctx != nullptr;
  if (ctx != nullptr) {
    ctx->trace = capture.Output();
    ctx->interpreter.repeatStack = core::CreateRepeatStack();
    songtest::GetSongParameters(ctx);
    songtest::InitTrackMask(ctx);
    // The condition does the work; a zero from ClockStep ends the run.
    while (songtest::ClockStep(ctx) != 0) {
    }
    // Both flags live in the context, so they are copied before its release.
    run.songEnded = ctx->interpreter.songEnded != 0;
    run.dataEndedEarly = ctx->interpreter.dataEndedEarly != 0;
    songtest::ReleaseSongContext(ctx);
  }
  run.text = capture.Text();
  return run;
}

}  // namespace testing_support
