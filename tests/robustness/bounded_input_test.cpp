// Inputs larger than any song, song text or MIDI file the programs take: they are refused
// with a message after at most one byte more than the limit, holding no more than it.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "file_io.h"
#include "program_runner.h"
#include "core/song_file.h"

namespace {

using testing_support::FilesIn;
using testing_support::RunOptions;
using testing_support::RunProgram;
using testing_support::TempDir;

const std::string kSongLimit = std::to_string(core::kLargestSongFile);
const std::string kTextLimit = std::to_string(sngtool::kLargestSongTextInput);

// A file of `size` bytes that takes no room on disk.
void MakeSparseFile(const TempDir& dir, const std::string& name, std::uintmax_t size) {
  dir.WriteText(name, "");
  std::filesystem::resize_file(dir.File(name), size);
}

TEST(BoundedInput, FilesLargerThanTheLimitAreRefusedUnread) {
  TempDir dir;
  MakeSparseFile(dir, "entertan.sng", static_cast<std::uintmax_t>(core::kLargestSongFile) + 1);
  MakeSparseFile(dir, "prelude.sng", static_cast<std::uintmax_t>(core::kLargestSongFile) + 1);
  MakeSparseFile(dir, "song.txt", sngtool::kLargestSongTextInput + 1);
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
      {SNGTOOL_PATH, {"disasm", "prelude.sng"}, "", "prelude.sng: larger than " + kSongLimit + " bytes\n"},
      {SNGTOOL_PATH, {"midi", "prelude.sng", "-o", "out.mid"}, "",
       "prelude.sng: larger than " + kSongLimit + " bytes\n"},
      {SNGTOOL_PATH, {"asm", "song.txt", "-o", "out.sng"}, "", "song.txt: larger than " + kTextLimit + " bytes\n"},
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
  EXPECT_EQ(FilesIn(dir), (std::set<std::string>{"entertan.sng", "prelude.sng", "song.txt"}));
}

// Reads of /dev/zero take gigabytes each: this test is kept to the cases the tool must refuse.
TEST(BoundedInput, EndlessInputStopsOneBytePastTheLimit) {
  TempDir dir;
  struct Case {
    std::vector<std::string> args;
    std::string input;  // standard input's file
    std::string err;
    std::size_t limit;
  };
  const std::vector<Case> cases = {
      {{"disasm", "/dev/zero"}, "", "/dev/zero: larger than " + kSongLimit + " bytes\n", sngtool::kLargestSongInput},
      {{"midi", "-", "-o", "out.mid"}, "/dev/zero", "<stdin>: larger than " + kSongLimit + " bytes\n",
       sngtool::kLargestSongInput},
      {{"asm", "-", "-o", "out.sng"}, "/dev/zero", "<stdin>: larger than " + kTextLimit + " bytes\n",
       sngtool::kLargestSongTextInput},
  };
  for (const Case& c : cases) {
    RunOptions options;
    options.standardInputPath = c.input;
    options.timeoutSeconds = 900;
    const auto result = RunProgram(SNGTOOL_PATH, c.args, dir.Path(), options);
    EXPECT_FALSE(result.timedOut);
    EXPECT_EQ(result.err, c.err);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.exitStatus, 1);
#ifndef SNG_SANITIZED_BUILD
    // The bytes read and little more: no buffer that doubles, no copy of the whole.
    EXPECT_LT(result.peakMemoryKiB, static_cast<long>(c.limit / 1024 + (64 << 10))) << c.err;
#endif
  }
  EXPECT_TRUE(FilesIn(dir).empty());
}

}  // namespace
