// Inputs larger than any song the programs take: they are refused with a message.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "program_runner.h"
#include "song_file.h"

namespace {

using testing_support::RunOptions;
using testing_support::RunProgram;
using testing_support::TempDir;

const std::string kSongLimit = std::to_string(core::kLargestSongFile);

std::set<std::string> FilesIn(const TempDir& dir) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir.Path())) {
    names.insert(entry.path().filename().string());
  }
  return names;
}

// A file of `size` bytes that takes no room on disk.
void MakeSparseFile(const TempDir& dir, const std::string& name, std::uintmax_t size) {
  dir.WriteText(name, "");
  std::filesystem::resize_file(dir.File(name), size);
}

TEST(BoundedInput, FilesLargerThanTheLimitAreRefusedUnread) {
  TempDir dir;
  MakeSparseFile(dir, "entertan.sng", static_cast<std::uintmax_t>(core::kLargestSongFile) + 1);
  MakeSparseFile(dir, "prelude.sng", static_cast<std::uintmax_t>(core::kLargestSongFile) + 1);
  struct Case {
    std::string program;
    std::vector<std::string> args;
    std::string out;  // the start of standard output
    std::string err;
  };
  const std::vector<Case> cases = {
      {SONGSIM_PATH, {}, "Size of SEVENT = 32\nCould not open file\n",
       "entertan.sng: larger than " + kSongLimit + " bytes\n"},
      {SONGTEST_PATH, {}, "Test B", "prelude.sng: larger than " + kSongLimit + " bytes\n"},
  };
  for (const Case& c : cases) {
    const auto result = RunProgram(c.program, c.args, dir.Path());
    EXPECT_EQ(result.out.substr(0, c.out.size()), c.out) << c.err;
    EXPECT_EQ(result.err, c.err);
    EXPECT_EQ(result.exitStatus, 1) << c.err;
    EXPECT_LT(result.peakMemoryKiB, 64 << 10) << c.err << " read the file";
  }
  // songtest's trace ends after its argument line, as for a song that is not there.
  const auto songtest = RunProgram(SONGTEST_PATH, {}, dir.Path());
  EXPECT_EQ(songtest.out.substr(songtest.out.size() - 7), "(null)\n");
  EXPECT_EQ(FilesIn(dir), (std::set<std::string>{"entertan.sng", "prelude.sng"}));
}

}  // namespace
