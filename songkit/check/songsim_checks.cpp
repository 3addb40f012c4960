/*
 * Plays a song on the simulator and turns what its observer callbacks report into SongProblem
 * records. One SongsimChecker, passed to the callbacks as the user pointer, mirrors what each slot
 * holds, counts ticks and remembers the group being taken, because a slot error arrives with only
 * a slot index. The record of a tied note's Error:1 is written at once and amended later through
 * its index, when the note is continued or cut. The fatal ending is added after the run, from the
 * state the callbacks left.
 */
#include "check/songsim_checks.h"

#include <algorithm>
#include <array>

#include "songsim/note_slots.h"
#include "play/songsim_run.h"
#include "core/song_context.h"
#include "core/stream_tokens.h"

namespace songkit {
namespace {

using enum ProblemKind;

// Marks the absence of a record index; 0 cannot serve, as it is the index of the first record.
constexpr std::int32_t kNoProblem = -1;

// The note or rest a slot holds, as the token that set it last wrote it.
struct HeldNote {
  // These defaults describe an unknown note, and a fatal ending whose cause was not found is
  // recorded with them.
  std::int32_t offset = kNoOffset;
  std::int16_t note = -1;
  std::int8_t track = 0;  // the track nibble
  bool rest = false;
  bool tieBegin = false;
  bool noTime = false;  // its duration lasts 0 ticks
  std::int16_t durationCode = 0;
};

struct SlotWatch {
  HeldNote held;
  bool inUse = false;
  // An index and not a pointer, because a later push_back may move the records.
  std::int32_t waitingProblem = kNoProblem;  // its Error:1, while it waits for its continuation
  std::int32_t errorOneTick = 0;
};

struct SongsimChecker {
  std::vector<SongProblem>* problems = nullptr;
  EventOffsets offsets;
  std::array<core::TrackInfo, core::kTrackCount> tracks{};
  std::array<SlotWatch, songsim::kSlotCount> slots{};
  // Raised at the start of each tick, so whatever happens in the first tick is recorded at 1.
  std::int32_t tick = 0;
  std::int32_t songEndOffset = kNoOffset;
  std::int32_t lastErrorOneSlot = -1;
  // The group being taken: its first event and its first note of no time.
  HeldNote groupHead;
  HeldNote groupNoTimeNote;
  bool groupHasNoTimeNote = false;
  // The last group that left the tick countdown at 0; once the countdown is below 0
  // nothing sets it again, so that group is why it runs out.
  HeldNote countdownCulprit;
  bool hasCountdownCulprit = false;
};

SongsimChecker& Of(void* user) { return *static_cast<SongsimChecker*>(user); }

HeldNote NoteOf(const SongsimChecker& checker, const core::SEVENT& event) {
  HeldNote held;
  held.offset = OffsetOfEvent(checker.offsets, event);
  // An event that is no note, such as a control heading a group, keeps only its offset; note stays
  // -1 and track 0.
  if (event.kind != core::kNoteEvent) return held;
  held.note = static_cast<std::int16_t>(event.code);
  // The event counts tracks one lower than the nibble, so event track 0 is held as nibble 1.
  held.track = static_cast<std::int8_t>(event.track + 1);
  held.rest = event.flags.rest != 0;
  held.tieBegin = event.flags.tieBegin != 0;
  held.noTime = core::DurationTicks(event.value) == 0;
  held.durationCode = static_cast<std::int16_t>(event.value);
  return held;
}

// Returns the index of the new record so that callers can complete it. Its value starts as the
// duration code; several callers replace that with a channel, a tick count or a slot count.
std::int32_t AddNoteProblem(SongsimChecker& checker, ProblemKind kind, const HeldNote& held) {
  SongProblem problem;
  problem.kind = kind;
  problem.program = CheckProgram::Songsim;
  problem.offset = held.offset;
  problem.tick = checker.tick;
  problem.note = held.note;
  problem.track = held.track;
  problem.rest = held.rest;
  problem.value = held.durationCode;
  checker.problems->push_back(problem);
  return static_cast<std::int32_t>(checker.problems->size() - 1);
}

// The reference holds only until the next AddNoteProblem, which may reallocate the vector.
SongProblem& ProblemAt(SongsimChecker& checker, std::int32_t index) {
  return (*checker.problems)[static_cast<std::size_t>(index)];
}

SlotWatch* SlotOf(SongsimChecker& checker, std::int32_t slotIndex) {
  if (slotIndex < 0 || slotIndex >= songsim::kSlotCount) return nullptr;
  return &checker.slots[static_cast<std::size_t>(slotIndex)];
}

void OnEventParsed(void* user, const core::SEVENT& event, std::int32_t streamOffset) {
  SongsimChecker& checker = Of(user);
  RecordParsedEvent(checker.offsets, streamOffset);
  // AddFatalEnding has no event to point at when the song ends while notes sound, so the offset of
  // the mark is kept here.
  if (event.kind == core::kControlEvent && event.code == core::kSongEndByte) checker.songEndOffset = streamOffset;
}

void OnTickStarted(void* user) { ++Of(user).tick; }

void OnGroupStarted(void* user, const core::SEVENT& head) {
  SongsimChecker& checker = Of(user);
  // EnterGroup takes in the new head before NoteOf looks up that head's offset.
  EnterGroup(checker.offsets, head);
  checker.groupHead = NoteOf(checker, head);
  checker.groupHasNoTimeNote = false;
}

void OnGroupTaken(void* user, const core::SEVENT& /*head*/, const core::SongContext& ctx) {
  SongsimChecker& checker = Of(user);
  // A note of no time is blamed before the group's head, which may be a longer note or a control.
  // A positive countdown clears the culprit, and a negative one leaves it: after groups that leave
  // 0 and then -1, the first is still named.
  if (ctx.tickCountdown == 0) {
    checker.countdownCulprit = checker.groupHasNoTimeNote ? checker.groupNoTimeNote : checker.groupHead;
    checker.hasCountdownCulprit = true;
  } else if (ctx.tickCountdown > 0) {
    checker.hasCountdownCulprit = false;
  }
}

void OnSlotStarted(void* user, std::int32_t slotIndex, const core::SEVENT& event, const core::SongContext& /*ctx*/) {
  SongsimChecker& checker = Of(user);
  const HeldNote held = NoteOf(checker, event);
  // Only the first note of no time in the group is kept; later ones do not replace it.
  if (held.noTime && !checker.groupHasNoTimeNote) {
    checker.groupNoTimeNote = held;
    checker.groupHasNoTimeNote = true;
  }
  // The whole watch is replaced, so a record still waiting from the slot's former note cannot be
  // amended by a continuation of this one.
  if (SlotWatch* slot = SlotOf(checker, slotIndex)) *slot = SlotWatch{held, true, kNoProblem, 0};
}

void OnSlotContinued(void* user, std::int32_t slotIndex, const core::SEVENT& event, std::int32_t wasInUse,
                     const core::SongContext& ctx) {
  SongsimChecker& checker = Of(user);
  const HeldNote held = NoteOf(checker, event);
  if (wasInUse == 0) {
    const std::int32_t index = AddNoteProblem(checker, TieToFreeSlot, held);
    // For a tie into a free slot the value is the slot's channel in place of the duration code.
    // The mirrored slot is left as it was.
    ProblemAt(checker, index).value = ctx.slots[slotIndex].channel;
    return;
  }
  SlotWatch* slot = SlotOf(checker, slotIndex);
  if (slot == nullptr) return;
  if (slot->waitingProblem != kNoProblem) {
    SongProblem& waited = ProblemAt(checker, slot->waitingProblem);
    waited.detail = static_cast<std::int32_t>(TieFate::Continued);
    // The value counts ticks from the note's end: with Error:1 at tick 49 and the continuation at
    // tick 52 it is 52 - 49 + 1 = 4.
    waited.value = checker.tick - slot->errorOneTick + 1;  // Error:1 comes one tick past the end
    slot->waitingProblem = kNoProblem;
  }
  // The slot keeps its note, track and rest; the continuation sets its time and tie.
  slot->held.offset = held.offset;
  // If the continuation begins a tie itself, the slot may wait once more, and a new Error:1 then
  // gets its own record.
  slot->held.tieBegin = held.tieBegin;
  slot->held.noTime = held.noTime;
  slot->held.durationCode = held.durationCode;
}

void OnSlotReleased(void* user, std::int32_t slotIndex) {
  if (SlotWatch* slot = SlotOf(Of(user), slotIndex)) {
    // held is not cleared, so AddFatalEnding can still describe the slot of the last Error:1 after
    // its release.
    slot->inUse = false;
    slot->waitingProblem = kNoProblem;
  }
}

void OnError(void* user, std::int32_t code, const core::SEVENT* event, std::int32_t slotIndex) {
  SongsimChecker& checker = Of(user);
  // These two codes are explained by what the slot holds, and the event is not looked at. The
  // codes handled further down need the event and return without one.
  if (code == songsim::kErrorSlotPastItsEnd || code == songsim::kErrorSlotNeverReleased) {
    SlotWatch* slot = SlotOf(checker, slotIndex);
    if (slot == nullptr) return;
    if (code == songsim::kErrorSlotPastItsEnd) {
      const std::int32_t index = AddNoteProblem(checker, Error1, slot->held);
      // SongEnded is provisional for a tied note: it stands unless OnSlotContinued or an Error:3
      // changes it through waitingProblem. A note without a tie begin gets its final fate here and
      // is not waited for.
      ProblemAt(checker, index).detail =
          static_cast<std::int32_t>(slot->held.tieBegin ? TieFate::SongEnded : TieFate::Fatal);
      if (slot->held.tieBegin) slot->waitingProblem = index;
      slot->errorOneTick = checker.tick;
      checker.lastErrorOneSlot = slotIndex;
      return;
    }
    // A duration of 0 ticks is taken as the cause even if the note also begins a tie.
    const std::int32_t index = AddNoteProblem(checker, Error3, slot->held);
    ProblemAt(checker, index).detail = static_cast<std::int32_t>(
        slot->held.noTime ? NeverReleasedCause::NoTime : NeverReleasedCause::TieNeverContinued);
    // The same note may have had an Error:1 earlier, and that record now learns that its wait was
    // cut.
    if (slot->waitingProblem != kNoProblem) {
      ProblemAt(checker, slot->waitingProblem).detail = static_cast<std::int32_t>(TieFate::Cut);
      slot->waitingProblem = kNoProblem;
    }
    return;
  }
  if (event == nullptr) return;
  const HeldNote held = NoteOf(checker, *event);
  switch (code) {
    case songsim::kErrorTiedNoteNotFound: {
      const std::int32_t index = AddNoteProblem(checker, Error2, held);
      // The value becomes the channel of the event's track; for a track outside the table it stays
      // the duration code.
      if (event->track >= 0 && event->track < core::kTrackCount) {
        ProblemAt(checker, index).value = checker.tracks[static_cast<std::size_t>(event->track)].channel;
      }
      break;
    }
    case songsim::kErrorNoFreeSlot: AddNoteProblem(checker, Error4, held); break;
    case songsim::kErrorNoSuchTrack: AddNoteProblem(checker, Error5, held); break;
    default: break;
  }
}

// Each ending finds its cause in a different part of the state: the song-end mark, the slot of the
// last Error:1, or the group that left the countdown at 0. Without such a slot or group the
// problem is still added, but with no note.
void AddFatalEnding(SongsimChecker& checker, songsim::FatalEnding ending) {
  HeldNote cause;
  std::int32_t value = 0;
  switch (ending) {
    case songsim::FatalEnding::None: return;
    case songsim::FatalEnding::SongEndedWhileSounding:
      cause.offset = checker.songEndOffset;
      // Counts the slots still in use, so three notes sounding at the end of the song give the
      // value 3.
      value = static_cast<std::int32_t>(
          std::count_if(checker.slots.begin(), checker.slots.end(), [](const SlotWatch& slot) { return slot.inUse; }));
      break;
    case songsim::FatalEnding::SlotPastItsEnd:
      if (const SlotWatch* slot = SlotOf(checker, checker.lastErrorOneSlot)) cause = slot->held;
      break;
    case songsim::FatalEnding::CountdownRanOut:
      if (checker.hasCountdownCulprit) cause = checker.countdownCulprit;
      break;
  }
  const std::int32_t index = AddNoteProblem(checker, Fatal, cause);
  SongProblem& problem = ProblemAt(checker, index);
  problem.detail = static_cast<std::int32_t>(ending);
  problem.value = ending == songsim::FatalEnding::SongEndedWhileSounding ? value : cause.durationCode;
}

}  // namespace

bool CheckSongsim(std::span<const std::uint8_t> song, std::vector<SongProblem>* problems) {
  SongsimChecker checker;
  checker.problems = problems;
  const SongHeader header = DecodeSongHeader(song);
  std::copy(header.tracks.begin(), header.tracks.end(), std::begin(checker.tracks));
  songsim::SimulatorObserver observer{};
  // The observer points at a local checker, which is enough because the callbacks run inside
  // RunSongsim.
  observer.user = &checker;
  observer.eventParsed = OnEventParsed;
  observer.tickStarted = OnTickStarted;
  observer.groupStarted = OnGroupStarted;
  observer.groupTaken = OnGroupTaken;
  observer.slotStarted = OnSlotStarted;
  observer.slotContinued = OnSlotContinued;
  observer.slotReleased = OnSlotReleased;
  observer.errorReported = OnError;
  const SongsimRun run = RunSongsim(song, &observer);
  if (!run.loaded) return false;
  // Has to follow the run, since it reads the final slots, and it makes the fatal ending the last
  // problem appended.
  AddFatalEnding(checker, run.outcome.fatalEnding);
  return true;
}

}  // namespace songkit
