// Edits of notes written into a song text: the text they write, and that every other
// note keeps its place as songtest plays the song.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "play/songtest_performance.h"
#include "roll/roll_model.h"
#include "songkit/check.h"
#include "songkit/edit.h"
#include "songkit/midi.h"
#include "songkit/roll.h"
#include "songkit/roll_scene.h"
#include "songkit/text.h"
#include "song_generator.h"

namespace songkit {
// For readable failures.
void PrintTo(const LineChange& change, std::ostream* out) {
  *out << "{" << change.firstLine << ", " << change.lineCount << ", \"" << change.text << "\"}";
}
}  // namespace songkit

namespace {

using songkit::EditSongText;
using songkit::NoteToAdd;
using songkit::SongEdit;

// Binary mode keeps line ends and MIDI bytes as they are on disk. A file that cannot be opened
// reads as an empty string, with no failure raised here.
std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(file), {});
}

// A two-bar tune: the melody on nibble 1 (songtest's track 2), the bass on nibble 2 (3).
constexpr const char* kTune = R"(title "Little Tune"
track 1 "Piano" channel 0 octave 3 patch 1  on
track 2 "Bass"  channel 1 octave 3 patch 33 on
time 3/4
bar
G5 quarter track 1 accent   # the melody and the bass
G3 quarter track 2
--
A5 quarter track 1
--
B5 quarter track 1
D4 quarter track 2
--
bar
C6 half track 1 tie-begin
C4 half track 2
--
C6 quarter track 1 tie-end
rest quarter track 2
--
song-end
)";

// Lines of kTune: 6 G5, 7 G3, 9 A5, 11 B5, 12 D4, 15 C6 (tied on to 18), 16 C4.
NoteToAdd Note(std::int32_t track, std::int32_t key, std::int32_t start, std::int32_t length, std::int32_t like = 0) {
  // Times are in ticks, 48 to a quarter, so a 3/4 bar of kTune lasts 144. `like` is the line of
  // the note that the new one replaces or copies, which is how an accent or a comment carries
  // over; 0 names no line.
  return NoteToAdd{track, key, start, length, like};
}

// Applies the changes to the old text, to be held against the whole text that the same edit
// returns: the two must agree, or a caller that applies only the changes would end up with another
// song.
std::string Changed(const std::string& text, const songkit::EditedText& edited) {
  return songkit::ChangeLines(text, edited.changes);
}

struct EditCase {
  const char* what;
  SongEdit edit;
  // Each change is a first line, a count of lines to replace and the new text. A count of 0
  // inserts before the line, and empty text deletes. Line numbers are those of the text before the
  // edit, even when an earlier change adds or removes lines.
  std::vector<songkit::LineChange> changes;
};

TEST(NoteEdit, WritesEachKindOfEditIntoTheText) {
  // Moving G5 to tick 24 shows the most work. The first group, 0 to 48, is split by an eighth
  // rest, and G5 starts there with a tie. Its other half falls in the group of A5, 48 to 96, which
  // is split at 72, and an eighth rest fills the time left, so A5 and all after it stay in place.
  // The late note at 300 needs a sixteenth rest first, because the tune ends at 288.
  const EditCase cases[] = {
      {"a note beside another of its length goes", {{7}, {}}, {{7, 1, ""}}},
      {"the only note of a group leaves a rest that keeps its time", {{9}, {}}, {{9, 1, "rest quarter track 1\n"}}},
      {"a key change renames the note and keeps its comment",
       {{6}, {Note(2, 68, 0, 48, 6)}},
       {{6, 1, "G#5 quarter track 1 accent   # the melody and the bass\n"}}},
      {"a tied note changes its key in every piece",
       {{15}, {Note(2, 74, 144, 144, 15)}},
       {{15, 1, "D6 half track 1 tie-begin\n"}, {18, 1, "D6 quarter track 1 tie-end\n"}}},
      {"a note moved into a group's middle splits it, ties over the next, keeps its accent",
       {{6}, {Note(2, 67, 24, 48, 6)}},
       {{6, 1, ""},
        {8, 0, "rest eighth track 1\n--\nG5 eighth track 1 tie-begin accent\n"},
        {10, 0, "G5 eighth track 1 tie-end\n--\nrest eighth track 1\n"}}},
      {"a shorter note takes the place of the old one", {{15}, {Note(2, 72, 144, 96, 15)}},
       {{15, 1, "C6 half track 1\n"}, {18, 1, ""}}},
      {"a note after the end gets groups of its own",
       {{}, {Note(3, 48, 300, 24)}},
       {{21, 0, "rest sixteenth track 2\n--\nC4 eighth track 2\n--\n"}}},
      {"notes of one edit that split one group, in any order, each keep their length",
       {{}, {Note(3, 50, 48, 24), Note(3, 52, 60, 12)}},
       {{10, 0, "D4 sixteenth track 2 tie-begin\n--\nD4 sixteenth track 2 tie-end\nE4 sixteenth track 2\n--\n"
                "rest eighth track 2\n"}}},
  };
  for (const EditCase& c : cases) {
    SCOPED_TRACE(c.what);
    const songkit::EditedText edited = EditSongText(kTune, c.edit);
    // The message is read only if there is a fault, and the test stops here if there is one, as
    // the changes would then mean nothing.
    ASSERT_FALSE(edited.fault) << edited.fault->message;
    EXPECT_EQ(edited.changes, c.changes);
    EXPECT_EQ(Changed(kTune, edited), edited.song.text);
  }
}

