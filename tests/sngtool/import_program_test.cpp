// sngtool import run as a program on MIDI files nobody here wrote (Debian's
// planetblupi-music-midi) and on files generated with mido, in every mode. Each song is
// checked against an independent reading: the note rule computed in Python from the
// original file, the song's export read back with mido, and the songsim program's trace.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <iterator>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "program_runner.h"
#include "song_builder.h"
#include "songkit/midi.h"
#include "text_lines.h"

namespace {

using testing_support::RunOptions;
using testing_support::RunProgram;
using testing_support::TempDir;

constexpr const char* kPython = "/usr/bin/python3";  // Debian's, which python3-mido is for
constexpr const char* kPackageMusic = "/usr/share/planetblupi/music";

using Note = std::tuple<long, long, int, int>;  // start, end, channel, key

// Two notes with the same start, end, channel and key stay two entries in the multiset. A set
// would merge them and upset the counts CheckImport compares.
struct RuleReading {
  std::multiset<Note> notes;
  std::map<int, int> programs;  // channel -> first program
};

// The notes of the rule, as the Python helper computes them from the file.
RuleReading ReadRule(const std::string& midi, int grid) {
  const auto run = RunProgram(kPython, {IMPORT_CHECKS_SCRIPT, "rule", midi, std::to_string(grid)}, ".");
  // This is an EXPECT because gtest's ASSERT macros return without a value and so work only in
  // void functions. After a failed run the reading holds whatever lines were printed, perhaps
  // none.
  EXPECT_EQ(run.exitStatus, 0) << run.err;
  RuleReading rule;
  for (const std::string& line : testing_support::SplitLines(run.out)) {
    std::istringstream words(line);
    std::string kind;
    words >> kind;
    if (kind == "note") {
      long start = 0, end = 0;
      int channel = 0, key = 0;
      words >> start >> end >> channel >> key;
      rule.notes.emplace(start, end, channel, key);
    } else if (kind == "program") {
      int channel = 0, program = 0;
      words >> channel >> program;
      rule.programs[channel] = program;
    }
  }
  return rule;
}

struct Imported {
  int exitStatus = -1;
  std::vector<std::string> messages;  // standard error, line by line
  // -1 marks numbers that were not read, because the last message was no summary or there was no
  // message. CheckImport asserts on it before it adds the counts up.
  long notes = -1, tracks = -1, leftOut = -1;
  long warnedLeftOut = 0;            // the sum of the counts the warnings give
  std::map<int, long> leftOutChannels;  // channel -> its notes, as the warnings say
};

// The program runs inside `dir`, so the song lands in dir/song.sng, the name ExportAndRead and
// CheckSongsimPlays look for, and a relative `midi` is looked up there too.
Imported Import(const TempDir& dir, const std::string& midi, const std::vector<std::string>& options) {
  std::vector<std::string> args = {"import", midi, "-o", "song.sng"};
  args.insert(args.end(), options.begin(), options.end());
  const auto run = RunProgram(SNGTOOL_PATH, args, dir.Path());
  Imported imported;
  imported.exitStatus = run.exitStatus;
  imported.messages = testing_support::SplitLines(run.err);
  EXPECT_EQ(run.out, "");
  if (!imported.messages.empty()) {
    const std::string& last = imported.messages.back();
    int length = 0;
    // %n stores how many characters were read and does not count in sscanf's result, so a match
    // still gives 3. The result is also 3 when the text after the last number differs, but then
    // `length` stays 0. Comparing it with the line's size catches that, and text after the summary
    // as well. Fields filled before a mismatch go back to -1.
    if (std::sscanf(last.c_str(), "imported %ld notes on %ld tracks, %ld left out%n", &imported.notes, &imported.tracks,
                    &imported.leftOut, &length) != 3 ||
        static_cast<std::size_t>(length) != last.size()) {
      imported.notes = imported.tracks = imported.leftOut = -1;
    }
  }
  for (const std::string& line : imported.messages) {
    if (line.rfind("warning: ", 0) != 0) continue;
    // "warning: PLACE: N notes left out: WHY"
    for (const char* notes : {" notes left out: ", " note left out: "}) {
      const std::size_t end = line.find(notes);
      if (end == std::string::npos) continue;
      // Steps back over the digits before the phrase to where the number starts. In "warning: bar
      // 1 beat 1: 5 notes left out: ..." `end` is 24 and `start` 23, the two characters before it
      // are ": ", and stol reads 5 and stops at the space. With no digits `start` equals `end` and
      // nothing is added. The line begins with "warning: ", so `start - 2` stays inside it.
      const std::size_t start = line.find_last_not_of("0123456789", end - 1) + 1;
      if (start < end && line.compare(start - 2, 2, ": ") == 0) imported.warnedLeftOut += std::stol(line.substr(start));
    }
    // "warning: PLACE: channel C left out (N notes): WHY"
    if (const std::size_t at = line.find(": channel "); at != std::string::npos) {
      int channel = 0;
      long notes = 0;
      // Both numbers must be read. A warning such as ": channel 3 plays program 127" also gets
      // this far, but it yields only the channel, so the result is 1 and it is not taken for a
      // channel left out. "note" without its s matches one note and several.
      if (std::sscanf(line.c_str() + at, ": channel %d left out (%ld note", &channel, &notes) == 2) {
        imported.leftOutChannels[channel] = notes;
        imported.warnedLeftOut += notes;
      }
    }
  }
  return imported;
}

struct Exported {
  std::vector<Note> notes;
  std::map<int, std::set<int>> programs;  // channel -> programs set
  std::vector<std::string> faults;
};

// `sngtool midi` of the song, read back with mido (and midicsv, which must not complain).
Exported ExportAndRead(const TempDir& dir) {
  const auto midi = RunProgram(SNGTOOL_PATH, {"midi", "song.sng", "-o", "song.mid"}, dir.Path());
  EXPECT_EQ(midi.exitStatus, 0) << midi.err;
  RunOptions options;
  options.standardInput = dir.File("song.mid") + "\n";
  const auto read = RunProgram(kPython, {MIDI_READER_SCRIPT}, dir.Path(), options);
  EXPECT_EQ(read.exitStatus, 0) << read.err;
  Exported exported;
  std::string reader;
  for (const std::string& line : testing_support::SplitLines(read.out)) {
    std::istringstream words(line);
    std::string kind;
    words >> kind;
    if (kind == "reader") words >> reader;
    // A "reader" line names the reader for the lines after it. Faults are kept from whichever
    // reader reports them, but notes and programs only from mido, so a note that another reader
    // prints too is not counted twice.
    if (kind == "fault") exported.faults.push_back(reader + ": " + line);
    if (reader != "mido") continue;
    if (kind == "note") {
      long track = 0, start = 0, velocity = 0;
      int channel = 0, key = 0;
      std::string length;
      words >> track >> start >> channel >> key >> velocity >> length;
      EXPECT_NE(length, "open") << "a note without its note-off: " << line;
      // The reader gives a length, the rule an end: start 24 and length 72 become end 96. "open"
      // is no number and would make stol throw, so such a note gets end -1, after the check above
      // has already failed the test.
      exported.notes.emplace_back(start, length == "open" ? -1 : start + std::stol(length), channel, key);
    } else if (kind == "program") {
      long track = 0, tick = 0;
      int channel = 0, program = 0;
      words >> track >> tick >> channel >> program;
      exported.programs[channel].insert(program);
    }
  }
  return exported;
}

// songsim loads entertan.sng from its folder.
void CheckSongsimPlays(const TempDir& dir, long notes) {
  std::filesystem::copy_file(dir.File("song.sng"), dir.File("entertan.sng"),
                             std::filesystem::copy_options::overwrite_existing);
  const auto run = RunProgram(SONGSIM_PATH, {}, dir.Path());
  EXPECT_EQ(run.exitStatus, 0);
  // A song without notes ends in its pre-roll, before any tick.
  if (notes > 0) {
    // The newlines on both sides make this a match of a whole line, so a longer name that ends in
    // the same word does not pass.
    EXPECT_NE(run.out.find("\nNoteOnOff = 0\n"), std::string::npos);
  }
  EXPECT_NE(run.out.find("\nERRORS = 0\n"), std::string::npos);
  long noteOns = 0;
  for (std::size_t at = run.out.find(">>>>NOTE ON"); at != std::string::npos; at = run.out.find(">>>>NOTE ON", at + 1)) {
    ++noteOns;
  }
  EXPECT_EQ(noteOns, notes) << "one NOTE ON for every imported note";
}

// The song holds exactly the notes of the rule but those the warnings leave out, and
// plays them right on the programs of `mode`.
void CheckImport(const std::string& midi, const std::string& mode, int grid = 4) {
  SCOPED_TRACE(midi + " --for " + mode + " --grid " + std::to_string(grid));
  const RuleReading rule = ReadRule(midi, grid);
  TempDir dir;
  const Imported imported = Import(dir, midi, {"--for", mode, "--grid", std::to_string(grid)});
  ASSERT_EQ(imported.exitStatus, 0) << ::testing::PrintToString(imported.messages);
  ASSERT_GE(imported.notes, 0) << "no summary line last: " << ::testing::PrintToString(imported.messages);
  // No note may vanish silently: those imported and those left out add up to the rule's notes, and
  // the warnings together must account for the same number left out as the summary.
  EXPECT_EQ(imported.notes + imported.leftOut, static_cast<long>(rule.notes.size()));
  EXPECT_EQ(imported.warnedLeftOut, imported.leftOut) << ::testing::PrintToString(imported.messages);
  // A channel is left out whole, so the count in its warning must be the number of notes the rule
  // has on that channel, not just a part of them.
  for (const auto& leftOut : imported.leftOutChannels) {
    const long onChannel = std::count_if(rule.notes.begin(), rule.notes.end(),
                                         [&](const Note& note) { return std::get<2>(note) == leftOut.first; });
    EXPECT_EQ(leftOut.second, onChannel) << "channel " << leftOut.first;
  }
  if (mode != "songsim") {
    const Exported exported = ExportAndRead(dir);
    EXPECT_EQ(exported.faults, std::vector<std::string>{});
    EXPECT_EQ(static_cast<long>(exported.notes.size()), imported.notes);
    // Each exported note uses up one equal note of the rule. Erasing by iterator removes a single
    // entry, where erasing by value would remove all equal ones and let the second of two
    // identical notes fail. With the counts checked above, what remains in `left` is as many notes
    // as were left out.
    std::multiset<Note> left = rule.notes;
    for (const Note& note : exported.notes) {
      const auto found = left.find(note);
      if (found == left.end()) {
        ADD_FAILURE() << "a note the rule does not give: " << ::testing::PrintToString(note);
        continue;
      }
      left.erase(found);
      EXPECT_EQ(imported.leftOutChannels.count(std::get<2>(note)), 0u) << "a note of a channel left out";
    }
    // The loop goes over the channels for which the export sets a program, so one whose program
    // change 'sngtool midi' leaves out, like channel 3 of channels16.mid, is not checked. A
    // channel must set exactly one program: a second, different one makes the set larger and
    // fails. Without a program in the file, 0 is expected.
    for (const auto& [channel, programs] : exported.programs) {
      const auto given = rule.programs.find(channel);
      EXPECT_EQ(programs, std::set<int>{given == rule.programs.end() ? 0 : given->second}) << "channel " << channel;
    }
  }
  if (mode != "songtest") CheckSongsimPlays(dir, imported.notes);
}

class PackageFile : public ::testing::TestWithParam<int> {};

TEST_P(PackageFile, ImportsInEveryModeAndPlaysTheRulesNotes) {
  const std::string midi = std::string(kPackageMusic) + "/music00" + std::to_string(GetParam()) + ".mid";
  if (!std::filesystem::exists(midi)) GTEST_SKIP() << "install Debian's planetblupi-music-midi";
  for (const char* mode : {"both", "songtest", "songsim"}) CheckImport(midi, mode);
}

// The end of the range is not included, so the numbers are 0 to 9, single digits that give
// music000.mid to music009.mid.
INSTANTIATE_TEST_SUITE_P(Planetblupi, PackageFile, ::testing::Range(0, 10));

// The generated files, written once for the whole run.
const std::string& GeneratedFolder() {
  // The lambda runs at the first call only, so later tests reuse the same files. The TempDir is
  // never deleted and lives until the process ends.
  static TempDir* folder = [] {
    auto* dir = new TempDir;
    const auto run = RunProgram(kPython, {IMPORT_CHECKS_SCRIPT, "generate", dir->Path()}, ".");
    EXPECT_EQ(run.exitStatus, 0) << run.err;
    return dir;
  }();
  return folder->Path();
}

struct GeneratedCase {
  const char* file;
  int grid;
  // Lines standard error must hold without --for, before the summary.
  std::vector<std::string> automatic;
};

// gtest finds this by argument-dependent lookup when it prints a parameter, so it has to stay in
// the namespace of GeneratedCase.
void PrintTo(const GeneratedCase& c, std::ostream* out) { *out << c.file << " at grid " << c.grid; }

class GeneratedFile : public ::testing::TestWithParam<GeneratedCase> {};

TEST_P(GeneratedFile, ImportsInEveryModeAndSaysWhatItLeavesOut) {
  const GeneratedCase& c = GetParam();
  const std::string midi = GeneratedFolder() + "/" + c.file;
  for (const char* mode : {"both", "songtest", "songsim"}) CheckImport(midi, mode, c.grid);
  TempDir dir;
  const Imported automatic = Import(dir, midi, {"--grid", std::to_string(c.grid)});
  ASSERT_EQ(automatic.exitStatus, 0);
  ASSERT_FALSE(automatic.messages.empty());
  // Everything but the summary, in order and in full, so an extra warning fails too. The check
  // above that there are messages is needed, as end() - 1 of an empty vector is undefined.
  EXPECT_EQ(std::vector<std::string>(automatic.messages.begin(), automatic.messages.end() - 1), c.automatic);
}

const std::string kFitsBoth1 = "import: for both: the file's 1 channel fits in the 7 that both holds";

// In channels16.mid, 16 channels are more than the 7 of both, so songtest is chosen, and as it
// holds 14, two channels go: those with 2 and 3 notes. odd_ticks.mid runs twice: at grid 1 eight
// notes are left out, at grid 4 none.
INSTANTIATE_TEST_SUITE_P(
    Mido, GeneratedFile,
    ::testing::Values(
        GeneratedCase{"tempo_changes.mid", 4,
                      {"import: for both: the file's 2 channels fit in the 7 that both holds",
                       "warning: bar 5 beat 1: tempo 300 beats per minute held to 255"}},
        GeneratedCase{"format0.mid", 4, {"import: for both: the file's 3 channels fit in the 7 that both holds"}},
        GeneratedCase{"division960.mid", 4, {"import: for both: the file's 2 channels fit in the 7 that both holds"}},
        GeneratedCase{"overlaps.mid", 4, {kFitsBoth1}},
        GeneratedCase{"voices.mid", 4,
                      {"import: for both: the file's 2 channels fit in the 7 that both holds",
                       "warning: bar 1 beat 1: 5 notes left out: more notes and rests would sound at once than the "
                       "16 slots hold"}},
        GeneratedCase{"never_ends.mid", 4, {kFitsBoth1}},
        GeneratedCase{"empty_tracks.mid", 4, {kFitsBoth1}},
        GeneratedCase{"channels16.mid", 4,
                      {"import: for songtest: the file's 16 channels are more than the 7 that both holds (songtest "
                       "holds 14)",
                       "warning: bar 1 beat 1 to bar 1 beat 2: channel 0 left out (2 notes): --for songtest holds 14 "
                       "channels, and those with the fewest notes go",
                       "warning: bar 1 beat 1 to bar 1 beat 3: channel 1 left out (3 notes): --for songtest holds 14 "
                       "channels, and those with the fewest notes go",
                       "warning: bar 1 beat 1: channel 3 plays program 127, patch -128 in the song: songtest sends "
                       "it, but 'sngtool midi' leaves its program change out"}},
        GeneratedCase{"odd_meter.mid", 4,
                      {kFitsBoth1, "warning: bar 1 beat 1: time signature 7/8 has no token: left out, but its bars count",
                       "warning: bar 3 beat 1: time signature 12/8 has no token: left out, but its bars count"}},
        GeneratedCase{"odd_ticks.mid", 1,
                      {kFitsBoth1,
                       "warning: bar 1 beat 1 to bar 1 beat 2: 8 notes left out: at grid 1 they start or end where "
                       "no sum of the song's note lengths reaches from the place before"}},
        GeneratedCase{"odd_ticks.mid", 4, {kFitsBoth1}},
        GeneratedCase{"no_notes.mid", 4, {"import: for both: the file's 0 channels fit in the 7 that both holds"}}),
    [](const ::testing::TestParamInfo<GeneratedCase>& info) {
      // Test names may hold only letters, digits and underscores, and must differ: odd_ticks.mid
      // becomes odd_ticks_grid1 and odd_ticks_grid4.
      std::string name = info.param.file;
      name = name.substr(0, name.find('.')) + "_grid" + std::to_string(info.param.grid);
      return name;
    });

// Each example song exported, imported for songtest and exported again plays the same notes.
TEST(ImportProgram, RoundTripOfTheExampleSongs) {
  for (const char* song : {"entertan", "prelude"}) {
    SCOPED_TRACE(song);
    TempDir dir;
    const std::string original = std::string(EXAMPLES_DIR) + "/" + song + ".sng";
    ASSERT_EQ(RunProgram(SNGTOOL_PATH, {"midi", original, "-o", "first.mid"}, dir.Path()).exitStatus, 0);
    const Imported imported = Import(dir, "first.mid", {"--for", "songtest"});
    ASSERT_EQ(imported.exitStatus, 0);
    EXPECT_EQ(imported.leftOut, 0);
    // ExportAndRead works on song.sng, which at this point is the imported song. It has to be read
    // before the original is copied over the same name and exported in its turn.
    const Exported again = ExportAndRead(dir);  // of the imported song
    std::filesystem::copy_file(original, dir.File("song.sng"), std::filesystem::copy_options::overwrite_existing);
    const Exported first = ExportAndRead(dir);
    // Compared as multisets, since the order of the notes in the two exports does not matter, but
    // their number does.
    std::multiset<Note> before(first.notes.begin(), first.notes.end());
    std::multiset<Note> after(again.notes.begin(), again.notes.end());
    EXPECT_FALSE(before.empty());
    EXPECT_EQ(before, after);
    EXPECT_EQ(first.programs, again.programs);
  }
}

TEST(ImportProgram, AFileThatCannotBeReadWritesNothing) {
  TempDir dir;
  // A bare header chunk: "MThd", the length 6, then at offset 8 the format, 2, followed by one
  // track and 96 ticks to the quarter note. The error names that offset.
  const std::vector<std::uint8_t> formatTwo = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 2, 0, 1, 0, 96};
  dir.Write("two.mid", formatTwo);
  // A song that is already there must survive a failed import unchanged. With two.mid it makes the
  // two files counted at the end.
  dir.Write("song.sng", {1, 2, 3});
  const auto run = RunProgram(SNGTOOL_PATH, {"import", "two.mid", "-o", "song.sng"}, dir.Path());
  EXPECT_EQ(run.exitStatus, 1);
  EXPECT_EQ(run.err, "two.mid: offset 8: format 2 (independent sequences) cannot be imported\n");
  EXPECT_EQ(testing_support::ReadFileText(dir.File("song.sng")), std::string("\x01\x02\x03"));
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), {}), 2) << "no temporary file is left";
}

