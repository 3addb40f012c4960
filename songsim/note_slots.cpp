/*
 * Manages the fixed array of note slots in a song context and traces what happens to it. Taking
 * and freeing a slot keep inUse and the context's activeSlots in step, and the dump relies on that
 * count to tell whether there is anything to list. The note-on and note-off traces keep a separate
 * balance of their own.
 */
#include "note_slots.h"

#include "stream_tokens.h"
#include "trace.h"

namespace songsim {

// Note-ons traced less note-offs traced, shared by the whole program; 0 when they pair up.
std::int32_t NoteOnOff = 0;

// Takes the first free slot among the first `count`, or returns null when all are in use. Only
// inUse is set: the other fields keep their old values until the caller fills them.
core::NoteSlot* AllocSlot(core::SongContext* ctx, std::int32_t count) {
  for (std::int32_t i = 0; i < count; ++i) {
    core::NoteSlot* slot = &ctx->slots[i];
    if (slot->inUse == 0) {
      slot->inUse = 1;
      ++ctx->activeSlots;
      return slot;
    }
  }
  return nullptr;
}

// Call once for each slot taken, because the count drops without a look at inUse.
void FreeSlot(core::SongContext* ctx, core::NoteSlot* slot) {
  slot->inUse = 0;
  --ctx->activeSlots;
}

// Matches by note, channel and the rest flag alone. The search stops at the first match, so the
// number of candidate lines in the trace depends on where it sits.
core::NoteSlot* FindTiedSlot(std::int32_t note, std::int32_t channel, core::NoteSlot* slots, std::int32_t count) {
  core::Trace("SEARCH FOR:%s on Track %d\n", core::NoteName(note), channel);
  for (std::int32_t i = 0; i < count; ++i) {
    core::NoteSlot* slot = &slots[i];
    core::Trace("Canidate-%d:%s-%s Track:%d\n", i, core::NoteName(slot->note), slot->rest != 0 ? "R" : "N",
                slot->channel);
    if (slot->note == note && slot->rest == 0 && slot->channel == channel) return slot;
  }
  return nullptr;
}

void TraceNoteOn(const core::NoteSlot* slot) {
  char name[core::kNoteNameSize];
  core::NoteName(name, sizeof name, slot->note);
  core::Trace(">>>>NOTE ON %s:Track:%d@Vel%d\n", name, slot->track, slot->velocity);
  ++NoteOnOff;
}

void TraceNoteOff(const core::NoteSlot* slot, std::int32_t index, std::int32_t active) {
  char name[core::kNoteNameSize];
  core::NoteName(name, sizeof name, slot->note);
  core::Trace("<<<<NOTE OFF %s:Track:%d:EVent=%d  Active=%d\n", name, slot->track, index, active);
  --NoteOnOff;
}

void DumpSlots(const core::SongContext* ctx) {
  core::Trace("xxxxxxxxxxxxxxxxxxxxxxxxxxxx\n");
  if (ctx->activeSlots == 0) {
    core::Trace("No Events\n");
  } else {
    for (std::int32_t i = 0; i < ctx->slotCount; ++i) {
      const core::NoteSlot& slot = ctx->slots[i];
      if (slot.inUse == 0) continue;
      char name[core::kNoteNameSize];
      core::NoteName(name, sizeof name, slot.note);
      core::Trace("%2d::Note=%s::%d  %s Dur=%d TB=%d  TE=%d R=%d\n", i, name, slot.channel,
                  core::DurationName(slot.durationCode), slot.remaining, slot.tieBegin, slot.tieEnd, slot.rest);
    }
  }
  core::Trace("xxxxxxxxxxxxxxxxxxxxxxxxxxxx\n");
}

void ReportError(std::int32_t code, core::SongContext* ctx) {
  core::Trace("Error:%d\n", code);
  ++ctx->errorCount;
}

}  // namespace songsim
