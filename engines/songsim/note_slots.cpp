/*
 * Keeps the pool of slots that the tick loop ages, and prints what happens to them. A slot is
 * claimed and released through inUse, and activeSlots moves with it; the two must change together,
 * because the tick loop and the dump rely on the count. NOTE ON and NOTE OFF move a second
 * balance, noteOnOff, in opposite directions. The counters change whether or not a trace is on, so
 * a silent run keeps the same state as a traced one.
 */
#include "songsim/note_slots.h"

#include <string_view>

#include "core/stream_tokens.h"
#include "core/trace.h"

namespace songsim {

// Scans from index 0, so the lowest free slot wins: with slots 0 and 2 in use, slot 1 is returned.
// Only the claim is made here; the caller has to fill in the note's own fields.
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

// The slot must be in use: activeSlots is lowered without looking at the flag.
void FreeSlot(core::SongContext* ctx, core::NoteSlot* slot) {
  slot->inUse = 0;
  --ctx->activeSlots;
}

core::NoteSlot* FindTiedSlot(const core::SongContext* ctx, std::int32_t note, std::int32_t channel) {
  // Silent runs search without naming the notes.
  const bool traced = core::TraceOn(ctx->trace);
  if (traced) core::Trace(ctx->trace, "SEARCH FOR:%s on Track %d\n", core::NoteName(note), channel);
  for (std::int32_t i = 0; i < ctx->slotCount; ++i) {
    core::NoteSlot* slot = &ctx->slots[i];
    if (traced) {
      core::Trace(ctx->trace, "Canidate-%d:%s-%s Track:%d\n", i, core::NoteName(slot->note), slot->rest != 0 ? "R" : "N",
                  slot->channel);
    }
    if (slot->note == note && slot->rest == 0 && slot->channel == channel) return slot;
  }
  return nullptr;
}

void TraceNoteOn(core::SongContext* ctx, const core::NoteSlot* slot) {
  ++ctx->noteOnOff;
  if (!core::TraceOn(ctx->trace)) return;
  char name[core::kNoteNameSize];
  core::NoteName(name, sizeof name, slot->note);
  core::TraceLine line = core::StartTraceLine(ctx->trace);  // ">>>>NOTE ON %s:Track:%d@Vel%d\n"
  core::AddText(line, ">>>>NOTE ON ");
  core::AddText(line, name);
  core::AddText(line, ":Track:");
  core::AddDecimal(line, slot->track);
  core::AddText(line, "@Vel");
  core::AddDecimal(line, slot->velocity);
  core::AddText(line, "\n");
  core::EndTraceLine(line);
}

// Undoes the count of one TraceNoteOn, so noteOnOff is 0 when each NOTE ON has had its NOTE OFF.
void TraceNoteOff(core::SongContext* ctx, const core::NoteSlot* slot, std::int32_t index, std::int32_t active) {
  --ctx->noteOnOff;
  if (!core::TraceOn(ctx->trace)) return;
  char name[core::kNoteNameSize];
  core::NoteName(name, sizeof name, slot->note);
  core::TraceLine line = core::StartTraceLine(ctx->trace);  // "<<<<NOTE OFF %s:Track:%d:EVent=%d  Active=%d\n"
  core::AddText(line, "<<<<NOTE OFF ");
  core::AddText(line, name);
  core::AddText(line, ":Track:");
  core::AddDecimal(line, slot->track);
  core::AddText(line, ":EVent=");
  core::AddDecimal(line, index);
  core::AddText(line, "  Active=");
  core::AddDecimal(line, active);
  core::AddText(line, "\n");
  core::EndTraceLine(line);
}

// AgeSlots may call this halfway through a tick; slots after the one in error then still show
// their remaining ticks from the tick before.
void DumpSlots(const core::SongContext* ctx) {
  if (!core::TraceOn(ctx->trace)) return;
  static constexpr std::string_view kRule = "xxxxxxxxxxxxxxxxxxxxxxxxxxxx\n";
  core::TraceText(ctx->trace, kRule.data(), kRule.size());
  if (ctx->activeSlots == 0) {
    core::Trace(ctx->trace, "No Events\n");
  } else {
    for (std::int32_t i = 0; i < ctx->slotCount; ++i) {
      const core::NoteSlot& slot = ctx->slots[i];
      if (slot.inUse == 0) continue;
      char name[core::kNoteNameSize];
      core::NoteName(name, sizeof name, slot.note);
      core::TraceLine line = core::StartTraceLine(ctx->trace);  // "%2d::Note=%s::%d  %s Dur=%d TB=%d  TE=%d R=%d\n"
      core::AddDecimal(line, i, 2);
      core::AddText(line, "::Note=");
      core::AddText(line, name);
      core::AddText(line, "::");
      core::AddDecimal(line, slot.channel);
      core::AddText(line, "  ");
      core::AddText(line, core::DurationName(slot.durationCode));
      core::AddText(line, " Dur=");
      core::AddDecimal(line, slot.remaining);
      core::AddText(line, " TB=");
      core::AddDecimal(line, slot.tieBegin);
      core::AddText(line, "  TE=");
      core::AddDecimal(line, slot.tieEnd);
      core::AddText(line, " R=");
      core::AddDecimal(line, slot.rest);
      core::AddText(line, "\n");
      core::EndTraceLine(line);
    }
  }
  core::TraceText(ctx->trace, kRule.data(), kRule.size());
}

// Reports and counts, but stops nothing: whether the run goes on is up to the caller.
void ReportError(std::int32_t code, core::SongContext* ctx) {
  core::Trace(ctx->trace, "Error:%d\n", code);
  ++ctx->errorCount;
}

}  // namespace songsim
