#pragma once
// Plays the event stream straight from the file's bytes: one call reads on to the
// first group end after it started a note or rest (or to the song's end), writes
// program changes and note-ons to messageBytes, and ages the slots by the group's
// shortest duration, writing the note-offs of the notes that end by then.
#include <cstdint>

#include "songtest/interpreter_context.h"
#include "core/stream_tokens.h"

namespace songtest {

// 1 when the call ended at a group end after starting notes; 0 at the song's end,
// which is the song-end mark or the end of the file's bytes.
std::int32_t InterpretGroup(SongContext* ctx);

// The note a note token plays: raised or lowered a semitone by its accidental; a
// rest's note as written.
std::int32_t NoteAfterAccidental(const core::NoteFields& fields);

// The first slot holding `note` on `channel` that is not a rest, in use or not.
NoteSlot* FindTiedSlot(std::int32_t note, std::int32_t channel, NoteSlot* slots, std::int32_t count);
// Takes the first free slot; null when all are in use.
NoteSlot* AllocSlot(NoteSlot* slots, std::int32_t count);
// Ages every slot in use by `elapsed` ticks and writes the note-offs of the notes that end.
void AdvanceSlots(SongContext* ctx, std::int32_t elapsed);

}  // namespace songtest