// One note held from tick 0 for `ticks` file ticks (48 to the quarter note), under a
// meter of 1/64: a bar every 3 song ticks.
std::vector<std::uint8_t> HeldNoteIn64ths(std::uint32_t ticks) {
  std::vector<std::uint8_t> delta;
  // Writes a MIDI variable-length number, seven bits a byte. The lowest bits come first and go to
  // the back, and the bytes put before them carry 0x80 to say that more follow: 2097000 gives 0xFF
  // 0xFE 0x68. The test for an empty `delta` makes 0 give one byte, not none.
  for (std::uint32_t rest = ticks; rest != 0 || delta.empty(); rest >>= 7) {
    delta.insert(delta.begin(), static_cast<std::uint8_t>((rest & 0x7F) | (delta.empty() ? 0 : 0x80)));
  }
  // The meter holds its denominator as a power of two, so 1 and 6 mean 1/64. The note-on of key 60
  // follows at once, and `delta` is the time to its note-off.
  std::vector<std::uint8_t> events = {0, 0xFF, 0x58, 4, 1, 6, 24, 8, 0, 0x90, 60, 100};
  events.insert(events.end(), delta.begin(), delta.end());
  events.insert(events.end(), {0x80, 60, 0, 0, 0xFF, 0x2F, 0});
  // The track length fits its lowest byte: 12 bytes before the delta, at most 5 in it and 7 after
  // it make 24.
  std::vector<std::uint8_t> file = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 1, 0, 1, 0, 48, 'M', 'T', 'r', 'k', 0, 0, 0,
                                    static_cast<std::uint8_t>(events.size())};
  file.insert(file.end(), events.begin(), events.end());
  return file;
}

