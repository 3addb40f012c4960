/*
 * Runs the songtest program as a child process on songs built byte by byte and compares its output
 * with expected text put together by small helpers. A run with a song prints a list self-test, the
 * first argument, the load lines, the header words, the interpreter's trace, then the title and
 * track table. DefaultRun joins these parts for songs with the default header, so such a test
 * spells out only its trace. The one value that changes between runs, a buffer address, is masked
 * before the comparison.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "program_runner.h"
#include "song_builder.h"

namespace {

using testing_support::Append;
using testing_support::Bytes;
using testing_support::DefaultHeader;
using testing_support::MakeSong;
using testing_support::ProgramResult;
using testing_support::RunProgram;
using testing_support::SongHeader;
using testing_support::TempDir;

const std::string kAddressLine = "Event Buffer Address = ";

std::string ObjectLine(int number) {
  return "OBJECT " + std::to_string(number) + " -> OBJ " + std::to_string(number) + "\n";
}

// Numbers from..to ascending, then the same descending, one object line each.
std::string BothWays(int from, int to, int missing) {
  // A missing value of -1 drops nothing, since the ranges used here start at 0 or 1. BothWays(1,
  // 18, 10) gives 17 lines up and 17 down.
  std::string text;
  for (int n = from; n <= to; ++n) {
    if (n != missing) text += ObjectLine(n);
  }
  for (int n = to; n >= from; --n) {
    if (n != missing) text += ObjectLine(n);
  }
  return text;
}

// The stages build on each other: object 10 stays out once it is deleted, then 0 goes with the
// head and 19 with the tail.
std::string SelfTestLines() {
  return "Test Buckets....Create List\n" + BothWays(0, 19, -1) + "Deleted OBJ 10\n" + BothWays(0, 19, 10) +
         "Remove Head\n" + BothWays(1, 19, 10) + "Remove Tail\n" + BothWays(1, 18, 10);
}

// The address of the slot array differs from run to run.
std::string MaskAddress(std::string out) {
  const std::size_t at = out.find(kAddressLine);
  if (at == std::string::npos) return out;
  const std::size_t from = at + kAddressLine.size();
  const std::size_t to = out.find('\n', from);
  // An empty address is left unmasked, so the comparison with LoadLines fails instead of accepting
  // a label with nothing after it.
  if (to == std::string::npos || to == from) return out;
  return out.replace(from, to - from, "<address>");
}

// The directory lives only until this returns, which is enough because the output has been
// captured by then. The default argument has to match the "arg" line that DefaultRun expects.
ProgramResult RunWithSong(const Bytes& song, const std::vector<std::string>& args = {"arg"}) {
  TempDir dir;
  dir.Write("prelude.sng", song);
  ProgramResult result = RunProgram(SONGTEST_PATH, args, dir.Path());
  result.out = MaskAddress(result.out);
  return result;
}

// The same number stands for the file's length and the bytes read, so a partial read would not
// match.
std::string LoadLines(std::size_t size) {
  const std::string count = std::to_string(size);
  return "File prelude.sng[" + count + "] opened, read " + count + "\n" + kAddressLine + "<address>\n";
}

// Four header words, the track mask first, show twice each: with their two bytes swapped, then in
// the right order. The mask 0x7fff gives ff7f and then 7fff.
const std::string kDefaultWords = "U=ff7f\nU=7fff\nU=0000\nU=0000\nU=0000\nU=0000\nU=0000\nU=0000\n";

// Fifteen rows, ON because mask 0x7fff has its low fifteen bits set. The row number and the #
// value count from 1, the default names from 0.
const std::string kDefaultTrackTable =
    " 1->Track 0:#1 OCT=3 OCTn=0:ON\n"
    " 2->Track 1:#2 OCT=3 OCTn=0:ON\n"
    " 3->Track 2:#3 OCT=3 OCTn=0:ON\n"
    " 4->Track 3:#4 OCT=3 OCTn=0:ON\n"
    " 5->Track 4:#5 OCT=3 OCTn=0:ON\n"
    " 6->Track 5:#6 OCT=3 OCTn=0:ON\n"
    " 7->Track 6:#7 OCT=3 OCTn=0:ON\n"
    " 8->Track 7:#8 OCT=3 OCTn=0:ON\n"
    " 9->Track 8:#9 OCT=3 OCTn=0:ON\n"
    "10->Track 9:#10 OCT=3 OCTn=0:ON\n"
    "11->Track 10:#11 OCT=3 OCTn=0:ON\n"
    "12->Track 11:#12 OCT=3 OCTn=0:ON\n"
    "13->Track 12:#13 OCT=3 OCTn=0:ON\n"
    "14->Track 13:#14 OCT=3 OCTn=0:ON\n"
    "15->Track 14:#15 OCT=3 OCTn=0:ON\n";

// The whole output for a song with the default header, around the interpreter's trace.
std::string DefaultRun(const Bytes& song, const std::string& play) {
  // The size is that of the whole file, header included, not just the event stream.
  return SelfTestLines() + "arg\n" + LoadLines(song.size()) + kDefaultWords + play + "Song->Test Song\n" +
         kDefaultTrackTable;
}

// Takes two lowercase hex digits. Token bytes are expected without sign extension, 0x81 as
// 00000081, while a note's length byte 0x8C shows as ffffff8c.
std::string Token(const std::string& hex) { return "BX Token = 000000" + hex + "\n"; }

// Fits only streams that hold the 0xFF mark. When the bytes run out first, "End of Song" comes
// without a token line.
const std::string kSongEnd = Token("ff") + "End of Song\n";

TEST(SongtestProgram, SelfTestThenArgumentLineWithoutASong) {
  const std::string selfTest = SelfTestLines();
  // Four headings plus 40, 38, 36 and 34 object lines make 152. This checks the helper itself
  // before its text serves as the expected output.
  ASSERT_EQ(std::count(selfTest.begin(), selfTest.end(), '\n'), 152);
  struct Case {
    std::vector<std::string> args;
    std::string argumentLine;
  };
  // Only the first argument is echoed, and "(null)" stands in when there is none. With no song in
  // the directory the output stops right there.
  for (const Case& c : {Case{{}, "(null)\n"}, Case{{"first", "second"}, "first\n"}}) {
    TempDir dir;
    const ProgramResult result = RunProgram(SONGTEST_PATH, c.args, dir.Path());
    EXPECT_EQ(result.out, selfTest + c.argumentLine);
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.exitStatus, 0);
  }
}

TEST(SongtestProgram, UnopenableSongFile) {
  // The file exists but cannot be opened, which prints a message; a file that is absent, as in the
  // test above, prints none. No argument is passed, hence "(null)".
  const ProgramResult result = testing_support::RunWithUnreadableFile(SONGTEST_PATH, "prelude.sng", MakeSong({0xFF}));
  EXPECT_EQ(result.out, SelfTestLines() + "(null)\nCould Not Open prelude.sng\n");
  EXPECT_EQ(result.exitStatus, 0);
}

TEST(SongtestProgram, PlaysASongFromHeaderToTrackTable) {
  SongHeader header = DefaultHeader();
  header.title = "Prelude";
  // 0x0005 has bits 0 and 2 set, so rows 1 and 3 are ON and the other thirteen are OFF.
  header.trackMask = 0x0005;
  header.otherWords = {0x1234, 0x0000, 0xABCD};
  // OCT is the high four bits read as a signed number: 0x4A gives 4, and 0x9A further down gives 9
  // - 16 = -7.
  header.tracks[2].channelRange = 0x4A;
  // The patch prints as a signed byte: 0x85 is 133, and 133 - 256 = -123.
  header.tracks[2].patch = 0x85;
  header.tracks[5].channelRange = 0x9A;
  header.tracks[14].name = "Ten chars!";
  // An empty name leaves nothing between the arrow and the colon in row 8, while the ten
  // characters of track 14 print in full.
  header.tracks[7].name = "";
  const Bytes song = MakeSong(header, {
                                          0x81, 0x78,        // tempo 120
                                          0x80, 0x07, 0x02,  // key 2
                                          0x83, 0x05,        // time 5
                                          0x84, 0x00, 0x64,  // loudness 100
                                          0x82,              // bar
                                          0x01, 0x0C, 0x3C,  // track 1, quarter, C5
                                          0x03, 0x09, 0x40,  // track 3, eighth
                                          0x00,              // the group ends after 24 ticks
                                          0x02, 0x8C, 0x3C,  // raised by a semitone
                                          0x00, 0xFF,
                                      });
  const ProgramResult result = RunWithSong(song, {"prelude"});
  // "Measure Bar" prints no newline, so the next token's text continues on the same line. The
  // repeated U lines show the byte swap again, 0xABCD as cdab and then abcd.
  EXPECT_EQ(result.out, SelfTestLines() + "prelude\n" + LoadLines(song.size()) +
                            "U=0500\nU=0005\nU=3412\nU=1234\nU=0000\nU=0000\nU=cdab\nU=abcd\n" +
                            Token("81") + "Tempo = 120\n" +
                            Token("80") + "Key Signiture = 2\n" +
                            Token("83") + "Time Signiture = 5\n" +
                            Token("84") + "Loudness = 100\n" +
                            Token("82") + "Measure Bar" +
                            Token("01") + "Song Note or Rest  0c  3c\n" +
                            Token("03") + "Song Note or Rest  09  40\n" +
                            Token("00") + "Event End = 1\n" +
                            Token("02") + "Song Note or Rest  ffffff8c  3c\n" +
                            Token("00") + "Event End = 2\n" + kSongEnd +
                            "Song->Prelude\n"
                            " 1->Track 0:#1 OCT=3 OCTn=0:ON\n"
                            " 2->Track 1:#2 OCT=3 OCTn=0:OFF\n"
                            " 3->Track 2:#-123 OCT=4 OCTn=12:ON\n"
                            " 4->Track 3:#4 OCT=3 OCTn=0:OFF\n"
                            " 5->Track 4:#5 OCT=3 OCTn=0:OFF\n"
                            " 6->Track 5:#6 OCT=-7 OCTn=0:OFF\n"
                            " 7->Track 6:#7 OCT=3 OCTn=0:OFF\n"
                            " 8->:#8 OCT=3 OCTn=0:OFF\n"
                            " 9->Track 8:#9 OCT=3 OCTn=0:OFF\n"
                            "10->Track 9:#10 OCT=3 OCTn=0:OFF\n"
                            "11->Track 10:#11 OCT=3 OCTn=0:OFF\n"
                            "12->Track 11:#12 OCT=3 OCTn=0:OFF\n"
                            "13->Track 12:#13 OCT=3 OCTn=0:OFF\n"
                            "14->Track 13:#14 OCT=3 OCTn=0:OFF\n"
                            "15->Ten chars!:#15 OCT=3 OCTn=0:OFF\n");
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(result.exitStatus, 0);
}

TEST(SongtestProgram, RepeatCountOnePlaysThePassageTwiceAnyOtherCountOnce) {
  const std::string note = Token("01") + "Song Note or Rest  0c  3c\n";
  const std::string stop = Token("86") + "Repeat Stop\n";
  struct Case {
    std::uint8_t count;
    std::string play;
  };
  // Play goes back to just after the count byte, so the second pass shows no second "Start Repeat"
  // line. A repeat end also closes the group, which is why count 1 reaches "Event End = 2". The
  // count prints as a signed byte, 0xFF as -1.
  const Case cases[] = {
      {0x01, Token("85") + "Start Repeat = 1\n" + note + stop + "Event End = 1\n" + note + stop + "Event End = 2\n"},
      {0x02, Token("85") + "Start Repeat = 2\n" + note + stop + "Event End = 1\n"},
      {0x00, Token("85") + "Start Repeat = 0\n" + note + stop + "Event End = 1\n"},
      {0xFF, Token("85") + "Start Repeat = -1\n" + note + stop + "Event End = 1\n"},
  };
  for (const Case& c : cases) {
    const Bytes song = MakeSong({0x85, c.count, 0x01, 0x0C, 0x3C, 0x86, 0xFF});
    const ProgramResult result = RunWithSong(song);
    // Converted to int because a std::uint8_t would be streamed as a character.
    EXPECT_EQ(result.out, DefaultRun(song, c.play + kSongEnd)) << int{c.count};
    EXPECT_EQ(result.exitStatus, 0);
  }
}

TEST(SongtestProgram, OuterRepeatEndCountsDownTheInnerMark) {
  const Bytes song = MakeSong({
      0x85, 0x01, 0x01, 0x0C, 0x3C, 0x00,  // outer passage, count 1
      0x85, 0x01, 0x02, 0x09, 0x3E, 0x86,  // inner passage, count 1
      0x86, 0xFF,                          // the outer end finds the inner mark on top
  });
  const std::string inner = Token("02") + "Song Note or Rest  09  3e\n" + Token("86") + "Repeat Stop\n";
  const ProgramResult result = RunWithSong(song);
  // The inner passage plays twice and ends groups 2 and 3. The outer end then closes group 4
  // without going back, so the outer note appears once although its count is 1.
  EXPECT_EQ(result.out, DefaultRun(song, Token("85") + "Start Repeat = 1\n" + Token("01") +
                                             "Song Note or Rest  0c  3c\n" + Token("00") + "Event End = 1\n" +
                                             Token("85") + "Start Repeat = 1\n" + inner + "Event End = 2\n" +
                                             inner + "Event End = 3\n" + Token("86") + "Repeat Stop\n" +
                                             "Event End = 4\n" + kSongEnd));
}

TEST(SongtestProgram, RepeatEndWithoutAStartOnlyEndsTheGroup) {
  const Bytes song = MakeSong({0x01, 0x0C, 0x3C, 0x86, 0x02, 0x0C, 0x3C, 0x00, 0xFF});
  const ProgramResult result = RunWithSong(song);
  // With no mark to return to, 0x86 acts like 0x00 with its own trace line: it closes group 1, and
  // play moves on to the note on track 2.
  EXPECT_EQ(result.out, DefaultRun(song, Token("01") + "Song Note or Rest  0c  3c\n" + Token("86") +
                                             "Repeat Stop\nEvent End = 1\n" + Token("02") +
                                             "Song Note or Rest  0c  3c\n" + Token("00") + "Event End = 2\n" +
                                             kSongEnd));
}

TEST(SongtestProgram, WarnsBeforeTheHundredAndEightiethGroupEnd) {
  // One group more than 180, to show that the warning comes once and that play carries on after
  // it.
  Bytes stream(181, 0x00);
  stream.push_back(0xFF);
  const Bytes song = MakeSong(stream);
  std::string play;
  for (int group = 1; group <= 181; ++group) {
    play += Token("00");
    // The warning stands between the token line and the "Event End" line of the same group.
    if (group == 180) play += "Get Ready for Bomb\n";
    play += "Event End = " + std::to_string(group) + "\n";
  }
  const ProgramResult result = RunWithSong(song);
  EXPECT_EQ(result.out, DefaultRun(song, play + kSongEnd));
}

TEST(SongtestProgram, GroupOfZeroTicksIsFollowedByTheNextGroup) {
  const Bytes song = MakeSong({0x01, 0x00, 0x3C, 0x00, 0x02, 0x0C, 0x3E, 0x00, 0xFF});
  const ProgramResult result = RunWithSong(song);
  // Checked ahead of the text so that a clock stuck on a group without ticks shows up as a
  // timeout, not just as a mismatch.
  EXPECT_FALSE(result.timedOut);
  EXPECT_EQ(result.out, DefaultRun(song, Token("01") + "Song Note or Rest  00  3c\n" + Token("00") +
                                             "Event End = 1\n" + Token("02") + "Song Note or Rest  0c  3e\n" +
                                             Token("00") + "Event End = 2\n" + kSongEnd));
  EXPECT_EQ(result.exitStatus, 0);
}

TEST(SongtestProgram, TrackFifteenIsReportedAndSkipped) {
  const Bytes song = MakeSong({0x0F, 0x0C, 0x3C, 0x00, 0x01, 0x0C, 0x3C, 0x00, 0xFF});
  const ProgramResult result = RunWithSong(song);
  // The note's three bytes are still consumed and traced before the error line, so the following
  // 0x00 is read as a group end and the song goes on to track 1.
  EXPECT_EQ(result.out, DefaultRun(song, Token("0f") + "Song Note or Rest  0c  3c\n" +
                                             "ERROR: track 15 does not exist\n" + Token("00") + "Event End = 1\n" +
                                             Token("01") + "Song Note or Rest  0c  3c\n" + Token("00") +
                                             "Event End = 2\n" + kSongEnd));
  EXPECT_EQ(result.exitStatus, 0);
}

TEST(SongtestProgram, SongEndsWhereItsBytesRunOut) {
  struct Case {
    const char* name;
    Bytes stream;
    std::string play;
  };
  const std::string note = Token("01") + "Song Note or Rest  0c  3c\n" + Token("00") + "Event End = 1\n";
  // An event whose bytes are incomplete leaves no trace, not even its token line: the cut note on
  // track 2 and the cut tempo are both absent from the expected text.
  const Case cases[] = {
      {"no song-end mark", {0x01, 0x0C, 0x3C, 0x00}, note + "End of Song\n"},
      {"note cut short", {0x01, 0x0C, 0x3C, 0x00, 0x02, 0x0C}, note + "End of Song\n"},
      {"tempo cut short", {0x82, 0x81}, Token("82") + "Measure BarEnd of Song\n"},
      {"empty stream", {}, "End of Song\n"},
  };
  for (const Case& c : cases) {
    const Bytes song = MakeSong(c.stream);
    const ProgramResult result = RunWithSong(song);
    EXPECT_EQ(result.out, DefaultRun(song, c.play)) << c.name;
    // The offset is the end of the file, even when the incomplete event began earlier.
    EXPECT_EQ(result.err, "warning: song data ends at offset " + std::to_string(song.size()) +
                              " without a song-end mark\n")
        << c.name;
    EXPECT_EQ(result.exitStatus, 0) << c.name;
  }
}

TEST(SongtestProgram, FileShorterThanTheHeaderReadsAsZeros) {
  // At 100 bytes the file ends inside the header. The load lines still report the real size, while
  // the title, names, patches and mask come out empty or zero.
  const Bytes song(100, 0x00);
  const ProgramResult result = RunWithSong(song);
  std::string table;
  for (int track = 1; track <= 15; ++track) {
    // Numbers below 10 are padded to two columns, as in the default table.
    table += (track < 10 ? " " : "") + std::to_string(track) + "->:#0 OCT=0 OCTn=0:OFF\n";
  }
  EXPECT_EQ(result.out, SelfTestLines() + "arg\n" + LoadLines(100) +
                            "U=0000\nU=0000\nU=0000\nU=0000\nU=0000\nU=0000\nU=0000\nU=0000\n"
                            "End of Song\nSong->\n" +
                            table);
  EXPECT_EQ(result.err, "warning: song data ends at offset 100 without a song-end mark\n");
  EXPECT_EQ(result.exitStatus, 0);
}

}  // namespace
