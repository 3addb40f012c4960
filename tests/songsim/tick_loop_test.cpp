/*
 * Plays small songs built in memory and checks how playback counts notes down, when it ends and
 * what it traces. Tests on the fixture either place note slots by hand and age them one tick at a
 * time, or take a song through the pre-roll and then tick it. The other tests run whole songs and
 * check the returned outcome or the captured trace. All of them work on a song context whose
 * slots, counters and trace output carry state from call to call, so the pre-roll has to come
 * before the first tick.
 */
#include <gtest/gtest.h>

#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "songsim/group_scheduler.h"
#include "loaded_song.h"
#include "songsim/note_slots.h"
#include "songsim/simulator.h"
#include "songsim/tick_loop.h"
#include "trace_capture.h"

namespace {

using songsim::FatalEnding;
using songsim_testing::Bytes;
using songsim_testing::LoadedSong;
using songsim_testing::LoadParsedSong;
using songsim_testing::LoadSong;
using songsim_testing::Note;
using songsim_testing::Stream;
using testing_support::NoteSpec;
using testing_support::TraceCapture;

constexpr std::uint8_t kC5 = 60;
// These are duration codes, not tick counts: a group of code 12 still has 46 ticks to go after the
// first tick of play.
constexpr std::uint8_t kEighth = 9, kQuarter = 12;

const std::string kDumpRule = "xxxxxxxxxxxxxxxxxxxxxxxxxxxx\n";

Bytes Repeat(const Bytes& part, int times) {
  Bytes stream;
  for (int i = 0; i < times; ++i) testing_support::Append(stream, part);
  return stream;
}

class TickLoop : public testing::Test {
 protected:
  void SetUp() override { Use(LoadParsedSong({0x00, 0xFF})); }

  // Makes `song` the one the test plays, traced to capture_.
  void Use(LoadedSong song) {
    // The fixture owns the song and ctx_ only borrows it. Slot references handed out by Sounding
    // belong to the song that was current then, so take them after the last call to Use.
    song_ = std::move(song);
    ASSERT_NE(song_, nullptr);
    ctx_ = song_.get();
    ctx_->trace = capture_.Output();
  }

  // Places a slot as if playback had started it. activeSlots has to grow with it, because AgeSlots
  // lowers that count on release and prints it as "Active=". Use each index once per test, or the
  // count no longer matches the slots.
  core::NoteSlot& Sounding(int index, songsim_testing::SlotSpec slot) {
    slot.inUse = 1;
    ctx_->slots[index] = songsim_testing::Slot(slot);
    ++ctx_->activeSlots;
    return ctx_->slots[index];
  }