TEST(NoteEdit, RefusesWhatTheFormatCannotWriteAndSaysWhy) {
  struct Refusal {
    SongEdit edit;
    const char* reason;
  };
  const Refusal cases[] = {
      {{{8}, {}}, "line 8 holds no note that songtest plays"},
      {{{18}, {}}, "line 18 holds no note that songtest plays (a tied note is named by its first line)"},
      {{{}, {Note(2, 60, 0, 5)}}, "the format writes no note of 5 ticks"},
      {{{}, {Note(2, 130, 0, 48)}}, "track 2 cannot play key 130"},
      {{{}, {Note(16, 60, 0, 48)}}, "songtest plays notes on tracks 1 to 15, not on track 16"},
      // Two notes of one key on one channel at once: the new one cuts the old.
      {{{}, {Note(2, 69, 72, 48)}}, "the format cannot write this without moving A5 on track 2 at bar 1 beat 2 (line 9)"},
  };
  for (const Refusal& c : cases) {
    const songkit::EditedText edited = EditSongText(kTune, c.edit);
    ASSERT_TRUE(edited.fault);
    // Only the reason has to appear somewhere in the message, so words around it may change
    // without breaking the test. A refusal must also bring no changes, or a caller could apply
    // half an edit.
    EXPECT_NE(edited.fault->message.find(c.reason), std::string::npos) << edited.fault->message;
    EXPECT_TRUE(edited.changes.empty());
  }
  // G5 waits for the group after it, which ends at 72: a group split at 48 would end it there.
  constexpr const char* kOverhang = R"(title "Overhang"
track 1 "A" channel 0 octave 3 patch 1 on
G5 quarter track 1
rest eighth track 1
--
A5 quarter track 1
--
song-end
)";
  // The place in the message counts bar lines: none comes before this G5, so it stands in bar 0,
  // whereas A5 in kTune follows the first one and, at tick 48 of a 3/4 bar, is at bar 1 beat 2.
  const songkit::EditedText split = EditSongText(kOverhang, SongEdit{{}, {Note(2, 60, 48, 24)}});
  ASSERT_TRUE(split.fault);
  EXPECT_EQ(split.fault->message, "the format cannot write this without moving G5 on track 2 at bar 0 beat 1 (line 3)");
}

TEST(NoteEdit, RefusesAnEditOfATextWithAFault) {
  const songkit::EditedText faulty = EditSongText("title \"x\"\nC5 lengthy track 1\n", SongEdit{{2}, {}});
  ASSERT_TRUE(faulty.fault);
  EXPECT_EQ(faulty.fault->message.rfind("the text has a fault at line 2: ", 0), 0u) << faulty.fault->message;
}

