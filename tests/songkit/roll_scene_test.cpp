// A roll kept on screen: its picture is DrawRoll's, and an update turns the old picture
// into the new one as drawing it anew would.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "songkit/check.h"
#include "songkit/edit.h"
#include "songkit/roll.h"
#include "songkit/roll_scene.h"
#include "song_generator.h"

namespace {

// Binary mode keeps the line ends as they stand in the file. A file that can't be opened reads as
// an empty string, so a wrong path shows up later as a failed expectation and not here.
std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(file), {});
}

// The order counts: the title test takes the first text, and failures in the loops come in this
// order.
std::vector<std::string> Examples() {
  return {ReadFile(std::filesystem::path(EXAMPLES_DIR) / "prelude.txt"),
          ReadFile(std::filesystem::path(EXAMPLES_DIR) / "entertan.txt")};
}

// The rect.note elements of a picture, one a line.
std::vector<std::string> NoteElements(const std::string& svg) {
  std::vector<std::string> notes;
  // The class is matched without its closing quote, so a note with further classes after "note" is
  // found too.
  for (std::size_t at = svg.find("<rect class=\"note"); at != std::string::npos; at = svg.find("<rect class=\"note", at)) {
    const std::size_t end = svg.find('\n', at);
    // The line break stays on the element. Notes cut from an update's markup and from a whole
    // picture then compare equal as they are.
    notes.push_back(svg.substr(at, end - at + 1));
    at = end;
  }
  return notes;
}

// A check made once for both programs must give each program's own problems, in the same order, as
// a check made for it alone. The scenes below rest on this, since they are drawn from the check
// for both.
TEST(RollScene, TheCheckOfOneProgramIsPartOfTheCheckOfBoth) {
  testing_support::SongGenerator generator{std::mt19937(5)};
  for (int i = 0; i < 300; ++i) {
    const testing_support::Bytes song = testing_support::GeneratedSong(generator);
    const songkit::SongCheck both = songkit::CheckSong(song, songkit::CheckProgram::Both);
    for (const songkit::CheckProgram program : {songkit::CheckProgram::Songtest, songkit::CheckProgram::Songsim}) {
      const songkit::SongCheck own = songkit::CheckSong(song, program);
      const songkit::SongCheck derived = songkit::CheckOfProgram(both, program);
      // This has to stop the test on a difference, because the loop below indexes both lists by
      // the same p.
      ASSERT_EQ(derived.problems.size(), own.problems.size()) << "song " << i;
      for (std::size_t p = 0; p < own.problems.size(); ++p) {
        EXPECT_EQ(songkit::ProblemMessage(derived.problems[p]), songkit::ProblemMessage(own.problems[p]));
        EXPECT_EQ(derived.problems[p].program, own.problems[p].program);
        EXPECT_EQ(derived.problems[p].offset, own.problems[p].offset);
        EXPECT_EQ(derived.problems[p].line, own.problems[p].line);
        EXPECT_EQ(derived.problems[p].tick, own.problems[p].tick);
      }
    }
  }
}

songkit::SceneDrawing Scene(const songkit::TextSong& song, songkit::SongProgram program,
                            const songkit::RollLayout& layout = {}) {
  return songkit::DrawScene(song, songkit::CheckText(song.assembled, songkit::CheckProgram::Both), program, layout);
}

TEST(RollScene, ItsPictureIsTheRollOfTheText) {
  for (const std::string& text : Examples()) {
    const songkit::TextSong song = songkit::ReadTextSong(text);
    for (const songkit::SongProgram program : {songkit::SongProgram::Songtest, songkit::SongProgram::Songsim}) {
      const songkit::SceneDrawing drawing = Scene(song, program);
      ASSERT_TRUE(drawing.scene);
      // The text's lines go in with the bytes; the scene knows them from its song, and the
      // pictures can match only if both write the same data-line values.
      const songkit::RollDrawing roll =
          songkit::DrawRoll(song.assembled.bytes, program, songkit::RollLayout{}, &song.assembled.lines);
      EXPECT_EQ(songkit::SceneSvg(*drawing.scene), roll.svg);
      for (const std::string& note : NoteElements(roll.svg)) EXPECT_NE(note.find(" data-line=\""), std::string::npos);
    }
  }
}