  LoadedSong song_;
  core::SongContext* ctx_ = nullptr;
  TraceCapture capture_;
};

// All three slots go 3, 2, 1, 0. On the first tick only the plain note is announced, with all
// three slots still active; the rest and the tie-begin note stay silent. On the third tick the
// note and the rest are freed, while the tie-begin slot is kept and reported through
// tiedNoteRanOut.
TEST_F(TickLoop, AgeSlotsAnnouncesNoteOffTwoTicksBeforeTheEndAndReleasesAtIt) {
  const core::NoteSlot& note = Sounding(0, {.remaining = 3, .note = kC5, .track = 2});
  const core::NoteSlot& rest = Sounding(1, {.remaining = 3, .note = kC5, .rest = 1});
  const core::NoteSlot& tied = Sounding(2, {.remaining = 3, .note = kC5, .tieBegin = 1});

  EXPECT_EQ(songsim::AgeSlots(ctx_).tiedNoteRanOut, 0);
  EXPECT_EQ(capture_.Take(), "<<<<NOTE OFF C5:Track:2:EVent=0  Active=3\n");
  EXPECT_EQ(songsim::AgeSlots(ctx_).tiedNoteRanOut, 0);
  const songsim::AgeResult atTheEnd = songsim::AgeSlots(ctx_);
  EXPECT_EQ(atTheEnd.tiedNoteRanOut, 1);
  EXPECT_EQ(atTheEnd.fatal, FatalEnding::None);
  EXPECT_EQ(note.inUse, 0);
  EXPECT_EQ(rest.inUse, 0);
  EXPECT_EQ(tied.inUse, 1);
  EXPECT_EQ(ctx_->activeSlots, 1);
  EXPECT_EQ(capture_.Text(), "");
  // One note-off was announced, so the balance drops by one; neither the release itself nor the
  // rest changes it.
  EXPECT_EQ(ctx_->noteOnOff, -1);
}

// The first tick takes the slot from 0 to -1, which is logged as an error with a slot dump but is
// not fatal. Starting from -300, the next tick goes past the limit and frees the slot. The number
// after "Error:" is not a running count: it reads 1 and then 3, while errorCount ends at 2.
TEST_F(TickLoop, AgeSlotsKeepsATieBeginPastItsEndAndReleasesItAfter300Ticks) {
  core::NoteSlot& tied = Sounding(5, {.remaining = 0, .note = kC5, .durationCode = kEighth, .tieBegin = 1});
  EXPECT_EQ(songsim::AgeSlots(ctx_).fatal, FatalEnding::None);
  EXPECT_EQ(capture_.Take(), "Error:1\n" + kDumpRule + " 5::Note=C5::0  Eighth Dur=-1 TB=1  TE=0 R=0\n" + kDumpRule);
  tied.remaining = -300;
  EXPECT_EQ(songsim::AgeSlots(ctx_).fatal, FatalEnding::None);
  EXPECT_EQ(capture_.Take(), "Error:3\n<<<<NOTE OFF C5:Track:0:EVent=5  Active=1\n");
  EXPECT_EQ(tied.inUse, 0);
  EXPECT_EQ(ctx_->activeSlots, 0);
  EXPECT_EQ(ctx_->errorCount, 2);
}

TEST_F(TickLoop, AgeSlotsEndsPlayWhenAnUntiedSlotOutlivesItsEnd) {
  // Every duration lasts more than one tick, so a file never brings a slot here.
  Sounding(0, {.remaining = 0, .note = kC5, .durationCode = kQuarter});
  // This slot shows that ageing stops at the fatal one: slot 0 is counted down to -1, and slot 1
  // keeps its 30 both in the dump and afterwards.
  const core::NoteSlot& later = Sounding(1, {.remaining = 30, .note = 62, .durationCode = kQuarter});
  EXPECT_EQ(songsim::AgeSlots(ctx_).fatal, FatalEnding::SlotPastItsEnd);
  EXPECT_EQ(capture_.Text(), "Error:1\n" + kDumpRule + " 0::Note=C5::0  Quarter Dur=-1 TB=0  TE=0 R=0\n" +
                                 " 1::Note=D5::0  Quarter Dur=30 TB=0  TE=0 R=0\n" + kDumpRule);
  EXPECT_EQ(later.remaining, 30);
}

// The slot is still aged before the ending is reported, so the dump shows 9 where the test placed
// 10.
TEST_F(TickLoop, AgeSlotsEndsPlayOnceTheSongHasEnded) {
  Sounding(0, {.remaining = 10, .note = kC5, .durationCode = kQuarter});
  ctx_->songEnded = 1;
  ctx_->noteOnOff = 1;
  EXPECT_EQ(songsim::AgeSlots(ctx_).fatal, FatalEnding::SongEndedWhileSounding);
  EXPECT_EQ(capture_.Text(),
            kDumpRule + " 0::Note=C5::0  Quarter Dur=9 TB=0  TE=0 R=0\n" + kDumpRule + "<<<<NoteOnOff=1  Active=1\n");
}

TEST_F(TickLoop, PlayTickTellsWhetherGroupsWereTaken) {
  Use(LoadParsedSong(Stream({Note(kC5, kQuarter), {0x00}, Note(62, kQuarter), {0x00, 0xFF}})));
  songsim::PreRollStage(ctx_);
  capture_.Take();
  // The pre-roll has already started the first quarter. The next 46 ticks only lower the
  // countdown, from 46 to 1 as seen after each call, and the 47th takes the second group and sets
  // the countdown to 47 again.
  for (int tick = 46; tick >= 1; --tick) {
    const songsim::TickResult result = songsim::PlayTick(ctx_);
    ASSERT_EQ(result.result, songsim::kTicked);
    ASSERT_EQ(ctx_->tickCountdown, tick);
  }
  EXPECT_EQ(songsim::PlayTick(ctx_).result, songsim::kGroupsTaken);
  EXPECT_EQ(ctx_->tickCountdown, 47);
  EXPECT_EQ(ctx_->slots[0].note, 62);  // the released slot is taken again on the same tick
}

// The song has 12 bars. The listing numbers them 1 to 12, the pre-roll carries on with 13 for the
// one bar it reads, and play starts over at 1 for the remaining eleven.
TEST(PlayStages, BarsAreNumberedByEachPassOverTheSong) {
  // A bar beside the first note, taken in the pre-roll; eleven more taken during play.
  LoadedSong song = LoadSong(Stream({{0x82}, Note(kC5, kQuarter), {0x00}, Repeat({0x82}, 11), {0x00, 0xFF}}));
  char text[songsim::kTextBufferSize];
  TraceCapture capture(song.get());
  const songsim::RunOutcome outcome = songsim::RunLoadedSong(song.get(), text);
  EXPECT_EQ(outcome.exitStatus, 0);

  // Each bar line with the stage it was printed in.
  std::vector<std::string> bars;
  std::string stage;
  std::istringstream lines(capture.Text());
  for (std::string line; std::getline(lines, line);) {
    // The stage has to be updated before the bar check, since a bar line does not say which pass
    // printed it. substr(12) drops "Measure Bar " and leaves the number.
    if (line.starts_with("---------------- Print")) stage = "listing";
    if (line.starts_with("Song->")) stage = "pre-roll";
    if (line.find("Play Song") != std::string::npos) stage = "play";
    if (line.starts_with("Measure Bar")) bars.push_back(stage + " " + line.substr(12));
  }
  std::vector<std::string> expected;
  for (int bar = 1; bar <= 12; ++bar) expected.push_back("listing " + std::to_string(bar));
  expected.push_back("pre-roll 13");
  for (int bar = 1; bar <= 11; ++bar) expected.push_back("play " + std::to_string(bar));
  EXPECT_EQ(bars, expected);
}

// Parsing has already counted both bars before the trace is attached, so the pre-roll prints them
// as 3 and 4.
TEST(PlayStages, SongWithoutNotesStopsRightAfterThePlaySongBanner) {
  LoadedSong song = LoadParsedSong({0x82, 0x00, 0x00, 0x82, 0xFF});
  TraceCapture capture(song.get());
  songsim::PreRollStage(song.get());
  EXPECT_EQ(songsim::PlayStage(song.get()), FatalEnding::None);
  EXPECT_EQ(capture.Text(),
            "Song->Test Song\n"
            "--------1---------\n"
            "Measure Bar 3\n"
            "--------2---------\n"
            "Measure Bar 4\n" +
                kDumpRule + "No Events\n" + kDumpRule +
                "************************Play Song*******************************\n"
                "++++++++++++++++++++++Stop Song******************************\n");
}

struct RunCase {
  const char* name;
  Bytes stream;
  FatalEnding fatal;
  std::int32_t errors;
};

// Runs a stream from load to end. The error count is read before the song goes out of scope, and
// errors must not be null.
songsim::RunOutcome RunQuietly(const Bytes& stream, std::int32_t* errors) {
  LoadedSong song = LoadSong(stream);  // with no trace
  char text[songsim::kTextBufferSize];
  const songsim::RunOutcome outcome = songsim::RunLoadedSong(song.get(), text);
  *errors = song->errorCount;
  return outcome;
}

TEST(RunLoadedSong, EndsEveryRunAndReturnsFatalEndingsAsValues) {
  // Sixteen different pitches, 40 to 55, so no two notes share one and together they fill the
  // slots.
  const Bytes sixteenTiedNotes = [] {
    Bytes notes;
    for (int i = 0; i < 16; ++i) {
      testing_support::Append(notes, Note(static_cast<std::uint8_t>(40 + i), kEighth, NoteSpec{.tieBegin = true}));
    }
    return notes;
  }();
  // Errors and fatal endings are independent. Fifty tie-end notes with nothing to continue give 50
  // errors and a normal end, while an end token in the same group as a note is fatal with no error
  // at all.
  const RunCase cases[] = {
      {"normal end", Stream({Note(kC5, kQuarter), {0x00, 0xFF}}), FatalEnding::None, 0},
      {"song end beside a note", Stream({Note(kC5, kQuarter), {0xFF}}), FatalEnding::SongEndedWhileSounding, 0},
      {"notes of no ticks", Stream({Note(kC5, 0), {0x00, 0xFF}}), FatalEnding::CountdownRanOut, 1},
      {"groups that start nothing", Stream({Note(kC5, kQuarter), {0x00}, Repeat({0x82, 0x00}, 500), {0xFF}}),
       FatalEnding::None, 0},
      {"tie-begin slots waiting in every slot",
       Stream({sixteenTiedNotes, {0x00}, Repeat(Stream({Note(kC5, kQuarter), {0x00}}), 50), {0xFF}}),
       FatalEnding::SongEndedWhileSounding, 50 + 16},
      {"continuations of nothing",
       Stream({Note(kC5, kQuarter), {0x00}, Repeat(Stream({Note(62, kQuarter, NoteSpec{.tieEnd = true}), {0x00}}), 50),
               {0xFF}}),
       FatalEnding::None, 50},
  };
  for (const RunCase& c : cases) {
    std::int32_t errors = 0;
    const songsim::RunOutcome outcome = RunQuietly(c.stream, &errors);
    EXPECT_EQ(outcome.fatalEnding, c.fatal) << c.name;
    EXPECT_EQ(outcome.exitStatus, c.fatal == FatalEnding::None ? 0 : 1) << c.name;
    EXPECT_FALSE(outcome.outOfMemory) << c.name;
    EXPECT_FALSE(outcome.dataEndedEarly) << c.name;
    EXPECT_EQ(errors, c.errors) << c.name;
  }
}

// The last token, 0x01, opens a note whose other two bytes are absent. That sets dataEndedEarly
// but is not fatal. The size is the 520 bytes before the stream plus 5 stream bytes.
TEST(RunLoadedSong, ReportsAStreamThatRunsOut) {
  std::int32_t errors = 0;
  const songsim::RunOutcome outcome = RunQuietly(Stream({Note(kC5, kQuarter), {0x00, 0x01}}), &errors);
  EXPECT_TRUE(outcome.dataEndedEarly);
  EXPECT_EQ(outcome.fileSize, 525);
  EXPECT_EQ(outcome.exitStatus, 0);
}

TEST(RunLoadedSong, EndsOnArbitraryStreams) {
  // Streams drawn mostly from real tokens, so that ties, full slots and long
  // silences come up; each run must end and leave nothing behind.
  std::mt19937 random(20240611);
  // The group end 0x00 is listed twice to double its chance. Of the 20 equally likely choices, 0
  // to 8 pick a piece, 9 to 17 build a note and 18 to 19 add one arbitrary byte.
  const std::vector<Bytes> pieces = {
      {0x00}, {0x00}, {0x82}, {0x81, 0x78}, {0x84, 0x00, 0x64}, {0x83, 0x05}, {0x86}, {0x85, 0x01}, {0x80, 0x00, 0x03}};
  for (int run = 0; run < 300; ++run) {
    Bytes stream;
    const int length = std::uniform_int_distribution<int>(0, 120)(random);
    for (int i = 0; i < length; ++i) {
      const int choice = std::uniform_int_distribution<int>(0, 19)(random);
      if (choice < static_cast<int>(pieces.size())) {
        testing_support::Append(stream, pieces[static_cast<std::size_t>(choice)]);
      } else if (choice < 18) {
        const auto first = static_cast<std::uint8_t>(std::uniform_int_distribution<int>(0x01, 0x7F)(random));
        const auto second = static_cast<std::uint8_t>(std::uniform_int_distribution<int>(0, 0xFF)(random));
        // Pitches stay within 58 to 61, so that tie-end notes often meet a slot of the same pitch.
        // A second byte of 0x0E, for example, gives 58 + 2 = 60.
        testing_support::Append(stream, {first, second, static_cast<std::uint8_t>(58 + (second & 3))});
      } else {
        stream.push_back(static_cast<std::uint8_t>(std::uniform_int_distribution<int>(0, 0xFF)(random)));
      }
    }
    // Every third run gets no closing end token, so streams that simply run out are covered too.
    if (run % 3 != 0) stream.push_back(0xFF);
    std::int32_t errors = 0;
    const songsim::RunOutcome outcome = RunQuietly(stream, &errors);
    EXPECT_EQ(outcome.exitStatus, outcome.fatalEnding == FatalEnding::None ? 0 : 1) << run;
  }
}

}  // namespace
