// The benchmark's songs are what it promises: both programs play them cleanly, so that
// the timings are of songs as they are meant to be played.
#include <gtest/gtest.h>

#include "bench_song.h"
#include "songkit/check.h"
#include "play/songsim_performance.h"

namespace {

TEST(BenchmarkSongs, BothProgramsPlayThemCleanly) {
  for (const std::int32_t groups : {1, 10, 1000, 5000}) {
    const std::vector<std::uint8_t> song = bench::BenchSong(groups);
    const songkit::SongCheck check = songkit::CheckSong(song, songkit::CheckProgram::Both);
    EXPECT_TRUE(check.problems.empty()) << groups << " groups: " << check.problems.size() << " problems";
    const songkit::SongsimPerformance simulated = songkit::PerformSongsim(song);
    EXPECT_EQ(simulated.run.outcome.exitStatus, 0) << groups;
    EXPECT_EQ(simulated.run.errorCount, 0) << groups;
    EXPECT_EQ(simulated.run.noteOnOff, 0) << groups;
    EXPECT_GE(bench::StreamTokens(song), 3 * groups) << "a group and a note at least";
  }
}

}  // namespace
