#pragma once
// A hook for whoever drives the interpreter and wants to follow what it plays,
// such as a writer of Standard MIDI Files. Point the song context's
// interpreter.observer at one; every hook may stay null. The hooks only watch: the
// trace is the same with or without them.
//
// Timing, counted in clock steps (one tick each; interpreter.stepCount, which every
// record below carries as `step`): a channel message belongs to the step whose
// InterpretGroup call sends it; the note-offs of an advance belong to the step of that
// advance plus its `elapsed` ticks.
#include <cstdint>

#include "core/stream_tokens.h"

namespace songtest {

// A program change (2 bytes) or note-on (3 bytes), as it is appended to messageBytes.
struct ChannelMessage {
  const std::uint8_t* bytes;
  std::int32_t length;
  std::int32_t track;         // the song track whose note sent it
  std::int32_t streamOffset;  // file offset of that note's token
  std::int64_t step;
};

// What one AdvanceSlots wrote: note-off i is bytes[3i..3i+2], played by tracks[i]
// from the slot slots[i].
struct NoteOffBatch {
  const std::uint8_t* bytes;
  const std::int32_t* tracks;
  std::int32_t count;    // note-offs, 0 when the advance ended none
  std::int32_t elapsed;  // ticks the slots were advanced by
  const std::int32_t* slots;
  std::int64_t step;
};

// A control token: KeySignature (key code), Tempo (beats per minute as read),
// TimeSignature (code), Loudness (the loudness), MeasureBar (0).
struct ControlToken {
  core::TokenKind kind;
  std::int32_t value;
  std::int32_t streamOffset;  // file offset of the token's first byte
  std::int64_t step;
};

// What became of a note or rest token.
enum class NoteOutcome : std::uint8_t {
  Started,            // took a free slot (a new note or rest)
  ContinuedInUse,     // a tie-end note found its note sounding in a slot
  ContinuedFreeSlot,  // a tie-end note found a free slot still holding its note
  ContinuedNothing,   // a tie-end note found no slot with its note and took a free one
  NoSlot,             // every slot was in use: the ERROR line, the note is dropped
  NoTrack,            // its track nibble selects no track: the note is dropped
};

struct NoteToken {
  NoteOutcome outcome;
  std::int32_t streamOffset;  // file offset of the note's token
  std::int32_t slotIndex;     // -1 when dropped
  std::int32_t track;         // the track nibble
  std::int32_t note;          // after the accidental
  std::int64_t step;
};

// What became of a repeat token.
enum class RepeatOutcome : std::uint8_t {
  MarkPushed,  // a repeat start pushed its mark
  StackFull,   // a repeat start found the stack full: its mark is dropped
  NoStack,     // no repeat stack: repeats are not played
  Jumped,      // a repeat end counted its mark down to 0 and went back
  CountedDown, // a repeat end counted its mark down and went on
  NoMark,      // a repeat end found no mark
};

struct RepeatToken {
  RepeatOutcome outcome;
  std::int32_t streamOffset;  // file offset of the token
  std::int32_t count;         // the repeat start's count, or the mark's count after counting down
  std::int64_t step;
};

struct InterpreterObserver {
  void* user = nullptr;
  void (*channelMessage)(void* user, const ChannelMessage& message) = nullptr;
  void (*noteOffs)(void* user, const NoteOffBatch& batch) = nullptr;
  void (*controlToken)(void* user, const ControlToken& token) = nullptr;
  void (*noteToken)(void* user, const NoteToken& token) = nullptr;
  void (*repeatToken)(void* user, const RepeatToken& token) = nullptr;
};

}  // namespace songtest
