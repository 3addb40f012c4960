#include <gtest/gtest.h>

#include <string>

#include "program_runner.h"
#include "song_builder.h"

namespace {

using testing_support::MakeSong;
using testing_support::RunProgram;
using testing_support::TempDir;

TEST(SongsimProgram, MissingSongFile) {
  TempDir dir;
  const auto result = RunProgram(SONGSIM_PATH, {}, dir.Path());
  EXPECT_EQ(result.out, "Size of SEVENT = 32\nCould not open file\n");
  EXPECT_EQ(result.exitStatus, 0);
}

TEST(SongsimProgram, UnopenableSongFile) {
  TempDir dir;
  dir.Write("entertan.sng", MakeSong({0xFF}));
  testing_support::MakeUnreadable(dir, "entertan.sng");
  testing_support::RunOptions options;
  options.unprivileged = true;
  const auto result = RunProgram(SONGSIM_PATH, {}, dir.Path(), options);
  EXPECT_EQ(result.out, "Size of SEVENT = 32\nCould not open file\n");
  EXPECT_EQ(result.exitStatus, 0);
}

}  // namespace
