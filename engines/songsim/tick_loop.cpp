/*
 * Drives the song tick by tick. The pre-roll fills the first slots and sets the countdown; each
 * tick then lowers the countdown, ages the slots and, when either calls for it, takes more groups
 * from the scheduler. Control passes through shared context fields: tickCountdown says when the
 * next group is due, activeSlots shows whether something started, and songEnded stops the taking
 * of groups. PreRollStage must run before PlayStage, which ticks until the song is over or an
 * ending is fatal.
 */
#include "songsim/tick_loop.h"

#include "songsim/group_scheduler.h"
#include "songsim/note_slots.h"
#include "songsim/simulator_observer.h"
#include "core/trace.h"

namespace songsim {
namespace {

constexpr std::int32_t kNoteOffLead = 2;
constexpr std::int32_t kNeverReleasedAfter = -300;
constexpr std::int32_t kLowestCountdown = -1000;

// Takes groups until one starts a note or rest, or the song ends; at least one.
// With `onlyWhileCountdownIsZero`, a call sets the countdown only if it is 0 at that moment.
void TakeGroupsUntilSomethingStarts(core::SongContext* ctx, bool onlyWhileCountdownIsZero) {
  // The loop compares against this count, so a group that leaves activeSlots unchanged, such as
  // one with control events only, is followed at once by the next.
  const std::int32_t activeBefore = ctx->activeSlots;
  do {
    // Decided anew for each group. With the flag set and the countdown at 5, 0 is passed and the 5
    // stays; at 0, 1 is passed, and once that call has set a nonzero countdown the later ones
    // leave it alone.
    const std::int32_t setTicks = !onlyWhileCountdownIsZero || ctx->tickCountdown == 0 ? 1 : 0;
    ScheduleGroup(ctx, setTicks);
  } while (ctx->activeSlots == activeBefore && ctx->songEnded == 0);
}

void ObserveNoteOff(const core::SongContext* ctx, std::int32_t slotIndex) {
  if (ctx->observer != nullptr && ctx->observer->noteOff != nullptr) {
    ctx->observer->noteOff(ctx->observer->user, slotIndex);
  }
}

void ObserveRelease(const core::SongContext* ctx, std::int32_t slotIndex) {
  if (ctx->observer != nullptr && ctx->observer->slotReleased != nullptr) {
    ctx->observer->slotReleased(ctx->observer->user, slotIndex);
  }
}

void ObserveSlotError(const core::SongContext* ctx, std::int32_t code, std::int32_t slotIndex) {
  if (ctx->observer != nullptr && ctx->observer->errorReported != nullptr) {
    ctx->observer->errorReported(ctx->observer->user, code, nullptr, slotIndex);
  }
}

}  // namespace

AgeResult AgeSlots(core::SongContext* ctx) {
  // The count is copied because FreeSlot lowers activeSlots during the loop; testing the live
  // value could end the loop before the last slot in use was aged.
  AgeResult age{0, FatalEnding::None};
  // activeSlots counts the slots in use: once that many are aged, none is left.
  std::int32_t unseen = ctx->activeSlots;
  for (std::int32_t i = 0; i < ctx->slotCount && unseen > 0; ++i) {
    core::NoteSlot* slot = &ctx->slots[i];
    if (slot->inUse == 0) continue;
    --unseen;
    slot->remaining = static_cast<std::int16_t>(slot->remaining - 1);
    // A plain note with 12 ticks left gets its NOTE OFF on the 10th tick and is released on the
    // 12th. Rests have nothing to turn off, and a tie begin sounds on into its continuation.
    if (slot->remaining == kNoteOffLead) {
      if (slot->rest == 0 && slot->tieBegin == 0) {
        TraceNoteOff(ctx, slot, i, ctx->activeSlots);
        ObserveNoteOff(ctx, i);
      }
    } else if (slot->remaining == 0) {
      if (slot->tieBegin == 0) {
        FreeSlot(ctx, slot);
        ObserveRelease(ctx, i);
      } else {
        age.tiedNoteRanOut = 1;  // stays in use and waits for its continuation
      }
    } else if (slot->remaining == -1) {
      ReportError(kErrorSlotPastItsEnd, ctx);
      ObserveSlotError(ctx, kErrorSlotPastItsEnd, i);
      DumpSlots(ctx);
      // A tie begin may outlive its end while it waits, so it costs only the error; any other slot
      // ends the run, and the slots after it are not aged.
      if (slot->tieBegin == 0) {
        age.fatal = FatalEnding::SlotPastItsEnd;
        return age;
      }
    } else if (slot->remaining < kNeverReleasedAfter) {
      ReportError(kErrorSlotNeverReleased, ctx);
      ObserveSlotError(ctx, kErrorSlotNeverReleased, i);
      TraceNoteOff(ctx, slot, i, ctx->activeSlots);
      ObserveNoteOff(ctx, i);
      FreeSlot(ctx, slot);
      ObserveRelease(ctx, i);
    }
  }
  // Nothing ticks once the song has ended with no slot in use, so getting here with songEnded set
  // means slots were still in use when this tick began, even if the loop has just released them.
  if (ctx->songEnded != 0) {
    DumpSlots(ctx);
    core::Trace(ctx->trace, "<<<<NoteOnOff=%d  Active=%d\n", ctx->noteOnOff, ctx->activeSlots);
    age.fatal = FatalEnding::SongEndedWhileSounding;
  }
  return age;
}

TickResult PlayTick(core::SongContext* ctx) {
  TickResult tick{kTicked, FatalEnding::None};
  if (ctx->observer != nullptr && ctx->observer->tickStarted != nullptr) {
    ctx->observer->tickStarted(ctx->observer->user);
  }
  // Lowered before the slots age, so both clocks stand at the same tick when the branches below
  // compare them.
  --ctx->tickCountdown;
  const AgeResult age = AgeSlots(ctx);
  if (age.fatal != FatalEnding::None) {
    tick.fatal = age.fatal;
    return tick;
  }
  // Comes before the countdown test: if both fall due on one tick, this branch takes the groups,
  // sets the countdown because it is 0, and the result stays kTicked.
  if (age.tiedNoteRanOut != 0) {
    DumpSlots(ctx);
    TakeGroupsUntilSomethingStarts(ctx, true);
    core::Trace(ctx->trace, "-------------Event Added When Note Dur -> 0 ----------\n");
    DumpSlots(ctx);
  } else if (ctx->tickCountdown == 0) {
    DumpSlots(ctx);
    TakeGroupsUntilSomethingStarts(ctx, false);
    core::Trace(ctx->trace, "-------------Event Added----------\n");
    DumpSlots(ctx);
    tick.result = kGroupsTaken;
  }
  // If slots are still in use at the song's end, the result is not kSongOver and the next tick
  // ends in SongEndedWhileSounding.
  if (ctx->songEnded != 0 && ctx->activeSlots == 0) {
    core::Trace(ctx->trace, "NoteOnOff = %d\n", ctx->noteOnOff);
    tick.result = kSongOver;
  }
  core::TraceLineWithNumber(ctx->trace, "******** Ticks = ", ctx->tickCountdown, " ********\n");
  if (ctx->tickCountdown < kLowestCountdown) tick.fatal = FatalEnding::CountdownRanOut;
  return tick;
}

void PreRollStage(core::SongContext* ctx) {
  ctx->groupCount = 0;
  core::Trace(ctx->trace, "Song->%s\n", ctx->title);
  // Stopping at the song end as well keeps a song without notes from looping here.
  do {
    ScheduleGroup(ctx, 1);
  } while (ctx->activeSlots == 0 && ctx->songEnded == 0);
  DumpSlots(ctx);
}

FatalEnding PlayStage(core::SongContext* ctx) {
  ctx->barCount = 0;
  core::Trace(ctx->trace, "************************Play Song*******************************\n");
  // A song that ended in the pre-roll with nothing sounding has no tick to play.
  if (ctx->songEnded == 0 || ctx->activeSlots != 0) {
    for (;;) {
      const TickResult tick = PlayTick(ctx);
      // Tested before the result, which means nothing after a fatal tick; the Stop Song banner is
      // skipped as well.
      if (tick.fatal != FatalEnding::None) return tick.fatal;
      if (tick.result == kSongOver) break;
    }
  }
  core::Trace(ctx->trace, "++++++++++++++++++++++Stop Song******************************\n");
  return FatalEnding::None;
}

}  // namespace songsim
