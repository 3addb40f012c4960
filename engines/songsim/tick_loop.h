#pragma once
// The tick clock of the simulation and the two stages that play the song: the
// pre-roll takes groups until something sounds, the play stage ticks to the end.
#include <cstdint>

#include "core/song_context.h"

namespace songsim {

// The conditions that end a run with status 1. Nothing is printed after them.
enum class FatalEnding : std::uint8_t {
  None,
  SongEndedWhileSounding,  // the song-end event was taken while slots were in use
  SlotPastItsEnd,          // a slot other than a tie begin went one tick past its end
  CountdownRanOut,         // the tick countdown fell below -1000
};

struct AgeResult {
  std::int32_t tiedNoteRanOut;  // 1 when a tie-begin slot reached 0 on this tick
  FatalEnding fatal;
};

// Lowers every sounding slot by one tick: NOTE OFF two ticks before the end,
// release at the end, errors 1 and 3 for slots that outlive it.
AgeResult AgeSlots(core::SongContext* ctx);

// The values PlayTick returns.
inline constexpr std::int32_t kSongOver = 0;
inline constexpr std::int32_t kTicked = 1;
inline constexpr std::int32_t kGroupsTaken = 2;

struct TickResult {
  std::int32_t result;  // kSongOver, kTicked or kGroupsTaken; meaningless when fatal
  FatalEnding fatal;
};

// One tick: ages the slots, then takes groups when the countdown is 0 or a tied
// note has run out.
TickResult PlayTick(core::SongContext* ctx);

// Takes groups until a slot is in use or the song has ended, then dumps the slots.
void PreRollStage(core::SongContext* ctx);

// Plays from the Play Song banner to the Stop Song banner, or to a fatal ending.
FatalEnding PlayStage(core::SongContext* ctx);

}  // namespace songsim