TEST(NoteEdit, ANoteOfARepeatedPassageIsEditedOnEveryPass) {
  const std::string prelude = ReadFile(std::filesystem::path(EXAMPLES_DIR) / "prelude.txt");
  // Line 51, G5 on nibble 1, plays at tick 24 and again at 120.
  const songkit::EditedText edited = EditSongText(prelude, SongEdit{{51}, {Note(2, 68, 24, 12, 51)}});
  ASSERT_FALSE(edited.fault) << edited.fault->message;
  // The edited bytes are played again, so the starts come from the performance and not from what
  // the edit claims.
  const songkit::RollModel roll =
      songkit::RollOfSongtest(songkit::PerformSongtest(edited.song.assembled.bytes));
  std::vector<std::int32_t> starts;
  for (const songkit::RollNote& note : roll.notes) {
    if (songkit::LineOfOffset(edited.song.assembled.lines, note.offset) == 51) starts.push_back(note.start);
  }
  // The edit names only the first pass, at 24, yet the one line sounds twice. Both starts must
  // still be there after the key change, while the single added note reports a single line.
  EXPECT_EQ(starts, (std::vector<std::int32_t>{24, 120}));
  EXPECT_EQ(edited.noteLines, std::vector<std::int32_t>{51});
}

// The notes of a song as songtest plays it, each with the first line of its text.
struct PlayedNote {
  // An `end` of -1 marks a note that the roll leaves open, so it must not be used to work out a
  // length.
  std::int32_t line, track, key, start, end;
  auto operator<=>(const PlayedNote&) const = default;
};

// Plays the song and traces each note back from its byte offset to a line of text. A line inside a
// repeat turns up once for each time it is played.
std::vector<PlayedNote> NotesOf(const songkit::AssembleResult& song) {
  std::vector<PlayedNote> notes;
  const songkit::RollModel roll = songkit::RollOfSongtest(songkit::PerformSongtest(song.bytes));
  for (const songkit::RollNote& note : roll.notes) {
    notes.push_back(PlayedNote{songkit::LineOfOffset(song.lines, note.offset), note.track, note.key, note.start,
                               note.open ? -1 : note.end});
  }
  return notes;
}

// The notes without the lines they come from, less those of `lines`, sorted.
std::vector<std::tuple<std::int32_t, std::int32_t, std::int32_t, std::int32_t>> Others(
    const std::vector<PlayedNote>& notes, const std::vector<std::int32_t>& lines) {
  // Line numbers are left out because an edit may shift the lines below it. Sorting makes two
  // songs comparable whatever order their notes came in, and duplicates are kept, so a note lost
  // from a pair still shows.
  std::vector<std::tuple<std::int32_t, std::int32_t, std::int32_t, std::int32_t>> others;
  for (const PlayedNote& note : notes) {
    // Filtering by line drops every pass of an edited note, not just the one that the edit names.
    if (std::find(lines.begin(), lines.end(), note.line) == lines.end()) {
      others.emplace_back(note.track, note.key, note.start, note.end);
    }
  }
  std::sort(others.begin(), others.end());
  return others;
}

// What the tests count of random edits on one song.
struct Tally {
  int made = 0;
  int refused = 0;
};

// A random edit of a random note, as the roll makes them: a delete, a key change, a
// move, a new length, a copy, or a new note.
SongEdit RandomEdit(std::mt19937& random, const std::vector<PlayedNote>& notes, std::int32_t* kind) {
  // `count` must be at least 1, since 0 - 1 wraps round to the largest size. The caller therefore
  // returns early when a song has no notes. What a seed yields depends on the standard library, as
  // the distribution's method is not fixed by the language.
  const auto pick = [&random](std::size_t count) {
    return std::uniform_int_distribution<std::size_t>(0, count - 1)(random);
  };
  const PlayedNote& note = notes[pick(notes.size())];
  std::vector<std::int32_t> lengths;
  for (const songkit::WritableLength& length : songkit::WritableLengths()) lengths.push_back(length.ticks);
  // An open note has no end to subtract from, so it is given a quarter, 48 ticks.
  const std::int32_t length = note.end < 0 ? 48 : note.end - note.start;
  *kind = static_cast<std::int32_t>(pick(6));
  // Some of these edits are bound to be impossible, such as a move to 6 ticks before the start of
  // the song or a key below the lowest one. A refusal is thus a proper outcome, and the caller
  // counts it.
  switch (*kind) {
    case 0: return SongEdit{{note.line}, {}};
    case 1: return SongEdit{{note.line}, {Note(note.track, note.key + (pick(2) ? 1 : -12), note.start, length, note.line)}};
    case 2: return SongEdit{{note.line}, {Note(note.track, note.key, note.start + (pick(2) ? 12 : -6), length, note.line)}};
    case 3: return SongEdit{{note.line}, {Note(note.track, note.key, note.start, lengths[pick(lengths.size())], note.line)}};
    // A copy removes nothing and starts where the original ends, with that line as its model.
    case 4: return SongEdit{{}, {Note(note.track, note.key, note.start + length, length, note.line)}};
    // A new note sits a semitone above the picked one and 0 to 42 ticks after its start, in steps
    // of 6. It names no model line, so `likeLine` stays 0.
    default: return SongEdit{{}, {Note(note.track, note.key + 1, note.start + 6 * static_cast<std::int32_t>(pick(8)),
                                       lengths[pick(lengths.size())])}};
  }
}

