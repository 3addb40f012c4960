// What an input is, as every face decides it: by its name first in any letter case, then
// by its bytes; the limit of each kind; and the title a file's name gives an import.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "songkit/input.h"
#include "songkit/limits.h"

namespace {

using songkit::FileKind;

// The iterator pair copies exactly the characters of the text with no closing null, so "MTh"
// becomes three bytes and falls one short of the four-byte MIDI mark.
std::vector<std::uint8_t> BytesOf(const std::string& text) { return {text.begin(), text.end()}; }

TEST(InputKind, ANameTellsTheKindInAnyLetterCase) {
  const struct {
    const char* name;
    std::optional<FileKind> kind;
  } cases[] = {
      {"tune.sng", FileKind::Song},  {"TUNE.SNG", FileKind::Song}, {"a/b.Sng", FileKind::Song},
      {"tune.txt", FileKind::Text},  {"Tune.TXT", FileKind::Text}, {"blues.mid", FileKind::Midi},
      {"BLUES.MID", FileKind::Midi}, {"x.MiDi", FileKind::Midi},   {"tune", std::nullopt},
      {"", std::nullopt},            {"sng", std::nullopt},        {"tune.sng.bak", std::nullopt},
      {".mid.", std::nullopt},
  };
  // Only what follows the last dot counts, and there must be a dot: "tune.sng.bak" and a bare
  // "sng" both tell nothing.
  for (const auto& test : cases) {
    EXPECT_EQ(songkit::FileKindOfName(test.name), test.kind) << test.name;
    // The kinds the commands take from a name: song files and texts.
    std::optional<songkit::InputKind> input;
    // A MIDI name leaves the expected value empty, so "blues.mid" must give a kind from
    // FileKindOfName and none from KindOfName.
    if (test.kind == FileKind::Song) input = songkit::InputKind::Song;
    if (test.kind == FileKind::Text) input = songkit::InputKind::Text;
    EXPECT_EQ(songkit::KindOfName(test.name), input) << test.name;
  }
}

TEST(InputKind, WhereTheNameTellsNothingTheBytesDo) {
  const std::vector<std::uint8_t> midi = {'M', 'T', 'h', 'd', 0, 0, 0, 6};
  const std::vector<std::uint8_t> song = {0, 1, 2};
  // The four letters MThd are enough for MIDI, even with nothing after them. Three of them are
  // read as plain text, while the bytes 0, 1, 2 make a song.
  EXPECT_EQ(songkit::KindOfFile("file", midi), FileKind::Midi);
  EXPECT_EQ(songkit::KindOfFile("file", BytesOf("MThd")), FileKind::Midi);
  EXPECT_EQ(songkit::KindOfFile("file", BytesOf("MTh")), FileKind::Text);
  EXPECT_EQ(songkit::KindOfFile("file", BytesOf("song-end\n")), FileKind::Text);
  EXPECT_EQ(songkit::KindOfFile("file", song), FileKind::Song);
  // With no name and no bytes the answer is a song, not a text.
  EXPECT_EQ(songkit::KindOfFile("", {}), FileKind::Song);
  // A name that tells a kind is taken whatever the bytes.
  EXPECT_EQ(songkit::KindOfFile("x.sng", midi), FileKind::Song);
  EXPECT_EQ(songkit::KindOfFile("x.TXT", song), FileKind::Text);
  EXPECT_EQ(songkit::KindOfFile("x.mid", BytesOf("song-end\n")), FileKind::Midi);
}

TEST(InputKind, EachKindHasTheLimitTheCommandsReadTo) {
  EXPECT_EQ(songkit::LargestFile(FileKind::Song), songkit::kLargestSongInput);
  EXPECT_EQ(songkit::LargestFile(FileKind::Text), songkit::kLargestSongTextInput);
  EXPECT_EQ(songkit::LargestFile(FileKind::Midi), songkit::kLargestMidiInput);
  // The longer extension ".MIDI" gets the MIDI limit too. A name alone brings no bytes to look at,
  // so "a" falls back to the limit of a song.
  EXPECT_EQ(songkit::LargestFileNamed("a.MIDI"), songkit::kLargestMidiInput);
  EXPECT_EQ(songkit::LargestFileNamed("a.txt"), songkit::kLargestSongTextInput);
  EXPECT_EQ(songkit::LargestFileNamed("a"), songkit::kLargestSongInput);
}

TEST(InputKind, AFileNameWithoutFolderAndExtensionTitlesAnImport) {
  const struct {
    const char* path;
    const char* title;
  } cases[] = {
      {"blues.mid", "blues"},   {"music/blues.mid", "blues"}, {"/a.b/c.tar.mid", "c.tar"},
      {"blues", "blues"},       {".hidden", ".hidden"},       {"dir/.hidden.mid", ".hidden"},
      {"folder/", ""},          {"", ""},                     {"..", ".."},
      {"a/.", "."},             {"song.", "song"},            {"Blupi Theme.MID", "Blupi Theme"},
  };
  // The folder goes first, then the last extension: "/a.b/c.tar.mid" becomes "c.tar.mid" and then
  // "c.tar", so the dot in the folder does no harm. A dot that opens the name starts no extension,
  // which keeps ".hidden" whole, and a path that ends in a slash gives an empty title.
  for (const auto& test : cases) EXPECT_EQ(songkit::TitleOfFileName(test.path), test.title) << test.path;
}

}  // namespace
