/*
 * Feeds short hand-written byte streams to the group parser and compares the resulting events,
 * trace lines and stream cursor with expected values. LoadSong puts the default header in front of
 * the bytes; then either ParseGroup hands one group to the caller, or ParseStage reads on to the
 * song end and leaves its groups in the song. Events and Groups copy the parser's linked events
 * into plain EventView values, so that a whole group or song can be compared at once.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "songsim/group_parser.h"
#include "loaded_song.h"
#include "trace_capture.h"

namespace {

using songsim::ParseResult;
using songsim_testing::Bytes;
using songsim_testing::LoadedSong;
using songsim_testing::LoadSong;
using testing_support::TraceCapture;

struct EventView {
  std::int32_t kind, code, value, track;
  bool rest, tieBegin, tieEnd, accent;
  bool operator==(const EventView&) const = default;
};

// Follows nextInGroup from the head, so events come out in stream order and a null head gives an
// empty vector.
std::vector<EventView> Events(const core::SEVENT* event) {
  std::vector<EventView> events;
  for (; event != nullptr; event = event->nextInGroup) {
    events.push_back({event->kind, event->code, event->value, event->track, event->flags.rest != 0,
                      event->flags.tieBegin != 0, event->flags.tieEnd != 0, event->flags.accent != 0});
  }
  return events;
}

// Kind 1 with track 0 and clear flags: a control event that carried over anything from a note
// before it would not compare equal.
EventView Control(std::int32_t code, std::int32_t value = 0) { return {1, code, value, 0, false, false, false, false}; }

std::vector<std::vector<EventView>> Groups(core::SongContext* ctx) {
  std::vector<std::vector<EventView>> groups;
  // A group stands in the song's list as its first event, so the list node itself is cast to an
  // event and the rest of the group hangs from it.
  for (void* group = core::ListFirst(&ctx->groups); group != nullptr; group = core::ListNext(group)) {
    groups.push_back(Events(static_cast<const core::SEVENT*>(group)));
  }
  return groups;
}

TEST(ConvertTempo, HalvesBeatsPerMinuteIntoTheStoredValue) {
  // The nonzero cases fit 937 divided by the tempo with the fraction dropped: 937 / 120 gives 7
  // and 937 / 255 gives 3. Tempo 0 must give 0 and not reach a division.
  const std::pair<int, int> cases[] = {{120, 7}, {60, 15}, {1, 937}, {255, 3}, {0, 0}};
  for (const auto& [tempo, stored] : cases) EXPECT_EQ(songsim::ConvertTempo(tempo), stored) << tempo;
}

TEST(ParseGroup, ReadsEachControlOperandAsItsTokenSays) {
  struct Case {
    Bytes stream;
    EventView event;
    std::string trace;
  };
  // Codes 0x80 and 0x84 take two operand bytes and keep the second; the others here take one. 0xF9
  // is 249 after 0x80 but -7 after 0x83 and 0x85, which read it as signed. The tempo is stored
  // converted, 0x78 (120) as 7, while its trace line shows the number as read.
  const Case cases[] = {
      {{0x80, 0x07, 0xF9, 0x00}, Control(0x80, 249), ""},
      {{0x81, 0x78, 0x00}, Control(0x81, 7), "Tempo = 120\n"},
      {{0x81, 0x00, 0x00}, Control(0x81, 0), "Tempo = 0\n"},
      {{0x83, 0xF9, 0x00}, Control(0x83, -7), ""},
      {{0x84, 0x55, 0x9C, 0x00}, Control(0x84, -100), ""},
      {{0x85, 0xF9, 0x00}, Control(0x85, -7), ""},
  };
  for (const Case& c : cases) {
    LoadedSong song = LoadSong(c.stream);
    TraceCapture capture(song.get());
    core::SEVENT* head = nullptr;
    EXPECT_EQ(songsim::ParseGroup(song.get(), &head), ParseResult::MoreGroups);
    EXPECT_EQ(Events(head), std::vector<EventView>{c.event}) << int{c.stream[0]};
    EXPECT_EQ(capture.Text(), c.trace);
    // The closing 0x00 has to be consumed as well, or the next call would take it for an empty
    // group.
    EXPECT_EQ(song->streamCursor, core::StreamEnd(song.get()));
    // This group was not appended to the song's list, so the test has to release it.
    core::BucketRelease(head);
  }
}

TEST(ParseGroup, NoteEventKeepsNoteDurationTrackAndFlagsButNotTheAccidental) {
  // Track nibble 1 becomes track 0 and nibble 0 becomes -1. 0xBD gives note 61 from its low seven
  // bits (0x3D), and 0xA9 gives duration code 9.
  LoadedSong song = LoadSong({0x61, 0x29 | 0x80, 0xBD, 0x10, 0x0C, 0x3C, 0x00});
  core::SEVENT* head = nullptr;
  EXPECT_EQ(songsim::ParseGroup(song.get(), &head), ParseResult::MoreGroups);
  const std::vector<EventView> expected = {{0, 61, 9, 0, false, true, true, true},
                                           {0, 60, 12, -1, true, false, false, false}};
  EXPECT_EQ(Events(head), expected);
  core::ListAppend(&song->groups, head);  // released with the song
}

TEST(ParseStage, BuildsTheGroupListAndCountsBarsAndGroups) {
  LoadedSong song = LoadSong({0x00, 0x82, 0x00, 0x82, 0x82, 0x86, 0x00, 0xFF});
  TraceCapture capture(song.get());
  EXPECT_EQ(songsim::ParseStage(song.get()), ParseResult::SongEnd);
  EXPECT_EQ(capture.Text(),
            "******************** PARSE Test Song *************************\n"
            "******************** PARSE Test Song DONE *************************\n");
  // The empty groups are counted but not kept.
  const std::vector<std::vector<EventView>> expected = {
      {Control(0x82)}, {Control(0x82), Control(0x82), Control(0x86)}, {Control(0xFF)}};
  EXPECT_EQ(Groups(song.get()), expected);
  // One bar for each 0x82, even when two stand in the same group.
  EXPECT_EQ(song->barCount, 3);
  EXPECT_EQ(song->groupCount, 4);
}

TEST(ParseStage, ClosesAStreamThatRunsOutWithASongEndEvent) {
  struct Case {
    Bytes stream;
    std::vector<std::vector<EventView>> groups;
    std::string parseLines;
  };
  const EventView quarter{0, 60, 12, 0, false, false, false, false};
  // The song-end event joins the group still open when the bytes run out, and otherwise forms a
  // group of its own. A token cut off before its last operand is dropped whole: 0x84 0x00 leaves
  // no event, and 0x01 0x0C lacks its note byte.
  const Case cases[] = {
      {{}, {{Control(0xFF)}}, ""},
      {{0x82, 0x00}, {{Control(0x82)}, {Control(0xFF)}}, ""},
      {{0x01, 0x0C, 0x3C, 0x82}, {{quarter, Control(0x82), Control(0xFF)}}, ""},
      {{0x82, 0x81}, {{Control(0x82), Control(0xFF)}}, ""},
      {{0x81, 0x78, 0x01, 0x0C}, {{Control(0x81, 7), Control(0xFF)}}, "Tempo = 120\n"},
      {{0x84, 0x00}, {{Control(0xFF)}}, ""},
  };
  for (const Case& c : cases) {
    LoadedSong song = LoadSong(c.stream);
    TraceCapture capture(song.get());
    EXPECT_EQ(songsim::ParseStage(song.get()), ParseResult::DataEnded);
    EXPECT_EQ(Groups(song.get()), c.groups) << c.stream.size();
    EXPECT_EQ(capture.Text(),
              "******************** PARSE Test Song *************************\n" + c.parseLines +
                  "******************** PARSE Test Song DONE *************************\n");
    EXPECT_EQ(song->streamCursor, core::StreamEnd(song.get()));
  }
}

TEST(ParseStage, StopsAtTheFirstSongEnd) {
  // The bytes after the first 0xFF would make two more groups if parsing went on.
  LoadedSong song = LoadSong({0x82, 0xFF, 0x82, 0x00, 0xFF});
  EXPECT_EQ(songsim::ParseStage(song.get()), ParseResult::SongEnd);
  const std::vector<std::vector<EventView>> expected = {{Control(0x82), Control(0xFF)}};
  EXPECT_EQ(Groups(song.get()), expected);
  EXPECT_EQ(song->groupCount, 0);
}

}  // namespace