// Random edits of `text`: each one made keeps every other note where it was, writes the
// text its changes say, and assembles as the whole text does; each one refused says why
// and changes nothing.
Tally CheckRandomEdits(const std::string& text, std::uint32_t seed, int edits, Tally* byKind = nullptr) {
  // A text that does not assemble, or a song without notes, returns an empty tally and fails
  // nothing. A caller that must be sure of real work has to check `made` itself.
  Tally tally;
  const songkit::AssembleResult song = songkit::Assemble(text);
  if (song.fault) return tally;
  const std::vector<PlayedNote> notes = NotesOf(song);
  if (notes.empty()) return tally;
  std::mt19937 random(seed);
  for (int i = 0; i < edits; ++i) {
    std::int32_t kind = 0;
    const SongEdit edit = RandomEdit(random, notes, &kind);
    // Every edit starts from the original text and not from the last result, so `notes`, read once
    // before the loop, stays right for all of them.
    const songkit::EditedText edited = EditSongText(text, edit);
    if (edited.fault) {
      EXPECT_FALSE(edited.fault->message.empty());
      EXPECT_TRUE(edited.changes.empty());
      ++tally.refused;
      // The kind, 0 to 5, is the index, so `byKind` must point to at least six tallies.
      if (byKind != nullptr) ++byKind[kind].refused;
      continue;
    }
    ++tally.made;
    if (byKind != nullptr) ++byKind[kind].made;
    EXPECT_EQ(Changed(text, edited), edited.song.text);
    // Assembling the new text from scratch is the yardstick: the result that came with the edit
    // must match it in bytes and in its table of lines.
    const songkit::AssembleResult whole = songkit::Assemble(edited.song.text);
    EXPECT_FALSE(whole.fault);
    EXPECT_EQ(whole.bytes, edited.song.assembled.bytes);
    EXPECT_EQ(whole.lines, edited.song.assembled.lines);
    const std::vector<PlayedNote> after = NotesOf(whole);
    // The two sides use different numbering: `removeLines` counts in the old text, `noteLines` in
    // the new one. With the edited notes taken out of each, what is left must be equal in track,
    // key, start and end.
    EXPECT_EQ(Others(notes, edit.removeLines), Others(after, edited.noteLines)) << "seed " << seed << " edit " << i;
    for (std::size_t n = 0; n < edit.add.size(); ++n) {
      const NoteToAdd& add = edit.add[n];
      // `noteLines[n]` belongs to `add[n]`. Any one match is enough, because a note in a repeat is
      // played on other passes too, at other starts.
      EXPECT_TRUE(std::any_of(after.begin(), after.end(), [&](const PlayedNote& p) {
        return p.line == edited.noteLines[n] && p.track == add.track && p.key == add.key && p.start == add.start &&
               p.end == add.start + add.length;
      }));
    }
  }
  return tally;
}

TEST(NoteEdit, RandomEditsOfTheExamplesKeepEveryOtherNote) {
  for (const char* name : {"prelude.txt", "entertan.txt"}) {
    SCOPED_TRACE(name);
    Tally byKind[6];
    const Tally tally = CheckRandomEdits(ReadFile(std::filesystem::path(EXAMPLES_DIR) / name), 7, 300, byKind);
    // Deletes and key changes never need another note to move.
    EXPECT_EQ(byKind[0].refused, 0);
    // More than half of the 300 edits must go through, or the test could pass on refusals alone.
    EXPECT_GT(tally.made, 150);
  }
}

TEST(NoteEdit, RandomEditsOfGeneratedSongsKeepEveryOtherNote) {
  testing_support::SongGenerator generator{std::mt19937(11)};
  for (int song = 0; song < 150; ++song) {
    // The generator carries on from song to song, so each is a new one, while the song's number
    // seeds its eight edits and is printed when the notes differ.
    CheckRandomEdits(songkit::Disassemble(testing_support::GeneratedSong(generator)), static_cast<std::uint32_t>(song), 8);
  }
}

