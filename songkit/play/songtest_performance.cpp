/*
 * Plays a song on the interpreter and turns its messages into notes, program changes and control
 * events with ticks. Each hook that records something first ends the notes due by its tick, then
 * records its own, and last passes the call to the caller's watcher. Note-offs for a later tick
 * wait in a list, as the interpreter reports them at the start of the advance they close. After
 * the last clock step that list is emptied and the end tick is settled. The rest joins two
 * watchers into one and words the warnings for what could not be played.
 */
#include "play/songtest_performance.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <limits>

#include "songtest/interpreter_clock.h"
#include "songtest/interpreter_context.h"
#include "core/repeat_stack.h"

namespace songkit {
namespace {

constexpr std::uint8_t kStatusKindMask = 0xF0;
constexpr std::uint8_t kChannelMask = 0x0F;
constexpr std::uint8_t kProgramChangeStatus = 0xC0;
constexpr std::int32_t kHighestDataValue = 127;
constexpr std::int32_t kLowestVelocity = 1;  // a note-on of velocity 0 would read as a note-off
constexpr std::int32_t kChannelCount = 16;
constexpr std::int32_t kKeyCount = 128;
// Index 0 is a real note, so a silent key needs a value below it.
constexpr std::int32_t kNotSounding = -1;
// Keys reach from -24 to 151 (note 0..127, transposed by at most two octaves); the
// interpreter sends their low byte.
constexpr std::int32_t kHighestTransposedKey = 127 + 24;

struct NoteOff {
  std::int32_t tick;
  std::uint8_t channel;
  std::uint8_t key;
};

// Turns the interpreter's messages into notes as they arrive. Everything arrives in
// the order of its tick but the note-offs of an advance, which fall due when the
// advance's time has passed: they wait in `pending` until then.
struct Performer {
  SongtestPerformance* performance;
  const songtest::InterpreterObserver* watcher;
  // Indexed by channel * 128 + key: channel 2 and key 60 share entry 316.
  std::array<std::int32_t, kChannelCount * kKeyCount> sounding;  // index into notes, or kNotSounding
  std::vector<NoteOff> pending;
  // Notes and program changes draw from this one counter, so their order within a tick can be told
  // afterwards.
  std::int32_t sequence = 0;
  std::int32_t lastNoteOffTick = 0;  // of every note-off sent, those of keys left out included
};

void EndNote(Performer& performer, const NoteOff& off) {
  // A reference, so that clearing it below marks the key silent in the table itself.
  std::int32_t& playing = performer.sounding[off.channel * kKeyCount + off.key];
  if (playing == kNotSounding) return;  // a note-off of a key that is not sounding ends nothing
  performer.performance->notes[static_cast<std::size_t>(playing)].end = off.tick;
  playing = kNotSounding;
}

// Note-offs that are due by `tick` sound before anything at that tick, in the order of their ticks.
void EndDueNotes(Performer& performer, std::int32_t tick) {
  if (performer.pending.empty()) return;
  // Batches may fall due in another order than they came, so the list is sorted to bring the due
  // ones to the front. Note-offs of one tick keep the order they were sent in.
  std::stable_sort(performer.pending.begin(), performer.pending.end(),
                   [](const NoteOff& a, const NoteOff& b) { return a.tick < b.tick; });
  // With ticks 96, 48 and 120 waiting and `tick` at 96, the sorted list is 48, 96, 120: the first
  // two end their notes and are erased, and 120 stays.
  std::size_t due = 0;
  while (due < performer.pending.size() && performer.pending[due].tick <= tick) EndNote(performer, performer.pending[due++]);
  performer.pending.erase(performer.pending.begin(), performer.pending.begin() + static_cast<std::ptrdiff_t>(due));
}

// Undoes the cut to a low byte. Negative keys arrive as 232 to 255, above the highest real key of
// 151, so the two ranges cannot meet: 250 becomes -6, while 140 stays 140.
std::int32_t TransposedKey(std::uint8_t keyByte) {
  return keyByte > kHighestTransposedKey ? keyByte - 256 : keyByte;
}

// Adds a note that stays open until EndNote or another note-on of the same key and channel closes
// it. A key above 127 is reported and gets no note, and so takes no sequence number.
void StartNote(Performer& performer, const songtest::ChannelMessage& message, std::int32_t tick) {
  SongtestPerformance& performance = *performer.performance;
  const auto channel = static_cast<std::uint8_t>(message.bytes[0] & kChannelMask);
  const std::uint8_t key = message.bytes[1];
  if (key > kHighestDataValue) {
    performance.unplayable.push_back(
        Unplayable{UnplayableKind::KeyOutOfRange, tick, message.streamOffset, TransposedKey(key)});
    return;
  }
  // The byte is read as signed, so 200 becomes -56 and is held at 1, as is 0. A signed byte cannot
  // exceed 127, so only the lower bound ever takes effect. The note is still played, and the raw
  // value is what gets reported.
  const std::int32_t rawVelocity = static_cast<std::int8_t>(message.bytes[2]);
  const std::int32_t velocity = std::clamp(rawVelocity, kLowestVelocity, kHighestDataValue);
  if (velocity != rawVelocity) {
    performance.unplayable.push_back(Unplayable{UnplayableKind::VelocityHeld, tick, message.streamOffset, rawVelocity});
  }
  std::int32_t& playing = performer.sounding[channel * kKeyCount + key];
  // A new note-on of a sounding key ends the note there, as on any MIDI instrument.
  if (playing != kNotSounding) performance.notes[static_cast<std::size_t>(playing)].end = tick;
  // The size before the push is the new note's index. `playing` refers to the `sounding` table, so
  // growth of the notes vector does not disturb it.
  playing = static_cast<std::int32_t>(performance.notes.size());
  performance.notes.push_back(PlayedNote{tick, kStillSounding, performer.sequence++, message.streamOffset,
                                         static_cast<std::int8_t>(message.track), channel, key,
                                         static_cast<std::uint8_t>(velocity)});
}

// The program comes from the patch of the message's track, not from the message's data byte.
// Patches count from 1: patch 1 gives program 0, while patch 0 gives -1 and patch 129 gives 128,
// both of which are reported and left out.
void ChangeProgram(Performer& performer, const songtest::ChannelMessage& message, std::int32_t tick) {
  SongtestPerformance& performance = *performer.performance;
  // Without a header track there is no patch to look up, so the message is dropped with no report.
  if (message.track < 0 || message.track >= core::kTrackCount) return;
  const std::int32_t patch = performance.tracks[static_cast<std::size_t>(message.track)].patch;
  const std::int32_t program = patch - 1;
  if (program < 0 || program > kHighestDataValue) {
    performance.unplayable.push_back(Unplayable{UnplayableKind::ProgramOutOfRange, tick, message.streamOffset, patch});
    return;
  }
  const auto channel = static_cast<std::uint8_t>(message.bytes[0] & kChannelMask);
  performance.programChanges.push_back(PlayedProgramChange{tick, performer.sequence++, message.streamOffset,
                                                           static_cast<std::int8_t>(message.track), channel,
                                                           static_cast<std::uint8_t>(program)});
}

void OnChannelMessage(void* user, const songtest::ChannelMessage& message) {
  auto& performer = *static_cast<Performer*>(user);
  const std::int32_t tick = SongtestTick(message.step);
  // Must come before StartNote: a note-off due at this tick would otherwise end the new note of
  // the same key instead of the old one.
  EndDueNotes(performer, tick);
  if ((message.bytes[0] & kStatusKindMask) == kProgramChangeStatus) {
    ChangeProgram(performer, message, tick);
  } else {
    // Whatever is not a program change is taken as a note-on; note-offs come through OnNoteOffs.
    StartNote(performer, message, tick);
  }
  if (performer.watcher != nullptr && performer.watcher->channelMessage != nullptr) {
    performer.watcher->channelMessage(performer.watcher->user, message);
  }
}

void OnNoteOffs(void* user, const songtest::NoteOffBatch& batch) {
  auto& performer = *static_cast<Performer*>(user);
  const std::int32_t now = SongtestTick(batch.step);
  EndDueNotes(performer, now);
  // Taken before the loop skips any key, so that a note-off of a key left out still counts towards
  // the song's end.
  if (batch.count > 0) performer.lastNoteOffTick = std::max(performer.lastNoteOffTick, now + batch.elapsed);
  for (std::int32_t i = 0; i < batch.count; ++i) {
    // The batch is packed at three bytes a message: status, key and velocity.
    const std::uint8_t* bytes = batch.bytes + 3 * i;
    const std::uint8_t key = bytes[1];
    if (key > kHighestDataValue) continue;  // its note-on was left out too
    const NoteOff off{now + batch.elapsed, static_cast<std::uint8_t>(bytes[0] & kChannelMask), key};
    // In a batch at tick 40 with 8 ticks elapsed, the note-offs wait for tick 48. A note-on at 48
    // then finds the old note already ended.
    if (batch.elapsed > 0) {
      performer.pending.push_back(off);
    } else {
      EndNote(performer, off);  // an advance by 0 ticks ends its notes after the call's messages
    }
  }
  if (performer.watcher != nullptr && performer.watcher->noteOffs != nullptr) {
    performer.watcher->noteOffs(performer.watcher->user, batch);
  }
}

void OnControlToken(void* user, const songtest::ControlToken& token) {
  auto& performer = *static_cast<Performer*>(user);
  const std::int32_t tick = SongtestTick(token.step);
  // Keeps the table of sounding keys up to date at this tick, as the other recording hooks do.
  EndDueNotes(performer, tick);
  performer.performance->controls.push_back(PlayedControl{tick, token.kind, token.value, token.streamOffset});
  if (performer.watcher != nullptr && performer.watcher->controlToken != nullptr) {
    performer.watcher->controlToken(performer.watcher->user, token);
  }
}

// Nothing is recorded from note tokens; notes are taken from the channel messages. The token only
// goes on to the watcher.
void OnNoteToken(void* user, const songtest::NoteToken& token) {
  const auto& performer = *static_cast<const Performer*>(user);
  if (performer.watcher != nullptr && performer.watcher->noteToken != nullptr) {
    performer.watcher->noteToken(performer.watcher->user, token);
  }
}

void OnRepeatToken(void* user, const songtest::RepeatToken& token) {
  const auto& performer = *static_cast<const Performer*>(user);
  if (performer.watcher != nullptr && performer.watcher->repeatToken != nullptr) {
    performer.watcher->repeatToken(performer.watcher->user, token);
  }
}

// Runs the interpreter to its end and fills in everything but `loaded`, `repeatsUnavailable` and
// the reserved room for notes. The context must be loaded, and its repeat stack set, before the
// call.
void Play(songtest::SongContext* ctx, Performer& performer) {
  SongtestPerformance& performance = *performer.performance;
  songtest::GetSongParameters(ctx);
  songtest::InitTrackMask(ctx);
  std::memcpy(performance.title, ctx->title, sizeof performance.title);
  // ChangeProgram looks up patches in this copy, so it has to be filled before the first clock
  // step.
  std::copy(std::begin(ctx->tracks), std::end(ctx->tracks), performance.tracks.begin());
  const songtest::InterpreterObserver observer{&performer, OnChannelMessage, OnNoteOffs, OnControlToken, OnNoteToken,
                                               OnRepeatToken};
  songtest::InterpreterState& interpreter = ctx->interpreter;
  interpreter.observer = &observer;
  // Past the last tick a file can time there is no need to play on.
  for (;;) {
    songtest::SkipQuietSteps(ctx);
    // A step that returns 0 ends the song.
    if (songtest::ClockStep(ctx) == 0) break;
    if (SongtestTick(interpreter.stepCount) > kLastPlayableTick) {
      performance.tooLong = true;
      break;
    }
  }
  // The observer is a local of this function, so the context must not keep its address after the
  // return.
  interpreter.observer = nullptr;
  // The last note-offs may fall due after the clock stops: a stop at tick 100 with a note-off at
  // 110 gives an end of 110.
  const std::int32_t endTick = std::max(SongtestTick(interpreter.stepCount), performer.lastNoteOffTick);
  // The highest tick makes every waiting note-off due. Without this, notes closed by the last
  // advance would stay marked as still sounding.
  EndDueNotes(performer, std::numeric_limits<std::int32_t>::max());
  // Checked again, as a last note-off can pass the limit even when the clock did not.
  if (endTick > kLastPlayableTick) performance.tooLong = true;
  performance.endTick = endTick;
  performance.dataEndedEarly = interpreter.dataEndedEarly != 0;
  performance.fileSize = ctx->fileSize;
}

// The note tokens of the stream, rests included.
std::size_t NoteTokens(std::span<const std::uint8_t> song) {
  // A song that ends within its header has no stream, and the cursor below would start at or past
  // its end.
  if (song.size() <= static_cast<std::size_t>(core::kStreamOffset)) return 0;
  std::size_t notes = 0;
  const std::uint8_t* cursor = song.data() + core::kStreamOffset;
  // Each read moves the cursor on to the next token. The count stops at the song's end token or
  // where the data runs out, whichever comes first.
  for (core::Token token = core::ReadToken(cursor, song.data() + song.size());
       token.kind != core::TokenKind::EndOfData && token.kind != core::TokenKind::SongEnd;
       token = core::ReadToken(cursor, song.data() + song.size())) {
    notes += token.kind == core::TokenKind::Note;
  }
  return notes;
}

}  // namespace

// The step kFirstCallStep is tick 0. Larger results are held at the highest 32-bit value, as the
// cast would otherwise wrap them to a wrong tick.
std::int32_t SongtestTick(std::int64_t step) {
  return static_cast<std::int32_t>(std::min<std::int64_t>(step - kFirstCallStep,
                                                          std::numeric_limits<std::int32_t>::max()));
}

SongtestPerformance PerformSongtest(std::span<const std::uint8_t> song, const songtest::InterpreterObserver* watcher) {
  SongtestPerformance performance;
  if (song.size() > static_cast<std::size_t>(core::kLargestSongFile)) return performance;
  // Sized once for the notes the stream holds (a long song has millions); only a passage
  // played again adds to them.
  performance.notes.reserve(NoteTokens(song));
  // A context of its own, with no trace: the run shares nothing with any other.
  core::RepeatStack* repeatStack = core::CreateRepeatStack();
  // A missing stack does not stop the run; the result only notes it.
  performance.repeatsUnavailable = repeatStack == nullptr;
  songtest::SongContext* ctx =
      songtest::LoadSongBytes(song.data(), static_cast<std::int32_t>(song.size()), songtest::kSlotCount);
  if (ctx == nullptr) {
    // No context has been given the stack yet, so it is released here.
    core::ReleaseRepeatStack(&repeatStack);
    return performance;
  }
  ctx->interpreter.repeatStack = repeatStack;
  Performer performer{&performance, watcher, {}, {}, 0, 0};
  // The initializer left zeros, which would make every key point at note 0.
  performer.sounding.fill(kNotSounding);
  Play(ctx, performer);
  performance.loaded = true;
  songtest::ReleaseSongContext(ctx);
  return performance;
}

namespace {

using WatcherPair = std::array<const songtest::InterpreterObserver*, 2>;

// Calls the hook `Hook` of each watcher of the pair that has it.
template <auto Hook, typename Record>
void CallBoth(void* user, const Record& record) {
  // The watchers are called in the order of the pair, each with its own user pointer. A null
  // watcher, or one without this hook, is passed over.
  for (const songtest::InterpreterObserver* watcher : *static_cast<const WatcherPair*>(user)) {
    if (watcher != nullptr && watcher->*Hook != nullptr) (watcher->*Hook)(watcher->user, record);
  }
}

}  // namespace

// Only the address of the pair is kept, so the pair must outlive the returned observer; a
// temporary would leave it dangling. The const_cast is there because `user` is a plain void
// pointer, and CallBoth reads the pair as const again.
songtest::InterpreterObserver JoinedWatchers(const WatcherPair& pair) {
  songtest::InterpreterObserver joined;
  joined.user = const_cast<WatcherPair*>(&pair);
  joined.channelMessage = CallBoth<&songtest::InterpreterObserver::channelMessage, songtest::ChannelMessage>;
  joined.noteOffs = CallBoth<&songtest::InterpreterObserver::noteOffs, songtest::NoteOffBatch>;
  joined.controlToken = CallBoth<&songtest::InterpreterObserver::controlToken, songtest::ControlToken>;
  joined.noteToken = CallBoth<&songtest::InterpreterObserver::noteToken, songtest::NoteToken>;
  joined.repeatToken = CallBoth<&songtest::InterpreterObserver::repeatToken, songtest::RepeatToken>;
  return joined;
}

// Gives the text for the user, or an empty string when there is nothing to warn of.
std::string UnplayableWarning(const Unplayable& unplayable) {
  char line[200];
  switch (unplayable.kind) {
    case UnplayableKind::KeyOutOfRange:
      std::snprintf(line, sizeof line,
                    "warning: the note at offset %d is outside the MIDI key range 0..127 after transposition: left out",
                    unplayable.streamOffset);
      return line;
    case UnplayableKind::ProgramOutOfRange:
      // `value` holds the patch here, so patch 129 is worded as program 128 (patch 129).
      std::snprintf(line, sizeof line,
                    "warning: the note at offset %d asks for program %d (patch %d), outside 0..127: "
                    "its program change is left out",
                    unplayable.streamOffset, unplayable.value - 1, unplayable.value);
      return line;
    // The note did sound, only at a velocity held in range, so it gets no warning line.
    case UnplayableKind::VelocityHeld: return {};
  }
  return {};
}

}  // namespace songkit
