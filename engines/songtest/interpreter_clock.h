#pragma once
// The interpreter's clock: one tick per ClockStep, a group read whenever the
// countdown runs out, and the draining of sounding notes after the song's end.
#include <cstdint>

#include "songtest/interpreter_context.h"

namespace songtest {

// One tick. 1 while the song goes on; 0 from the step that reads the song's end on.
std::int32_t ClockStep(SongContext* ctx);
// After the song's end: advances the slots to the nearest note end, or marks the song drained.
void AdvanceToNextEnd(SongContext* ctx);
// Marks the note-off buffer as empty; its bytes stay until the next advance.
void ResetNoteOffs(SongContext* ctx);

// Runs at once the steps ahead that do not read the stream, as ClockStep would run
// them one by one (the note-offs reset three steps before a group included): the
// countdown, the step count and the note-offs end up the same.
void SkipQuietSteps(SongContext* ctx);

}  // namespace songtest