TEST(NoteEdit, RandomEditsOfImportedSongsKeepEveryOtherNote) {
  const std::filesystem::path folder = "/usr/share/planetblupi/music";
  // Without the package's folder the test is reported as skipped and does not fail.
  if (!std::filesystem::exists(folder)) GTEST_SKIP() << folder << ": Debian's planetblupi-music-midi is not installed";
  for (const char* name : {"music001.mid", "music005.mid"}) {
    SCOPED_TRACE(name);
    const std::string midi = ReadFile(folder / name);
    songkit::ImportSettings settings;
    // The span only views the bytes of `midi`, so that string has to outlive the call.
    const songkit::MidiImport imported =
        songkit::ImportMidi(std::span(reinterpret_cast<const std::uint8_t*>(midi.data()), midi.size()), settings);
    ASSERT_FALSE(imported.fault);
    const Tally tally = CheckRandomEdits(songkit::Disassemble(imported.song), 3, 16);
    EXPECT_GT(tally.made, 4);
  }
}

TEST(NoteEdit, TheNotesOfLinesAreThoseWhoseFirstByteTheLinesHold) {
  testing_support::SongGenerator generator{std::mt19937(13)};
  std::vector<std::string> texts = {ReadFile(std::filesystem::path(EXAMPLES_DIR) / "prelude.txt"),
                                    ReadFile(std::filesystem::path(EXAMPLES_DIR) / "entertan.txt")};
  for (int i = 0; i < 40; ++i) texts.push_back(songkit::Disassemble(testing_support::GeneratedSong(generator)));
  std::mt19937 random(2);
  int found = 0;
  for (const std::string& text : texts) {
    const songkit::TextSong song = songkit::ReadTextSong(text);
    if (song.assembled.fault) continue;
    const std::int32_t lineCount = static_cast<std::int32_t>(std::count(text.begin(), text.end(), '\n')) + 1;
    std::vector<std::int32_t> lines;
    // The range runs from 0 to one past the last line, so some picks lie outside the text and must
    // yield nothing. The same line may also be picked twice.
    for (int n = 0; n < 12; ++n) lines.push_back(std::uniform_int_distribution<std::int32_t>(0, lineCount + 1)(random));
    // Each line's note where songtest first plays it, the line of every note read.
    const songkit::RollModel roll = songkit::RollOfSongtest(songkit::PerformSongtest(song.assembled.bytes));
    std::vector<std::tuple<std::int32_t, std::int32_t, std::int32_t, std::int32_t, std::int32_t>> expected;
    for (const std::int32_t line : lines) {
      const songkit::RollNote* first = nullptr;
      for (const songkit::RollNote& note : roll.notes) {
        // The strict comparison keeps the earliest start, which for a line in a repeat is its
        // first pass.
        if (songkit::LineOfOffset(song.assembled.lines, note.offset) == line && (first == nullptr || note.start < first->start)) {
          first = &note;
        }
      }
      // A line without a note adds nothing, and a line picked twice adds its note twice, in the
      // order of the picks.
      if (first != nullptr) expected.emplace_back(first->track, first->key, first->start, first->end - first->start, line);
    }
    std::vector<std::tuple<std::int32_t, std::int32_t, std::int32_t, std::int32_t, std::int32_t>> notes;
    for (const NoteToAdd& note : songkit::NotesOfLines(song, lines)) {
      notes.emplace_back(note.track, note.key, note.start, note.length, note.likeLine);
    }
    // Nothing is sorted here, so the order of the notes and their repeats must match too.
    EXPECT_EQ(notes, expected);
    found += static_cast<int>(notes.size());
  }
  EXPECT_GT(found, 20);
}

// The problems of a check, in words and places.
std::vector<std::tuple<std::string, std::int32_t, std::int32_t, int>> ProblemsOf(const songkit::SongCheck& check) {
  // Problems become tuples of message, line, offset and program, which compare field by field. The
  // message is worked out with the check's fault, so a difference in the fault shows up here as
  // well.
  std::vector<std::tuple<std::string, std::int32_t, std::int32_t, int>> problems;
  for (const songkit::SongProblem& problem : check.problems) {
    problems.emplace_back(songkit::ProblemMessage(problem, check.fault), problem.line, problem.offset,
                          static_cast<int>(problem.program));
  }
  return problems;
}

