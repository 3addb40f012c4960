#include "songtest/interpreter_clock.h"

#include "songtest/stream_interpreter.h"

namespace songtest {
namespace {

constexpr std::int32_t kNoNoteEnd = 300;  // above the longest duration
constexpr std::int32_t kResetNoteOffsAt = 3;

}  // namespace

std::int32_t ClockStep(SongContext* ctx) {
  InterpreterState& interpreter = ctx->interpreter;
  // Once the song's end has been read the stream is never read again.
  if (interpreter.songEnded) return 0;
  ++interpreter.stepCount;
  std::int32_t result = 1;
  interpreter.clockCountdown -= 1;
  // Below 0 as well as at 0: a group of 0 ticks is followed by the next group at the next step.
  if (interpreter.clockCountdown <= 0) {
    if (InterpretGroup(ctx) == 0) result = 0;
    if (interpreter.songEnded && interpreter.noteOffCount == 0) AdvanceToNextEnd(ctx);
  }
  if (interpreter.clockCountdown == kResetNoteOffsAt) ResetNoteOffs(ctx);
  return result;
}

void AdvanceToNextEnd(SongContext* ctx) {
  std::int32_t next = kNoNoteEnd;
  for (std::int32_t i = 0; i < ctx->slotCount; ++i) {
    const NoteSlot& slot = ctx->slots[i];
    if (slot.inUse && slot.remaining > 0 && slot.remaining < next) next = slot.remaining;
  }
  if (next < kNoNoteEnd) {
    AdvanceSlots(ctx, next);
    ctx->interpreter.clockCountdown = next;
  } else {
    ctx->interpreter.songDrained = 1;
  }
}

void ResetNoteOffs(SongContext* ctx) { ctx->interpreter.noteOffCount = 0; }

void SkipQuietSteps(SongContext* ctx) {
  InterpreterState& interpreter = ctx->interpreter;
  if (interpreter.songEnded) return;
  // Every step before the one that takes the countdown to 0 only counts down, but the
  // one that takes it to kResetNoteOffsAt, which resets the note-offs: done here.
  const std::int32_t quiet = interpreter.clockCountdown - 1;
  if (quiet <= 0) return;
  if (interpreter.clockCountdown > kResetNoteOffsAt) ResetNoteOffs(ctx);
  interpreter.clockCountdown -= quiet;
  interpreter.stepCount += quiet;
}

}  // namespace songtest
