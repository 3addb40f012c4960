// sngtool midi run as a program, on small songs: the files it writes, as midicsv
// (a reader written elsewhere) prints them, and what it says on standard error.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "program_runner.h"
#include "song_builder.h"

namespace {

using testing_support::Append;
using testing_support::Bytes;
using testing_support::DefaultHeader;
using testing_support::MakeSong;
using testing_support::NoteBytes;
using testing_support::NoteSpec;
using testing_support::RunProgram;
using testing_support::SongHeader;
using testing_support::TempDir;

constexpr const char* kMidicsv = "/usr/bin/midicsv";

// Puts the notes one after another with nothing between them, so they form one group. The caller
// adds the 0x00 that ends it.
Bytes Notes(std::initializer_list<NoteSpec> notes) {
  Bytes bytes;
  for (const NoteSpec& note : notes) Append(bytes, NoteBytes(note));
  return bytes;
}

Bytes Join(std::initializer_list<Bytes> parts) {
  Bytes bytes;
  for (const Bytes& part : parts) Append(bytes, part);
  return bytes;
}

// The messages and the exit status are those of sngtool, for the test to judge. midicsv's own are
// checked in ExportAndRead and go no further.
struct Exported {
  std::string csv;
  std::string err;
  int exitStatus;
};

// Each call has a folder of its own, so no song.mid of an earlier case can be read in place of one
// that was not written.
Exported ExportAndRead(const Bytes& song) {
  EXPECT_TRUE(std::filesystem::exists(kMidicsv)) << "install Debian's midicsv";
  TempDir dir;
  dir.Write("song.sng", song);
  const auto run = RunProgram(SNGTOOL_PATH, {"midi", "song.sng", "-o", "song.mid"}, dir.Path());
  EXPECT_EQ(run.out, "");
  const auto read = RunProgram(kMidicsv, {"song.mid"}, dir.Path());
  EXPECT_EQ(read.err, "") << "midicsv complains";
  EXPECT_EQ(read.exitStatus, 0);
  return {read.out, run.err, run.exitStatus};
}

TEST(MidiProgram, WritesWhatTheInterpreterPlaysAtItsTicks) {
  // Duration codes 9, 12 and 15 last 24, 48 and 96 ticks, and 0x00 ends a group. The next group
  // starts when the first of the sounding notes ends: the second at 24, while track 1 holds its
  // note to 48, the third at 48 with its tempo change, and the rest at 96. Tempos come out as
  // microseconds to the quarter note: 60000000 / 120 = 500000, and 60000000 / 90 is rounded to
  // 666667. The accent lifts velocity 100 to 127, the most MIDI allows.
  const Bytes stream = Join({
      {0x81, 120, 0x80, 0x00, 2, 0x83, 4, 0x84, 0x00, 100},
      Notes({{.trackNibble = 1, .durationCode = 12, .note = 60, .accent = true},
             {.trackNibble = 2, .durationCode = 9, .note = 64}}),
      {0x00},
      Notes({{.trackNibble = 2, .durationCode = 9, .note = 64, .tieBegin = true}}),
      {0x00, 0x81, 90},
      Notes({{.trackNibble = 2, .durationCode = 12, .note = 64, .tieEnd = true}}),
      {0x00},
      Notes({{.trackNibble = 1, .durationCode = 15, .note = 0, .rest = true}}),
      {0x00, 0xFF},
  });
  const Exported exported = ExportAndRead(MakeSong(stream));
  // The first group is tick 0; the tied note sounds once, from 24 to 96; the rest
  // lasts to the song's end at 192.
  EXPECT_EQ(exported.csv,
            "0, 0, Header, 1, 3, 48\n"
            "1, 0, Start_track\n"
            "1, 0, Title_t, \"Test Song\"\n"
            "1, 0, Tempo, 500000\n"
            "1, 0, Key_signature, 1, \"major\"\n"
            "1, 0, Time_signature, 3, 2, 24, 8\n"
            "1, 48, Tempo, 666667\n"
            "1, 192, End_track\n"
            "2, 0, Start_track\n"
            "2, 0, Title_t, \"Track 1\"\n"
            "2, 0, Program_c, 1, 1\n"
            "2, 0, Note_on_c, 1, 60, 127\n"
            "2, 48, Note_on_c, 1, 60, 0\n"
            "2, 192, End_track\n"
            "3, 0, Start_track\n"
            "3, 0, Title_t, \"Track 2\"\n"
            "3, 0, Program_c, 2, 2\n"
            "3, 0, Note_on_c, 2, 64, 100\n"
            "3, 24, Note_on_c, 2, 64, 0\n"
            "3, 24, Note_on_c, 2, 64, 100\n"
            "3, 96, Note_on_c, 2, 64, 0\n"
            "3, 192, End_track\n"
            "0, 0, End_of_file\n");
  EXPECT_EQ(exported.err, "");
  EXPECT_EQ(exported.exitStatus, 0);
}

SongHeader SharedChannelHeader() {
  SongHeader header = DefaultHeader();
  // The low four bits are the channel counted from 1, while midicsv counts from 0, so 2 comes out
  // as channel 1. The high four bits are the octave, where 3 leaves the key as it is.
  header.tracks[2].channelRange = 0x32;  // channel 1, as track 1
  return header;
}

SongHeader OutOfRangeHeader() {
  SongHeader header = DefaultHeader();
  // The high four bits are 5, two above the neutral 3, which adds 24 to the key: 100 becomes 124,
  // and 110 becomes 134, out of range. On track 3 they are 1, which takes 24 away, so key 10
  // becomes -14.
  header.tracks[1].channelRange = 0x51;  // two octaves up
  // A program is the patch less one, so patch 0 asks for -1. 0x80 on track 3 is read as a signed
  // byte, -128, and asks for -129.
  header.tracks[2].patch = 0x00;
  header.tracks[3].channelRange = 0x13;  // two octaves down
  header.tracks[3].patch = 0x80;
  return header;
}

TEST(MidiProgram, KeepsOnlyWhatAMidiInstrumentPlays) {
  struct Case {
    const char* what;
    SongHeader header;
    Bytes stream;
    std::string csv;
    std::string err;
  };
  // Some values behind the expected lines: on the shared channel, track 1's key 60 would last to
  // 96 but ends at 48, where track 2 starts the same key. Velocity 0xF6 is negative as a signed
  // byte, so it rises to 1 and not to 127. Tempo 2 needs 30000000 microseconds, more than the
  // three bytes of a MIDI tempo hold, so it becomes 16777215. In the repeated passage the note-off
  // at 48 has to come before the note-on, or it would silence the new note at once.
  const std::vector<Case> cases = {
      {"a note of no time is left out, its program change is not; the next group comes a tick later",
       DefaultHeader(),
       Join({Notes({{.trackNibble = 1, .durationCode = 0, .note = 60}, {.trackNibble = 2, .note = 62}}), {0x00},
             Notes({{.trackNibble = 2, .note = 64}}), {0x00, 0xFF}}),
       "0, 0, Header, 1, 3, 48\n"
       "1, 0, Start_track\n"
       "1, 0, Title_t, \"Test Song\"\n"
       "1, 49, End_track\n"
       "2, 0, Start_track\n"
       "2, 0, Title_t, \"Track 1\"\n"
       "2, 0, Program_c, 1, 1\n"
       "2, 49, End_track\n"
       "3, 0, Start_track\n"
       "3, 0, Title_t, \"Track 2\"\n"
       "3, 0, Program_c, 2, 2\n"
       "3, 0, Note_on_c, 2, 62, 1\n"
       "3, 1, Note_on_c, 2, 64, 1\n"
       "3, 49, Note_on_c, 2, 62, 0\n"
       "3, 49, Note_on_c, 2, 64, 0\n"
       "3, 49, End_track\n"
       "0, 0, End_of_file\n",
       ""},
      {"two tracks on one channel: a note-on of a sounding key ends the note there",
       SharedChannelHeader(),
       Join({{0x84, 0x00, 80}, Notes({{.trackNibble = 1, .durationCode = 15}, {.trackNibble = 3, .note = 72}}), {0x00},
             Notes({{.trackNibble = 2}}), {0x00, 0xFF}}),
       "0, 0, Header, 1, 4, 48\n"
       "1, 0, Start_track\n"
       "1, 0, Title_t, \"Test Song\"\n"
       "1, 96, End_track\n"
       "2, 0, Start_track\n"
       "2, 0, Title_t, \"Track 1\"\n"
       "2, 0, Program_c, 1, 1\n"
       "2, 0, Note_on_c, 1, 60, 80\n"
       "2, 48, Note_on_c, 1, 60, 0\n"
       "2, 96, End_track\n"
       "3, 0, Start_track\n"
       "3, 0, Title_t, \"Track 2\"\n"
       "3, 48, Program_c, 1, 2\n"
       "3, 48, Note_on_c, 1, 60, 80\n"
       "3, 96, Note_on_c, 1, 60, 0\n"
       "3, 96, End_track\n"
       "4, 0, Start_track\n"
       "4, 0, Title_t, \"Track 3\"\n"
       "4, 0, Program_c, 3, 3\n"
       "4, 0, Note_on_c, 3, 72, 80\n"
       "4, 48, Note_on_c, 3, 72, 0\n"
       "4, 96, End_track\n"
       "0, 0, End_of_file\n",
       ""},
      {"a tie-end note with nothing to continue sends only a note-off, which ends nothing",
       DefaultHeader(), Join({Notes({{.trackNibble = 1, .tieEnd = true}}), {0x00, 0xFF}}),
       "0, 0, Header, 1, 1, 48\n"
       "1, 0, Start_track\n"
       "1, 0, Title_t, \"Test Song\"\n"
       "1, 48, End_track\n"
       "0, 0, End_of_file\n",
       ""},
      {"after the song's end one more note ends; a note still sounding then has no note-off",
       DefaultHeader(),
       Join({{0x84, 0x00, 90},
             Notes({{.trackNibble = 1, .durationCode = 18}, {.trackNibble = 2, .note = 62},
                    {.trackNibble = 3, .durationCode = 15, .note = 64}}),
             {0x00, 0xFF}}),
       "0, 0, Header, 1, 4, 48\n"
       "1, 0, Start_track\n"
       "1, 0, Title_t, \"Test Song\"\n"
       "1, 96, End_track\n"
       "2, 0, Start_track\n"
       "2, 0, Title_t, \"Track 1\"\n"
       "2, 0, Program_c, 1, 1\n"
       "2, 0, Note_on_c, 1, 60, 90\n"
       "2, 96, End_track\n"
       "3, 0, Start_track\n"
       "3, 0, Title_t, \"Track 2\"\n"
       "3, 0, Program_c, 2, 2\n"
       "3, 0, Note_on_c, 2, 62, 90\n"
       "3, 48, Note_on_c, 2, 62, 0\n"
       "3, 96, End_track\n"
       "4, 0, Start_track\n"
       "4, 0, Title_t, \"Track 3\"\n"
       "4, 0, Program_c, 3, 3\n"
       "4, 0, Note_on_c, 3, 64, 90\n"
       "4, 96, Note_on_c, 3, 64, 0\n"
       "4, 96, End_track\n"
       "0, 0, End_of_file\n",
       ""},
      {"keys and programs outside 0..127 are left out with a warning; velocities go to 1..127",
       OutOfRangeHeader(),
       Join({{0x84, 0x00, 0xF6},
             Notes({{.trackNibble = 1, .note = 110}, {.trackNibble = 1, .note = 100}, {.trackNibble = 2},
                    {.trackNibble = 3, .note = 10}}),
             {0x00, 0xFF}}),
       "0, 0, Header, 1, 3, 48\n"
       "1, 0, Start_track\n"
       "1, 0, Title_t, \"Test Song\"\n"
       "1, 48, End_track\n"
       "2, 0, Start_track\n"
       "2, 0, Title_t, \"Track 1\"\n"
       "2, 0, Program_c, 0, 1\n"
       "2, 0, Note_on_c, 0, 124, 1\n"
       "2, 48, Note_on_c, 0, 124, 0\n"
       "2, 48, End_track\n"
       "3, 0, Start_track\n"
       "3, 0, Title_t, \"Track 2\"\n"
       "3, 0, Note_on_c, 2, 60, 1\n"
       "3, 48, Note_on_c, 2, 60, 0\n"
       "3, 48, End_track\n"
       "0, 0, End_of_file\n",
       "warning: the note at offset 523 is outside the MIDI key range 0..127 after transposition: left out\n"
       "warning: the note at offset 529 asks for program -1 (patch 0), outside 0..127: its program change is left "
       "out\n"
       "warning: the note at offset 532 asks for program -129 (patch -128), outside 0..127: its program change is "
       "left out\n"
       "warning: the note at offset 532 is outside the MIDI key range 0..127 after transposition: left out\n"},
      {"tempo 0 and keys and time signatures without a name are left out; tempo 2 is the slowest a file holds",
       DefaultHeader(),
       Join({{0x81, 0, 0x81, 2, 0x80, 0, 0, 0x80, 0, 16, 0x80, 0, 15, 0x83, 8, 0x83, 0xFD, 0x83, 7, 0x83, 1},
             Notes({{.trackNibble = 1, .accent = true}}), {0x00, 0xFF}}),
       "0, 0, Header, 1, 2, 48\n"
       "1, 0, Start_track\n"
       "1, 0, Title_t, \"Test Song\"\n"
       "1, 0, Tempo, 16777215\n"
       "1, 0, Key_signature, -7, \"major\"\n"
       "1, 0, Time_signature, 6, 3, 36, 8\n"
       "1, 0, Time_signature, 2, 1, 48, 8\n"
       "1, 48, End_track\n"
       "2, 0, Start_track\n"
       "2, 0, Title_t, \"Track 1\"\n"
       "2, 0, Program_c, 1, 1\n"
       "2, 0, Note_on_c, 1, 60, 40\n"
       "2, 48, Note_on_c, 1, 60, 0\n"
       "2, 48, End_track\n"
       "0, 0, End_of_file\n",
       ""},
      {"a passage played twice plays its notes again; a note-off comes before a note-on at one tick",
       DefaultHeader(), Join({{0x85, 1}, Notes({{.trackNibble = 1}}), {0x86, 0xFF}}),
       "0, 0, Header, 1, 2, 48\n"
       "1, 0, Start_track\n"
       "1, 0, Title_t, \"Test Song\"\n"
       "1, 96, End_track\n"
       "2, 0, Start_track\n"
       "2, 0, Title_t, \"Track 1\"\n"
       "2, 0, Program_c, 1, 1\n"
       "2, 0, Note_on_c, 1, 60, 1\n"
       "2, 48, Note_on_c, 1, 60, 0\n"
       "2, 48, Note_on_c, 1, 60, 1\n"
       "2, 96, Note_on_c, 1, 60, 0\n"
       "2, 96, End_track\n"
       "0, 0, End_of_file\n",
       ""},
  };
  // The checks are EXPECTs, so one failing case does not hide the others, and `what` tells which
  // it was.
  for (const Case& c : cases) {
    const Exported exported = ExportAndRead(MakeSong(c.header, c.stream));
    EXPECT_EQ(exported.csv, c.csv) << c.what;
    EXPECT_EQ(exported.err, c.err) << c.what;
    EXPECT_EQ(exported.exitStatus, 0) << c.what;
  }
}

TEST(MidiProgram, ReadsStandardInputWritesStandardOutputAndReportsTheEndOfData) {
  TempDir dir;
  // No song-end mark: the song ends with its bytes, as songtest plays it.
  const Bytes song = MakeSong(NoteBytes({.trackNibble = 1}));
  dir.Write("song.sng", song);
  // The song's data starts at offset 520 and the single note takes 3 bytes, so the data ends at
  // 523.
  const std::string warning = "warning: song data ends at offset 523 without a song-end mark\n";
  const auto toFile = RunProgram(SNGTOOL_PATH, {"midi", "song.sng", "-o", "song.mid"}, dir.Path());
  EXPECT_EQ(toFile.err, warning);
  EXPECT_EQ(toFile.exitStatus, 0);
  const Bytes file = testing_support::ReadFileBytes(dir.File("song.mid"));
  // Without this, two empty outputs would compare as equal below.
  ASSERT_FALSE(file.empty());

  testing_support::RunOptions options;
  // Copied through iterators, because a song may hold zero bytes, and assigning it as a C string
  // would stop at the first of them.
  options.standardInput.assign(song.begin(), song.end());
  const auto piped = RunProgram(SNGTOOL_PATH, {"midi", "-", "-o", "-"}, dir.Path(), options);
  EXPECT_EQ(Bytes(piped.out.begin(), piped.out.end()), file);
  // The warning stays on standard error, so it cannot get into the MIDI bytes on standard output.
  // It names no file and is therefore the same for both runs.
  EXPECT_EQ(piped.err, warning);
  EXPECT_EQ(piped.exitStatus, 0);
}

TEST(MidiProgram, BadUsageAndMissingSongs) {
  TempDir dir;
  struct Case {
    std::vector<std::string> args;
    std::string err;
    int exitStatus;
  };
  // Wrong usage exits with 2 and prints the usage line, while a file that cannot be opened exits
  // with 1 and prints only the error. The folder holds no song.sng, yet the second case complains
  // of the missing -o: the arguments are checked before the input is opened.
  const std::vector<Case> cases = {
      {{"midi"}, "sngtool: no input file\nusage: sngtool midi SONG -o MIDI\n", 2},
      {{"midi", "song.sng"}, "sngtool: no output file (-o)\nusage: sngtool midi SONG -o MIDI\n", 2},
      {{"midi", "a.sng", "b.sng", "-o", "c.mid"},
       "sngtool: one input file only, not also 'b.sng'\nusage: sngtool midi SONG -o MIDI\n", 2},
      {{"midi", "missing.sng", "-o", "song.mid"}, "missing.sng: cannot open: No such file or directory\n", 1},
  };
  for (const Case& c : cases) {
    const auto result = RunProgram(SNGTOOL_PATH, c.args, dir.Path());
    EXPECT_EQ(result.err, c.err) << c.args.size();
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.exitStatus, c.exitStatus) << c.err;
  }
  // The last case names song.mid as its output, so this also shows that a missing input leaves no
  // output file behind.
  EXPECT_TRUE(std::filesystem::is_empty(dir.Path()));
  const auto help = RunProgram(SNGTOOL_PATH, {"help", "midi"}, dir.Path());
  EXPECT_EQ(help.out.substr(0, help.out.find('\n')), "usage: sngtool midi SONG -o MIDI");
  EXPECT_EQ(help.exitStatus, 0);
}

}  // namespace
