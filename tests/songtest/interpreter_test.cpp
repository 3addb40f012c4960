/*
 * Checks how a song's token stream becomes MIDI messages, note-offs and clock steps. Load builds a
 * song in memory and reads its header; Interpret then reads one group and returns its result, its
 * trace and the messages it wrote. Slot tests set up sounding notes by hand and advance them by a
 * number of ticks, and clock tests call ClockStep until it returns 0. Buffers, counters and flags
 * all live in the context's interpreter state and are reused from group to group, so each result
 * has to be read before the next call.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "songtest/interpreter_clock.h"
#include "songtest/interpreter_context.h"
#include "program_runner.h"
#include "core/repeat_stack.h"
#include "song_builder.h"
#include "song_generator.h"
#include "songtest/stream_interpreter.h"
#include "trace_capture.h"

namespace {

using testing_support::Bytes;
using testing_support::DefaultHeader;
using testing_support::MakeSong;
using testing_support::SongHeader;
using testing_support::TraceCapture;

// Takes the token as two lower-case hex digits and builds the trace line printed for each token
// read.
std::string Token(const std::string& hex) { return "BX Token = 000000" + hex + "\n"; }

class Interpreter : public ::testing::Test {
 protected:
  void TearDown() override { songtest::ReleaseSongContext(ctx_); }

  // Loads a song with a repeat stack and reads its header, untraced, as the program does
  // before its clock loop.
  songtest::SongContext* Load(const Bytes& stream, const SongHeader& header = DefaultHeader()) {
    // Tests that walk a table call Load once per case, so the earlier context is given back first.
    // References to its slots or interpreter state must not be used after that.
    songtest::ReleaseSongContext(ctx_);
    const Bytes song = MakeSong(header, stream);
    ctx_ = songtest::LoadSongBytes(song.data(), static_cast<std::int32_t>(song.size()), songtest::kSlotCount);
    // The loader leaves repeatStack null, and without a stack repeat tokens play their passage
    // only once.
    ctx_->interpreter.repeatStack = core::CreateRepeatStack();
    EXPECT_NE(ctx_->interpreter.repeatStack, nullptr);
    // Reading the header leaves the cursor at byte 520, where the stream begins. Stream offsets in
    // the tests below count from the start of the file, so the first token is at 520.
    songtest::GetSongParameters(ctx_);
    songtest::InitTrackMask(ctx_);
    return ctx_;
  }

  struct Call {
    std::int32_t result;
    std::string trace;
    Bytes messages;
  };

  // The capture lives for this one call, so the trace holds only what this group printed. The
  // messages are copied out because the next group writes to the same buffer.
  Call Interpret() {
    TraceCapture capture(ctx_);
    const std::int32_t result = songtest::InterpretGroup(ctx_);
    const songtest::InterpreterState& interpreter = ctx_->interpreter;
    return {result, capture.Text(), Bytes(interpreter.messageBytes, interpreter.messageBytes + interpreter.messageLength)};
  }

  // noteOffCount is the index of the last byte written, not a number of notes: -1 means none, 2
  // means one three-byte message, 5 means two. The clock's reset value of 0 would yield one byte
  // here, so call this only after slots have been advanced.
  Bytes NoteOffs() const {
    const songtest::InterpreterState& interpreter = ctx_->interpreter;
    return Bytes(interpreter.noteOffBytes, interpreter.noteOffBytes + (interpreter.noteOffCount + 1));
  }

  songtest::NoteSlot& Sound(std::int32_t index, std::int16_t remaining, std::int16_t track, std::int16_t note) {
    songtest::NoteSlot& slot = ctx_->slots[index];
    // Clearing the slot first drops tie and rest flags left by an earlier use. Callers set such
    // flags through the returned reference.
    slot = songtest::NoteSlot{};
    slot.inUse = 1;
    slot.remaining = remaining;
    slot.track = track;
    slot.channel = ctx_->tracks[track].channel;
    // The slot keeps the pitch without the track's transposition, which is added when the note-off
    // is written: 62 on a track transposed by 12 ends as 0x4A, which is 74.
    slot.note = note;
    return slot;
  }

  songtest::SongContext* ctx_ = nullptr;
};

// Program numbers go out one lower than in the header, so 5 is sent as 0x04. Track 1 sends a
// program change and a note-on. Track 2 shares channel and program, so it sends only its note-on,
// raised from 62 to 74. Track 3 brings program 7 to the same channel and needs a change again.
TEST_F(Interpreter, ProgramChangeOnlyWhenTheChannelsProgramChanges) {
  SongHeader header = DefaultHeader();
  header.tracks[1] = {"one", 0x33, 5};  // channel 2
  header.tracks[2] = {"two", 0x43, 5};  // channel 2, an octave up
  header.tracks[3] = {"three", 0x33, 7};
  Load({0x84, 0x00, 0x64, 0x01, 0x0C, 0x3C, 0x00, 0x02, 0x0C, 0x3E, 0x00, 0x03, 0x0C, 0x40, 0x00, 0xFF}, header);

  Call call = Interpret();
  EXPECT_EQ(call.result, 1);
  EXPECT_EQ(call.messages, (Bytes{0xC2, 0x04, 0x92, 0x3C, 0x64}));
  ASSERT_EQ(ctx_->interpreter.messageCount, 2);
  // One note made two messages in a single buffer: bytes 0 to 1 are the program change and bytes 2
  // to 4 the note-on. Both name the note token as their source, at 520 plus the three loudness
  // bytes.
  EXPECT_EQ(ctx_->interpreter.messageSources[0].start, 0);
  EXPECT_EQ(ctx_->interpreter.messageSources[0].length, 2);
  EXPECT_EQ(ctx_->interpreter.messageSources[1].start, 2);
  EXPECT_EQ(ctx_->interpreter.messageSources[1].length, 3);
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(ctx_->interpreter.messageSources[i].track, 1);
    EXPECT_EQ(ctx_->interpreter.messageSources[i].streamOffset, 523);
  }

  call = Interpret();
  EXPECT_EQ(call.messages, (Bytes{0x92, 0x4A, 0x64}));
  ASSERT_EQ(ctx_->interpreter.messageCount, 1);
  EXPECT_EQ(ctx_->interpreter.messageSources[0].track, 2);
  EXPECT_EQ(ctx_->interpreter.messageSources[0].streamOffset, 527);

  call = Interpret();
  EXPECT_EQ(call.messages, (Bytes{0xC2, 0x06, 0x92, 0x40, 0x64}));
  // The remembered value is the header's number, 7, not the 6 that was sent.
  EXPECT_EQ(ctx_->interpreter.lastProgram[2], 7);
}

// The top two bits of the second byte hold the accidental: 0x8C raises 60 to 61, 0xCC lowers it to
// 59 and 0x4C leaves it alone. The third byte loses its top bit, so 0xBC reads as 0x3C. The trace
// prints the second byte sign-extended, hence "ffffff8c". Velocity is 0 because no loudness token
// came before the note.
TEST_F(Interpreter, NoteNumberFromTheThirdByteAndTheAccidental) {
  struct Case {
    Bytes note;
    std::string line;
    std::int16_t slotNote;
    Bytes messages;
  };
  const Case cases[] = {
      {{0x01, 0x8C, 0x3C}, "Song Note or Rest  ffffff8c  3c\n", 61, {0xC1, 0x01, 0x91, 0x3D, 0x00}},
      {{0x01, 0xCC, 0x3C}, "Song Note or Rest  ffffffcc  3c\n", 59, {0xC1, 0x01, 0x91, 0x3B, 0x00}},
      {{0x01, 0x4C, 0x3C}, "Song Note or Rest  4c  3c\n", 60, {0xC1, 0x01, 0x91, 0x3C, 0x00}},
      {{0x01, 0x0C, 0xBC}, "Song Note or Rest  0c  3c\n", 60, {0xC1, 0x01, 0x91, 0x3C, 0x00}},
      {{0x11, 0x8C, 0x3C}, "Song Note or Rest  ffffff8c  3c\n", 60, {}},  // a rest keeps its note
  };
  for (const Case& c : cases) {
    Bytes stream = c.note;
    testing_support::Append(stream, {0x00, 0xFF});
    Load(stream);
    const Call call = Interpret();
    const std::string first = c.note[0] == 0x01 ? "01" : "11";
    EXPECT_EQ(call.trace, Token(first) + c.line + Token("00") + "Event End = 1\n") << c.line;
    EXPECT_EQ(ctx_->slots[0].note, c.slotNote) << c.line;
    EXPECT_EQ(call.messages, c.messages) << c.line;
  }
}

// An accent adds 40 and the result is capped at 127: 80 gives 120, and 100 gives 127 rather than
// 140. Loudness is signed, so 0x80 is -128, the accent makes it -88, and that goes out as 0xA8.
// Without an accent 0xF6 passes through unchanged.
TEST_F(Interpreter, VelocityFromLoudnessAndAccent) {
  struct Case {
    std::uint8_t loudness;
    bool accent;
    std::uint8_t velocity;
  };
  for (const Case c : {Case{100, true, 127}, Case{80, true, 120}, Case{0xF6, false, 0xF6}, Case{127, true, 127},
                       Case{0x80, true, 0xA8}}) {
    // The accent is bit 0x20 of the second byte; the duration code 0x0C stays the same in both.
    const auto second = static_cast<std::uint8_t>(c.accent ? 0x2C : 0x0C);
    Load({0x84, 0x00, c.loudness, 0x01, second, 0x3C, 0x00, 0xFF});
    const Call call = Interpret();
    // Two bytes of program change come before the note-on, which puts the velocity at index 4.
    ASSERT_EQ(call.messages.size(), 5u);
    EXPECT_EQ(call.messages[4], c.velocity) << int{c.loudness} << " " << c.accent;
  }
}

// Rests count like notes here, so the rest of 12 ticks beats the notes of 48 and 24. A code
// without a duration gives 0, yet the group is still counted.
TEST_F(Interpreter, ShortestDurationOfTheGroupSetsTheCountdown) {
  struct Case {
    Bytes notes;
    std::int32_t countdown;
  };
  const Case cases[] = {
      {{0x01, 0x0C, 0x3C, 0x02, 0x09, 0x3E, 0x13, 0x06, 0x40}, 12},  // 48, 24 and a rest of 12
      {{0x01, 0x14, 0x3C}, 288},                                     // dotted whole
      {{0x01, 0x15, 0x3C}, 0},                                       // code 21 has no entry
      {{0x01, 0x00, 0x3C}, 0},
  };
  for (const Case& c : cases) {
    Bytes stream = c.notes;
    testing_support::Append(stream, {0x00, 0xFF});
    Load(stream);
    EXPECT_EQ(Interpret().result, 1);
    EXPECT_EQ(ctx_->interpreter.clockCountdown, c.countdown);
    EXPECT_EQ(ctx_->groupCount, 1);
  }
}

// Bit 0x40 of the first byte begins a tie and bit 0x20 ends one. InterpretGroup also advances the
// slots by the group's length, which is why note-offs can be checked straight after reading. The
// tie-end note sends no note-on but drops the begin mark, so its note-off appears at the end of
// that group.
TEST_F(Interpreter, TieEndNotesRefreshOrTakeASlotAndSendNothing) {
  Load({
      0x41, 0x0C, 0x3C, 0x00,  // tie begin: still sounding after its 48 ticks
      0x21, 0x0C, 0x3C, 0x00,  // continues it, then ends
      0x21, 0x0C, 0x3C, 0x00,  // matches the freed slot, which stays free
      0x22, 0x0C, 0x3E, 0x00,  // nothing to continue: takes a fresh slot
      0xFF,
  });
  Call call = Interpret();
  EXPECT_EQ(call.messages, (Bytes{0xC1, 0x01, 0x91, 0x3C, 0x00}));
  EXPECT_EQ(NoteOffs(), Bytes{});
  EXPECT_EQ(ctx_->slots[0].inUse, 1);

  call = Interpret();
  EXPECT_EQ(call.trace, Token("21") + "Song Note or Rest with tie  0c  3c\n" + Token("00") + "Event End = 2\n");
  EXPECT_EQ(call.messages, Bytes{});
  EXPECT_EQ(NoteOffs(), (Bytes{0x91, 0x3C, 0x00}));

  call = Interpret();
  EXPECT_EQ(call.messages, Bytes{});
  EXPECT_EQ(NoteOffs(), Bytes{});
  EXPECT_EQ(ctx_->slots[0].inUse, 0);

  call = Interpret();
  EXPECT_EQ(call.messages, Bytes{});
  EXPECT_EQ(NoteOffs(), (Bytes{0x92, 0x3E, 0x00}));
}

// Tracks 1 and 2 alternate on one channel with different programs, so each note costs 2 + 3 bytes.
// Sixteen notes find a slot and give 80 bytes in 32 messages. The 17th writes nothing, not even
// its program change, and sets the error flag.
TEST_F(Interpreter, NoteWithoutAFreeSlotIsAnError) {
  SongHeader header = DefaultHeader();
  header.tracks[1] = {"a", 0x31, 1};
  header.tracks[2] = {"b", 0x31, 2};  // same channel, other program: every note changes it
  Bytes stream;
  for (int i = 0; i < 17; ++i) testing_support::Append(stream, {static_cast<std::uint8_t>(1 + i % 2), 0x0C, 0x3C});
  testing_support::Append(stream, {0x00, 0xFF});
  Load(stream, header);
  const Call call = Interpret();
  EXPECT_EQ(call.messages.size(), 80u);
  EXPECT_EQ(ctx_->interpreter.messageCount, 32);
  EXPECT_EQ(ctx_->interpreter.errorFlag, 1);
  EXPECT_NE(call.trace.find(Token("01") + "Song Note or Rest  0c  3c\nERROR\n" + Token("00")), std::string::npos);
}

// The refused note leaves its group empty, so the call does not stop at the 0x00 but reads on to
// the end token and returns 0.
TEST_F(Interpreter, TrackFifteenTakesNoSlot) {
  Load({0x0F, 0x0C, 0x3C, 0x00, 0xFF});
  const Call call = Interpret();
  EXPECT_EQ(call.result, 0);
  EXPECT_EQ(call.trace, Token("0f") + "Song Note or Rest  0c  3c\nERROR: track 15 does not exist\n" + Token("00") +
                            "Event End = 1\n" + Token("ff") + "End of Song\n");
  EXPECT_EQ(call.messages, Bytes{});
  EXPECT_EQ(ctx_->interpreter.errorFlag, 1);
  for (int i = 0; i < songtest::kSlotCount; ++i) EXPECT_EQ(ctx_->slots[i].inUse, 0);
}

// No control token closes a group, so one call reads them all. The same byte 0xF9 is 249 as a key
// but -7 as a time signature, and loudness 0x9C is -100. Loudness applies to every track.
TEST_F(Interpreter, ControlTokensSetTheirState) {
  Load({0x81, 0x78, 0x80, 0x07, 0xF9, 0x83, 0xF9, 0x84, 0x00, 0x9C, 0xFF});
  const Call call = Interpret();
  EXPECT_EQ(call.result, 0);
  EXPECT_EQ(call.trace, Token("81") + "Tempo = 120\n" + Token("80") + "Key Signiture = 249\n" + Token("83") +
                            "Time Signiture = -7\n" + Token("84") + "Loudness = -100\n" + Token("ff") +
                            "End of Song\n");
  EXPECT_EQ(ctx_->interpreter.tempoPeriod, 128);
  EXPECT_EQ(ctx_->interpreter.keyCode, 249);
  EXPECT_EQ(ctx_->interpreter.timeCode, -7);
  for (const core::TrackInfo& track : ctx_->tracks) EXPECT_EQ(track.loudness, -100);
  EXPECT_EQ(ctx_->interpreter.songEnded, 1);
}

// The period grows as the tempo falls, from 60 at tempo 255 to 250 at tempo 62. The listed tempos
// from 61 down give 0, including tempo 0 itself.
TEST_F(Interpreter, TempoPeriod) {
  struct Case {
    std::uint8_t tempo;
    std::int32_t period;
  };
  for (const Case c : {Case{255, 60}, Case{200, 76}, Case{120, 128}, Case{100, 153}, Case{62, 250}, Case{61, 0},
                       Case{60, 0}, Case{2, 0}, Case{1, 0}, Case{0, 0}}) {
    Load({0x81, c.tempo, 0xFF});
    // The preset -1 tells a written 0 apart from a period that was never set.
    ctx_->interpreter.tempoPeriod = -1;
    Interpret();
    EXPECT_EQ(ctx_->interpreter.tempoPeriod, c.period) << int{c.tempo};
  }
}

// The song is only there to supply a context; its stream is never read. Every call rewrites the
// note-off buffer, and noteOffCount becomes -1 when no note ended.
TEST_F(Interpreter, AdvanceSlotsWritesTheNoteOffsOfTheNotesThatEnd) {
  Load({0xFF});
  ctx_->tracks[2].transpose = 12;
  Sound(0, 30, 1, 60);
  songtest::AdvanceSlots(ctx_, 10);
  EXPECT_EQ(ctx_->interpreter.noteOffCount, -1);
  EXPECT_EQ(ctx_->slots[0].remaining, 20);

  songtest::AdvanceSlots(ctx_, 20);
  EXPECT_EQ(ctx_->interpreter.noteOffCount, 2);
  EXPECT_EQ(NoteOffs(), (Bytes{0x91, 0x3C, 0x00}));
  EXPECT_EQ(ctx_->slots[0].inUse, 0);

  Sound(0, 12, 1, 60);
  Sound(1, 12, 2, 62);
  Sound(2, 12, 3, 64).rest = 1;
  Sound(3, 13, 4, 65);
  // Slots 0 and 1 end exactly at 0 and give one message each, in slot order, with noteOffTracks
  // holding one track per message. Slot 3 has one tick left and keeps sounding.
  songtest::AdvanceSlots(ctx_, 12);
  EXPECT_EQ(ctx_->interpreter.noteOffCount, 5);
  EXPECT_EQ(NoteOffs(), (Bytes{0x91, 0x3C, 0x00, 0x92, 0x4A, 0x00}));
  EXPECT_EQ(ctx_->interpreter.noteOffTracks[0], 1);
  EXPECT_EQ(ctx_->interpreter.noteOffTracks[1], 2);
  EXPECT_EQ(ctx_->interpreter.noteOffElapsed, 12);
  EXPECT_EQ(ctx_->slots[2].inUse, 0);  // the rest ended without a message
  EXPECT_EQ(ctx_->slots[3].inUse, 1);
}

// A tie-begin slot may run down to -48 while it waits for its continuation. One more tick takes it
// to -49, and only then is its note-off written.
TEST_F(Interpreter, TieBeginNoteSoundsUntilAQuarterPastItsEnd) {
  Load({0xFF});
  Sound(0, 0, 1, 60).tieBegin = 1;
  songtest::AdvanceSlots(ctx_, 48);
  EXPECT_EQ(ctx_->interpreter.noteOffCount, -1);
  EXPECT_EQ(ctx_->slots[0].remaining, -48);
  EXPECT_EQ(ctx_->slots[0].inUse, 1);
  songtest::AdvanceSlots(ctx_, 1);
  EXPECT_EQ(NoteOffs(), (Bytes{0x91, 0x3C, 0x00}));
  EXPECT_EQ(ctx_->slots[0].inUse, 0);
}

// Of 30, 10 and -5 only the positive values compete, so all slots move by 10. The waiting tie goes
// from -5 to -15 and does not influence the choice.
TEST_F(Interpreter, AdvanceToNextEndGoesToTheNearestNoteEnd) {
  Load({0xFF});
  Sound(0, 30, 1, 60);
  Sound(1, 10, 2, 62);
  Sound(2, -5, 3, 64).tieBegin = 1;
  songtest::AdvanceToNextEnd(ctx_);
  EXPECT_EQ(ctx_->interpreter.clockCountdown, 10);
  EXPECT_EQ(NoteOffs(), (Bytes{0x92, 0x3E, 0x00}));
  EXPECT_EQ(ctx_->slots[0].remaining, 20);
  EXPECT_EQ(ctx_->slots[1].inUse, 0);
  EXPECT_EQ(ctx_->slots[2].remaining, -15);
  EXPECT_EQ(ctx_->slots[2].inUse, 1);
  EXPECT_EQ(ctx_->interpreter.songDrained, 0);

  // Only slots with time left count: nothing moves and the song is drained.
  ctx_->slots[0].inUse = 0;
  // Zero is a marker: advancing the slots would have replaced it with -1 or a byte index, so
  // finding it unchanged shows that nothing was advanced.
  ctx_->interpreter.noteOffCount = 0;
  songtest::AdvanceToNextEnd(ctx_);
  EXPECT_EQ(ctx_->interpreter.songDrained, 1);
  EXPECT_EQ(ctx_->interpreter.clockCountdown, 10);
  EXPECT_EQ(ctx_->interpreter.noteOffCount, 0);
  EXPECT_EQ(ctx_->slots[2].remaining, -15);
}

// Runs the clock to the song's end; the steps (counted from 1) at which the stream was read.
std::vector<int> StepsThatRead(songtest::SongContext* ctx, int* lastStep) {
  std::vector<int> steps;
  for (int step = 1; step < 100000; ++step) {
    // A fresh capture for each step makes the check simple: reading a token always prints a line,
    // so any text means the stream was read in that step. If the song never ends, lastStep is left
    // untouched.
    TraceCapture capture(ctx);
    const std::int32_t result = songtest::ClockStep(ctx);
    if (!capture.Text().empty()) steps.push_back(step);
    if (result == 0) {
      *lastStep = step;
      break;
    }
  }
  return steps;
}

// The first group is read at step 100. Eighths last 24 ticks, so the next reads fall on 124 and
// 148. After a group of 0 ticks the next one is read on the very next step, 101, and its quarter
// then lasts until 149. The last read meets the end token, so it is also the last step.
TEST_F(Interpreter, ClockReadsAGroupWhenTheCountdownRunsOut) {
  struct Case {
    const char* name;
    Bytes stream;
    std::vector<int> steps;
  };
  const Case cases[] = {
      {"eighths", {0x01, 0x09, 0x3C, 0x00, 0x02, 0x09, 0x3E, 0x00, 0xFF}, {100, 124, 148}},
      {"group of 0 ticks", {0x01, 0x00, 0x3C, 0x00, 0x02, 0x0C, 0x3E, 0x00, 0xFF}, {100, 101, 149}},
  };
  for (const Case& c : cases) {
    Load(c.stream);
    int lastStep = 0;
    EXPECT_EQ(StepsThatRead(ctx_, &lastStep), c.steps) << c.name;
    EXPECT_EQ(lastStep, c.steps.back()) << c.name;
    EXPECT_EQ(songtest::ClockStep(ctx_), 0) << "the stream is not read after its end";
  }
}

TEST_F(Interpreter, NoteOffCountIsResetThreeStepsBeforeTheNextGroup) {
  Load({0x01, 0x09, 0x3C, 0x00, 0x02, 0x09, 0x3E, 0x00, 0xFF});
  // A value other than 0 is needed at the start, because only a change to 0 is recorded as a
  // reset.
  ctx_->interpreter.noteOffCount = 7;
  std::vector<int> resets;
  TraceCapture quiet(ctx_);
  for (int step = 1; step <= 124; ++step) {
    const std::int32_t before = ctx_->interpreter.noteOffCount;
    ASSERT_EQ(songtest::ClockStep(ctx_), 1);
    if (before != 0 && ctx_->interpreter.noteOffCount == 0) resets.push_back(step);
    // Until step 100 the cursor must stay on the first stream byte.
    if (step < 100) {
      EXPECT_EQ(ctx_->streamCursor, ctx_->fileBytes + 520);
    }
  }
  EXPECT_EQ(resets, (std::vector<int>{97, 121}));
}

// In the first case the short note's note-off has been cleared by the time the end is read, so the
// clock moves to the end of the long note, 188 ticks on. After a group of 0 ticks the reset step
// never comes: the first note's note-off is still held and nothing advances. With no slot left the
// song counts as drained.
TEST_F(Interpreter, SongEndAdvancesToTheNextNoteEndOnlyWhenNoNoteOffsAreHeld) {
  struct Case {
    const char* name;
    Bytes stream;
    Bytes drainedNoteOffs;
    std::int32_t countdown;
    std::int32_t drained;
  };
  const Case cases[] = {
      {"whole note sounding", {0x01, 0x01, 0x3C, 0x02, 0x12, 0x3E, 0x00, 0xFF}, {0x92, 0x3E, 0x00}, 188, 0},
      {"after a group of 0 ticks", {0x01, 0x00, 0x3C, 0x02, 0x12, 0x3E, 0x00, 0xFF}, {0x91, 0x3C, 0x00}, -1, 0},
      {"nothing sounding", {0x01, 0x01, 0x3C, 0x00, 0xFF}, {}, 0, 1},
  };
  for (const Case& c : cases) {
    Load(c.stream);
    int lastStep = 0;
    StepsThatRead(ctx_, &lastStep);
    EXPECT_EQ(ctx_->interpreter.songEnded, 1) << c.name;
    EXPECT_EQ(ctx_->interpreter.songDrained, c.drained) << c.name;
    EXPECT_EQ(ctx_->interpreter.clockCountdown, c.countdown) << c.name;
    // When nothing sounds the count is not rewritten, and NoteOffs would return a leftover byte
    // for a count of 0, so the drained case is not compared.
    if (!c.drainedNoteOffs.empty()) {
      EXPECT_EQ(NoteOffs(), c.drainedNoteOffs) << c.name;
    }
  }
}

// The stack holds 64 marks, so the 65th is refused. At the end of the repeat play returns to just
// after the 64th mark, which makes 65 + 1 = 66 start lines and two groups, one for each time the
// note plays.
TEST_F(Interpreter, FullRepeatStackRefusesMarksAndTheTopMarkStillRepeats) {
  Bytes stream;
  for (int i = 0; i < 65; ++i) testing_support::Append(stream, {0x85, 0x01});
  testing_support::Append(stream, {0x01, 0x0C, 0x3C, 0x86, 0xFF});
  Load(stream);
  std::string trace;
  for (std::int32_t result = 1; result != 0;) {
    const Call call = Interpret();
    result = call.result;
    trace += call.trace;
  }
  EXPECT_EQ(ctx_->interpreter.repeatStack->count, 64);
  std::size_t starts = 0;
  for (std::size_t at = trace.find("Start Repeat = 1\n"); at != std::string::npos;
       at = trace.find("Start Repeat = 1\n", at + 1)) {
    ++starts;
  }
  EXPECT_EQ(starts, 66u);  // the refused start is read again when the 64th mark repeats
  EXPECT_EQ(ctx_->groupCount, 2);
}

// The repeat end still closes the first group, so the second call sees only the end token.
TEST_F(Interpreter, WithoutARepeatStackPassagesPlayOnce) {
  Load({0x85, 0x01, 0x01, 0x0C, 0x3C, 0x86, 0xFF});
  core::ReleaseRepeatStack(&ctx_->interpreter.repeatStack);
  EXPECT_EQ(Interpret().result, 1);
  EXPECT_EQ(Interpret().trace, Token("ff") + "End of Song\n");
}

// Handed to the observer callbacks through their user pointer. The test loop sets step, so each
// event can be stamped with the clock step it arrived in.
struct Recorder {
  int step = 0;
  std::vector<std::string> events;
};

// Two upper-case digits per byte with spaces between, such as "91 3C 00"; byte has room for both
// digits and the terminator.
std::string Hex(const std::uint8_t* bytes, std::int32_t length) {
  std::string text;
  char byte[4];
  for (std::int32_t i = 0; i < length; ++i) {
    std::snprintf(byte, sizeof byte, "%02X", bytes[i]);
    text += (i == 0 ? "" : " ") + std::string(byte);
  }
  return text;
}

TEST_F(Interpreter, ObserverSeesWhatIsPlayedAndLeavesTheTraceAlone) {
  const Bytes stream = {0x81, 0x78, 0x80, 0x07, 0x02, 0x83, 0x05, 0x01, 0x09, 0x3C, 0x02, 0x0C, 0x3E, 0x00, 0xFF};
  Recorder recorder;
  songtest::InterpreterObserver observer;
  observer.user = &recorder;
  observer.channelMessage = [](void* user, const songtest::ChannelMessage& message) {
    auto* r = static_cast<Recorder*>(user);
    r->events.push_back(std::to_string(r->step) + " track " + std::to_string(message.track) + " @" +
                        std::to_string(message.streamOffset) + ": " + Hex(message.bytes, message.length));
  };
  observer.noteOffs = [](void* user, const songtest::NoteOffBatch& batch) {
    auto* r = static_cast<Recorder*>(user);
    std::string text = std::to_string(r->step) + " +" + std::to_string(batch.elapsed) + " off";
    for (std::int32_t i = 0; i < batch.count; ++i) {
      // Each note-off takes three bytes, so entry i of tracks belongs to the bytes from 3 * i on.
      text += " [track " + std::to_string(batch.tracks[i]) + ": " + Hex(batch.bytes + 3 * i, 3) + "]";
    }
    r->events.push_back(text);
  };
  observer.controlToken = [](void* user, const songtest::ControlToken& token) {
    auto* r = static_cast<Recorder*>(user);
    r->events.push_back(std::to_string(r->step) + " control " + std::to_string(static_cast<int>(token.kind)) + " = " +
                        std::to_string(token.value) + " @" + std::to_string(token.streamOffset));
  };

  std::string traces[2];
  // The same song is played with and without the observer. Events are recorded only in the first
  // pass, and the two traces must be identical.
  for (int pass = 0; pass < 2; ++pass) {
    Load(stream);
    ctx_->interpreter.observer = pass == 0 ? &observer : nullptr;
    TraceCapture capture(ctx_);
    for (recorder.step = 1; songtest::ClockStep(ctx_) != 0; ++recorder.step) {
    }
    traces[pass] = capture.Text();
  }
  EXPECT_EQ(traces[0], traces[1]);
  const auto tempo = std::to_string(static_cast<int>(core::TokenKind::Tempo));
  const auto key = std::to_string(static_cast<int>(core::TokenKind::KeySignature));
  const auto time = std::to_string(static_cast<int>(core::TokenKind::TimeSignature));
  // Note-offs are reported when the group is read, together with the ticks until they are due: the
  // eighth read at step 100 ends 24 ticks later. At step 124 the end token is read, and the
  // remaining 24 ticks of track 2's quarter are reported the same way.
  EXPECT_EQ(recorder.events, (std::vector<std::string>{
                                 "100 control " + tempo + " = 120 @520",
                                 "100 control " + key + " = 2 @522",
                                 "100 control " + time + " = 5 @525",
                                 "100 track 1 @527: C1 01",
                                 "100 track 1 @527: 91 3C 00",
                                 "100 track 2 @530: C2 02",
                                 "100 track 2 @530: 92 3E 00",
                                 "100 +24 off [track 1: 91 3C 00]",
                                 "124 +24 off [track 2: 92 3E 00]",
                             }));
}

// Songs play one beside the other: a context loaded while another has played starts from
// the interpreter's starting state.
TEST_F(Interpreter, EachSongStartsFromTheStartingState) {
  Load({0x85, 0x01, 0x01, 0x0C, 0x3C, 0x00, 0xFF});
  songtest::InterpreterObserver observer;
  // The first song's state is changed on purpose here and below, so that anything shared between
  // contexts would show up in the second one.
  ctx_->interpreter.observer = &observer;
  Interpret();
  ctx_->interpreter.songEnded = 1;
  ctx_->interpreter.dataEndedEarly = 1;
  const Bytes song = MakeSong({0x85, 0x01, 0x01, 0x0C, 0x3C, 0x00, 0xFF});
  songtest::SongContext* other =
      songtest::LoadSongBytes(song.data(), static_cast<std::int32_t>(song.size()), songtest::kSlotCount);
  ASSERT_NE(other, nullptr);
  const songtest::InterpreterState& interpreter = other->interpreter;
  EXPECT_EQ(interpreter.repeatStack, nullptr);
  EXPECT_EQ(interpreter.songEnded, 0);
  EXPECT_EQ(interpreter.dataEndedEarly, 0);
  EXPECT_EQ(interpreter.clockCountdown, 0);
  EXPECT_EQ(interpreter.noteOffCount, 0);
  EXPECT_EQ(interpreter.messageLength, 0);
  EXPECT_EQ(interpreter.messageCount, 0);
  EXPECT_EQ(interpreter.observer, nullptr);
  // -1 matches no program, so the first note on a channel always sends its program change.
  for (const std::int32_t program : interpreter.lastProgram) EXPECT_EQ(program, -1);
  songtest::ReleaseSongContext(other);
}

// Any bytes at all: the clock loop ends, within a bound set by the input's size.
TEST_F(Interpreter, ClockLoopEndsOnAnyInput) {
  // The fixed seed gives the same 1000 streams on every run, so the run number in a failure is
  // enough to find its input.
  std::mt19937 random(20240611);
  const std::uint8_t controls[] = {0x00, 0x80, 0x81, 0x82, 0x83, 0x84, 0x85, 0x86, 0xFF};
  for (int run = 0; run < 1000; ++run) {
    Bytes stream(random() % 300);
    for (std::uint8_t& byte : stream) {
      // Mostly control tokens and repeat counts near 1, so that repeats nest and overlap.
      const std::uint32_t pick = random() % 4;
      byte = pick == 0 ? controls[random() % 8] : pick == 1 ? static_cast<std::uint8_t>(random() % 3)
                                                            : static_cast<std::uint8_t>(random());
    }
    Load(stream);
    // The terms follow the clock: 100 steps to the first read, then per stream byte one more than
    // the longest duration of 288 ticks, times one more than the 64 marks a repeat stack holds. An
    // empty stream may take 100 + 18785 = 18885 steps.
    const long bound = 100 + 289L * 65 * static_cast<long>(stream.size() + 1);
    long steps = 0;
    TraceCapture discard(ctx_);
    while (songtest::ClockStep(ctx_) != 0 && steps < bound) ++steps;
    // The loop also stops on reaching the bound, so a song that never ends fails here instead of
    // hanging the test.
    ASSERT_LT(steps, bound) << "run " << run;
  }
}

// The quiet steps run at once leave the same trace, the same step count and the same
// messages at the same steps as ClockStep run one step at a time.
TEST(InterpreterClock, SkippingQuietStepsChangesNothing) {
  struct Played {
    std::vector<std::int64_t> steps;  // the step of every message and note-off batch
    std::string trace;
    std::int64_t stepCount = 0;
  };
  // Plays a song to its end from a fresh context, so that the two runs share nothing.
  const auto play = [](const Bytes& song, bool skip) {
    Played played;
    songtest::SongContext* ctx = songtest::LoadSongBytes(song.data(), static_cast<std::int32_t>(song.size()), 16);
    ctx->interpreter.repeatStack = core::CreateRepeatStack();
    TraceCapture capture;
    ctx->trace = capture.Output();  // the context is released first
    songtest::GetSongParameters(ctx);
    songtest::InitTrackMask(ctx);
    songtest::InterpreterObserver observer;
    observer.user = &played;
    observer.channelMessage = [](void* user, const songtest::ChannelMessage& message) {
      static_cast<Played*>(user)->steps.push_back(message.step);
    };
    observer.noteOffs = [](void* user, const songtest::NoteOffBatch& batch) {
      // Note-off batches are stored as negative steps. That keeps them apart from messages, so a
      // swap between the two kinds would also be noticed.
      static_cast<Played*>(user)->steps.push_back(-batch.step);
    };
    ctx->interpreter.observer = &observer;
    do {
      // Skipping only comes before a ClockStep and never replaces it, so both runs end on the same
      // condition. The skipped steps still have to be added to stepCount, or the recorded steps
      // would differ.
      if (skip) songtest::SkipQuietSteps(ctx);
    } while (songtest::ClockStep(ctx) != 0);
    played.trace = capture.Text();
    played.stepCount = ctx->interpreter.stepCount;
    songtest::ReleaseSongContext(ctx);
    return played;
  };
  testing_support::SongGenerator generator{std::mt19937(77)};
  for (int i = 0; i < 300; ++i) {
    const Bytes song = testing_support::GeneratedSong(generator);
    // The traces alone would not reveal a message sent at the wrong time, so steps and step counts
    // are compared as well.
    const Played stepped = play(song, false), skipped = play(song, true);
    EXPECT_EQ(skipped.trace, stepped.trace) << "song " << i;
    EXPECT_EQ(skipped.stepCount, stepped.stepCount) << "song " << i;
    EXPECT_EQ(skipped.steps, stepped.steps) << "song " << i;
  }
}

TEST(InterpreterContext, LoaderTracesTheFileAndTheSlotAddress) {
  testing_support::TempDir dir;
  dir.Write("prelude.sng", MakeSong({0x00, 0xFF}));
  const std::string path = dir.File("prelude.sng");
  TraceCapture capture;
  core::LoadStatus status{};
  // Asks for 40 slots, but the context still gets kSlotCount. The traced size of 522 is 520 bytes
  // plus the two stream bytes.
  songtest::SongContext* ctx = songtest::LoadSongFile(path.c_str(), 40, capture.Output(), &status);
  ASSERT_NE(ctx, nullptr);
  EXPECT_EQ(status, core::LoadStatus::Loaded);
  EXPECT_EQ(ctx->slotCount, songtest::kSlotCount);
  char address[32];
  // The address differs from run to run, so the expected text is formatted from the pointer
  // itself.
  std::snprintf(address, sizeof address, "%p", static_cast<void*>(ctx->slots));
  EXPECT_EQ(capture.Take(), "File " + path + "[522] opened, read 522\nEvent Buffer Address = " + address + "\n");

  char table[songtest::kSlotCount * 64];
  songtest::GetSongParameters(ctx);
  const std::int32_t written = songtest::FormatTrackTable(table, sizeof table, ctx);
  // The returned length leaves out the terminating null.
  EXPECT_EQ(written, static_cast<std::int32_t>(std::strlen(table)));
  EXPECT_EQ(std::string(table).substr(0, 4), " 1->");
  // Take emptied the capture above, so this shows that reading the header and formatting the table
  // print nothing.
  EXPECT_EQ(capture.Text(), "");
  songtest::ReleaseSongContext(ctx);

  // A file that is absent gives a null context and a status, with no trace line.
  EXPECT_EQ(songtest::LoadSongFile(dir.File("absent.sng").c_str(), 16, capture.Output(), &status), nullptr);
  EXPECT_EQ(status, core::LoadStatus::NotFound);
  EXPECT_EQ(capture.Text(), "");
}

}  // namespace
