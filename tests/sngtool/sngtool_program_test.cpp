/*
 * Runs sngtool as a separate program and compares its standard output, standard error, exit status
 * and files with exact expected values. Each test works in a TempDir of its own and passes that
 * folder to RunProgram, so the short file names in arguments and messages are relative to it.
 * EveryTokenSong and kEveryTokenText are the binary and the text form of one song: the asm and
 * disasm tests turn one into the other, so a change to either form needs the same change in the
 * other. The tests of failures and help pin the wording of messages, with status 1 for bad input,
 * 2 for bad usage and 0 for help.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "program_runner.h"
#include "song_builder.h"

namespace {

using testing_support::Bytes;
using testing_support::FilesIn;
using testing_support::MakeSong;
using testing_support::NoteBytes;
using testing_support::ReadFileBytes;
using testing_support::RunProgram;
using testing_support::TempDir;

// One of every kind of token, as the default header's song.
Bytes EveryTokenSong() {
  // The bytes follow the order of the text form below: 0x81 120 is tempo 120, 0x80 0x00 2 is key
  // GMAJ with a zero byte before its value, 0x83 4 is time 3/4, 0x84 0x00 100 is loudness 100,
  // 0x82 is a bar and 0x85 1 is repeat-start 1.
  Bytes stream = {0x81, 120, 0x80, 0x00, 2, 0x83, 4, 0x84, 0x00, 100, 0x82, 0x85, 1};
  // Duration codes 12, 9 and 15 read back as quarter, eighth and half, and note 60 as C5. This
  // note, the rest and the half note share one group, since no 0x00 stands between them.
  testing_support::Append(stream, NoteBytes({.trackNibble = 1, .durationCode = 12, .note = 60, .accent = true}));
  testing_support::Append(stream, NoteBytes({.trackNibble = 2, .durationCode = 9, .note = 0, .rest = true}));
  // Accidental 2 is what the text form writes as sharp; the # in C#5 comes from the note number 61
  // instead.
  testing_support::Append(stream, NoteBytes({.trackNibble = 3, .durationCode = 15, .note = 61, .tieBegin = true,
                                             .accidental = 2}));
  // The group end, written as -- in the text. The last group has none of its own, so the text goes
  // from the D5 straight to repeat-end.
  stream.push_back(0x00);
  testing_support::Append(stream, NoteBytes({.trackNibble = 1, .durationCode = 12, .note = 62, .tieEnd = true}));
  testing_support::Append(stream, {0x86, 0xFF});
  // MakeSong supplies the header, and with it the title and the fifteen track lines of the
  // expected text. A change to its defaults must be carried over to kEveryTokenText.
  return MakeSong(stream);
}

// Compared byte for byte with what disasm writes, so column padding and the blank line after the
// tracks count. The zero bytes inside the key and loudness events are not shown; asm puts them
// back, which lets this text give the same song again.
constexpr const char* kEveryTokenText =
    "title \"Test Song\"\n"
    "track 1  \"Track 0\"    channel 0  octave 3  patch 1    on\n"
    "track 2  \"Track 1\"    channel 1  octave 3  patch 2    on\n"
    "track 3  \"Track 2\"    channel 2  octave 3  patch 3    on\n"
    "track 4  \"Track 3\"    channel 3  octave 3  patch 4    on\n"
    "track 5  \"Track 4\"    channel 4  octave 3  patch 5    on\n"
    "track 6  \"Track 5\"    channel 5  octave 3  patch 6    on\n"
    "track 7  \"Track 6\"    channel 6  octave 3  patch 7    on\n"
    "track 8  \"Track 7\"    channel 7  octave 3  patch 8    on\n"
    "track 9  \"Track 8\"    channel 8  octave 3  patch 9    on\n"
    "track 10 \"Track 9\"    channel 9  octave 3  patch 10   on\n"
    "track 11 \"Track 10\"   channel 10 octave 3  patch 11   on\n"
    "track 12 \"Track 11\"   channel 11 octave 3  patch 12   on\n"
    "track 13 \"Track 12\"   channel 12 octave 3  patch 13   on\n"
    "track 14 \"Track 13\"   channel 13 octave 3  patch 14   on\n"
    "track 15 \"Track 14\"   channel 14 octave 3  patch 15   on\n"
    "\n"
    "tempo 120\n"
    "key GMAJ\n"
    "time 3/4\n"
    "loudness 100\n"
    "bar\n"
    "repeat-start 1\n"
    "C5 quarter track 1 accent\n"
    "rest eighth track 2\n"
    "C#5 half track 3 tie-begin sharp\n"
    "--\n"
    "D5 quarter track 1 tie-end\n"
    "repeat-end\n"
    "song-end\n";

// Standard error must be empty as well: a song whose events all have a plain text form draws no
// remark.
TEST(SngtoolProgram, DisassemblesACleanSongToPlainText) {
  TempDir dir;
  dir.Write("song.sng", EveryTokenSong());
  const auto result = RunProgram(SNGTOOL_PATH, {"disasm", "song.sng"}, dir.Path());
  EXPECT_EQ(result.out, kEveryTokenText);
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(result.exitStatus, 0);
}

// Goes through a named file first and then through the two dashes, and expects the same bytes from
// both ways.
TEST(SngtoolProgram, AssemblesFromAFileAndFromStandardInput) {
  TempDir dir;
  dir.WriteText("song.txt", kEveryTokenText);
  auto result = RunProgram(SNGTOOL_PATH, {"asm", "song.txt", "-o", "song.sng"}, dir.Path());
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(result.exitStatus, 0);
  EXPECT_EQ(ReadFileBytes(dir.File("song.sng")), EveryTokenSong());
  // The exact set of names also shows that no temporary file stays behind after a successful
  // write.
  EXPECT_EQ(FilesIn(dir), (std::set<std::string>{"song.txt", "song.sng"}));

  testing_support::RunOptions options;
  options.standardInput = kEveryTokenText;
  result = RunProgram(SNGTOOL_PATH, {"asm", "-", "-o", "-"}, dir.Path(), options);
  // The song has zero bytes in it, so the captured output is compared as a whole byte vector, not
  // as a C string.
  EXPECT_EQ(Bytes(result.out.begin(), result.out.end()), EveryTokenSong());
  EXPECT_EQ(result.exitStatus, 0);
}

// Unlike asm, disasm may go without -o; the text then goes to standard output, as the second half
// checks.
TEST(SngtoolProgram, DisassemblesIntoAFileAndFromStandardInput) {
  TempDir dir;
  dir.Write("song.sng", EveryTokenSong());
  auto result = RunProgram(SNGTOOL_PATH, {"disasm", "song.sng", "-o", "song.txt"}, dir.Path());
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.exitStatus, 0);
  EXPECT_EQ(testing_support::ReadFileText(dir.File("song.txt")), kEveryTokenText);

  const Bytes song = EveryTokenSong();
  testing_support::RunOptions options;
  // Copied by iterator range because the song holds zero bytes: building the input from a
  // character pointer would stop at the first one.
  options.standardInput.assign(song.begin(), song.end());
  result = RunProgram(SNGTOOL_PATH, {"disasm", "-"}, dir.Path(), options);
  EXPECT_EQ(result.out, kEveryTokenText);
  EXPECT_EQ(result.exitStatus, 0);
}

// Checks three targets in turn: a song file that does not exist yet, one that does, and standard
// output. In none of them may part of a song appear.
TEST(SngtoolProgram, BadTextIsReportedWithItsLineAndLeavesTheTargetAlone) {
  TempDir dir;
  dir.WriteText("song.txt", "title \"Bad\"\n\ntempo 120\nC5 quarte track 1\nsong-end\n");
  auto result = RunProgram(SNGTOOL_PATH, {"asm", "song.txt", "-o", "song.sng"}, dir.Path());
  EXPECT_EQ(result.err, "song.txt:4: expected a duration such as quarter, or a code from 0 to 31, not 'quarte'\n");
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.exitStatus, 1);
  EXPECT_EQ(FilesIn(dir), std::set<std::string>{"song.txt"});

  // An earlier song file stays as it was.
  dir.Write("song.sng", {1, 2, 3});
  result = RunProgram(SNGTOOL_PATH, {"asm", "song.txt", "-o", "song.sng"}, dir.Path());
  EXPECT_EQ(result.exitStatus, 1);
  // The three bytes are no song, just content that is easy to recognize. Opening the target for
  // writing before the text has been accepted would empty it and fail here.
  EXPECT_EQ(ReadFileBytes(dir.File("song.sng")), (Bytes{1, 2, 3}));
  EXPECT_EQ(FilesIn(dir), (std::set<std::string>{"song.txt", "song.sng"}));

  testing_support::RunOptions options;
  options.standardInput = "bar\n";
  result = RunProgram(SNGTOOL_PATH, {"asm", "-", "-o", "-"}, dir.Path(), options);
  EXPECT_EQ(result.err, "<stdin>:1: the stream has no song-end: end it with song-end, or say no-song-end\n");
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.exitStatus, 1);
}

// File errors give status 1 and no usage line, because the command itself was well formed.
// Messages about an input begin with its name, those about an output with "sngtool: " and then the
// name.
TEST(SngtoolProgram, FilesThatCannotBeReadOrWrittenAreBadInput) {
  TempDir dir;
  dir.WriteText("song.txt", "song-end\n");
  struct Case {
    std::vector<std::string> args;
    std::string err;
  };
  // The directory case "." fails with "cannot read", not "cannot open", so opening and reading are
  // reported apart. In "song.txt/x.sng" a plain file stands where a folder is needed, which gives
  // the system's "Not a directory".
  const std::vector<Case> cases = {
      {{"disasm", "missing.sng"}, "missing.sng: cannot open: No such file or directory\n"},
      {{"asm", "missing.txt", "-o", "x.sng"}, "missing.txt: cannot open: No such file or directory\n"},
      {{"asm", "song.txt", "-o", "no/such/dir/x.sng"},
       "sngtool: no/such/dir/x.sng: cannot write: No such file or directory\n"},
      {{"asm", "song.txt", "-o", "song.txt/x.sng"}, "sngtool: song.txt/x.sng: cannot write: Not a directory\n"},
      {{"disasm", "."}, ".: cannot read: Is a directory\n"},
  };
  for (const Case& c : cases) {
    const auto result = RunProgram(SNGTOOL_PATH, c.args, dir.Path());
    EXPECT_EQ(result.err, c.err) << c.args[1];
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.exitStatus, 1) << c.args[1];
  }
  EXPECT_EQ(FilesIn(dir), std::set<std::string>{"song.txt"});
}

// Control bytes and bytes such as 0x9b must come out as \x and two hex digits, whether they stem
// from a text, a file name, a command or an option.
TEST(SngtoolProgram, MessagesShowTheBytesOfTheirInputSafely) {
  TempDir dir;
  // A word that would retitle the terminal window, and a binary file read as text.
  dir.WriteText("title.txt", "bar\n\x1b]0;owned\x07 quarter\n");
  // Given as numbers because a C++ hex escape takes in all hex digits that follow: "\x9b2" and
  // "\x1bc" in a literal would each be one escape, not two characters.
  dir.Write("binary.txt", {0x01, 0x9b, 0x32, 0x4a, 0x1b, 0x63, 0x0a});
  dir.WriteText("long.txt", "tempo " + std::string(100, '9') + "\n");
  dir.WriteText("ok.txt", "song-end\n");
  struct Case {
    std::vector<std::string> args;
    std::string err;
    int exitStatus;
  };
  // Long words are cut to 40 bytes and get "...". The limit counts bytes of the input, not of the
  // escaped form: in the last case two dashes, the byte 0x9b and 37 of the 50 letters make 40,
  // though 0x9b prints as four characters. The table mixes statuses, so each case carries its own.
  const std::vector<Case> cases = {
      {{"asm", "title.txt", "-o", "x.sng"}, "title.txt:2: unknown word '\\x1b]0;owned\\x07'\n", 1},
      {{"asm", "binary.txt", "-o", "x.sng"}, "binary.txt:1: unknown word '\\x01\\x9b2J\\x1bc'\n", 1},
      {{"asm", "long.txt", "-o", "x.sng"},
       "long.txt:1: the tempo must be a number from 0 to 255, not '" + std::string(40, '9') + "...'\n", 1},
      {{"asm", "\x1b[2Jmissing.txt", "-o", "x.sng"},
       "\\x1b[2Jmissing.txt: cannot open: No such file or directory\n", 1},
      {{"asm", "ok.txt", "-o", "none/\x1b[2J.sng"},
       "sngtool: none/\\x1b[2J.sng: cannot write: No such file or directory\n", 1},
      {{"\x1b[31mplay"}, "sngtool: unknown command '\\x1b[31mplay'\nusage: sngtool COMMAND [ARGUMENTS]\n", 2},
      {{"disasm", "--\x9b" + std::string(50, 'v')},
       "sngtool: unknown option '--\\x9b" + std::string(37, 'v') + "...'\nusage: sngtool disasm SONG [-o TEXT]\n", 2},
  };
  for (const Case& c : cases) {
    const auto result = RunProgram(SNGTOOL_PATH, c.args, dir.Path());
    EXPECT_EQ(result.err, c.err);
    EXPECT_EQ(result.exitStatus, c.exitStatus);
  }
  EXPECT_EQ(FilesIn(dir), (std::set<std::string>{"title.txt", "binary.txt", "long.txt", "ok.txt"}));
}

// The files named here do not exist in the folder, yet no case says "cannot open": the arguments
// are judged before a file is touched.
TEST(SngtoolProgram, BadUsageGetsAUsageLineAndStatusTwo) {
  TempDir dir;
  struct Case {
    std::vector<std::string> args;
    std::string err;
  };
  // Once the command is known, the usage line is that command's own; without a command, or with an
  // unknown one, it is the general line. The help command has a usage line too. A bad value of
  // --for is escaped like other input.
  const std::vector<Case> cases = {
      {{}, "sngtool: no command\nusage: sngtool COMMAND [ARGUMENTS]\n"},
      {{"play"}, "sngtool: unknown command 'play'\nusage: sngtool COMMAND [ARGUMENTS]\n"},
      {{"asm", "song.txt"}, "sngtool: no output file (-o)\nusage: sngtool asm TEXT -o SONG\n"},
      {{"asm", "song.txt", "-o"}, "sngtool: -o needs a file name\nusage: sngtool asm TEXT -o SONG\n"},
      {{"asm", "a", "-o", "b", "-o", "c"}, "sngtool: -o is given twice\nusage: sngtool asm TEXT -o SONG\n"},
      {{"disasm"}, "sngtool: no input file\nusage: sngtool disasm SONG [-o TEXT]\n"},
      {{"disasm", "a.sng", "b.sng"},
       "sngtool: one input file only, not also 'b.sng'\nusage: sngtool disasm SONG [-o TEXT]\n"},
      {{"disasm", "--verbose", "a.sng"}, "sngtool: unknown option '--verbose'\nusage: sngtool disasm SONG [-o TEXT]\n"},
      {{"help", "play"}, "sngtool: no command 'play'\nusage: sngtool help COMMAND\n"},
      {{"help", "asm", "disasm"}, "sngtool: help takes one command\nusage: sngtool help COMMAND\n"},
      {{"check", "--for", "x\x1b[2J", "a.sng"},
       "sngtool: --for takes both, songtest or songsim, not 'x\\x1b[2J'\n"
       "usage: sngtool check SONG... [--for both|songtest|songsim] [--json]\n"},
  };
  for (const Case& c : cases) {
    const auto result = RunProgram(SNGTOOL_PATH, c.args, dir.Path());
    // No argument is printed as a label here, since the first case has an empty list.
    EXPECT_EQ(result.err, c.err);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.exitStatus, 2);
  }
}

TEST(SngtoolProgram, HelpAndVersion) {
  TempDir dir;
  // The full text is pinned, so adding a command or rewording its summary means changing this
  // string as well.
  const std::string programHelp =
      "sngtool: works on song files (.sng): their text, problems, MIDI files, pictures, traces and sound\n"
      "\n"
      "usage: sngtool COMMAND [ARGUMENTS]\n"
      "\n"
      "commands:\n"
      "  disasm  write the text form of a song file\n"
      "  asm     build a song file from its text form\n"
      "  midi    write a Standard MIDI File of how a song plays\n"
      "  check   report every problem of a song, with its place\n"
      "  roll    draw a piano roll (SVG) of what a song plays\n"
      "  import  build a song from a Standard MIDI File\n"
      "  trace   write the trace songsim or songtest prints for a song\n"
      "  render  write a WAV file of how a song sounds\n"
      "\n"
      "  sngtool help COMMAND   the help of one command\n"
      "  sngtool --version      the version\n"
      "\n"
      "exit status: 0 done, 1 bad input or a song with errors (see each command), 2 bad usage\n";
  const std::string asmHelp =
      "usage: sngtool asm TEXT -o SONG\n"
      "\n"
      "Builds the song file SONG from the song text TEXT. TEXT '-' reads standard input;\n"
      "SONG '-' writes standard output. A fault in the text is reported as\n"
      "TEXT:LINE: what is wrong, with exit status 1, and SONG is left as it was.\n";
  struct Case {
    std::vector<std::string> args;
    std::string out;
  };
  // The three ways to ask for the general help must agree to the byte, as must the two for asm.
  const std::vector<Case> cases = {
      {{"--help"}, programHelp},
      {{"help"}, programHelp},
      {{"-h"}, programHelp},
      {{"help", "asm"}, asmHelp},
      {{"asm", "--help"}, asmHelp},
      {{"--version"}, "sngtool 0.1.0\n"},
  };
  for (const Case& c : cases) {
    const auto result = RunProgram(SNGTOOL_PATH, c.args, dir.Path());
    EXPECT_EQ(result.out, c.out) << c.args[0];
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.exitStatus, 0);
  }
  const auto disasmHelp = RunProgram(SNGTOOL_PATH, {"help", "disasm"}, dir.Path());
  // Only the first line is compared. It is the same usage line that wrong disasm arguments get on
  // standard error.
  EXPECT_EQ(disasmHelp.out.substr(0, disasmHelp.out.find('\n')), "usage: sngtool disasm SONG [-o TEXT]");
}

}  // namespace