TEST(NoteEdit, ACheckWorksOutATimelineLeftForLaterInItsOwnRun) {
  testing_support::SongGenerator generator{std::mt19937(17)};
  std::vector<std::string> texts = {ReadFile(std::filesystem::path(EXAMPLES_DIR) / "prelude.txt"),
                                    ReadFile(std::filesystem::path(EXAMPLES_DIR) / "entertan.txt"), "title \"x\"\nnot a line\n"};
  for (int i = 0; i < 60; ++i) texts.push_back(songkit::Disassemble(testing_support::GeneratedSong(generator)));
  int timed = 0;
  for (const std::string& text : texts) {
    const songkit::TextSong known = songkit::ReadTextSong(text);
    // This song is not const because the check fills in its timeline, whereas `known` had its own
    // from the moment it was read.
    songkit::TextSong later = songkit::ReadTextSong(text, songkit::Timing::Later);
    const songkit::SongCheck check = songkit::CheckTextSong(later, songkit::CheckProgram::Both);
    const songkit::SongCheck expected = songkit::CheckText(known.assembled, songkit::CheckProgram::Both);
    EXPECT_EQ(ProblemsOf(check), ProblemsOf(expected));
    EXPECT_EQ(check.fromText, expected.fromText);
    // For the faulty text neither song has a timeline, and the rest of the round is skipped, since
    // there is nothing to draw or edit.
    EXPECT_EQ(later.timeline != nullptr, known.timeline != nullptr);
    if (!later.timeline) continue;
    ++timed;
    // The timeline is the one songtest's own run gives: the same roll, the same edits.
    EXPECT_EQ(songkit::SceneSvg(*songkit::DrawScene(later, check, songkit::SongProgram::Songtest, {}).scene),
              songkit::SceneSvg(*songkit::DrawScene(known, check, songkit::SongProgram::Songtest, {}).scene));
    const std::vector<PlayedNote> notes = NotesOf(known.assembled);
    if (!notes.empty()) {
      std::mt19937 random(static_cast<std::uint32_t>(timed));
      std::int32_t kind = 0;
      const SongEdit edit = RandomEdit(random, notes, &kind);
      // Both edits are the same, so a timeline that differed in a way the drawing does not show
      // could still come out here as different text.
      EXPECT_EQ(songkit::EditTextSong(later, edit).song.text, songkit::EditTextSong(known, edit).song.text);
    }
    // A song file as opened is checked as one, with the lines of its text.
    songkit::TextSong opened = songkit::TextSongOfSong(known.assembled.bytes, songkit::Timing::Later);
    // The last argument has the text checked as a song file, so the problems must be those
    // CheckSong finds in the bytes, placed by the same table of lines.
    EXPECT_EQ(ProblemsOf(songkit::CheckTextSong(opened, songkit::CheckProgram::Both, true)),
              ProblemsOf(songkit::CheckSong(opened.assembled.bytes, songkit::CheckProgram::Both, opened.assembled.lines)));
    EXPECT_TRUE(opened.timeline);
    // A check of songsim alone runs no songtest to take it from.
    songkit::TextSong songsimOnly = songkit::ReadTextSong(text, songkit::Timing::Later);
    songkit::CheckTextSong(songsimOnly, songkit::CheckProgram::Songsim);
    EXPECT_FALSE(songsimOnly.timeline);
  }
  // Songs without a timeline skip most of the checks, so more than 40 of the 63 texts must have
  // had one.
  EXPECT_GT(timed, 40);
}

