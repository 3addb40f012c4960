/*
 * Calls ScheduleGroup on small parsed songs and checks what it leaves in the note slots, the tick
 * countdown, the counters and the trace. Parse loads a song into the fixture and connects the
 * capture; TakeFirstGroup also schedules the first group. Tests that need slots in a certain state
 * call Parse, change the slots and only then schedule. Each call takes the next group from the
 * song's cursor, so the number and order of calls decide what a test sees.
 */
#include <gtest/gtest.h>

#include <string>

#include "songsim/group_scheduler.h"
#include "loaded_song.h"
#include "songsim/note_slots.h"
#include "trace_capture.h"

namespace {

using songsim_testing::Bytes;
using songsim_testing::LoadedSong;
using songsim_testing::LoadParsedSong;
using songsim_testing::Note;
using songsim_testing::Stream;
using testing_support::NoteSpec;
using testing_support::TraceCapture;

constexpr std::uint8_t kC5 = 60;
// These are stored duration codes, not ticks: code 12 lasts 48 ticks, 9 lasts 24 and 15 lasts 96.
constexpr std::uint8_t kQuarter = 12, kEighth = 9, kHalf = 15;

// The first operand byte is 0x00 but does not end the group, because the parser reads it as part
// of the 0x84 token. The second holds the loudness as a signed byte.
Bytes Loudness(std::int8_t loudness) { return {0x84, 0x00, static_cast<std::uint8_t>(loudness)}; }

class ScheduleGroup : public testing::Test {
 protected:
  // Parses `stream` and counts groups from 0, as the pre-roll does.
  core::SongContext* Parse(const Bytes& stream) {
    song_ = LoadParsedSong(stream);
    EXPECT_NE(song_, nullptr);
    // Parsing has already counted the groups, so without this the first heading would not say 1.
    // The bar count is left alone, which is why a bar mark scheduled here prints a higher number
    // than it had in the parse.
    song_->groupCount = 0;
    // Connected after the parse, so that the captured text holds the scheduler's lines and not the
    // parser's banners.
    song_->trace = capture_.Output();
    return song_.get();
  }

  // With setTicks nonzero the call sets the countdown from the group's notes; with 0 it leaves the
  // countdown as it was.
  core::SongContext* TakeFirstGroup(const Bytes& stream, std::int32_t setTicks = 1) {
    core::SongContext* ctx = Parse(stream);
    songsim::ScheduleGroup(ctx, setTicks);
    return ctx;
  }

