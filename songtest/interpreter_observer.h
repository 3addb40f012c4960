#pragma once
// A hook for whoever drives the interpreter and wants to follow what it plays,
// such as a writer of Standard MIDI Files. Point interpreter.observer at one;
// every hook may stay null. The hooks only watch: the trace is the same with
// or without them.
//
// Timing, counted in clock steps (ClockStep calls, one tick each): a channel
// message belongs to the step whose InterpretGroup call sends it; the note-offs
// of an advance belong to the step of that advance plus its `elapsed` ticks.
#include <cstdint>

#include "stream_tokens.h"

namespace songtest {

// A program change (2 bytes) or note-on (3 bytes), as it is appended to messageBytes.
struct ChannelMessage {
  const std::uint8_t* bytes;
  std::int32_t length;
  std::int32_t track;         // the song track whose note sent it
  std::int32_t streamOffset;  // file offset of that note's token
};

// What one AdvanceSlots wrote: note-off i is bytes[3i..3i+2], played by tracks[i].
struct NoteOffBatch {
  const std::uint8_t* bytes;
  const std::int32_t* tracks;
  std::int32_t count;    // note-offs, 0 when the advance ended none
  std::int32_t elapsed;  // ticks the slots were advanced by
};

// A KeySignature (key code), Tempo (beats per minute as read) or TimeSignature (code) token.
struct ControlToken {
  core::TokenKind kind;
  std::int32_t value;
  std::int32_t streamOffset;  // file offset of the token's first byte
};

struct InterpreterObserver {
  void* user = nullptr;
  void (*channelMessage)(void* user, const ChannelMessage& message) = nullptr;
  void (*noteOffs)(void* user, const NoteOffBatch& batch) = nullptr;
  void (*controlToken)(void* user, const ControlToken& token) = nullptr;
};

}  // namespace songtest