TEST(NoteEdit, ASongTimedLaterEditsAndDrawsAsOneTimedAtOnce) {
  for (const char* name : {"prelude.txt", "entertan.txt"}) {
    SCOPED_TRACE(name);
    const std::string text = ReadFile(std::filesystem::path(EXAMPLES_DIR) / name);
    const songkit::AssembleResult song = songkit::Assemble(text);
    // The loop takes each song by value, which gives it a copy of its own to time at the end. One
    // comes from the text and one from the bytes, whose text is not the file's own.
    for (songkit::TextSong later : {songkit::ReadTextSong(text, songkit::Timing::Later),
                                    songkit::TextSongOfSong(song.bytes, songkit::Timing::Later)}) {
      EXPECT_FALSE(later.timeline);
      // The timed twin is read from `later.text` and not from the file, so that line numbers mean
      // the same in both songs.
      const songkit::TextSong timedText = songkit::ReadTextSong(later.text);
      const std::vector<PlayedNote> notes = NotesOf(later.assembled);
      std::mt19937 random(5);
      for (int i = 0; i < 20; ++i) {
        std::int32_t kind = 0;
        const SongEdit edit = RandomEdit(random, notes, &kind);
        const songkit::EditedText untimed = songkit::EditTextSong(later, edit);
        const songkit::EditedText timed = songkit::EditTextSong(timedText, edit);
        EXPECT_EQ(untimed.fault.has_value(), timed.fault.has_value());
        EXPECT_EQ(untimed.changes, timed.changes);
        EXPECT_EQ(untimed.song.text, timed.song.text);
        // The lines asked for are those the edit removes and those its notes are modelled on, so
        // the list may repeat a line or hold a 0.
        std::vector<std::int32_t> lines(edit.removeLines);
        for (const NoteToAdd& add : edit.add) lines.push_back(add.likeLine);
        const std::vector<NoteToAdd> found = songkit::NotesOfLines(later, lines);
        const std::vector<NoteToAdd> known = songkit::NotesOfLines(timedText, lines);
        // The sizes must agree before the loop uses one index for both lists.
        ASSERT_EQ(found.size(), known.size());
        for (std::size_t n = 0; n < found.size(); ++n) {
          EXPECT_EQ(std::tie(found[n].track, found[n].key, found[n].start, found[n].length, found[n].likeLine),
                    std::tie(known[n].track, known[n].key, known[n].start, known[n].length, known[n].likeLine));
        }
      }
      const songkit::SongCheck check = songkit::CheckText(later.assembled, songkit::CheckProgram::Both);
      for (const songkit::SongProgram program : {songkit::SongProgram::Songtest, songkit::SongProgram::Songsim}) {
        const songkit::SceneDrawing drawing = songkit::DrawScene(later, check, program, {});
        ASSERT_TRUE(drawing.scene);
        // The drawing made from the untimed song must equal one made straight from its bytes, for
        // each of the two programs.
        EXPECT_EQ(songkit::SceneSvg(*drawing.scene),
                  songkit::DrawRoll(later.assembled.bytes, program, {}, &later.assembled.lines).svg);
      }
      // Timing comes last: done any earlier, the edits, lookups and drawings above would no longer
      // be tested on a song without a timeline.
      songkit::TimeTextSong(later);
      EXPECT_TRUE(later.timeline);
    }
  }
  // A text with a fault has no timeline to work out.
  songkit::TextSong faulty = songkit::ReadTextSong("title \"x\"\nnot a line\n", songkit::Timing::Later);
  songkit::TimeTextSong(faulty);
  EXPECT_FALSE(faulty.timeline);
}

TEST(NoteEdit, ChangedTextsAssembleAsWholeTexts) {
  // Lines typed over lines of the stream, added, taken away; faults included.
  const std::string prelude = ReadFile(std::filesystem::path(EXAMPLES_DIR) / "prelude.txt");
  const songkit::AssembleResult before = songkit::Assemble(prelude);
  const std::vector<std::vector<songkit::LineChange>> changes = {
      {{51, 1, "G#5 sixteenth track 1\n"}},
      {{51, 1, ""}, {60, 0, "rest quarter track 2\n--\n"}},
      {{45, 2, "-- # a comment\n\n"}},
      {{51, 1, "G#5 sixteen track 1\n"}},
      {{51, 1, "title \"late\"\n"}},
      {{51, 1, "song-end\n"}},
      {{20, 1, "track 2  \"Figure\"     channel 3  octave 3  patch 1    on\n"}},
      {{51, 0, "tempo 90\nbar\n"}, {100, 3, ""}},
  };
  for (const std::vector<songkit::LineChange>& change : changes) {
    const std::string text = songkit::ChangeLines(prelude, change);
    const songkit::AssembleResult whole = songkit::Assemble(text);
    // The quick way gets the new text together with the old result and the changes. `before` must
    // belong to the text that the changes were applied to.
    const songkit::AssembleResult changed = songkit::AssembleChangedText(text, before, change);
    SCOPED_TRACE(change.front().text);
    // Faults are compared as well, so a change that breaks the text must be reported just as a
    // full run reports it.
    EXPECT_EQ(changed.fault, whole.fault);
    EXPECT_EQ(changed.bytes, whole.bytes);
    EXPECT_EQ(changed.lines, whole.lines);
  }
}

}  // namespace