// Small files that ask for long songs: a note held past the longest song is left out and
// draws no bars; one that ends within it but would make a song past the largest an
// import writes is refused before it is written, naming the limit.
TEST(ImportProgram, ASmallFileNeverAsksForAHugeSong) {
  TempDir dir;
  // Far past tick 2097152, so the note goes. The size check below shows that no bars were written
  // up to its end.
  dir.Write("past.mid", HeldNoteIn64ths(134217628));
  auto run = RunProgram(SNGTOOL_PATH, {"import", "past.mid", "-o", "past.sng"}, dir.Path());
  EXPECT_EQ(run.exitStatus, 0) << run.err;
  EXPECT_NE(run.err.find("1 note left out: they end after tick 2097152, past the longest song"), std::string::npos)
      << run.err;
  EXPECT_LT(std::filesystem::file_size(dir.File("past.sng")), 1000u);

  // This end lies 152 ticks before the longest song's, so the note stays, but at 3 ticks a bar it
  // spans 699000 bars.
  dir.Write("long.mid", HeldNoteIn64ths(2097000));
  run = RunProgram(SNGTOOL_PATH, {"import", "long.mid", "-o", "long.sng"}, dir.Path());
  EXPECT_EQ(run.exitStatus, 1);
  const std::string largest = std::to_string(songkit::kLargestImportedSong);
  EXPECT_EQ(testing_support::SplitLines(run.err).back(),
            "long.mid: the song would be 4194523 bytes, larger than the largest song an import writes (" + largest +
                " bytes)");
  EXPECT_FALSE(std::filesystem::exists(dir.File("long.sng")));

  // The help and the manual page give the limits the import keeps.
  const std::string longest = std::to_string(songkit::kLongestImportedSong);
  const auto help = RunProgram(SNGTOOL_PATH, {"help", "import"}, dir.Path());
  const std::string page = testing_support::ReadFileText(PROJECT_DIR "/man/sngtool.1");
  // The first 60 characters tell in a failure whether the help or the manual page lacks the limit.
  for (const std::string& text : {help.out, page}) {
    EXPECT_NE(text.find("after tick " + longest + ","), std::string::npos) << text.substr(0, 60);
    EXPECT_NE(text.find("than " + largest + " bytes"), std::string::npos) << text.substr(0, 60);
  }
}