std::string WithLine(std::string element, std::int32_t line) {
  const std::size_t at = element.find(" data-line=\"");
  const std::size_t end = element.find('"', at + 12);
  return element.replace(at, end - at + 1, " data-line=\"" + std::to_string(line) + "\"");
}

// The old picture's notes with the update made, as a page makes it.
std::vector<std::string> Updated(std::vector<std::string> notes, const songkit::RollUpdate& update,
                                 const std::vector<std::int32_t>& lines) {
  // The removed indexes count in the old list and rise, so they are erased from the back. With {1,
  // 3}, erasing 3 first leaves 1 where it was; erasing 1 first would make 3 mean the old note 4.
  for (auto removed = update.removedNotes.rbegin(); removed != update.removedNotes.rend(); ++removed) {
    notes.erase(notes.begin() + *removed);
  }
  const std::vector<std::string> added = NoteElements(update.addedMarkup);
  // The added indexes count in the new list, so they go in from the front. With a, c and additions
  // at 1 and 3, b makes a, b, c and only then is 3 a place to insert at.
  for (std::size_t i = 0; i < added.size(); ++i) notes.insert(notes.begin() + update.addedNotes[i], added[i]);
  // A note that is kept may have come to stand on another line, which the removed and added lists
  // don't tell. So every note gets its line anew, and this comes last, when the indexes are those
  // of the new picture.
  for (std::size_t i = 0; i < notes.size(); ++i) notes[i] = WithLine(notes[i], lines[i]);
  return notes;
}

// Compares an updated old picture with the new one for each program. It adds to partial for each
// update made in pieces, so that the caller can tell whether anything was compared at all.
void CheckUpdate(const songkit::TextSong& before, const songkit::TextSong& after, int* partial) {
  // Both pictures need the same layout, or notes that did not change would differ in place and
  // size.
  const songkit::RollLayout layout{0, 0, 16, 8, false};
  for (const songkit::SongProgram program : {songkit::SongProgram::Songtest, songkit::SongProgram::Songsim}) {
    const songkit::SceneDrawing old = Scene(before, program, layout);
    const songkit::SceneDrawing now = Scene(after, program, layout);
    if (!old.scene || !now.scene) continue;
    const songkit::RollUpdate update = songkit::UpdateScene(*old.scene, *now.scene);
    const std::string svg = songkit::SceneSvg(*now.scene);
    // An update that replaces the whole picture has no pieces to check, so it is not counted.
    if (update.whole) continue;
    ++*partial;
    EXPECT_EQ(Updated(NoteElements(songkit::SceneSvg(*old.scene)), update, songkit::SceneNoteLines(*now.scene)),
              NoteElements(svg));
    const std::size_t problems = svg.find("<g class=\"problems\">");
    // The problems come last but for the grid's border.
    const std::string newProblems = svg.substr(problems, svg.find("\n<rect x=", problems) + 1 - problems);
    if (update.problemsChanged) {
      EXPECT_EQ(update.problemsMarkup, newProblems);
    } else {
      // When the update says the problems are unchanged, the page keeps its old markup, so the new
      // markup must already stand in the old picture.
      EXPECT_NE(songkit::SceneSvg(*old.scene).find(newProblems), std::string::npos);
    }
  }
}

TEST(RollScene, AnUpdateDrawsWhatDrawingAnewDraws) {
  int partial = 0;
  for (const std::string& text : Examples()) {
    const songkit::TextSong song = songkit::ReadTextSong(text);
    std::mt19937 random(3);
    // Counts line breaks, so the random line below is from 1 to the last line that ends in one.
    const std::int32_t lines = static_cast<std::int32_t>(std::count(text.begin(), text.end(), '\n'));
    for (int i = 0; i < 60; ++i) {
      const std::int32_t line = std::uniform_int_distribution<std::int32_t>(1, lines)(random);
      // A note edited where the roll edits it, or a line typed over.
      const songkit::EditedText edited = songkit::EditTextSong(song, songkit::SongEdit{{line}, {}});
      if (!edited.fault) CheckUpdate(song, edited.song, &partial);
      // Odd rounds type a note over the line and even rounds empty it. The text keeps its line
      // break, so the lines after it keep their numbers. Each round changes the original song, not
      // the result of the round before.
      const std::vector<songkit::LineChange> typed = {{line, 1, i % 2 ? "C5 eighth track 2\n" : "\n"}};
      CheckUpdate(song, songkit::ChangeTextSong(song, typed), &partial);
    }
  }
  // Two texts, 60 rounds, two changes and two programs give at most 480 comparisons. Without this
  // bound the test would pass even if every update were a whole one.
  EXPECT_GT(partial, 50);
}

