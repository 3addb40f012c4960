#pragma once
// A hook for whoever drives the simulator and wants to follow what it meets, such as
// a checker of songs or a drawing of what they play. Point the song context's observer
// at one; every hook may stay null. The hooks only watch: the trace is the same with or
// without them.
//
// Time is counted in ticks: groups taken by the pre-roll are at tick 0, and each
// PlayTick is one tick more, announced by tickStarted before it ages the slots.
#include <cstdint>

#include "core/event_record.h"
#include "core/song_context.h"

namespace songsim {

struct SimulatorObserver {
  void* user = nullptr;
  // Parse stage: each event as it is made, in stream order, with its token's file offset.
  void (*eventParsed)(void* user, const core::SEVENT& event, std::int32_t streamOffset) = nullptr;
  // The start of each PlayTick.
  void (*tickStarted)(void* user) = nullptr;
  // A group is about to be taken: its events follow from `head`.
  void (*groupStarted)(void* user, const core::SEVENT& head) = nullptr;
  // The group has been taken and applied (the countdown is set by then).
  void (*groupTaken)(void* user, const core::SEVENT& head, const core::SongContext& ctx) = nullptr;
  // A new note or rest took the slot and filled it.
  void (*slotStarted)(void* user, std::int32_t slotIndex, const core::SEVENT& event,
                      const core::SongContext& ctx) = nullptr;
  // A tie-end note continued the slot; `wasInUse` is 0 when the slot it found was free.
  void (*slotContinued)(void* user, std::int32_t slotIndex, const core::SEVENT& event, std::int32_t wasInUse,
                        const core::SongContext& ctx) = nullptr;
  // The NOTE OFF line of the slot.
  void (*noteOff)(void* user, std::int32_t slotIndex) = nullptr;
  // The slot was released.
  void (*slotReleased)(void* user, std::int32_t slotIndex) = nullptr;
  // An Error line. `event` is the note that caused it for codes 2, 4 and 5 (else null);
  // `slotIndex` is the slot for codes 1 and 3 (else -1).
  void (*errorReported)(void* user, std::int32_t code, const core::SEVENT* event, std::int32_t slotIndex) = nullptr;
};

}  // namespace songsim
