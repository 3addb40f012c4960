// The smallest song of each problem `sngtool check` reports: the kind, the program,
// the offset of the token that causes it, and its line, both in the song text given
// as input and in the text `sngtool disasm` writes of the song file.
#include <gtest/gtest.h>

#include <span>
#include <string>
#include <vector>

#include "songkit/check.h"
#include "songkit/text.h"

namespace {

using songkit::CheckProgram;
using songkit::ProblemKind;

// Four tracks: 1 and 2 plain; 3 two octaves up with patch 0; 4 with an octave code of
// no transposition. songsim plays track N on header track N, songtest on N + 1. The
// disassembly of such a song writes the title and 15 track lines, then a blank line:
// its stream starts 13 lines further down.
constexpr const char* kHeader =
    "track 1 channel 0 octave 3 patch 1 on\n"
    "track 2 channel 0 octave 3 patch 1 on\n"
    "track 3 channel 1 octave 5 patch 0 on\n"
    "track 4 channel 2 octave 6 patch 1 on\n";
constexpr std::int32_t kFirstStreamLine = 5;

struct Expected {
  ProblemKind kind;
  CheckProgram program;
  std::int32_t offset;
  std::int32_t textLine;    // in the case's text, kHeader included
  std::int32_t disasmLine;  // in `sngtool disasm` of the assembled song
  std::int32_t count = 1;   // problems of this kind and program at that offset
};

struct Case {
  std::string name;
  std::string stream;  // the lines after kHeader
  CheckProgram target;
  std::vector<Expected> expected;
};

// The line of the stream's token `index` in the case's text and in the disassembly.
constexpr std::int32_t TextLine(std::int32_t index) { return kFirstStreamLine + index; }
constexpr std::int32_t DisasmLine(std::int32_t index) { return 18 + index; }

std::string Repeated(const std::string& line, int times) {
  std::string text;
  for (int i = 0; i < times; ++i) text += line;
  return text;
}

std::vector<Case> Cases() {
  using enum ProblemKind;
  constexpr CheckProgram kSongsim = CheckProgram::Songsim;
  constexpr CheckProgram kSongtest = CheckProgram::Songtest;
  constexpr CheckProgram kBoth = CheckProgram::Both;
  const std::string seventeenNotes = Repeated("C5 quarter track 1\n", 17) + "--\nsong-end\n";
  const std::string sixtyFiveRepeats = Repeated("repeat-start 1\n", 65) + "C5 quarter track 1\n--\nsong-end\n";
  return {
      // A tied note whose continuation never comes: Error:1 a tick after its end, Error:3
      // 300 ticks later, while the next groups sound; songtest ends it 48 ticks late.
      {"TieNeverContinued",
       "C5 quarter track 1 tie-begin\n--\nD5 whole track 1\n--\nE5 whole track 1\n--\nsong-end\n",
       kBoth,
       {{Error1, kSongsim, 520, TextLine(0), DisasmLine(0)},
        {Error3, kSongsim, 520, TextLine(0), DisasmLine(0)},
        {TieNeverContinued, kSongtest, 520, TextLine(0), DisasmLine(0)}}},
      {"TieEndWithNothingToContinue",
       "C5 quarter track 1 tie-end\n--\nsong-end\n",
       kBoth,
       {{Error2, kSongsim, 520, TextLine(0), DisasmLine(0)},
        {TieContinuesNothing, kSongtest, 520, TextLine(0), DisasmLine(0)}}},
      {"NoteOfNoTimeNeverReleased",
       "D5 whole track 1\nC5 0 track 1\n--\nE5 whole track 1\n--\nsong-end\n",
       kBoth,
       {{Error3, kSongsim, 523, TextLine(1), DisasmLine(1)},
        {ZeroDuration, kBoth, 523, TextLine(1), DisasmLine(1)}}},
      {"SeventeenNotesAtOnce",
       seventeenNotes,
       kBoth,
       {{Error4, kSongsim, 520 + 16 * 3, TextLine(16), DisasmLine(16)},
        {SlotsFull, kSongtest, 520 + 16 * 3, TextLine(16), DisasmLine(16)}}},
      {"TrackZeroInSongsim",
       "C5 quarter track 0 tie-begin\nD5 quarter track 1\n--\nsong-end\n",
       kSongsim,
       {{Error5, kSongsim, 520, TextLine(0), DisasmLine(0)}}},
      {"TrackFifteenInSongtest",
       "C5 quarter track 15\n--\nsong-end\n",
       kSongtest,
       {{NoTrack, kSongtest, 520, TextLine(0), DisasmLine(0)}}},
      {"NoSongEnd",
       "C5 quarter track 1\n--\nno-song-end\n",
       kBoth,
       {{NoSongEnd, kBoth, 524, TextLine(2), DisasmLine(2)}}},
      // The song end stands before the token cut short by the end of the data.
      {"NoSongEndWithATokenCutShort",
       "C5 quarter track 1\n--\nno-song-end\ntrailing 81\n",
       kSongtest,
       {{NoSongEnd, kSongtest, 524, TextLine(2), DisasmLine(2)}}},
      {"SongEndWhileNotesSound",
       "C5 quarter track 1\nsong-end\n",
       kSongsim,
       {{Fatal, kSongsim, 523, TextLine(1), DisasmLine(1)}}},
      {"GroupsThatTakeNoTime",
       "C5 0 track 1\n--\nsong-end\n",
       kSongsim,
       {{Fatal, kSongsim, 520, TextLine(0), DisasmLine(0)},
        {Error3, kSongsim, 520, TextLine(0), DisasmLine(0)}}},
      // The tie-end note comes when its note's slot has just been freed.
      {"TieToAFreeSlot",
       "C5 quarter track 1\n--\nC5 quarter track 1 tie-end\n--\nsong-end\n",
       kBoth,
       {{TieToFreeSlot, kSongsim, 524, TextLine(2), DisasmLine(2)},
        {TieToFreeSlot, kSongtest, 524, TextLine(2), DisasmLine(2)}}},
      // The song end advances the notes to the next end only once: C5 outlasts it.
      {"NoteStillSoundingAtTheEnd",
       "C5 whole track 1\nE5 half track 1\nD5 sixteenth track 1\n--\nsong-end\n",
       kSongtest,
       {{NoNoteOff, kSongtest, 520, TextLine(0), DisasmLine(0)}}},
      // Track 2 plays on header track 3: two octaves up, patch 0.
      {"KeyOutOfRangeAndPatchZero",
       "G10 quarter track 2\n--\nsong-end\n",
       kSongtest,
       {{KeyRange, kSongtest, 520, TextLine(0), DisasmLine(0)},
        {PatchRange, kSongtest, 520, TextLine(0), DisasmLine(0)}}},
      {"VelocityBelowOne",
       "loudness -10\nC5 quarter track 1\n--\nsong-end\n",
       kSongtest,
       {{VelocityRange, kSongtest, 523, TextLine(1), DisasmLine(1)}}},
      {"TempoZero", "tempo 0\nsong-end\n", kBoth, {{TempoZero, kBoth, 520, TextLine(0), DisasmLine(0)}}},
      {"DurationWithNoEntry",
       "C5 25 track 1\nD5 quarter track 1\n--\nsong-end\n",
       kSongtest,
       {{UnknownDuration, kSongtest, 520, TextLine(0), DisasmLine(0)}}},
      {"KeyCodes",
       "key 0\nkey 16\nkey CbMAJ\nsong-end\n",
       kBoth,
       {{UnknownKey, kBoth, 520, TextLine(0), DisasmLine(0)}, {UnknownKey, kBoth, 523, TextLine(1), DisasmLine(1)}}},
      {"TimeCodes",
       "time 0\ntime 8\ntime -1\ntime 6/8\nsong-end\n",
       kSongsim,
       {{UnknownTime, kSongsim, 520, TextLine(0), DisasmLine(0)},
        {UnknownTime, kSongsim, 522, TextLine(1), DisasmLine(1)},
        {UnknownTime, kSongsim, 524, TextLine(2), DisasmLine(2)}}},
      // Track 3 plays on header track 4 in songtest, whose octave code is 6.
      {"OctaveCodeWithNoTransposition",
       "C5 quarter track 3\n--\nsong-end\n",
       kBoth,
       {{OctaveCode, kSongtest, 430 + 3, 4, 5}}},
      {"RepeatEndWithoutStart",
       "C5 quarter track 1\nrepeat-end\nsong-end\n",
       kSongtest,
       {{RepeatEndWithoutStart, kSongtest, 523, TextLine(1), DisasmLine(1)}}},
      {"SixtyFiveRepeatStarts",
       sixtyFiveRepeats,
       kSongtest,
       {{RepeatStackFull, kSongtest, 520 + 64 * 2, TextLine(64), DisasmLine(64)}}},
      {"RepeatCountOtherThanOne",
       "repeat-start 2\nC5 quarter track 1\nrepeat-end\nsong-end\n",
       kBoth,
       {{RepeatCount, kSongtest, 520, TextLine(0), DisasmLine(0)}}},
      {"BytesAfterTheSongEnd",
       "song-end\ntrailing 01 02\n",
       kBoth,
       {{BytesAfterEnd, kBoth, 521, TextLine(1), DisasmLine(1)}}},
      // A passage played twice meets its problem twice, at the same place.
      {"ProblemOnRepeat",
       "repeat-start 1\nC5 quarter track 15\nrepeat-end\nsong-end\n",
       kSongtest,
       {{NoTrack, kSongtest, 522, TextLine(1), DisasmLine(1), 2}}},
  };
}

std::vector<songkit::SongProblem> Matching(const songkit::SongCheck& check, const Expected& expected) {
  std::vector<songkit::SongProblem> found;
  for (const songkit::SongProblem& problem : check.problems) {
    if (problem.kind == expected.kind && problem.program == expected.program && problem.offset == expected.offset) {
      found.push_back(problem);
    }
  }
  return found;
}

std::string Listing(const songkit::SongCheck& check) {
  std::string text;
  for (const songkit::SongProblem& problem : check.problems) {
    text += "  " + std::string(songkit::InfoOf(problem.kind).name) + " " +
            std::string(songkit::ProgramName(problem.program)) + " offset " + std::to_string(problem.offset) +
            " line " + std::to_string(problem.line) + ": " + songkit::ProblemMessage(problem) + "\n";
  }
  return text;
}

std::span<const std::uint8_t> BytesOf(const std::string& text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

TEST(CheckCases, EachProblemAtTheTokenThatCausesItWithItsLines) {
  for (const Case& test : Cases()) {
    SCOPED_TRACE(test.name);
    const std::string text = kHeader + test.stream;
    const songkit::AssembleResult song = songkit::Assemble(text);
    ASSERT_FALSE(song.fault) << song.fault->line << ": " << song.fault->message;

    const songkit::SongCheck fromText = songkit::CheckInput(BytesOf(text), songkit::InputKind::Text, test.target);
    const songkit::SongCheck fromSong = songkit::CheckInput(song.bytes, songkit::InputKind::Song, test.target);
    EXPECT_TRUE(fromText.fromText);
    EXPECT_FALSE(fromSong.fromText);
    for (const Expected& expected : test.expected) {
      const std::string what = std::string(songkit::InfoOf(expected.kind).name) + " at " +
                               std::to_string(expected.offset);
      const auto inText = Matching(fromText, expected);
      ASSERT_EQ(inText.size(), static_cast<std::size_t>(expected.count)) << what << "\n" << Listing(fromText);
      for (const songkit::SongProblem& problem : inText) EXPECT_EQ(problem.line, expected.textLine) << what;
      const auto inSong = Matching(fromSong, expected);
      ASSERT_EQ(inSong.size(), static_cast<std::size_t>(expected.count)) << what << "\n" << Listing(fromSong);
      for (const songkit::SongProblem& problem : inSong) EXPECT_EQ(problem.line, expected.disasmLine) << what;
    }
  }
}

TEST(CheckCases, FileEndsInsideItsHeader) {
  const std::string text = "title \"Short\"\nlength 100\n";
  const songkit::AssembleResult song = songkit::Assemble(text);
  ASSERT_FALSE(song.fault);
  struct Input {
    std::span<const std::uint8_t> bytes;
    songkit::InputKind kind;
    std::int32_t line;
  };
  for (const Input& input : {Input{BytesOf(text), songkit::InputKind::Text, 2},
                             Input{song.bytes, songkit::InputKind::Song, 17}}) {
    const songkit::SongCheck check = songkit::CheckInput(input.bytes, input.kind, CheckProgram::Both);
    ASSERT_EQ(check.problems.size(), 1u) << Listing(check);
    EXPECT_EQ(check.problems[0].kind, ProblemKind::NoSongEnd);
    EXPECT_EQ(check.problems[0].program, CheckProgram::Both);
    EXPECT_EQ(check.problems[0].offset, 100);
    EXPECT_EQ(check.problems[0].line, input.line);
  }
}

TEST(CheckCases, AFaultInASongTextIsTheOneProblemAtItsLine) {
  const std::string text = std::string(kHeader) + "C5 quarter track 1\n--\nC5 forever track 1\nsong-end\n";
  const songkit::SongCheck check = songkit::CheckInput(BytesOf(text), songkit::InputKind::Text, CheckProgram::Songtest);
  ASSERT_EQ(check.problems.size(), 1u);
  EXPECT_EQ(check.problems[0].kind, ProblemKind::Text);
  EXPECT_EQ(check.problems[0].program, CheckProgram::Songtest);
  EXPECT_EQ(check.problems[0].line, TextLine(2));
  EXPECT_EQ(check.problems[0].offset, songkit::kNoOffset);
  EXPECT_NE(songkit::ProblemMessage(check.problems[0], check.fault).find("expected a duration"),
            std::string::npos);
}

// songtest drops a note of no track before it plays it; the message still names the
// note its accidental makes, as for every other note.
TEST(CheckCases, ADroppedNoteIsNamedAfterItsAccidental) {
  for (const auto& [accidental, name] : {std::pair{"sharp", "C#5"}, std::pair{"flat", "B4"}}) {
    const std::string text = std::string(kHeader) + "C5 quarter track 15 " + accidental + "\n--\nsong-end\n";
    const songkit::SongCheck check = songkit::CheckInput(BytesOf(text), songkit::InputKind::Text, CheckProgram::Songtest);
    ASSERT_EQ(check.problems.size(), 1u) << Listing(check);
    EXPECT_EQ(check.problems[0].kind, ProblemKind::NoTrack);
    const std::string message = songkit::ProblemMessage(check.problems[0]);
    EXPECT_NE(message.find("the note " + std::string(name) + " (track 15)"), std::string::npos) << message;
  }
}

TEST(CheckCases, ProblemsOfTheTargetOnly) {
  const std::string text = std::string(kHeader) + "C5 quarter track 1 tie-end\ntempo 0\nrepeat-start 3\n--\nsong-end\n";
  for (const CheckProgram target : {CheckProgram::Songsim, CheckProgram::Songtest}) {
    const songkit::SongCheck check = songkit::CheckInput(BytesOf(text), songkit::InputKind::Text, target);
    ASSERT_FALSE(check.problems.empty());
    for (const songkit::SongProblem& problem : check.problems) {
      EXPECT_EQ(problem.program, target) << songkit::InfoOf(problem.kind).name;
    }
  }
}

}  // namespace
