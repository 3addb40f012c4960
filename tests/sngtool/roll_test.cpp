// The piano rolls of sngtool roll, read back with an XML parser (read_rolls.py): their
// note rectangles equal the notes sngtool midi writes for the same song (songtest) and
// the NOTE ON lines of songsim's trace (songsim). rsvg-convert renders the examples.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "in_process.h"
#include "program_runner.h"
#include "songsim/simulator.h"
#include "song_builder.h"
#include "song_generator.h"
#include "text_lines.h"
#include "trace_capture.h"

namespace {

using testing_support::Bytes;
using testing_support::RunProgram;
using testing_support::RunSngtoolInProcess;
using testing_support::TempDir;
using testing_support::kPython;

const std::string kExamples = EXAMPLES_DIR;

std::size_t Count(const std::string& text, const std::string& what) {
  std::size_t count = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) ++count;
  return count;
}

// Draws each song for both programs and has read_rolls.py compare every picture.
void ExpectRollsDrawWhatIsPlayed(const std::vector<Bytes>& songs) {
  TempDir dir;
  std::string jobs;
  for (std::size_t i = 0; i < songs.size(); ++i) {
    const std::string base = dir.File("song" + std::to_string(i));
    dir.Write("song" + std::to_string(i) + ".sng", songs[i]);
    const std::string song = base + ".sng";
    for (const std::string program : {"songtest", "songsim"}) {
      const std::string picture = base + "-" + program + ".svg";
      const auto drawn = RunSngtoolInProcess({"roll", song, "--for", program, "-o", picture});
      ASSERT_EQ(drawn.exitStatus, 0) << drawn.err;
      // Every problem check finds for the program is marked once.
      const auto checked = RunSngtoolInProcess({"check", "--for", program, song});
      const std::string svg = testing_support::ReadFileText(picture);
      EXPECT_EQ(Count(svg, "<g class=\"problem "), Count(checked.out, ": error: ") + Count(checked.out, ": warning: "))
          << picture;
    }
    const auto exported = RunSngtoolInProcess({"midi", song, "-o", base + ".mid"});
    if (exported.exitStatus != 0) continue;  // too long for a MIDI file: nothing to compare with
    dir.WriteText("song" + std::to_string(i) + ".trace", testing_support::RunSongsimInProcess(songs[i]).text);
    jobs += "songtest " + base + "-songtest.svg " + base + ".mid\n";
    jobs += "songsim " + base + "-songsim.svg " + base + ".trace\n";
  }
  testing_support::RunOptions options;
  options.standardInput = jobs;
  options.timeoutSeconds = 600;
  const auto read = RunProgram(kPython, {ROLL_READER_SCRIPT}, dir.Path(), options);
  EXPECT_EQ(read.err, "") << "install Debian's python3-mido";
  std::size_t checked = 0;
  for (const std::string& line : testing_support::SplitLines(read.out)) {
    EXPECT_EQ(line.rfind("ok ", 0), 0u) << line;
    ++checked;
  }
  EXPECT_EQ(checked, 2 * static_cast<std::size_t>(std::count(jobs.begin(), jobs.end(), '\n') / 2));
}

TEST(Roll, TheExamplesDrawWhatBothProgramsPlay) {
  ExpectRollsDrawWhatIsPlayed({testing_support::ReadFileBytes(kExamples + "/entertan.sng"),
                               testing_support::ReadFileBytes(kExamples + "/prelude.sng")});
}

TEST(Roll, GeneratedSongsDrawWhatBothProgramsPlay) {
  testing_support::SongGenerator generator{std::mt19937(1234)};
  std::vector<Bytes> songs;
  for (int i = 0; i < 300; ++i) songs.push_back(testing_support::GeneratedSong(generator));
  ExpectRollsDrawWhatIsPlayed(songs);
}

// Many changes at one tick share one label, however long: the picture stays well formed.
TEST(Roll, ALongLabelOfChangesKeepsThePictureWhole) {
  std::string text = "track 1 channel 0 octave 3 patch 1 on\n";
  for (int i = 1; i <= 60; ++i) text += "tempo " + std::to_string(100 + i) + "\n";
  text += "C5 quarter track 1\n--\nsong-end\n";
  TempDir dir;
  dir.WriteText("tempos.txt", text);
  ASSERT_EQ(RunSngtoolInProcess({"asm", dir.File("tempos.txt"), "-o", dir.File("tempos.sng")}).exitStatus, 0);
  ExpectRollsDrawWhatIsPlayed({testing_support::ReadFileBytes(dir.File("tempos.sng"))});
}