  LoadedSong song_;
  TraceCapture capture_;
};

TEST_F(ScheduleGroup, StartsANoteAndSetsTheCountdownToItsRemainingTicks) {
  core::SongContext* ctx = TakeFirstGroup(Stream({Note(kC5, kQuarter), {0x00, 0xFF}}));
  const core::NoteSlot& slot = ctx->slots[0];
  EXPECT_EQ(slot.inUse, 1);
  // A quarter lasts 48 ticks and the tick on which it starts is already counted, so 47 remain.
  EXPECT_EQ(slot.remaining, 47);
  EXPECT_EQ(slot.durationCode, kQuarter);
  EXPECT_EQ(slot.note, kC5);
  EXPECT_EQ(slot.track, 0);
  EXPECT_EQ(ctx->tickCountdown, 47);
  EXPECT_EQ(ctx->activeSlots, 1);
  EXPECT_EQ(ctx->noteOnOff, 1);
  EXPECT_EQ(capture_.Text(), "--------1---------\n>>>>NOTE ON C5:Track:0@Vel0\n");
}

TEST_F(ScheduleGroup, CountdownFollowsTheLongestNoteOfTheGroup) {
  const Bytes threeNotes = Stream({Note(kC5, kEighth), Note(62, kHalf), Note(64, kEighth), {0x00, 0xFF}});
  // The half note stands in the middle, so taking the first or the last note's 23 instead of the
  // largest value, 95, would show.
  EXPECT_EQ(TakeFirstGroup(threeNotes)->tickCountdown, 95);
  EXPECT_EQ(TakeFirstGroup({0x82, 0x00, 0xFF})->tickCountdown, 0);
  EXPECT_EQ(TakeFirstGroup({0x82, 0x00, 0xFF}, 0)->tickCountdown, 100);  // as loading left it

  // A note of no ticks starts one tick past its end and raises nothing.
  core::SongContext* ctx = TakeFirstGroup(Stream({Note(kC5, 19), {0x00, 0xFF}}));
  EXPECT_EQ(ctx->slots[0].remaining, -1);
  // The countdown is reset to 0 first and a note can only raise it, so -1 leaves it at 0.
  EXPECT_EQ(ctx->tickCountdown, 0);
}

TEST_F(ScheduleGroup, VelocityIsLoudnessPlusAccentCappedAt127Only) {
  struct Case {
    std::int8_t loudness;
    bool accent;
    std::int16_t velocity;
  };
  // An accent adds 20 and the sum is cut at 127: 120 + 20 gives 127, 100 + 20 gives 120. There is
  // no lower limit, so -128 with an accent gives -108.
  const Case cases[] = {{120, true, 127}, {107, true, 127}, {100, true, 120}, {127, false, 127},
                        {-10, false, -10}, {-128, true, -108}, {-128, false, -128}};
  for (const Case& c : cases) {
    core::SongContext* ctx =
        TakeFirstGroup(Stream({Loudness(c.loudness), Note(kC5, kQuarter, NoteSpec{.accent = c.accent}), {0x00, 0xFF}}));
    EXPECT_EQ(ctx->slots[0].velocity, c.velocity) << int{c.loudness} << " " << c.accent;
    // One loudness event sets every track, not just the one whose notes follow.
    for (const core::TrackInfo& track : ctx->tracks) EXPECT_EQ(track.loudness, c.loudness);
  }
}

TEST_F(ScheduleGroup, LoudnessChangesOnlyTheNotesAfterIt) {
  core::SongContext* ctx =
      TakeFirstGroup(Stream({Note(kC5, kQuarter), Loudness(50), Note(62, kQuarter), {0x00, 0xFF}}));
  EXPECT_EQ(ctx->slots[0].velocity, 0);
  EXPECT_EQ(ctx->slots[1].velocity, 50);
}

TEST_F(ScheduleGroup, RestTakesASlotWithoutNoteOn) {
  core::SongContext* ctx = TakeFirstGroup(Stream({Note(kC5, kQuarter, NoteSpec{.rest = true}), {0x00, 0xFF}}));
  EXPECT_EQ(ctx->slots[0].inUse, 1);
  EXPECT_EQ(ctx->slots[0].rest, 1);
  // A rest holds back the next group just as a sounding note of the same length does.
  EXPECT_EQ(ctx->tickCountdown, 47);
  EXPECT_EQ(capture_.Text(), "--------1---------\n");
}

TEST_F(ScheduleGroup, TieEndContinuesAFreeSlotThatStillHoldsItsNote) {
  core::SongContext* ctx =
      Parse(Stream({Note(kC5, kQuarter, NoteSpec{.tieBegin = true, .tieEnd = true}), {0x00, 0xFF}}));
  // Set after parsing and before scheduling: a free slot whose old fields still name C5 on channel
  // 0.
  ctx->slots[1] =
      songsim_testing::Slot({.channel = 0, .remaining = -7, .note = kC5, .durationCode = kEighth, .velocity = 33});
  songsim::ScheduleGroup(ctx, 1);
  const core::NoteSlot& slot = ctx->slots[1];
  EXPECT_EQ(slot.inUse, 0);
  // The new length replaces what was left: 48 - 1 = 47, with nothing carried over from the old -7.
  EXPECT_EQ(slot.remaining, 47);
  EXPECT_EQ(slot.durationCode, kQuarter);
  EXPECT_EQ(slot.tieBegin, 1);
  EXPECT_EQ(slot.tieEnd, 1);
  // The velocity stays 33 although the song's loudness is 0, because a continuation is not a new
  // note-on. For the same reason the trace has no NOTE ON line.
  EXPECT_EQ(slot.velocity, 33);
  EXPECT_EQ(ctx->activeSlots, 0);
  EXPECT_EQ(ctx->tickCountdown, 47);
  EXPECT_EQ(ctx->errorCount, 0);
  EXPECT_EQ(capture_.Text(),
            "--------1---------\n"
            "SEARCH FOR:C5 on Track 0\n"
            "Canidate-0:C0-N Track:0\n"
            "Canidate-1:C5-N Track:0\n");
}

TEST_F(ScheduleGroup, TieEndWithoutItsNoteIsDroppedWithError2) {
  core::SongContext* ctx = Parse(Stream({Note(kC5, kQuarter, NoteSpec{.tieEnd = true}), {0x00, 0xFF}}));
  ctx->slots[0] = songsim_testing::Slot({.note = kC5, .rest = 1, .inUse = 1});  // a rest never continues
  ctx->activeSlots = 1;
  songsim::ScheduleGroup(ctx, 1);
  EXPECT_EQ(ctx->errorCount, 1);
  // The dropped note does not count towards the countdown.
  EXPECT_EQ(ctx->tickCountdown, 0);
  EXPECT_EQ(ctx->slots[0].remaining, 0);
  EXPECT_NE(capture_.Text().find("Canidate-15:C0-N Track:0\nError:2\n"), std::string::npos);
}

TEST_F(ScheduleGroup, NoteWithoutATrackGivesError5BeforeAnySlotIsSought) {
  // 16 notes fill every slot; the 17th finds none; the notes on track nibble 0 have no track
  // (such a note always has a flag set: its first byte would be a control code otherwise).
  Bytes stream;
  for (int i = 0; i < 17; ++i) testing_support::Append(stream, Note(static_cast<std::uint8_t>(40 + i), kQuarter));
  testing_support::Append(stream, Note(kC5, kHalf, NoteSpec{.trackNibble = 0, .tieBegin = true}));
  testing_support::Append(stream, Note(kC5, kHalf, NoteSpec{.trackNibble = 0, .tieEnd = true}));
  testing_support::Append(stream, {0x00, 0xFF});
  core::SongContext* ctx = TakeFirstGroup(stream);
  EXPECT_EQ(ctx->activeSlots, 16);
  EXPECT_EQ(ctx->errorCount, 3);
  // The dropped half notes would have raised this to 95.
  EXPECT_EQ(ctx->tickCountdown, 47);
  EXPECT_EQ(ctx->noteOnOff, 16);
  const std::string trace = capture_.Text();
  // With all slots full, a half note that looked for a slot would give error 4, and the tie end
  // would print a SEARCH FOR line. Error 5 with neither shows that the track is checked first.
  EXPECT_EQ(trace.substr(trace.find(">>>>NOTE ON G4")), ">>>>NOTE ON G4:Track:0@Vel0\nError:4\nError:5\nError:5\n");
}

TEST_F(ScheduleGroup, CountsGroupsOneByOneAndPrintsOnlyEndOnceTheSongHasEnded) {
  // The parser keeps three groups, as the empty one is dropped. This call and the next two take
  // them, and the last two of the loop find the song ended.
  core::SongContext* ctx = TakeFirstGroup({0x82, 0x00, 0x00, 0x83, 0x05, 0x80, 0x00, 0x02, 0x00, 0xFF});
  for (int i = 0; i < 4; ++i) songsim::ScheduleGroup(ctx, 0);
  EXPECT_EQ(ctx->songEnded, 1);
  EXPECT_EQ(ctx->groupCursor, nullptr);
  // An ended song still resets the countdown when setTicks is nonzero; the 9 makes that visible.
  ctx->tickCountdown = 9;
  songsim::ScheduleGroup(ctx, 1);
  EXPECT_EQ(ctx->tickCountdown, 0);
  EXPECT_EQ(capture_.Text(),
            "--------1---------\n"
            "Measure Bar 2\n"
            "--------2---------\n"
            "Time Signature 4/4\n"
            "Key Sighnature GMAJ\n"
            "--------3---------\n"
            "------------- END ------------------\n"
            "------------- END ------------------\n"
            "------------- END ------------------\n");
}

}  // namespace
