/*
 * Drives one whole song test: bucket self-test, repeat stack, song load, clock loop, then the
 * closing report. The interpreter's state is global, so its result flag is read from there once
 * the loop ends.
 */
#include "songtest_driver.h"

#include <cstdlib>

#include "bucket_self_test.h"
#include "interpreter_clock.h"
#include "interpreter_context.h"
#include "interpreter_state.h"
#include "repeat_stack.h"
#include "trace.h"

namespace songtest {

RunOutcome RunSongTest(const char* argument, const char* path) {
  RunOutcome outcome{};
  char* trackTable = static_cast<char*>(std::malloc(kTrackTableBufferSize));
  // Either failure counts as out of memory. The buffer may be null here, which free accepts.
  if (trackTable == nullptr || !TestBuckets()) {
    std::free(trackTable);
    outcome.outOfMemory = true;
    return outcome;
  }
  core::Trace("%s\n", argument != nullptr ? argument : "(null)");
  // A missing repeat stack does not stop the run; it is only noted for the caller to report.
  outcome.repeatsUnavailable = core::CreateRepeatStack() == nullptr;

  core::LoadStatus status = core::LoadStatus::Loaded;
  SongContext* ctx = songtest::LoadSongFile(path, kSlotCount, &status);
  if (ctx != nullptr) {
    GetSongParameters(ctx);
    InitTrackMask(ctx);
    // The quiet steps between groups are run at once: the trace is the same.
    do {
      // Quiet steps are skipped before each ClockStep, which runs at least once and ends the loop
      // by returning 0.
      SkipQuietSteps();
    } while (ClockStep(ctx) != 0);
    core::Trace("Song->%s\n", ctx->title);
    FormatTrackTable(trackTable, kTrackTableBufferSize, ctx);
    core::Trace("%s", trackTable);
    outcome.dataEndedEarly = interpreter.dataEndedEarly != 0;
    // Must be read before the context is released.
    outcome.fileSize = ctx->fileSize;
    ReleaseSongContext(ctx);
  } else if (status == core::LoadStatus::OutOfMemory) {
    outcome.outOfMemory = true;
  } else if (status == core::LoadStatus::TooLarge) {
    outcome.tooLarge = true;
  }
  core::ReleaseRepeatStack();
  std::free(trackTable);
  return outcome;
}

}  // namespace songtest
