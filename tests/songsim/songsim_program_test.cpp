/*
 * Runs the simulator as a separate process in a temporary directory and compares its whole
 * standard output and its exit status, and in places its standard error, with text built here. The
 * helpers follow the order of a run: Opening covers the header, parse and listing banners,
 * QuarterNotePlayedToTheEnd a common way of playing out, and Closing the track table and error
 * count. Because the comparison is exact, a change to any printed line shows up in many tests.
 * Between the helpers, each test spells out the lines that its song adds.
 */
#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <string>

#include "loaded_song.h"
#include "program_runner.h"
#include "song_builder.h"

namespace {

using testing_support::Bytes;
using testing_support::MakeSong;
using testing_support::NoteSpec;
using testing_support::ProgramResult;
using testing_support::RunProgram;
using testing_support::TempDir;
using songsim_testing::Note;
using songsim_testing::Stream;

// The attribute lets the compiler check the arguments against a literal format. The result is cut
// at 255 characters, so this is meant for single lines.
[[gnu::format(printf, 1, 2)]] std::string Printf(const char* format, ...) {
  char text[256];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  return text;
}

// The program looks for this fixed file name in its working directory. The directory object has to
// live until the run is over, which holds because the result is complete before it goes out of
// scope.
ProgramResult RunSong(const Bytes& bytes, const std::vector<std::string>& args = {}) {
  TempDir dir;
  dir.Write("entertan.sng", bytes);
  return RunProgram(SONGSIM_PATH, args, dir.Path());
}

constexpr std::uint8_t kC5 = 60;
constexpr std::uint8_t kD5 = 62;
// Duration codes again: they last 0, 12, 24, 48 and 288 ticks, and a dump right after the note
// starts shows one tick less.
constexpr std::uint8_t kZeroTicks = 0, kSixteenth = 6, kEighth = 9, kQuarter = 12, kDottedWhole = 20;

const std::string kDumpRule = "xxxxxxxxxxxxxxxxxxxxxxxxxxxx\n";
const std::string kNoEvents = kDumpRule + "No Events\n" + kDumpRule;
const std::string kPlaySong = "************************Play Song*******************************\n";
const std::string kStopSong = "++++++++++++++++++++++Stop Song******************************\n";
const std::string kEventAdded = "-------------Event Added----------\n";
const std::string kTiedEventAdded = "-------------Event Added When Note Dur -> 0 ----------\n";

std::string Dump(const std::string& slotLines) { return kDumpRule + slotLines + kDumpRule; }

// Both ends are included and the count runs down, so Ticks(0, 0) is one line.
std::string Ticks(int from, int to) {
  std::string text;
  for (int tick = from; tick >= to; --tick) text += Printf("******** Ticks = %d ********\n", tick);
  return text;
}

// From the start to the listing banner, for the default header; `parseLines` are
// the lines the parser prints.
std::string Opening(const std::string& parseLines = "") {
  std::string text = "Size of SEVENT = 32\nxxxxxxxxxxxxxxxx GetSongParametersxxxxxxxxxxxxx\n";
  // The range byte holds two values that Closing prints apart: 0x31 appears there as OCT=3 and
  // CH[0].
  for (int i = 0; i < 15; ++i) text += Printf("Chan-Range %02x   Patch %02x\n", 0x31 + i, i + 1);
  return text +
         "******************** PARSE Test Song *************************\n" + parseLines +
         "******************** PARSE Test Song DONE *************************\n"
         "---------------- Print Test Song ------------------\n";
}

// The track table of the default header and the error count.
std::string Closing(int errors) {
  std::string text;
  // Takes the default header's titles and patches for granted, so a song with another header needs
  // its own table.
  for (int i = 0; i < 15; ++i) {
    text += Printf("%2d->%20s:CH[%d]:#%d OCT=3 OCTn=0:ON\n", i, ("Track " + std::to_string(i)).c_str(), i, i + 1);
  }
  return text + Printf("\nERRORS = %d\n", errors);
}

// A quarter C5 on track 0 started in the pre-roll, played until its slot is
// released and the song-end group, group `endGroup`, is taken on the same tick.
std::string QuarterNotePlayedToTheEnd(int endGroup, int errors) {
  // The pre-roll leaves 47 ticks and the first tick of play makes that 46. The slot is released
  // when 2 ticks remain, which puts the NOTE OFF line between ticks 3 and 2. The next group is
  // taken when the countdown reaches 0, and Active in the NOTE OFF line still counts the slot
  // being released.
  return ">>>>NOTE ON C5:Track:0@Vel0\n" + Dump(" 0::Note=C5::0  Quarter Dur=47 TB=0  TE=0 R=0\n") + kPlaySong +
         Ticks(46, 3) + "<<<<NOTE OFF C5:Track:0:EVent=0  Active=1\n" + Ticks(2, 1) + kNoEvents +
         Printf("--------%d---------\n", endGroup) + kEventAdded + kNoEvents + "NoteOnOff = 0\n" + Ticks(0, 0) +
         kStopSong + Closing(errors);
}

TEST(SongsimProgram, MissingSongFile) {
  TempDir dir;
  const auto result = RunProgram(SONGSIM_PATH, {}, dir.Path());
  // The event size is printed before the file is opened. The message goes to standard output and
  // the status stays 0, so a caller cannot tell this failure from the status.
  EXPECT_EQ(result.out, "Size of SEVENT = 32\nCould not open file\n");
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(result.exitStatus, 0);
}

TEST(SongsimProgram, UnopenableSongFile) {
  const auto result = testing_support::RunWithUnreadableFile(SONGSIM_PATH, "entertan.sng", MakeSong({0xFF}));
  // A file that exists but cannot be opened gives the same output as a missing one.
  EXPECT_EQ(result.out, "Size of SEVENT = 32\nCould not open file\n");
  EXPECT_EQ(result.exitStatus, 0);
}

TEST(SongsimProgram, QuarterNoteThenSongEndGroupEndsNormally) {
  const std::string expected = Opening() +
                               "NOTE=C5  Dur=Quarter Track = 0 TB:0 TE:0 R:0\n"
                               "*******SONG END********\n"
                               "Song->Test Song\n"
                               "--------1---------\n" +
                               QuarterNotePlayedToTheEnd(2, 0);
  const Bytes song = MakeSong(Stream({Note(kC5, kQuarter), {0x00, 0xFF}}));
  const auto result = RunSong(song);
  EXPECT_EQ(result.out, expected);
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(result.exitStatus, 0);

  // Arguments are ignored, even one that looks like another song file: the output must match the
  // run without them.
  const auto withArguments = RunSong(song, {"other.sng", "-v"});
  EXPECT_EQ(withArguments.out, expected);
  EXPECT_EQ(withArguments.exitStatus, 0);
}

TEST(SongsimProgram, ListsEveryEventAndCountsBarsOnIntoThePreRoll) {
  // Three groups: a bar mark, a tempo with a quarter note, and the song end. The first has no
  // note, so the pre-roll goes on to the second before play starts. The parser prints the tempo as
  // 120 and the listing prints the stored 7. The bar mark is 1 in the listing and 2 in the
  // pre-roll, because the count is not restarted between them.
  const auto result = RunSong(MakeSong({0x82, 0x00, 0x81, 0x78, 0x01, 0x0C, 0x3C, 0x00, 0xFF}));
  EXPECT_EQ(result.out, Opening("Tempo = 120\n") +
                            "Measure Bar 1\n"
                            "Tempo:7\n"
                            "NOTE=C5  Dur=Quarter Track = 0 TB:0 TE:0 R:0\n"
                            "*******SONG END********\n"
                            "Song->Test Song\n"
                            "--------1---------\n"
                            "Measure Bar 2\n"
                            "--------2---------\n" +
                            QuarterNotePlayedToTheEnd(3, 0));
  EXPECT_EQ(result.exitStatus, 0);
}

TEST(SongsimProgram, SongEndInTheNotesOwnGroupEndsWithStatusOne) {
  // The song end is taken in the pre-roll together with the note, so the song has ended while a
  // slot is still active. The first tick of play, which brings 47 down to 46, stops the run there,
  // without the track table or the error count.
  const auto result = RunSong(MakeSong(Stream({Note(kC5, kQuarter), {0xFF}})));
  EXPECT_EQ(result.out, Opening() +
                            "NOTE=C5  Dur=Quarter Track = 0 TB:0 TE:0 R:0\n"
                            "*******SONG END********\n"
                            "Song->Test Song\n"
                            "--------1---------\n"
                            ">>>>NOTE ON C5:Track:0@Vel0\n" +
                            Dump(" 0::Note=C5::0  Quarter Dur=47 TB=0  TE=0 R=0\n") + kPlaySong +
                            Dump(" 0::Note=C5::0  Quarter Dur=46 TB=0  TE=0 R=0\n") + "<<<<NoteOnOff=1  Active=1\n");
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(result.exitStatus, 1);
}

TEST(SongsimProgram, TieContinuedInTimeKeepsItsSlotSounding) {
  // The group after the continuation is taken on the same tick without setting the
  // countdown, so its shorter note does not bring the next group forward.
  const auto result = RunSong(MakeSong(Stream({Note(kC5, kEighth, NoteSpec{.tieBegin = true}), {0x00},
                                               Note(kC5, kEighth, NoteSpec{.tieEnd = true}), {0x00},
                                               Note(kD5, kSixteenth), {0x00, 0xFF}})));
  // A slot with TB=1 is not released at 2 ticks but held down to 0, where the tie end finds it and
  // sets it to 23 again. So C5 has one NOTE ON and one NOTE OFF for both halves. D5 starts at 11
  // while the countdown is 23, so it reaches 2 when the countdown would print 14, and its NOTE OFF
  // comes after tick 15.
  EXPECT_EQ(result.out, Opening() +
                            "NOTE=C5  Dur=Eighth Track = 0 TB:1 TE:0 R:0\n"
                            "NOTE=C5  Dur=Eighth Track = 0 TB:0 TE:1 R:0\n"
                            "NOTE=D5  Dur=Sixteenth Track = 0 TB:0 TE:0 R:0\n"
                            "*******SONG END********\n"
                            "Song->Test Song\n"
                            "--------1---------\n"
                            ">>>>NOTE ON C5:Track:0@Vel0\n" +
                            Dump(" 0::Note=C5::0  Eighth Dur=23 TB=1  TE=0 R=0\n") + kPlaySong + Ticks(22, 1) +
                            Dump(" 0::Note=C5::0  Eighth Dur=0 TB=1  TE=0 R=0\n") +
                            "--------2---------\n"
                            "SEARCH FOR:C5 on Track 0\n"
                            "Canidate-0:C5-N Track:0\n"
                            "--------3---------\n"
                            ">>>>NOTE ON D5:Track:0@Vel0\n" +
                            kTiedEventAdded +
                            Dump(" 0::Note=C5::0  Eighth Dur=23 TB=0  TE=1 R=0\n"
                                 " 1::Note=D5::0  Sixteenth Dur=11 TB=0  TE=0 R=0\n") +
                            Ticks(23, 15) + "<<<<NOTE OFF D5:Track:0:EVent=1  Active=2\n" + Ticks(14, 3) +
                            "<<<<NOTE OFF C5:Track:0:EVent=0  Active=1\n" + Ticks(2, 1) + kNoEvents + "--------4---------\n" + kEventAdded + kNoEvents +
                            "NoteOnOff = 0\n" + Ticks(0, 0) + kStopSong + Closing(0));
  EXPECT_EQ(result.exitStatus, 0);
}

TEST(SongsimProgram, TieNeverContinuedIsReportedThenReleasedLate) {
  // A format string, filled in below with the ticks left in the waiting slot; it passes 0 and goes
  // on below it.
  const std::string waiting = " 0::Note=C5::0  Eighth Dur=%d TB=1  TE=0 R=0\n";
  // D5 comes where the tie end was due, so C5 waits from 0 downwards. One tick later it is at -1
  // and gives Error:1 once. When D5 has run out it stands at -287, and 14 ticks on, at -301, it is
  // past the limit of -300: Error:3 and a late NOTE OFF. The rest at the end gives the song enough
  // ticks to get that far.
  const auto result = RunSong(MakeSong(Stream({Note(kC5, kEighth, NoteSpec{.tieBegin = true}), {0x00},
                                               Note(kD5, kDottedWhole), {0x00},
                                               Note(kC5, kQuarter, NoteSpec{.rest = true}), {0x00, 0xFF}})));
  EXPECT_EQ(result.out,
            Opening() +
                "NOTE=C5  Dur=Eighth Track = 0 TB:1 TE:0 R:0\n"
                "NOTE=D5  Dur=Dotted Whole Track = 0 TB:0 TE:0 R:0\n"
                "NOTE=C5  Dur=Quarter Track = 0 TB:0 TE:0 R:1\n"
                "*******SONG END********\n"
                "Song->Test Song\n"
                "--------1---------\n"
                ">>>>NOTE ON C5:Track:0@Vel0\n" +
                Dump(Printf(waiting.c_str(), 23)) + kPlaySong + Ticks(22, 1) + Dump(Printf(waiting.c_str(), 0)) +
                "--------2---------\n"
                ">>>>NOTE ON D5:Track:0@Vel0\n" +
                kTiedEventAdded +
                Dump(Printf(waiting.c_str(), 0) + " 1::Note=D5::0  Dotted Whole Dur=287 TB=0  TE=0 R=0\n") +
                Ticks(287, 287) + "Error:1\n" +
                Dump(Printf(waiting.c_str(), -1) + " 1::Note=D5::0  Dotted Whole Dur=287 TB=0  TE=0 R=0\n") +
                Ticks(286, 3) + "<<<<NOTE OFF D5:Track:0:EVent=1  Active=2\n" + Ticks(2, 1) +
                Dump(Printf(waiting.c_str(), -287)) + "--------3---------\n" + kEventAdded +
                Dump(Printf(waiting.c_str(), -287) + " 1::Note=C5::0  Quarter Dur=47 TB=0  TE=0 R=1\n") +
                Ticks(47, 34) +
                "Error:3\n"
                "<<<<NOTE OFF C5:Track:0:EVent=0  Active=2\n" +
                Ticks(33, 1) + kNoEvents + "--------4---------\n" + kEventAdded + kNoEvents + "NoteOnOff = 0\n" +
                Ticks(0, 0) + kStopSong + Closing(2));
  // The two errors are counted in the closing lines but do not change the status.
  EXPECT_EQ(result.exitStatus, 0);
}

TEST(SongsimProgram, CountdownBelowMinusThousandEndsWithStatusOne) {
  // The note starts at -1, already past the 2 ticks at which a slot is normally released, so it is
  // freed with Error:3 once it falls below -300. The countdown starts at 0 and the first tick
  // makes it -1, so the song-end group is not reached. At -1001 the run gives up without the
  // closing lines.
  const auto result = RunSong(MakeSong(Stream({Note(kC5, kZeroTicks), {0x00, 0xFF}})));
  EXPECT_EQ(result.out, Opening() +
                            "NOTE=C5  Dur=NA Track = 0 TB:0 TE:0 R:0\n"
                            "*******SONG END********\n"
                            "Song->Test Song\n"
                            "--------1---------\n"
                            ">>>>NOTE ON C5:Track:0@Vel0\n" +
                            Dump(" 0::Note=C5::0  NA Dur=-1 TB=0  TE=0 R=0\n") + kPlaySong + Ticks(-1, -299) +
                            "Error:3\n"
                            "<<<<NOTE OFF C5:Track:0:EVent=0  Active=1\n" +
                            Ticks(-300, -1001));
  EXPECT_EQ(result.exitStatus, 1);
}

TEST(SongsimProgram, StreamWithoutSongEndIsClosedAndWarnedAbout) {
  // The tempo token at the end lacks its operand: it is dropped without a trace.
  const Bytes song = MakeSong(Stream({Note(kC5, kQuarter), {0x00, 0x81}}));
  // Standard output is the same as for a song that does end with its own 0x00 0xFF.
  const auto result = RunSong(song);
  EXPECT_EQ(result.out, Opening() +
                            "NOTE=C5  Dur=Quarter Track = 0 TB:0 TE:0 R:0\n"
                            "*******SONG END********\n"
                            "Song->Test Song\n"
                            "--------1---------\n" +
                            QuarterNotePlayedToTheEnd(2, 0));
  // The offset is the end of the file: 520 bytes of header and 5 of stream. The warning goes to
  // standard error, so the trace on standard output is unaffected.
  EXPECT_EQ(result.err, "warning: song data ends at offset 525 without a song-end mark\n");
  EXPECT_EQ(result.exitStatus, 0);
}

TEST(SongsimProgram, FileShorterThanTheHeaderPlaysAnEmptySong) {
  // Built by hand because Opening and Closing describe the default header. Here the header fields
  // read as zero, so the titles are blank and the ranges and patches are 00.
  std::string expected = "Size of SEVENT = 32\nxxxxxxxxxxxxxxxx GetSongParametersxxxxxxxxxxxxx\n";
  for (int i = 0; i < 15; ++i) expected += "Chan-Range 00   Patch 00\n";
  // The parser closes the empty stream with a song-end event, which is the one group listed and
  // taken in the pre-roll. Nothing sounds, so play stops without printing a tick.
  expected +=
      "******************** PARSE  *************************\n"
      "******************** PARSE  DONE *************************\n"
      "---------------- Print  ------------------\n"
      "*******SONG END********\n"
      "Song->\n"
      "--------1---------\n" +
      kNoEvents + kPlaySong + kStopSong;
  // A range byte of 0 shows as OCT=0 and CH[15], where 0x31 shows as CH[0].
  for (int i = 0; i < 15; ++i) expected += Printf("%2d->%20s:CH[15]:#0 OCT=0 OCTn=0:OFF\n", i, "");
  expected += "\nERRORS = 0\n";

  // Ten characters, hence offset 10 in the warning.
  const std::string text = "not a song";
  const auto result = RunSong(Bytes(text.begin(), text.end()));
  EXPECT_EQ(result.out, expected);
  EXPECT_EQ(result.err, "warning: song data ends at offset 10 without a song-end mark\n");
  EXPECT_EQ(result.exitStatus, 0);
}

TEST(SongsimProgram, NotesOnTrackMinusOneAreListedAndDroppedWithError5) {
  // The first two notes carry track nibble 0, which the parser turns into -1. The rest is refused
  // just like the tie end, and the tie end prints no search lines. Neither takes a slot, so the
  // third note still gets slot 0 and plays as if it were alone, with the two errors in the closing
  // count.
  const auto result = RunSong(MakeSong(Stream({Note(kC5, kQuarter, NoteSpec{.trackNibble = 0, .rest = true}),
                                               Note(kC5, kQuarter, NoteSpec{.trackNibble = 0, .tieEnd = true}),
                                               Note(kC5, kQuarter), {0x00, 0xFF}})));
  EXPECT_EQ(result.out, Opening() +
                            "NOTE=C5  Dur=Quarter Track = -1 TB:0 TE:0 R:1\n"
                            "NOTE=C5  Dur=Quarter Track = -1 TB:0 TE:1 R:0\n"
                            "NOTE=C5  Dur=Quarter Track = 0 TB:0 TE:0 R:0\n"
                            "*******SONG END********\n"
                            "Song->Test Song\n"
                            "--------1---------\n"
                            "Error:5\n"
                            "Error:5\n" +
                            QuarterNotePlayedToTheEnd(2, 2));
  EXPECT_EQ(result.exitStatus, 0);
}

TEST(SongsimProgram, CodesOutsideTheTablesAreNamedNaOrError) {
  // Key code 16, time signature codes 9 and -7; no note, so play stops at once.
  const auto result = RunSong(MakeSong({0x80, 0x00, 0x10, 0x83, 0x09, 0x83, 0xF9, 0x00, 0xFF}));
  // The listing and the pre-roll treat these codes differently. The listing prints the time
  // signature as its signed number, 0xF9 as -7, while the pre-roll looks up a name and falls back
  // to NA. The key falls back to ERROR in both.
  EXPECT_EQ(result.out, Opening() +
                            "KEY Signature:ERROR\n"
                            "Time Signature:9\n"
                            "Time Signature:-7\n"
                            "*******SONG END********\n"
                            "Song->Test Song\n"
                            "--------1---------\n"
                            "Key Sighnature ERROR\n"
                            "Time Signature NA\n"
                            "Time Signature NA\n"
                            "--------2---------\n" +
                            kNoEvents + kPlaySong + kStopSong + Closing(0));
  // Unknown codes are not counted as errors: the closing line says 0 and the status stays 0.
  EXPECT_EQ(result.exitStatus, 0);
}

}  // namespace
