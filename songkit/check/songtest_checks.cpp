/*
 * Performs a song with the songtest interpreter and records problems in two stages: observer
 * callbacks catch those met while tokens are read, and the finished performance supplies
 * unplayable values and notes left sounding. The callbacks share a SongtestChecker whose slots
 * mirror the token that last set each interpreter slot. That mirror lets a batch of note-offs tell
 * a note that simply ended from a tie never continued. Each token callback also passes its offset
 * through ReadAgain once, which marks problems met in a repeated passage.
 */
#include "check/songtest_checks.h"

#include <algorithm>
#include <array>

#include "songtest/interpreter_context.h"
#include "play/songsim_run.h"
#include "play/songtest_performance.h"
#include "core/song_context.h"
#include "songtest/stream_interpreter.h"
#include "core/stream_tokens.h"

namespace songkit {
namespace {

using enum ProblemKind;

// The note a slot holds, as the token that set it last wrote it.
struct SlotOccupant {
  std::int32_t offset = kNoOffset;
  std::int16_t note = -1;
  std::int8_t track = 0;
  bool tieBegin = false;
  bool sounding = false;  // its note-on was sent
  // True if the token that last set the slot was then being read again in a repeat; a problem
  // found later at its note-off inherits this.
  bool onRepeat = false;
};

struct SongtestChecker {
  std::span<const std::uint8_t> song;
  std::vector<SongProblem>* problems = nullptr;
  std::array<core::TrackInfo, core::kTrackCount> tracks{};
  std::array<SlotOccupant, songtest::kSlotCount> slots{};
  // Every token is first read in stream order, so a token at or before the furthest
  // one read so far is being read again, in a repeated passage.
  std::int32_t furthestRead = -1;
};

SongtestChecker& Of(void* user) { return *static_cast<SongtestChecker*>(user); }

// The performance stops at the first step past kLastPlayableTick; a problem met in that
// step is placed at the last playable tick.
std::int32_t Tick(std::int64_t step) { return std::min(SongtestTick(step), kLastPlayableTick); }

// Call it once per token, since a second call with the same offset answers true. For offsets 10,
// 13, 16, 10, 19 the answers are false, false, false, true, false. Starting furthestRead at -1
// lets offset 0 count as a first reading.
bool ReadAgain(SongtestChecker& checker, std::int32_t offset) {
  const bool again = offset <= checker.furthestRead;
  checker.furthestRead = std::max(checker.furthestRead, offset);
  return again;
}

// The note token at `offset`, which the interpreter has read whole.
core::NoteFields NoteAt(const SongtestChecker& checker, std::int32_t offset) {
  const auto at = static_cast<std::size_t>(offset);
  // A note token takes three bytes; an offset that leaves fewer gives default fields and no read
  // past the song.
  if (offset < 0 || at + 3 > checker.song.size()) return core::NoteFields{};
  return core::DecodeNote(checker.song[at], checker.song[at + 1], checker.song[at + 2]);
}

// A problem of the note token at `offset`, whose note songtest plays as `note`.
SongProblem NoteProblem(ProblemKind kind, std::int32_t offset, std::int32_t tick, std::int32_t note, std::int32_t track,
                        bool rest) {
  SongProblem problem;
  problem.kind = kind;
  problem.program = CheckProgram::Songtest;
  problem.offset = offset;
  problem.tick = tick;
  problem.note = static_cast<std::int16_t>(note);
  problem.track = static_cast<std::int8_t>(track);
  problem.rest = rest;
  return problem;
}

// A problem of the note token at `offset`, read from the song.
SongProblem NoteProblemAt(const SongtestChecker& checker, ProblemKind kind, std::int32_t offset, std::int32_t tick) {
  const core::NoteFields fields = NoteAt(checker, offset);
  // The accidental is applied because the record holds the note as played, not as written.
  return NoteProblem(kind, offset, tick, songtest::NoteAfterAccidental(fields), fields.trackNibble,
                     fields.rest != 0);
}

std::int32_t ChannelOfNibble(const SongtestChecker& checker, std::int32_t nibble) {
  // A nibble outside the track table gives channel 0.
  return nibble >= 0 && nibble < core::kTrackCount ? checker.tracks[static_cast<std::size_t>(nibble)].channel : 0;
}

void OnNoteToken(void* user, const songtest::NoteToken& token) {
  SongtestChecker& checker = Of(user);
  const bool again = ReadAgain(checker, token.streamOffset);
  const core::NoteFields fields = NoteAt(checker, token.streamOffset);
  // SlotsFull is only a starting value; the outcomes that report a problem set their own kind, and
  // the others return before the record is stored.
  SongProblem problem = NoteProblem(SlotsFull, token.streamOffset, Tick(token.step), token.note, token.track, fields.rest != 0);
  problem.onRepeat = again;
  SlotOccupant* slot = token.slotIndex >= 0 && token.slotIndex < songtest::kSlotCount
                           ? &checker.slots[static_cast<std::size_t>(token.slotIndex)]
                           : nullptr;
  // A rest or a tie-end token sends no note-on of its own, so sounding is false for both.
  const SlotOccupant occupant{token.streamOffset, problem.note, problem.track, fields.tieBegin != 0,
                              fields.rest == 0 && fields.tieEnd == 0, again};
  switch (token.outcome) {
    case songtest::NoteOutcome::Started:
      if (slot != nullptr) *slot = occupant;
      return;
    case songtest::NoteOutcome::ContinuedInUse:
      if (slot != nullptr) {
        // sounding is left alone: the note-on came from the token that started the slot. Copying
        // the whole occupant would set it to false for a tie end, and a tie never continued would
        // then go unreported.
        slot->offset = occupant.offset;
        slot->tieBegin = occupant.tieBegin;
        slot->onRepeat = again;
      }
      return;
    case songtest::NoteOutcome::ContinuedFreeSlot: problem.kind = TieToFreeSlot; break;
    case songtest::NoteOutcome::ContinuedNothing:
      problem.kind = TieContinuesNothing;
      // The slot is taken although nothing was continued. As a tie end it is not sounding, so its
      // note-off will not add a second problem.
      if (slot != nullptr) *slot = occupant;
      break;
    case songtest::NoteOutcome::NoSlot: problem.kind = SlotsFull; break;
    case songtest::NoteOutcome::NoTrack: problem.kind = NoTrack; break;
  }
  problem.value = ChannelOfNibble(checker, token.track);
  checker.problems->push_back(problem);
}

void OnNoteOffs(void* user, const songtest::NoteOffBatch& batch) {
  SongtestChecker& checker = Of(user);
  for (std::int32_t i = 0; i < batch.count; ++i) {
    const std::int32_t slotIndex = batch.slots[i];
    if (slotIndex < 0 || slotIndex >= songtest::kSlotCount) continue;
    SlotOccupant& slot = checker.slots[static_cast<std::size_t>(slotIndex)];
    // A tied note that waited too long for its continuation: the advance ends it.
    if (slot.tieBegin && slot.sounding) {
      // The end lies elapsed ticks after the batch's step: a step at tick 96 with 12 elapsed
      // places the problem at 108. The note is read again from the song because the mirror keeps
      // only its last token's offset for this.
      SongProblem problem = NoteProblemAt(checker, TieNeverContinued, slot.offset, Tick(batch.step) + batch.elapsed);
      problem.onRepeat = slot.onRepeat;
      checker.problems->push_back(problem);
    }
    // Cleared for every valid slot in the batch, tied or not, so that the next note-off does not
    // see an old tie.
    slot = SlotOccupant{};
  }
}

// No problem comes from a control token here, so the answer is dropped and only furthestRead moves
// on.
void OnControlToken(void* user, const songtest::ControlToken& token) { ReadAgain(Of(user), token.streamOffset); }

void OnRepeatToken(void* user, const songtest::RepeatToken& token) {
  SongtestChecker& checker = Of(user);
  const bool again = ReadAgain(checker, token.streamOffset);
  SongProblem problem;
  problem.program = CheckProgram::Songtest;
  problem.offset = token.streamOffset;
  problem.tick = Tick(token.step);
  problem.value = token.count;
  problem.onRepeat = again;
  switch (token.outcome) {
    case songtest::RepeatOutcome::NoMark: problem.kind = RepeatEndWithoutStart; break;
    case songtest::RepeatOutcome::StackFull: problem.kind = RepeatStackFull; break;
    // Any other outcome is a repeat that works, and the record built above is discarded.
    default: return;
  }
  checker.problems->push_back(problem);
}

void AddUnplayable(SongtestChecker& checker, const Unplayable& unplayable) {
  // The kind given here is replaced in the switch, and the value below is the one that could not
  // be played.
  SongProblem problem = NoteProblemAt(checker, KeyRange, unplayable.streamOffset, unplayable.tick);
  switch (unplayable.kind) {
    case UnplayableKind::KeyOutOfRange: problem.kind = KeyRange; break;
    case UnplayableKind::VelocityHeld: problem.kind = VelocityRange; break;
    case UnplayableKind::ProgramOutOfRange: problem.kind = PatchRange; break;
  }
  problem.value = unplayable.value;
  checker.problems->push_back(problem);
}

}  // namespace

bool CheckSongtest(std::span<const std::uint8_t> song, std::vector<SongProblem>* problems,
                   const songtest::InterpreterObserver* also, SongtestPerformance* played) {
  SongtestChecker checker;
  checker.song = song;
  checker.problems = problems;
  const SongHeader header = DecodeSongHeader(song);
  std::copy(header.tracks.begin(), header.tracks.end(), std::begin(checker.tracks));
  songtest::InterpreterObserver watcher;
  watcher.user = &checker;
  watcher.noteOffs = OnNoteOffs;
  watcher.controlToken = OnControlToken;
  watcher.noteToken = OnNoteToken;
  watcher.repeatToken = OnRepeatToken;
  // The second entry may be null. The joined observer is built either way but used only when also
  // is given; otherwise the run gets the checker's own watcher.
  const std::array<const songtest::InterpreterObserver*, 2> both{&watcher, also};
  const songtest::InterpreterObserver joined = JoinedWatchers(both);
  SongtestPerformance performance = PerformSongtest(song, also != nullptr ? &joined : &watcher);
  // On failure played is left untouched.
  if (!performance.loaded) return false;
  // These problems follow those of the callbacks, and notes left sounding come last, so the list
  // is not in order of ticks.
  for (const Unplayable& unplayable : performance.unplayable) AddUnplayable(checker, unplayable);
  for (const PlayedNote& note : performance.notes) {
    if (note.end != kStillSounding) continue;
    SongProblem problem = NoteProblemAt(checker, NoNoteOff, note.streamOffset, note.start);
    // For a note without an end, value is the key that keeps sounding and detail its channel.
    problem.value = note.key;
    problem.detail = note.channel;
    problems->push_back(problem);
  }
  // Moving the performance out comes last because both loops above read from it.
  if (played != nullptr) *played = std::move(performance);
  return true;
}

}  // namespace songkit
