// Where the lines of a song text stand in its song file: each line that writes stream
// bytes, assembled on its own, writes the bytes found at its place.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "song_builder.h"
#include "song_generator.h"
#include "songkit/text.h"
#include "text_lines.h"

namespace {

using testing_support::Bytes;

// The stream bytes that `line` writes on its own.
Bytes BytesOfLine(const std::string& line) {
  // Wraps the line into a text that assembles. no-song-end keeps an end byte from being added to
  // the line's own, and a trailing line needs a song end before it, whose one byte is then skipped
  // along with the 520 of the header.
  const bool ends = line.starts_with("song-end");
  const bool trailing = line.starts_with("trailing");
  const std::string text = (trailing ? "song-end\n" : "") + line + "\n" + (ends || trailing ? "" : "no-song-end\n");
  const songkit::AssembleResult result = songkit::Assemble(text);
  EXPECT_FALSE(result.fault) << line << ": " << result.fault->message;
  return Bytes(result.bytes.begin() + 520 + (trailing ? 1 : 0), result.bytes.end());
}

// Takes the places in order and lets each line's bytes run up to the next place, or to the end of
// the file for the last. Places at 520 and 523 give the first line bytes 520 to 522.
void ExpectLinesWriteTheirBytes(const std::string& text, const std::string& what) {
  const songkit::AssembleResult song = songkit::Assemble(text);
  ASSERT_FALSE(song.fault) << what;
  const std::vector<std::string> lines = testing_support::SplitLines(text);
  const std::vector<songkit::LinePlace>& places = song.lines.stream;
  for (std::size_t i = 0; i < places.size(); ++i) {
    const auto line = static_cast<std::size_t>(places[i].line);
    // Guards the index below. A negative line becomes a huge number in the cast and fails here
    // too.
    ASSERT_TRUE(line >= 1 && line <= lines.size()) << what;
    const std::size_t end = i + 1 < places.size() ? static_cast<std::size_t>(places[i + 1].offset) : song.bytes.size();
    const Bytes written(song.bytes.begin() + places[i].offset, song.bytes.begin() + static_cast<std::ptrdiff_t>(end));
    ASSERT_EQ(BytesOfLine(lines[line - 1]), written) << what << " line " << line << ": " << lines[line - 1];
    // The last byte of the span is looked up, not the first, so a lookup that only knows the
    // offsets where lines start would fail.
    EXPECT_EQ(songkit::LineOfOffset(song.lines, static_cast<std::int32_t>(end) - 1), places[i].line) << what;
  }
  // Zero means that no line ends the song.
  if (song.lines.endLine != 0) {
    const std::string& end = lines[static_cast<std::size_t>(song.lines.endLine - 1)];
    EXPECT_TRUE(end.starts_with("song-end") || end.starts_with("no-song-end") || end.starts_with("length")) << end;
  }
}

TEST(SourceLines, TheExampleTextsLinesWriteTheBytesAtTheirPlaces) {
  for (const std::string name : {"entertan", "prelude"}) {
    const std::string text = testing_support::ReadFileText(std::string(EXAMPLES_DIR) + "/" + name + ".txt");
    ExpectLinesWriteTheirBytes(text, name);
    const std::vector<std::string> lines = testing_support::SplitLines(text);
    // The space after the 1 keeps tracks 10 to 15 from matching.
    const auto trackOne = std::find_if(lines.begin(), lines.end(), [](const std::string& line) {
      return line.starts_with("track 1 ");
    });
    // Track lines are indexed from 0 and text lines counted from 1, hence the + 1.
    EXPECT_EQ(songkit::Assemble(text).lines.trackLines[0], trackOne - lines.begin() + 1) << name;
  }
}

TEST(SourceLines, TheDisassemblysLinesWriteTheBytesAtTheirPlaces) {
  testing_support::SongGenerator g{std::mt19937(5)};
  for (int i = 0; i < 300; ++i) {
    const Bytes song = testing_support::GeneratedSong(g);
    ExpectLinesWriteTheirBytes(songkit::Disassemble(song), "song " + std::to_string(i));
  }
}

TEST(SourceLines, OffsetsBeforeTheStreamHaveNoLine) {
  const songkit::SourceLines lines = songkit::DisassemblyLines(testing_support::MakeSong({0x82, 0xFF}));
  EXPECT_EQ(songkit::LineOfOffset(lines, 519), 0);
  EXPECT_EQ(songkit::LineOfOffset(lines, 520), 18);
  EXPECT_EQ(songkit::LineOfOffset(lines, 521), 19);
  EXPECT_EQ(lines.endLine, 19);
  // Index 14 is track 15, the last one, whose line comes two before the first stream line.
  EXPECT_EQ(lines.trackLines[14], 16);
}

}  // namespace
