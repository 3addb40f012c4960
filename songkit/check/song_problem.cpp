/*
 * Gives each problem kind its text name and its level from one constant table, whose rows are
 * found by using the kind's numeric value as the index.
 */
#include "songkit/check.h"

namespace songkit {
namespace {

using enum ProblemKind;
using enum ProblemLevel;

// Rows stand in the order of the ProblemKind enumerators. A row moved out of place would still
// build but give its kind another kind's name and level.
constexpr ProblemKindInfo kKinds[] = {
    {Error1, "error-1", Error},
    {Error2, "error-2", Error},
    {Error3, "error-3", Error},
    {Error4, "error-4", Error},
    {Error5, "error-5", Error},
    {SlotsFull, "slots-full", Error},
    {NoTrack, "no-track", Error},
    {NoSongEnd, "no-song-end", Error},
    {Fatal, "fatal", Error},
    {TieToFreeSlot, "tie-to-free-slot", Error},
    {TieContinuesNothing, "tie-continues-nothing", Error},
    {TieNeverContinued, "tie-never-continued", Warning},
    {NoNoteOff, "no-note-off", Warning},
    {KeyRange, "key-range", Error},
    {VelocityRange, "velocity-range", Warning},
    {PatchRange, "patch-range", Warning},
    {RepeatEndWithoutStart, "repeat-end-without-start", Warning},
    {RepeatStackFull, "repeat-stack-full", Warning},
    {TempoZero, "tempo-zero", Warning},
    {UnknownDuration, "unknown-duration", Warning},
    {ZeroDuration, "zero-duration", Warning},
    {UnknownKey, "unknown-key", Warning},
    {UnknownTime, "unknown-time", Warning},
    {OctaveCode, "octave-code", Warning},
    {RepeatCount, "repeat-count", Warning},
    {BytesAfterEnd, "bytes-after-end", Warning},
    {Unreadable, "unreadable", Error},
    {Text, "text", Error},
};

// Text has to stay the last enumerator. A kind put before it without a row here, or a row without
// a kind, stops the build.
static_assert(static_cast<std::size_t>(Text) + 1 == std::size(kKinds));

}  // namespace

std::string_view LevelName(ProblemLevel level) { return level == Error ? "error" : "warning"; }

std::span<const ProblemKindInfo> ProblemKinds() { return kKinds; }

// The index is not range-checked, so kind must be a declared enumerator.
const ProblemKindInfo& InfoOf(ProblemKind kind) { return kKinds[static_cast<std::size_t>(kind)]; }

}  // namespace songkit
