/*
 * Tests the functions that take, free, search and print the simulator's 16 note slots, apart from
 * the scheduler. The fixture loads a song of a single song-end byte, since only its slots and
 * counters are needed, and gives every test a new one. Taking and freeing slots keep the active
 * count in step, while the tie search depends on the fields that a freed slot keeps. Tests that
 * write slots directly bypass that count.
 */
#include <gtest/gtest.h>

#include <string>

#include "loaded_song.h"
#include "songsim/note_slots.h"
#include "trace_capture.h"

namespace {

using songsim_testing::LoadedSong;
using songsim_testing::LoadSong;
using testing_support::TraceCapture;

class NoteSlots : public testing::Test {
 protected:
  void SetUp() override {
    song_ = LoadSong({0xFF});
    // A fatal failure in SetUp also keeps the test body from running, so the tests can use ctx_
    // without checking it.
    ASSERT_NE(song_, nullptr);
    ctx_ = song_.get();
  }

  core::NoteSlot& Slot(int index) { return ctx_->slots[index]; }

  LoadedSong song_;
  core::SongContext* ctx_ = nullptr;
};

TEST_F(NoteSlots, AllocSlotTakesTheFirstFreeSlotUntilAllAreInUse) {
  for (int i = 0; i < 16; ++i) {
    core::NoteSlot* slot = songsim::AllocSlot(ctx_, ctx_->slotCount);
    ASSERT_EQ(slot, &Slot(i));
    EXPECT_EQ(slot->inUse, 1);
  }
  EXPECT_EQ(ctx_->activeSlots, 16);
  // A full table gives null and leaves the count as it is, so a caller has to check the result.
  EXPECT_EQ(songsim::AllocSlot(ctx_, ctx_->slotCount), nullptr);
  EXPECT_EQ(ctx_->activeSlots, 16);

  // The lowest free index is taken first, so slot 2 comes back before slot 9.
  songsim::FreeSlot(ctx_, &Slot(2));
  songsim::FreeSlot(ctx_, &Slot(9));
  EXPECT_EQ(ctx_->activeSlots, 14);
  EXPECT_EQ(songsim::AllocSlot(ctx_, ctx_->slotCount), &Slot(2));
  EXPECT_EQ(songsim::AllocSlot(ctx_, ctx_->slotCount), &Slot(9));
  EXPECT_EQ(ctx_->activeSlots, 16);
}

TEST_F(NoteSlots, FreeSlotClearsOnlyInUse) {
  core::NoteSlot* slot = songsim::AllocSlot(ctx_, ctx_->slotCount);
  *slot = core::NoteSlot{2, -5, 60, 12, 90, 3, 1, 1, 1, 1};
  // The old contents have to survive: FindTiedSlot can match a slot after it was freed, and a tied
  // note then continues in it.
  songsim::FreeSlot(ctx_, slot);
  EXPECT_EQ(slot->inUse, 0);
  EXPECT_EQ(ctx_->activeSlots, 0);
  EXPECT_EQ(slot->channel, 2);
  EXPECT_EQ(slot->remaining, -5);
  EXPECT_EQ(slot->note, 60);
  EXPECT_EQ(slot->durationCode, 12);
  EXPECT_EQ(slot->velocity, 90);
  EXPECT_EQ(slot->track, 3);
  EXPECT_EQ(slot->rest + slot->tieBegin + slot->tieEnd, 3);
}

TEST_F(NoteSlots, FindTiedSlotReturnsTheFirstMatchEvenWhenFreeAndTracesEachCandidate) {
  // Slot 3 is free and slot 7 is in use, yet the lower index wins. The track field is 0 in both,
  // so the match, and the track number in the trace, come from the channel.
  Slot(3) = songsim_testing::Slot({.channel = 2, .note = 60});
  Slot(7) = songsim_testing::Slot({.channel = 2, .note = 60, .inUse = 1});
  TraceCapture capture(ctx_);
  EXPECT_EQ(songsim::FindTiedSlot(ctx_, 60, 2), &Slot(3));
  EXPECT_EQ(capture.Text(),
            "SEARCH FOR:C5 on Track 2\n"
            "Canidate-0:C0-N Track:0\n"
            "Canidate-1:C0-N Track:0\n"
            "Canidate-2:C0-N Track:0\n"
            "Canidate-3:C5-N Track:2\n");
}

TEST_F(NoteSlots, FindTiedSlotPassesOverRestsOtherChannelsAndOtherNotes) {
  // Each of these slots differs from the wanted note in one respect: a rest, another channel,
  // another note. The search then runs through all 16 slots before it gives null.
  Slot(0) = songsim_testing::Slot({.channel = 2, .note = 60, .rest = 1, .inUse = 1});
  Slot(1) = songsim_testing::Slot({.channel = 3, .note = 60, .inUse = 1});
  Slot(2) = songsim_testing::Slot({.channel = 2, .note = 61, .inUse = 1});
  TraceCapture capture(ctx_);
  EXPECT_EQ(songsim::FindTiedSlot(ctx_, 60, 2), nullptr);
  std::string expected =
      "SEARCH FOR:C5 on Track 2\n"
      "Canidate-0:C5-R Track:2\n"
      "Canidate-1:C5-N Track:3\n"
      "Canidate-2:C#5-N Track:2\n";
  for (int i = 3; i < 16; ++i) expected += "Canidate-" + std::to_string(i) + ":C0-N Track:0\n";
  EXPECT_EQ(capture.Text(), expected);
}

TEST_F(NoteSlots, DumpSlotsListsTheSlotsInUse) {
  TraceCapture capture(ctx_);
  songsim::DumpSlots(ctx_);
  EXPECT_EQ(capture.Take(), "xxxxxxxxxxxxxxxxxxxxxxxxxxxx\nNo Events\nxxxxxxxxxxxxxxxxxxxxxxxxxxxx\n");

  // The slots are written directly and not through AllocSlot, so the active count is set by hand
  // to agree with them. The number after the note name is the channel, and Dur is the remaining
  // ticks, which may be negative. Code 25 has no name and prints as NA.
  Slot(4) = core::NoteSlot{9, 30, 61, 9, 0, 0, 0, 1, 0, 1};
  Slot(11) = core::NoteSlot{0, -2, 60, 25, 0, 0, 1, 0, 1, 1};
  ctx_->activeSlots = 2;
  songsim::DumpSlots(ctx_);
  EXPECT_EQ(capture.Text(),
            "xxxxxxxxxxxxxxxxxxxxxxxxxxxx\n"
            " 4::Note=C#5::9  Eighth Dur=30 TB=1  TE=0 R=0\n"
            "11::Note=C5::0  NA Dur=-2 TB=0  TE=1 R=1\n"
            "xxxxxxxxxxxxxxxxxxxxxxxxxxxx\n");
}

TEST_F(NoteSlots, NoteOnOffLinesKeepTheBalanceWhichMayGoBelowZero) {
  // This slot is outside the song's table: the trace functions read what they are given. Here the
  // printed track is the track field, 4, and not the channel, 0.
  const core::NoteSlot slot = songsim_testing::Slot({.note = 72, .velocity = -10, .track = 4});
  TraceCapture capture(ctx_);
  songsim::TraceNoteOn(ctx_, &slot);
  EXPECT_EQ(ctx_->noteOnOff, 1);
  songsim::TraceNoteOff(ctx_, &slot, 5, 3);
  songsim::TraceNoteOff(ctx_, &slot, 5, 3);
  // One note-on and two note-offs: 1 - 2 = -1. The count is not held at 0, so an unmatched
  // note-off stays visible.
  EXPECT_EQ(ctx_->noteOnOff, -1);
  EXPECT_EQ(capture.Text(),
            ">>>>NOTE ON C6:Track:4@Vel-10\n"
            "<<<<NOTE OFF C6:Track:4:EVent=5  Active=3\n"
            "<<<<NOTE OFF C6:Track:4:EVent=5  Active=3\n");
  // Each song keeps its own count, from 0.
  EXPECT_EQ(LoadSong({0xFF})->noteOnOff, 0);
}

TEST_F(NoteSlots, ReportErrorPrintsAndCounts) {
  TraceCapture capture(ctx_);
  songsim::ReportError(2, ctx_);
  songsim::ReportError(5, ctx_);
  EXPECT_EQ(capture.Text(), "Error:2\nError:5\n");
  EXPECT_EQ(ctx_->errorCount, 2);
}

}  // namespace
