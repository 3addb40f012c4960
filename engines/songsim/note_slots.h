#pragma once
// The note slots that hold every sounding note or rest, the NOTE ON / NOTE OFF
// traces, the slot dump and the error reports of the simulation.
#include <cstdint>

#include "core/song_context.h"

namespace songsim {

// Error codes, printed as "Error:n" and counted in errorCount.
inline constexpr std::int32_t kErrorSlotPastItsEnd = 1;
inline constexpr std::int32_t kErrorTiedNoteNotFound = 2;
inline constexpr std::int32_t kErrorSlotNeverReleased = 3;
inline constexpr std::int32_t kErrorNoFreeSlot = 4;
inline constexpr std::int32_t kErrorNoSuchTrack = 5;

// Takes the first free slot among the first `count`; null when all are in use.
core::NoteSlot* AllocSlot(core::SongContext* ctx, std::int32_t count);
// Clears inUse only: the slot keeps the values of the note it held.
void FreeSlot(core::SongContext* ctx, core::NoteSlot* slot);
// The slot a tie-end note continues: the first, free or not, that holds `note` on
// `channel` and is no rest. Traces every slot it examines.
core::NoteSlot* FindTiedSlot(const core::SongContext* ctx, std::int32_t note, std::int32_t channel);

// Both count the line in ctx->noteOnOff, traced or not.
void TraceNoteOn(core::SongContext* ctx, const core::NoteSlot* slot);
// `active` is activeSlots before this slot is released.
void TraceNoteOff(core::SongContext* ctx, const core::NoteSlot* slot, std::int32_t index, std::int32_t active);
void DumpSlots(const core::SongContext* ctx);
void ReportError(std::int32_t code, core::SongContext* ctx);

}  // namespace songsim
