/*
 * Plays a song on the simulator and gathers notes and control events from its hooks. Parsed events
 * leave their stream offsets behind, a started group yields its control events, and a started slot
 * yields a note that stays open until the slot is released. The hooks share one Performer, reached
 * through the user pointer, which holds the current tick and the note open in each slot. Each hook
 * also passes its call on to the caller's watcher, if that has the hook.
 */
#include "play/songsim_performance.h"

#include <algorithm>

#include "core/song_context.h"
#include "core/stream_tokens.h"

namespace songkit {
namespace {

// Index 0 is a real note, so an empty slot needs a value below it.
constexpr std::int32_t kNoNote = -1;

struct Performer {
  SongsimPerformance* performance;
  std::span<const std::uint8_t> song;
  const songsim::SimulatorObserver* watcher;
  EventOffsets offsets;
  std::int32_t tick = 0;
  std::array<std::int32_t, songsim::kSlotCount> slotNote{};  // index into notes, or kNoNote
};

Performer& Of(void* user) { return *static_cast<Performer*>(user); }

void OnEventParsed(void* user, const core::SEVENT& event, std::int32_t streamOffset) {
  Performer& performer = Of(user);
  RecordParsedEvent(performer.offsets, streamOffset);
  if (performer.watcher && performer.watcher->eventParsed) performer.watcher->eventParsed(performer.watcher->user, event, streamOffset);
}

// The count goes up before the watcher is told, so whatever starts or ends from here to the next
// call carries the new tick.
void OnTickStarted(void* user) {
  Performer& performer = Of(user);
  ++performer.tick;
  if (performer.watcher && performer.watcher->tickStarted) performer.watcher->tickStarted(performer.watcher->user);
}

void OnGroupStarted(void* user, const core::SEVENT& head) {
  Performer& performer = Of(user);
  // Play starts once the whole stream is parsed: the notes are sized once, by its events.
  std::vector<SimulatedNote>& notes = performer.performance->notes;
  // The capacity is 0 only until the first reservation. The count takes in control events too, so
  // it may reserve more than the notes need.
  if (notes.capacity() == 0) notes.reserve(performer.offsets.count);
  // The group has to be entered before OffsetOfEvent is asked about its events, which it looks up
  // in the group entered last.
  EnterGroup(performer.offsets, head);
  for (const core::SEVENT* event = &head; event != nullptr; event = event->nextInGroup) {
    // Notes are not taken here but in OnSlotStarted, where their slot is known.
    if (event->kind != core::kControlEvent) continue;
    const std::int32_t offset = OffsetOfEvent(performer.offsets, *event);
    // Only the tempo keeps a value other than its operand, the byte after its token.
    std::int32_t written = event->value;
    // A tempo token at offset 100 has its operand at song[101]. When the offset is unknown (-1) or
    // the operand would lie past the song's end, the converted value stands in `written` as well.
    if (event->code == core::kTempoByte && offset >= 0 && static_cast<std::size_t>(offset) + 1 < performer.song.size()) {
      written = performer.song[static_cast<std::size_t>(offset) + 1];
    }
    performer.performance->controls.push_back(
        SimulatedControl{performer.tick, static_cast<std::uint8_t>(event->code), event->value, written, offset});
  }
  if (performer.watcher && performer.watcher->groupStarted) performer.watcher->groupStarted(performer.watcher->user, head);
}

void OnGroupTaken(void* user, const core::SEVENT& head, const core::SongContext& ctx) {
  Performer& performer = Of(user);
  if (performer.watcher && performer.watcher->groupTaken) performer.watcher->groupTaken(performer.watcher->user, head, ctx);
}

void OnSlotStarted(void* user, std::int32_t slotIndex, const core::SEVENT& event, const core::SongContext& ctx) {
  Performer& performer = Of(user);
  if (slotIndex >= 0 && slotIndex < songsim::kSlotCount) {
    const core::NoteSlot& slot = ctx.slots[slotIndex];
    // Cleared first, so that a rest leaves the slot without a note and its release ends nothing.
    performer.slotNote[static_cast<std::size_t>(slotIndex)] = kNoNote;
    if (slot.rest == 0) {
      // The size before the push is the index the new note is about to get. An index stays valid
      // when the vector grows, where a pointer would not.
      performer.slotNote[static_cast<std::size_t>(slotIndex)] = static_cast<std::int32_t>(performer.performance->notes.size());
      // The note is open from the start: `end` holds kNotReleased until OnSlotReleased sets it,
      // and keeps it if the run stops first.
      performer.performance->notes.push_back(SimulatedNote{performer.tick, kNotReleased,
                                                           OffsetOfEvent(performer.offsets, event),
                                                           static_cast<std::int8_t>(slot.track),
                                                           static_cast<std::uint8_t>(slot.note & 0x7F), slot.velocity});
    }
  }
  if (performer.watcher && performer.watcher->slotStarted) {
    performer.watcher->slotStarted(performer.watcher->user, slotIndex, event, ctx);
  }
}

void OnSlotContinued(void* user, std::int32_t slotIndex, const core::SEVENT& event, std::int32_t wasInUse,
                     const core::SongContext& ctx) {
  Performer& performer = Of(user);
  if (performer.watcher && performer.watcher->slotContinued) {
    performer.watcher->slotContinued(performer.watcher->user, slotIndex, event, wasInUse, ctx);
  }
}

// Null for a slot out of range or without an open note. The pointer leads into the notes vector,
// so it must be used before another note is pushed.
SimulatedNote* NoteOfSlot(Performer& performer, std::int32_t slotIndex) {
  if (slotIndex < 0 || slotIndex >= songsim::kSlotCount) return nullptr;
  const std::int32_t note = performer.slotNote[static_cast<std::size_t>(slotIndex)];
  return note == kNoNote ? nullptr : &performer.performance->notes[static_cast<std::size_t>(note)];
}

// A note-off does not end the note here; its end is the release of the slot.
void OnNoteOff(void* user, std::int32_t slotIndex) {
  Performer& performer = Of(user);
  if (performer.watcher && performer.watcher->noteOff) performer.watcher->noteOff(performer.watcher->user, slotIndex);
}

void OnSlotReleased(void* user, std::int32_t slotIndex) {
  Performer& performer = Of(user);
  if (SimulatedNote* note = NoteOfSlot(performer, slotIndex)) note->end = performer.tick;
  // Forgetting the note makes sure that a second release of the slot cannot move its end.
  if (slotIndex >= 0 && slotIndex < songsim::kSlotCount) performer.slotNote[static_cast<std::size_t>(slotIndex)] = kNoNote;
  if (performer.watcher && performer.watcher->slotReleased) performer.watcher->slotReleased(performer.watcher->user, slotIndex);
}

void OnError(void* user, std::int32_t code, const core::SEVENT* event, std::int32_t slotIndex) {
  Performer& performer = Of(user);
  if (performer.watcher && performer.watcher->errorReported) {
    performer.watcher->errorReported(performer.watcher->user, code, event, slotIndex);
  }
}

}  // namespace

SongsimPerformance PerformSongsim(std::span<const std::uint8_t> song, const songsim::SimulatorObserver* watcher) {
  SongsimPerformance performance;
  // The title and tracks come straight from the song's bytes, so they are filled in even when the
  // run does not load.
  const SongHeader header = DecodeSongHeader(song);
  std::copy(std::begin(header.title), std::end(header.title), performance.title);
  performance.tracks = header.tracks;
  Performer performer{&performance, song, watcher, {}, 0, {}};
  // The initializer left zeros, which would make every slot point at note 0.
  performer.slotNote.fill(kNoNote);
  songsim::SimulatorObserver observer{};
  observer.user = &performer;
  observer.eventParsed = OnEventParsed;
  observer.tickStarted = OnTickStarted;
  observer.groupStarted = OnGroupStarted;
  observer.groupTaken = OnGroupTaken;
  observer.slotStarted = OnSlotStarted;
  observer.slotContinued = OnSlotContinued;
  observer.noteOff = OnNoteOff;
  observer.slotReleased = OnSlotReleased;
  observer.errorReported = OnError;
  // The hooks write into `performance` and `performer` through pointers, so both locals must stay
  // in place until this call returns.
  performance.run = RunSongsim(song, &observer);
  performance.lastTick = performer.tick;
  return performance;
}

}  // namespace songkit
