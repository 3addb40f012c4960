// Every program, and every sngtool command, with its standard output on a full device:
// the failed write is reported and the exit status is 1.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "program_runner.h"
#include "song_builder.h"

namespace {

using testing_support::Bytes;
using testing_support::MakeSong;
using testing_support::NoteBytes;
using testing_support::ReadFileBytes;
using testing_support::RunOptions;
using testing_support::RunProgram;
using testing_support::TempDir;

const std::string kNoSpace = "standard output: cannot write: No space left on device\n";

struct Case {
  std::string name;
  std::string program;
  std::vector<std::string> args;
  std::string songFile;  // copied into the working folder when not empty
  Bytes song;
  std::string err;
};

// A song whose end comes while its note still sounds: songsim ends it with status 1.
Bytes FatalSongsimSong() {
  Bytes stream = NoteBytes({.trackNibble = 1, .durationCode = 12, .note = 60});
  stream.push_back(0xFF);
  return MakeSong(stream);
}

// A Standard MIDI File of one quarter note.
Bytes OneNoteMidi() {
  return {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0, 0x60, 'M', 'T', 'r', 'k', 0, 0, 0, 12,
          0, 0x90, 0x3C, 0x40, 0x60, 0x80, 0x3C, 0, 0, 0xFF, 0x2F, 0};
}

// A song text whose check writes far more than a stream buffer holds: the device fills
// long before the last flush.
Bytes ManyProblems() {
  std::string text = "title \"Full\"\ntrack 1 \"Piano\" channel 0 octave 3 patch 1 on\n";
  for (int i = 0; i < 3000; ++i) text += "C5 quarter track 1 tie-end\n--\n";
  text += "song-end\n";
  return Bytes(text.begin(), text.end());
}

TEST(WriteFailures, AFullStandardOutputIsReportedWithStatusOne) {
  const Bytes prelude = ReadFileBytes(EXAMPLES_DIR "/prelude.sng");
  const Bytes entertainer = ReadFileBytes(EXAMPLES_DIR "/entertan.sng");
  const std::string shortText = "title \"Full\"\nsong-end\n";
  const std::vector<Case> cases = {
      {"songsim", SONGSIM_PATH, {}, "entertan.sng", entertainer, "songsim: " + kNoSpace},
      {"songsim fatal", SONGSIM_PATH, {}, "entertan.sng", FatalSongsimSong(), "songsim: " + kNoSpace},
      {"songsim no song", SONGSIM_PATH, {}, "", {}, "songsim: " + kNoSpace},
      {"songtest", SONGTEST_PATH, {"argument"}, "prelude.sng", prelude, "songtest: " + kNoSpace},
      {"songtest no song", SONGTEST_PATH, {}, "", {}, "songtest: " + kNoSpace},
      {"disasm", SNGTOOL_PATH, {"disasm", "song.sng"}, "song.sng", prelude, "sngtool: " + kNoSpace},
      {"disasm -o -", SNGTOOL_PATH, {"disasm", "song.sng", "-o", "-"}, "song.sng", prelude, "sngtool: " + kNoSpace},
      {"asm", SNGTOOL_PATH, {"asm", "song.txt", "-o", "-"}, "song.txt", Bytes(shortText.begin(), shortText.end()),
       "sngtool: " + kNoSpace},
      {"midi", SNGTOOL_PATH, {"midi", "song.sng", "-o", "-"}, "song.sng", prelude, "sngtool: " + kNoSpace},
      {"check", SNGTOOL_PATH, {"check", "song.sng"}, "song.sng", prelude, "sngtool: " + kNoSpace},
      {"check --json", SNGTOOL_PATH, {"check", "--json", "song.sng"}, "song.sng", prelude, "sngtool: " + kNoSpace},
      // A song with errors: check's status is 1 whether or not its lines were written.
      {"check with errors", SNGTOOL_PATH, {"check", "x.bin"}, "x.bin", Bytes{0x01}, "sngtool: " + kNoSpace},
      {"check filling the device early", SNGTOOL_PATH, {"check", "many.txt"}, "many.txt", ManyProblems(),
       "sngtool: " + kNoSpace},
      {"roll", SNGTOOL_PATH, {"roll", "song.sng", "-o", "-"}, "song.sng", prelude, "sngtool: " + kNoSpace},
      {"trace songsim", SNGTOOL_PATH, {"trace", "song.sng", "--for", "songsim"}, "song.sng", entertainer,
       "sngtool: " + kNoSpace},
      {"trace songtest", SNGTOOL_PATH, {"trace", "song.sng", "--for", "songtest", "-o", "-"}, "song.sng", prelude,
       "sngtool: " + kNoSpace},
      {"render", SNGTOOL_PATH, {"render", "song.sng", "-o", "-"}, "song.sng", prelude, "sngtool: " + kNoSpace},
      {"import", SNGTOOL_PATH, {"import", "one.mid", "--for", "songtest", "-o", "-"}, "one.mid", OneNoteMidi(),
       "imported 1 notes on 1 tracks, 0 left out\nsngtool: " + kNoSpace},
      {"--help", SNGTOOL_PATH, {"--help"}, "", {}, "sngtool: " + kNoSpace},
      {"--version", SNGTOOL_PATH, {"--version"}, "", {}, "sngtool: " + kNoSpace},
      {"help midi", SNGTOOL_PATH, {"help", "midi"}, "", {}, "sngtool: " + kNoSpace},
      {"asm --help", SNGTOOL_PATH, {"asm", "--help"}, "", {}, "sngtool: " + kNoSpace},
  };
  RunOptions options;
  options.standardOutputPath = "/dev/full";
  for (const Case& c : cases) {
    TempDir dir;
    if (!c.songFile.empty()) dir.Write(c.songFile, c.song);
    const auto result = RunProgram(c.program, c.args, dir.Path(), options);
    EXPECT_EQ(result.err, c.err) << c.name;
    EXPECT_EQ(result.exitStatus, 1) << c.name;
  }
}

TEST(WriteFailures, SongsimAndSongtestKeepTheirStatusWhenTheOutputIsWritten) {
  // The same runs into a file: the trace is whole and the status is the program's own.
  TempDir dir;
  dir.Write("entertan.sng", FatalSongsimSong());
  dir.WriteText("trace.txt", "");
  RunOptions options;
  options.standardOutputPath = dir.File("trace.txt");
  auto result = RunProgram(SONGSIM_PATH, {}, dir.Path(), options);
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(result.exitStatus, 1);
  const std::string trace = testing_support::ReadFileText(dir.File("trace.txt"));
  EXPECT_EQ(trace, RunProgram(SONGSIM_PATH, {}, dir.Path()).out);
  EXPECT_NE(trace.find("<<<<NoteOnOff=1  Active=1\n"), std::string::npos);

  dir.Write("prelude.sng", ReadFileBytes(EXAMPLES_DIR "/prelude.sng"));
  dir.WriteText("trace.txt", "");
  result = RunProgram(SONGTEST_PATH, {}, dir.Path(), options);
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(result.exitStatus, 0);
  EXPECT_NE(testing_support::ReadFileText(dir.File("trace.txt")).find("End of Song"), std::string::npos);
}

}  // namespace
