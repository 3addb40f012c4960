// The example songs: built from their text sources, and played cleanly by the
// program that loads each.
#include <gtest/gtest.h>

#include <string>

#include "songkit/text.h"
#include "program_runner.h"
#include "song_builder.h"

namespace {

using testing_support::Bytes;
using testing_support::ReadFileBytes;

// Compares each example's text and song file in process, through Assemble and Disassemble, then
// runs the real programs on both songs. Each run gets a fresh folder with the song stored under
// the one file name that program loads, and is judged by its output, standard error and exit
// status.
const std::string kExamples = EXAMPLES_DIR;

TEST(Examples, EachSongFileIsItsAssembledTextAndRoundTrips) {
  for (const std::string name : {"entertan", "prelude"}) {
    const std::string text = testing_support::ReadFileText(kExamples + "/" + name + ".txt");
    const Bytes song = ReadFileBytes(kExamples + "/" + name + ".sng");
    ASSERT_FALSE(text.empty()) << name;
    const songkit::AssembleResult assembled = songkit::Assemble(text);
    // Stops at a fault, since the bytes compared next mean something only after a clean assembly.
    ASSERT_FALSE(assembled.fault) << name << ".txt:" << assembled.fault->line << ": " << assembled.fault->message;
    EXPECT_EQ(assembled.bytes, song) << name << ".sng is not what " << name << ".txt assembles to";

    // Starts from the song's bytes, not the source text: the disassembly may be worded differently
    // from the .txt file as long as it assembles to the same bytes.
    const songkit::AssembleResult again = songkit::Assemble(songkit::Disassemble(song));
    ASSERT_FALSE(again.fault) << name;
    EXPECT_EQ(again.bytes, song) << name;
  }
}

// Each program loads its song by its own name; both songs play cleanly on both.
TEST(Examples, SongsimPlaysBothSongsToTheirNormalEnd) {
  for (const std::string name : {"entertan", "prelude"}) {
    testing_support::TempDir dir;
    // Even the prelude goes in as entertan.sng, the name songsim looks for.
    dir.Write("entertan.sng", ReadFileBytes(kExamples + "/" + name + ".sng"));
    const auto result = testing_support::RunProgram(SONGSIM_PATH, {}, dir.Path());
    EXPECT_NE(result.out.find("\nNoteOnOff = 0\n******** Ticks = 0 ********\n"
                              "++++++++++++++++++++++Stop Song******************************\n"),
              std::string::npos)
        << name;
    const std::string ending = "\nERRORS = 0\n";
    // Guards the subtraction below: on output shorter than the ending it would wrap around and
    // make substr throw.
    ASSERT_GE(result.out.size(), ending.size());
    EXPECT_EQ(result.out.substr(result.out.size() - ending.size()), ending) << name;
    EXPECT_EQ(result.out.find("Error:"), std::string::npos) << name;
    EXPECT_EQ(result.err, "") << name;
    EXPECT_EQ(result.exitStatus, 0) << name;
  }
}

TEST(Examples, SongtestPlaysBothSongsToTheirEndWithoutErrors) {
  for (const std::string name : {"entertan", "prelude"}) {
    testing_support::TempDir dir;
    // The reverse of the songsim test: here the entertainer also runs under the name prelude.sng.
    dir.Write("prelude.sng", ReadFileBytes(kExamples + "/" + name + ".sng"));
    const auto result = testing_support::RunProgram(SONGTEST_PATH, {"prelude"}, dir.Path());
    // Matching the "Song->" after the end line shows that songtest carried on past the end of the
    // song.
    EXPECT_NE(result.out.find("\nEnd of Song\nSong->"), std::string::npos) << name;
    EXPECT_EQ(result.out.find("ERROR"), std::string::npos) << name;
    EXPECT_EQ(result.err, "") << name;
    EXPECT_EQ(result.exitStatus, 0) << name;
  }
}

}  // namespace
