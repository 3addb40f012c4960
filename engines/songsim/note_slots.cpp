#include "note_slots.h"

#include <string_view>

#include "stream_tokens.h"
#include "trace.h"

namespace songsim {

std::int32_t NoteOnOff = 0;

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

void FreeSlot(core::SongContext* ctx, core::NoteSlot* slot) {
  slot->inUse = 0;
  --ctx->activeSlots;
}

core::NoteSlot* FindTiedSlot(std::int32_t note, std::int32_t channel, core::NoteSlot* slots, std::int32_t count) {
  // Silent runs search without naming the notes.
  const bool traced = core::TraceOn();
  if (traced) core::Trace("SEARCH FOR:%s on Track %d\n", core::NoteName(note), channel);
  for (std::int32_t i = 0; i < count; ++i) {
    core::NoteSlot* slot = &slots[i];
    if (traced) {
      core::Trace("Canidate-%d:%s-%s Track:%d\n", i, core::NoteName(slot->note), slot->rest != 0 ? "R" : "N",
                  slot->channel);
    }
    if (slot->note == note && slot->rest == 0 && slot->channel == channel) return slot;
  }
  return nullptr;
}

void TraceNoteOn(const core::NoteSlot* slot) {
  ++NoteOnOff;
  if (!core::TraceOn()) return;
  char name[core::kNoteNameSize];
  core::NoteName(name, sizeof name, slot->note);
  core::TraceLine line = core::StartTraceLine();  // ">>>>NOTE ON %s:Track:%d@Vel%d\n"
  core::AddText(line, ">>>>NOTE ON ");
  core::AddText(line, name);
  core::AddText(line, ":Track:");
  core::AddDecimal(line, slot->track);
  core::AddText(line, "@Vel");
  core::AddDecimal(line, slot->velocity);
  core::AddText(line, "\n");
  core::EndTraceLine(line);
}

void TraceNoteOff(const core::NoteSlot* slot, std::int32_t index, std::int32_t active) {
  --NoteOnOff;
  if (!core::TraceOn()) return;
  char name[core::kNoteNameSize];
  core::NoteName(name, sizeof name, slot->note);
  core::TraceLine line = core::StartTraceLine();  // "<<<<NOTE OFF %s:Track:%d:EVent=%d  Active=%d\n"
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

void DumpSlots(const core::SongContext* ctx) {
  if (!core::TraceOn()) return;
  static constexpr std::string_view kRule = "xxxxxxxxxxxxxxxxxxxxxxxxxxxx\n";
  core::TraceText(kRule.data(), kRule.size());
  if (ctx->activeSlots == 0) {
    core::Trace("No Events\n");
  } else {
    for (std::int32_t i = 0; i < ctx->slotCount; ++i) {
      const core::NoteSlot& slot = ctx->slots[i];
      if (slot.inUse == 0) continue;
      char name[core::kNoteNameSize];
      core::NoteName(name, sizeof name, slot.note);
      core::TraceLine line = core::StartTraceLine();  // "%2d::Note=%s::%d  %s Dur=%d TB=%d  TE=%d R=%d\n"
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
  core::TraceText(kRule.data(), kRule.size());
}

void ReportError(std::int32_t code, core::SongContext* ctx) {
  core::Trace("Error:%d\n", code);
  ++ctx->errorCount;
}

}  // namespace songsim