TEST(ImportProgram, StandardStreamsAndTitle) {
  TempDir dir;
  RunOptions options;
  options.standardInput = testing_support::ReadFileText(GeneratedFolder() + "/format0.mid");
  const auto run = RunProgram(SNGTOOL_PATH, {"import", "-", "-o", "-", "--title", "From a pipe"}, dir.Path(), options);
  EXPECT_EQ(run.exitStatus, 0) << run.err;
  // Makes sure the title field can be read: substr throws past the end of the string, and indexing
  // there is undefined.
  ASSERT_GT(run.out.size(), 520u);
  EXPECT_EQ(run.out.substr(480, 11), "From a pipe") << "the title field";
  EXPECT_EQ(run.out[480 + 11], '\0');
  EXPECT_EQ(run.err.substr(run.err.rfind("imported")), "imported 54 notes on 3 tracks, 0 left out\n");
}

TEST(ImportProgram, BadUsage) {
  // 0 and 193 lie just outside the range, and 4x shows that text after a number is not ignored.
  // The escape character must come back as the visible text \x1b, so that an argument cannot steer
  // the terminal through the message.
  const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
      {{"--for", "songsin"}, "sngtool: --for takes both, songtest or songsim, not 'songsin'"},
      {{"--grid", "0"}, "sngtool: --grid takes a whole number of ticks from 1 to 192, not '0'"},
      {{"--grid", "4x"}, "sngtool: --grid takes a whole number of ticks from 1 to 192, not '4x'"},
      {{"--grid", "193"}, "sngtool: --grid takes a whole number of ticks from 1 to 192, not '193'"},
      {{"--for", "x\x1b[2J"}, "sngtool: --for takes both, songtest or songsim, not 'x\\x1b[2J'"},
      {{"--grid", "\x1b[2J"}, "sngtool: --grid takes a whole number of ticks from 1 to 192, not '\\x1b[2J'"},
  };
  for (const auto& [options, message] : cases) {
    TempDir dir;
    std::vector<std::string> args = {"import", GeneratedFolder() + "/format0.mid", "-o", "song.sng"};
    args.insert(args.end(), options.begin(), options.end());
    const auto run = RunProgram(SNGTOOL_PATH, args, dir.Path());
    EXPECT_EQ(run.exitStatus, 2);
    EXPECT_EQ(testing_support::SplitLines(run.err).front(), message);
    EXPECT_FALSE(std::filesystem::exists(dir.File("song.sng")));
  }
}