// The left and right of each rect.note of a run, as the picture writes them (in tenths).
std::vector<std::pair<double, double>> RunExtents(const std::string& svg) {
  std::vector<std::pair<double, double>> runs;
  for (std::size_t at = svg.find("<g class=\"run\">"); at != std::string::npos; at = svg.find("<g class=\"run\">", at + 1)) {
    const std::size_t end = svg.find("</g>", at);
    // Any note replaces these limits. A run without notes keeps them, and so can't match a span.
    double left = 1e300, right = -1e300;
    for (const std::string& note : NoteElements(svg.substr(at, end - at))) {
      // The leading space keeps attributes that merely end in x, such as rx, from matching. The 4
      // and the 8 skip the searched text, and stod stops at the closing quote.
      const double x = std::stod(note.substr(note.find(" x=\"") + 4));
      const double width = std::stod(note.substr(note.find(" width=\"") + 8));
      left = std::min(left, x);
      right = std::max(right, x + width);
    }
    runs.emplace_back(left, right);
  }
  return runs;
}

TEST(RollScene, EachRunSpansItsNotes) {
  std::size_t runs = 0;
  // The whole songs, and a few bars of them, whose notes the picture cuts at its edges.
  for (const songkit::RollLayout& layout : {songkit::RollLayout{}, songkit::RollLayout{2, 5, 40, 8, false}}) {
    for (const std::string& text : Examples()) {
      const songkit::TextSong song = songkit::ReadTextSong(text);
      for (const songkit::SongProgram program : {songkit::SongProgram::Songtest, songkit::SongProgram::Songsim}) {
        const songkit::SceneDrawing drawing = Scene(song, program, layout);
        ASSERT_TRUE(drawing.scene);
        const std::vector<std::pair<double, double>> written = RunExtents(songkit::SceneSvg(*drawing.scene));
        const std::vector<songkit::RunSpan> spans = songkit::SceneRunSpans(*drawing.scene);
        ASSERT_EQ(spans.size(), written.size());
        runs += spans.size();
        for (std::size_t i = 0; i < spans.size(); ++i) {
          // The picture writes tenths; the spans are exact.
          EXPECT_NEAR(spans[i].left, written[i].first, 0.051) << "run " << i;
          // The right edge is the sum of two written numbers, each up to 0.05 off, so it gets
          // twice the room of the left one.
          EXPECT_NEAR(spans[i].right, written[i].second, 0.101) << "run " << i;
        }
      }
    }
  }
  // Two layouts, two texts and two programs make 8 pictures, so a ninth run proves that one of
  // them has several.
  EXPECT_GT(runs, std::size_t{8});  // pictures of more than one run among them
}

TEST(RollScene, NoteTitlesLeftOutOfThePictureAreToldByIndex) {
  const songkit::TextSong song = songkit::ReadTextSong(Examples().front());
  const songkit::SceneDrawing drawing = Scene(song, songkit::SongProgram::Songtest, songkit::RollLayout{0, 0, 16, 8, false});
  const std::string svg = songkit::SceneSvg(*drawing.scene);
  EXPECT_EQ(svg.find("<title>C5"), std::string::npos);
  // The default layout writes the titles. The temporary drawing lives until the end of this
  // statement, so its scene can be read here.
  const std::string titled = songkit::SceneSvg(*Scene(song, songkit::SongProgram::Songtest).scene);
  EXPECT_NE(titled.find("<title>" + songkit::SceneNoteTitle(*drawing.scene, 0) + "</title>"), std::string::npos);
  // An index that is no note's gives an empty title.
  EXPECT_EQ(songkit::SceneNoteTitle(*drawing.scene, -1), "");
}

}  // namespace
