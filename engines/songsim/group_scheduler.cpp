/*
 * Plays the parsed list one group at a time: ScheduleGroup takes the group at ctx->groupCursor,
 * walks its events in order and moves the cursor on. Notes fill or extend entries in ctx->slots,
 * while control events change the context or are just traced. The longest note can become
 * ctx->tickCountdown. Once a song-end event has set songEnded, further calls trace an end line and
 * take no group.
 */
#include "songsim/group_scheduler.h"

#include <algorithm>

#include "core/event_record.h"
#include "songsim/note_slots.h"
#include "songsim/simulator_observer.h"
#include "core/stream_tokens.h"
#include "core/trace.h"

namespace songsim {
namespace {

constexpr std::int32_t kAccentBoost = 20;
constexpr std::int32_t kHighestVelocity = 127;
constexpr std::int32_t kHighestChannel = 16;

// Must hold before a note's track indexes ctx->tracks: ContinueTiedNote and StartNote do not test
// it again.
bool TrackExists(std::int32_t track) { return track >= 0 && track < core::kTrackCount; }

void ObserveNoteError(const core::SongContext* ctx, std::int32_t code, const core::SEVENT& event) {
  if (ctx->observer != nullptr && ctx->observer->errorReported != nullptr) {
    ctx->observer->errorReported(ctx->observer->user, code, &event, -1);
  }
}

std::int32_t SlotIndex(const core::SongContext* ctx, const core::NoteSlot* slot) {
  return static_cast<std::int32_t>(slot - ctx->slots);
}

// A quarter, code 12, lasts 48 ticks and gives 47; a code without ticks gives -1.
std::int16_t RemainingTicks(std::int32_t durationCode) {
  return static_cast<std::int16_t>(core::DurationTicks(durationCode) - 1);
}

// With an accent, loudness 100 gives 120, while 115 gives 135 and is cut to 127.
std::int16_t NoteVelocity(std::int16_t loudness, bool accent) {
  const auto velocity = static_cast<std::int16_t>(loudness + (accent ? kAccentBoost : 0));
  return std::min<std::int16_t>(velocity, kHighestVelocity);
}

// Both give the slot's remaining ticks; a dropped note gives -1, which never raises longest.
std::int32_t ContinueTiedNote(core::SongContext* ctx, const core::SEVENT& event) {
  const std::int32_t channel = ctx->tracks[event.track].channel;
  // The note to extend is looked up by note number and channel. Without a match the event is
  // dropped, not started as a new note.
  core::NoteSlot* slot = FindTiedSlot(ctx, event.code, channel);
  if (slot == nullptr) {
    ReportError(kErrorTiedNoteNotFound, ctx);
    ObserveNoteError(ctx, kErrorTiedNoteNotFound, event);
    return -1;
  }
  const std::int32_t wasInUse = slot->inUse;
  // Ties and duration are renewed, while velocity and track stay as they were and no note-on is
  // traced: the same note goes on.
  slot->tieBegin = event.flags.tieBegin;
  slot->tieEnd = event.flags.tieEnd;
  slot->durationCode = static_cast<std::int16_t>(event.value);
  slot->remaining = RemainingTicks(event.value);
  if (ctx->observer != nullptr && ctx->observer->slotContinued != nullptr) {
    ctx->observer->slotContinued(ctx->observer->user, SlotIndex(ctx, slot), event, wasInUse, *ctx);
  }
  return slot->remaining;
}

std::int32_t StartNote(core::SongContext* ctx, const core::SEVENT& event) {
  core::NoteSlot* slot = AllocSlot(ctx, ctx->slotCount);
  if (slot == nullptr) {
    ReportError(kErrorNoFreeSlot, ctx);
    ObserveNoteError(ctx, kErrorNoFreeSlot, event);
    return -1;
  }
  const core::TrackInfo& track = ctx->tracks[event.track];
  slot->note = static_cast<std::int16_t>(event.code);
  slot->durationCode = static_cast<std::int16_t>(event.value);
  slot->remaining = RemainingTicks(event.value);
  slot->track = static_cast<std::int16_t>(event.track);
  slot->channel = track.channel;
  if (slot->channel > kHighestChannel) core::Trace(ctx->trace, "WTF Track:%d Chanel = %d\n", slot->track, slot->channel);
  slot->rest = event.flags.rest;
  slot->tieBegin = event.flags.tieBegin;
  slot->tieEnd = event.flags.tieEnd;
  slot->velocity = NoteVelocity(track.loudness, event.flags.accent != 0);
  // A rest takes a slot and has its ticks counted like a note, so it can set the group's length,
  // but it gives no note-on.
  if (slot->rest == 0) TraceNoteOn(ctx, slot);
  if (ctx->observer != nullptr && ctx->observer->slotStarted != nullptr) {
    ctx->observer->slotStarted(ctx->observer->user, SlotIndex(ctx, slot), event, *ctx);
  }
  return slot->remaining;
}

void ApplyControl(core::SongContext* ctx, const core::SEVENT& event) {
  switch (event.code) {
    case core::kKeySignatureByte: core::Trace(ctx->trace, "Key Sighnature %s\n", core::KeySignatureName(event.value)); break;
    case core::kMeasureBarByte: core::Trace(ctx->trace, "Measure Bar %d\n", ++ctx->barCount); break;
    case core::kTimeSignatureByte: core::Trace(ctx->trace, "Time Signature %s\n", core::TimeSignatureName(event.value)); break;
    case core::kLoudnessByte:
      // Reaches all tracks and applies to notes started after it, even in the same group; slots
      // already filled keep their velocity.
      for (core::TrackInfo& track : ctx->tracks) track.loudness = static_cast<std::int16_t>(event.value);
      break;
    case core::kSongEndByte: ctx->songEnded = 1; break;
    default: break;  // the clock counts ticks and takes no tempo; repeats are not played
  }
}

}  // namespace

void ScheduleGroup(core::SongContext* ctx, std::int32_t setTicks) {
  std::int32_t longest = 0;
  const core::SEVENT* taken = nullptr;
  if (ctx->songEnded != 0) {
    core::Trace(ctx->trace, "------------- END ------------------\n");
  } else {
    ++ctx->groupCount;
    core::TraceLineWithNumber(ctx->trace, "--------", ctx->groupCount, "---------\n");
    // A null cursor means the head of the list. If it is still null afterwards, the loop below has
    // nothing to walk and no group is taken.
    if (ctx->groupCursor == nullptr) ctx->groupCursor = static_cast<core::SEVENT*>(core::ListFirst(&ctx->groups));
    if (ctx->groupCursor != nullptr && ctx->observer != nullptr && ctx->observer->groupStarted != nullptr) {
      ctx->observer->groupStarted(ctx->observer->user, *ctx->groupCursor);
    }
    for (const core::SEVENT* event = ctx->groupCursor; event != nullptr; event = event->nextInGroup) {
      if (event->kind == core::kNoteEvent) {
        if (!TrackExists(event->track)) {
          ReportError(kErrorNoSuchTrack, ctx);
          ObserveNoteError(ctx, kErrorNoSuchTrack, *event);
          continue;
        }
        const std::int32_t remaining =
            event->flags.tieEnd != 0 ? ContinueTiedNote(ctx, *event) : StartNote(ctx, *event);
        // A quarter beside an eighth gives 47 and 23, so 47 stands. As the search starts from 0, a
        // group of control events or dropped notes gives 0.
        longest = std::max(longest, remaining);
      } else if (event->kind == core::kControlEvent) {
        ApplyControl(ctx, *event);
      }
    }
    // Kept for groupTaken, which is called after the cursor has moved on.
    taken = ctx->groupCursor;
    if (ctx->groupCursor != nullptr) {
      ctx->groupCursor = static_cast<core::SEVENT*>(core::ListNext(ctx->groupCursor));
    }
  }
  // Stores 0 once the song has ended. It comes before groupTaken, so the observer sees the new
  // countdown.
  if (setTicks != 0) ctx->tickCountdown = longest;
  if (taken != nullptr && ctx->observer != nullptr && ctx->observer->groupTaken != nullptr) {
    ctx->observer->groupTaken(ctx->observer->user, *taken, *ctx);
  }
}

}  // namespace songsim