// The help gives the options and the modes, and leaves the note rule to the manual page,
// which holds it.
TEST(ImportProgram, HelpTellsTheModesAndPointsToTheManualForTheRule) {
  const auto run = RunProgram(SNGTOOL_PATH, {"help", "import"}, ".");
  EXPECT_EQ(run.exitStatus, 0);
  EXPECT_EQ(run.out.find("floor("), std::string::npos);
  const std::string page = testing_support::ReadFileText(PROJECT_DIR "/man/sngtool.1");
  // \fI and \fP are the page's italics marks. The formula rounds 48*t/d to the nearest multiple of
  // g: with t 50, d 96 and g 4, 25 becomes floor(5184 / 768) * 4 = 24.
  EXPECT_NE(page.find("floor((2*48*\\fIt\\fP + \\fId\\fP*\\fIg\\fP) / (2*\\fId\\fP*\\fIg\\fP))*\\fIg\\fP"),
            std::string::npos);
  for (const char* part : {"usage: sngtool import MIDI -o SONG", "--for PROGRAM", "--grid N", "--title TEXT",
                           "songtest (14 channels)", "songsim (15 channels)",
                           "imported N notes on T tracks, M left out", "man sngtool, under import"}) {
    EXPECT_NE(run.out.find(part), std::string::npos) << part;
  }
}

}  // namespace