TEST(Roll, RsvgConvertRendersTheExamples) {
  TempDir dir;
  for (const std::string name : {"entertan", "prelude"}) {
    const std::string svg = dir.File(name + ".svg"), png = dir.File(name + ".png");
    ASSERT_EQ(RunSngtoolInProcess({"roll", kExamples + "/" + name + ".sng", "-o", svg}).exitStatus, 0);
    const auto rendered = RunProgram("/usr/bin/rsvg-convert", {svg, "-o", png}, dir.Path());
    EXPECT_EQ(rendered.exitStatus, 0) << rendered.err << "install Debian's librsvg2-bin";
    const Bytes picture = testing_support::ReadFileBytes(png);
    EXPECT_EQ(Bytes(picture.begin(), picture.begin() + std::min<std::size_t>(picture.size(), 4)),
              (Bytes{0x89, 'P', 'N', 'G'}))
        << name;
  }
}

TEST(Roll, ProblemsAreMarkedWhereTheyHappen) {
  TempDir dir;
  // The tie is continued a group late: songsim's Error:1 comes one tick after the tied
  // quarter note has run out (47 ticks on its clock), and the half note that continues
  // it still sounds when the song ends.
  dir.WriteText("late.txt",
                "track 1 \"Piano\" channel 0 octave 3 patch 1 on\nloudness 90\n"
                "C5 quarter track 1 tie-begin\n--\nD5 quarter track 1\n--\nC5 half track 1 tie-end\n--\nsong-end\n");
  const auto drawn = RunSngtoolInProcess({"roll", dir.File("late.txt"), "--for", "songsim", "-o", "-"});
  ASSERT_EQ(drawn.exitStatus, 0) << drawn.err;
  EXPECT_EQ(Count(drawn.out, "<g class=\"problem "), 2u);
  EXPECT_NE(drawn.out.find("<g class=\"problem error\" data-tick=\"48\" data-line=\"3\"><title>error (error-1): the tied note C5"),
            std::string::npos);
  EXPECT_NE(drawn.out.find("<title>error (fatal): songsim takes the song end while 1 note"), std::string::npos);
  // The mark of a note's problem rings that note.
  EXPECT_EQ(Count(drawn.out, "<circle "), 1u);
}

TEST(Roll, BarRangesAndTheirErrors) {
  TempDir dir;
  const std::string song = kExamples + "/prelude.sng";
  // Bars 2 and 3 start at one tick; bar 4 at the song's end.
  dir.WriteText("empty-bars.txt",
                "track 1 channel 0 octave 3 patch 1 on\nbar\nC5 quarter track 1\n--\nbar\nbar\nC5 quarter track 1\n"
                "--\nbar\nsong-end\n");
  const std::string emptyBars = dir.File("empty-bars.txt");
  const auto whole = RunSngtoolInProcess({"roll", song, "-o", "-"});
  const auto bars = RunSngtoolInProcess({"roll", song, "--bars", "3-4", "-o", "-"});
  ASSERT_EQ(bars.exitStatus, 0) << bars.err;
  EXPECT_LT(bars.out.size(), whole.out.size() / 4);
  EXPECT_NE(bars.out.find(">3</text>"), std::string::npos);
  EXPECT_EQ(bars.out.find(">5</text>"), std::string::npos);

  struct Case {
    std::vector<std::string> args;
    int status;
    std::string message;
  };
  const Case cases[] = {
      {{"roll", song, "--bars", "99", "-o", "-"}, 1, "the song has 20 bars; --bars starts at bar 99"},
      {{"roll", song, "--bars", "4-3", "-o", "-"}, 2, "--bars takes FIRST-LAST"},
      {{"roll", song, "--bars", "0", "-o", "-"}, 2, "--bars takes FIRST-LAST"},
      {{"roll", song, "--bars", "5-0", "-o", "-"}, 2, "--bars takes FIRST-LAST"},
      {{"roll", emptyBars, "--bars", "2-2", "-o", "-"}, 1, "empty-bars.txt: bar 2 holds no time in the song (tick 48)"},
      {{"roll", emptyBars, "--bars", "4", "-o", "-"}, 1, "empty-bars.txt: bar 4 holds no time in the song (tick 96)"},
      {{"roll", emptyBars, "--bars", "4-", "--for", "songsim", "-o", "-"}, 1, "bars 4 to the end hold no time"},
      {{"roll", song, "--for", "both", "-o", "-"}, 2, "--for takes songtest or songsim"},
      {{"roll", song, "--quarter-width", "0", "-o", "-"}, 2, "--quarter-width takes"},
      {{"roll", song}, 2, "no output file (-o)"},
  };
  for (const Case& c : cases) {
    const auto result = RunSngtoolInProcess(c.args);
    EXPECT_EQ(result.exitStatus, c.status) << c.args[2];
    EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
    EXPECT_EQ(result.out, "") << "no picture";
  }
}

}  // namespace
