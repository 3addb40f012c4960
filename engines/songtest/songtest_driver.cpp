/*
 * Plays one song from loading to the final track table, with files and in-memory bytes going
 * through the same Run. Memory for the table and the bucket self-test come first, since a failure
 * there ends the run before anything is loaded. What went wrong is gathered in a RunOutcome, from
 * which OutcomeMessages and ExitStatus work later without the song.
 */
#include "songtest/songtest_driver.h"

#include <cstdlib>

#include "songtest/bucket_self_test.h"
#include "songtest/interpreter_clock.h"
#include "songtest/interpreter_context.h"
#include "core/repeat_stack.h"
#include "core/trace.h"

namespace songtest {

namespace {

SongContext* LoadSource(const core::SongSource& source, core::TraceOutput* trace, core::LoadStatus* status) {
  if (source.bytes == nullptr) return songtest::LoadSongFile(source.path, kSlotCount, trace, status);
  // Checked before the cast, so an oversized length is refused rather than narrowed to 32 bits.
  if (source.size > core::kLargestSongFile) {
    *status = core::LoadStatus::TooLarge;
    return nullptr;
  }
  return LoadSongBytesAsFile(source.path, source.bytes, static_cast<std::int32_t>(source.size), kSlotCount, trace,
                             status);
}

RunOutcome Run(const char* argument, const core::SongSource& source, core::TraceOutput* trace) {
  RunOutcome outcome{};
  char* trackTable = static_cast<char*>(std::malloc(kTrackTableBufferSize));
  // A failed malloc skips the self-test, and free accepts null, so one path serves both failures.
  if (trackTable == nullptr || !TestBuckets(trace)) {
    std::free(trackTable);
    outcome.outOfMemory = true;
    return outcome;
  }
  // Passing null to %s is undefined, so a missing argument is spelled out.
  core::Trace(trace, "%s\n", argument != nullptr ? argument : "(null)");
  core::RepeatStack* repeatStack = core::CreateRepeatStack();
  outcome.repeatsUnavailable = repeatStack == nullptr;

  core::LoadStatus status = core::LoadStatus::Loaded;
  SongContext* ctx = LoadSource(source, trace, &status);
  if (ctx != nullptr) {
    // From here ReleaseSongContext frees the stack; the failed-load branch has no context and
    // releases it directly.
    ctx->interpreter.repeatStack = repeatStack;
    GetSongParameters(ctx);
    InitTrackMask(ctx);
    // The quiet steps between groups are run at once: the trace is the same.
    do {
      SkipQuietSteps(ctx);
    } while (ClockStep(ctx) != 0);
    core::Trace(trace, "Song->%s\n", ctx->title);
    FormatTrackTable(trackTable, kTrackTableBufferSize, ctx);
    // Going through %s keeps a percent sign in a track name from being read as a format.
    core::Trace(trace, "%s", trackTable);
    // Copied before the release, which frees the memory they live in.
    outcome.dataEndedEarly = ctx->interpreter.dataEndedEarly != 0;
    outcome.fileSize = ctx->fileSize;
    ReleaseSongContext(ctx);
  } else {
    if (status == core::LoadStatus::OutOfMemory) outcome.outOfMemory = true;
    if (status == core::LoadStatus::TooLarge) outcome.tooLarge = true;
    core::ReleaseRepeatStack(&repeatStack);
  }
  std::free(trackTable);
  return outcome;
}

}  // namespace

RunOutcome RunSongTest(const char* argument, core::TraceOutput* trace, const char* path) {
  return Run(argument, core::SongSource{path, nullptr, 0}, trace);
}

RunOutcome RunSongTestOnBytes(const char* argument, const std::uint8_t* bytes, std::int64_t size,
                              core::TraceOutput* trace) {
  return Run(argument, core::BytesSource(kSongFileName, bytes, size), trace);
}

std::string OutcomeMessages(const RunOutcome& outcome) {
  std::string text;
  if (outcome.outOfMemory) text += "songtest: out of memory\n";
  if (outcome.tooLarge) text += core::TooLargeMessage(kSongFileName);
  if (!outcome.outOfMemory) {
    if (outcome.repeatsUnavailable) text += "warning: out of memory for the repeat stack, repeats were not played\n";
    if (outcome.dataEndedEarly) text += core::MissingSongEndWarning(outcome.fileSize);
  }
  return text;
}

// The warnings, and a song file that is missing or cannot be opened, leave the status 0.
int ExitStatus(const RunOutcome& outcome) { return outcome.outOfMemory || outcome.tooLarge ? 1 : 0; }

}  // namespace songtest
