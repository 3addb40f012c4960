// What the silent simulator run reports against the NOTE ON lines of the trace
// songsim prints for the same song: the examples and generated songs.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "songsim/note_slots.h"
#include "play/songsim_performance.h"
#include "songsim/simulator.h"
#include "song_builder.h"
#include "song_generator.h"
#include "core/stream_tokens.h"
#include "in_process.h"
#include "text_lines.h"
#include "trace_capture.h"

namespace {

using testing_support::Bytes;

struct TraceNote {
  std::int32_t tick;
  std::string name;
  int track;
  int velocity;
  bool operator==(const TraceNote&) const = default;
};

// The NOTE ON lines of songsim's trace of `song`, each at its tick: 0 before the Play
// Song banner, else one more than the tick lines printed so far.
std::vector<TraceNote> NotesOfTrace(const Bytes& song) {
  std::vector<TraceNote> notes;
  bool playing = false;
  std::int32_t ticks = 0;
  for (const std::string& line : testing_support::SplitLines(testing_support::RunSongsimInProcess(song).text)) {
    if (line.starts_with("************************Play Song")) playing = true;
    if (line.starts_with("******** Ticks = ")) ++ticks;
    char name[8];
    int track = 0, velocity = 0;
    if (std::sscanf(line.c_str(), ">>>>NOTE ON %7[^:]:Track:%d@Vel%d", name, &track, &velocity) == 3) {
      notes.push_back(TraceNote{playing ? ticks + 1 : 0, name, track, velocity});
    }
  }
  return notes;
}

std::vector<TraceNote> NotesOfPerformance(const songkit::SongsimPerformance& performance) {
  std::vector<TraceNote> notes;
  for (const songkit::SimulatedNote& note : performance.notes) {
    notes.push_back(TraceNote{note.start, core::NoteName(note.key), note.track, note.velocity});
  }
  return notes;
}

void ExpectNotesOfTrace(const Bytes& song, const std::string& name) {
  const songkit::SongsimPerformance performance = songkit::PerformSongsim(song);
  ASSERT_TRUE(performance.run.loaded) << name;
  EXPECT_EQ(NotesOfPerformance(performance), NotesOfTrace(song)) << name;
  for (const songkit::SimulatedNote& note : performance.notes) {
    if (note.end == songkit::kNotReleased) continue;
    EXPECT_LE(note.start, note.end) << name;
  }
}

TEST(SongsimPerformance, TheEntertainerPlaysEveryNoteToItsRelease) {
  const Bytes song = testing_support::ReadFileBytes(std::string(EXAMPLES_DIR) + "/entertan.sng");
  ExpectNotesOfTrace(song, "entertan.sng");
  const songkit::SongsimPerformance performance = songkit::PerformSongsim(song);
  EXPECT_EQ(performance.run.outcome.exitStatus, 0);
  EXPECT_EQ(performance.run.noteOnOff, 0);
  EXPECT_EQ(performance.run.errorCount, 0);
  for (const songkit::SimulatedNote& note : performance.notes) {
    EXPECT_NE(note.end, songkit::kNotReleased);
    EXPECT_GT(note.streamOffset, 519);
  }
}

TEST(SongsimPerformance, GeneratedSongsStartTheNotesOfTheirTraces) {
  testing_support::SongGenerator generator{std::mt19937(4711)};
  for (int i = 0; i < 500; ++i) ExpectNotesOfTrace(testing_support::GeneratedSong(generator), "song " + std::to_string(i));
}

// The offsets are kept in bytes where they fit; a block with a step past a byte (a long
// run of skipped bytes, or a song over 16 MiB) keeps them whole, from any event on.
TEST(SongsimPerformance, EventOffsetsGiveBackEveryOffsetRecorded) {
  for (const std::size_t jumpAt : {std::size_t{0}, std::size_t{1}, std::size_t{63}, std::size_t{64}, std::size_t{100}}) {
    songkit::EventOffsets offsets;
    std::vector<std::int32_t> recorded;
    std::int32_t offset = 520;
    for (std::size_t i = 0; i < 300; ++i) {
      offset += i == jumpAt ? 100000 : static_cast<std::int32_t>(i % 3 + 1);
      recorded.push_back(offset);
      songkit::RecordParsedEvent(offsets, offset);
    }
    ASSERT_EQ(offsets.count, recorded.size());
    for (std::size_t i = 0; i < recorded.size(); ++i) {
      EXPECT_EQ(songkit::RecordedOffset(offsets, i), recorded[i]) << "jump at " << jumpAt << ", event " << i;
    }
  }
}

}  // namespace
