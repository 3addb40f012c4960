#include "tick_loop.h"

#include "group_scheduler.h"
#include "note_slots.h"
#include "simulator_observer.h"
#include "trace.h"

namespace songsim {
namespace {

constexpr std::int32_t kNoteOffLead = 2;
constexpr std::int32_t kNeverReleasedAfter = -300;
constexpr std::int32_t kLowestCountdown = -1000;

// Takes groups until one starts a note or rest, or the song ends; at least one.
// With `onlyWhileCountdownIsZero`, a call sets the countdown only if it is 0 at that moment.
void TakeGroupsUntilSomethingStarts(core::SongContext* ctx, bool onlyWhileCountdownIsZero) {
  const std::int32_t activeBefore = ctx->activeSlots;
  do {
    const std::int32_t setTicks = !onlyWhileCountdownIsZero || ctx->tickCountdown == 0 ? 1 : 0;
    ScheduleGroup(ctx, setTicks);
  } while (ctx->activeSlots == activeBefore && ctx->songEnded == 0);
}

void ObserveNoteOff(std::int32_t slotIndex) {
  if (simulatorObserver != nullptr && simulatorObserver->noteOff != nullptr) {
    simulatorObserver->noteOff(simulatorObserver->user, slotIndex);
  }
}

void ObserveRelease(std::int32_t slotIndex) {
  if (simulatorObserver != nullptr && simulatorObserver->slotReleased != nullptr) {
    simulatorObserver->slotReleased(simulatorObserver->user, slotIndex);
  }
}

void ObserveSlotError(std::int32_t code, std::int32_t slotIndex) {
  if (simulatorObserver != nullptr && simulatorObserver->errorReported != nullptr) {
    simulatorObserver->errorReported(simulatorObserver->user, code, nullptr, slotIndex);
  }
}

}  // namespace

AgeResult AgeSlots(core::SongContext* ctx) {
  AgeResult age{0, FatalEnding::None};
  // activeSlots counts the slots in use: once that many are aged, none is left.
  std::int32_t unseen = ctx->activeSlots;
  for (std::int32_t i = 0; i < ctx->slotCount && unseen > 0; ++i) {
    core::NoteSlot* slot = &ctx->slots[i];
    if (slot->inUse == 0) continue;
    --unseen;
    slot->remaining = static_cast<std::int16_t>(slot->remaining - 1);
    if (slot->remaining == kNoteOffLead) {
      if (slot->rest == 0 && slot->tieBegin == 0) {
        TraceNoteOff(slot, i, ctx->activeSlots);
        ObserveNoteOff(i);
      }
    } else if (slot->remaining == 0) {
      if (slot->tieBegin == 0) {
        FreeSlot(ctx, slot);
        ObserveRelease(i);
      } else {
        age.tiedNoteRanOut = 1;  // stays in use and waits for its continuation
      }
    } else if (slot->remaining == -1) {
      ReportError(kErrorSlotPastItsEnd, ctx);
      ObserveSlotError(kErrorSlotPastItsEnd, i);
      DumpSlots(ctx);
      if (slot->tieBegin == 0) {
        age.fatal = FatalEnding::SlotPastItsEnd;
        return age;
      }
    } else if (slot->remaining < kNeverReleasedAfter) {
      ReportError(kErrorSlotNeverReleased, ctx);
      ObserveSlotError(kErrorSlotNeverReleased, i);
      TraceNoteOff(slot, i, ctx->activeSlots);
      ObserveNoteOff(i);
      FreeSlot(ctx, slot);
      ObserveRelease(i);
    }
  }
  if (ctx->songEnded != 0) {
    DumpSlots(ctx);
    core::Trace("<<<<NoteOnOff=%d  Active=%d\n", NoteOnOff, ctx->activeSlots);
    age.fatal = FatalEnding::SongEndedWhileSounding;
  }
  return age;
}

TickResult PlayTick(core::SongContext* ctx) {
  TickResult tick{kTicked, FatalEnding::None};
  if (simulatorObserver != nullptr && simulatorObserver->tickStarted != nullptr) {
    simulatorObserver->tickStarted(simulatorObserver->user);
  }
  --ctx->tickCountdown;
  const AgeResult age = AgeSlots(ctx);
  if (age.fatal != FatalEnding::None) {
    tick.fatal = age.fatal;
    return tick;
  }
  if (age.tiedNoteRanOut != 0) {
    DumpSlots(ctx);
    TakeGroupsUntilSomethingStarts(ctx, true);
    core::Trace("-------------Event Added When Note Dur -> 0 ----------\n");
    DumpSlots(ctx);
  } else if (ctx->tickCountdown == 0) {
    DumpSlots(ctx);
    TakeGroupsUntilSomethingStarts(ctx, false);
    core::Trace("-------------Event Added----------\n");
    DumpSlots(ctx);
    tick.result = kGroupsTaken;
  }
  if (ctx->songEnded != 0 && ctx->activeSlots == 0) {
    core::Trace("NoteOnOff = %d\n", NoteOnOff);
    tick.result = kSongOver;
  }
  core::TraceLineWithNumber("******** Ticks = ", ctx->tickCountdown, " ********\n");
  if (ctx->tickCountdown < kLowestCountdown) tick.fatal = FatalEnding::CountdownRanOut;
  return tick;
}

void PreRollStage(core::SongContext* ctx) {
  ctx->groupCount = 0;
  core::Trace("Song->%s\n", ctx->title);
  // Stopping at the song end as well keeps a song without notes from looping here.
  do {
    ScheduleGroup(ctx, 1);
  } while (ctx->activeSlots == 0 && ctx->songEnded == 0);
  DumpSlots(ctx);
}

FatalEnding PlayStage(core::SongContext* ctx) {
  ctx->barCount = 0;
  core::Trace("************************Play Song*******************************\n");
  // A song that ended in the pre-roll with nothing sounding has no tick to play.
  if (ctx->songEnded == 0 || ctx->activeSlots != 0) {
    for (;;) {
      const TickResult tick = PlayTick(ctx);
      if (tick.fatal != FatalEnding::None) return tick.fatal;
      if (tick.result == kSongOver) break;
    }
  }
  core::Trace("++++++++++++++++++++++Stop Song******************************\n");
  return FatalEnding::None;
}

}  // namespace songsim
