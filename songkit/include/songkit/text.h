#pragma once
// A song file as the text that people read and write, and back. Any bytes at all
// disassemble to a text that assembles to exactly those bytes.
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "songkit/fault.h"

namespace songkit {

// Header tracks of every song, numbered 1 to 15 in its text.
inline constexpr std::int32_t kSongTracks = 15;

// A line that writes bytes of the stream: the file offset of its first byte.
struct LinePlace {
  std::int32_t offset = 0;
  std::int32_t line = kNoLine;  // 1 for the first line of the text
  bool operator==(const LinePlace&) const = default;
};

// Where the lines of a song text stand in the song file they describe, so that a place
// in the file can be told as a line of the text.
struct SourceLines {
  // Every line that writes stream bytes (an event line, a trailing row), in file order.
  std::vector<LinePlace> stream;
  // The song-end, no-song-end or length line that ends the text; 0 when there is none.
  std::int32_t endLine = 0;
  // The line of each header track, track 1 first; 0 for a track the text leaves out.
  std::array<std::int32_t, kSongTracks> trackLines{};
  bool operator==(const SourceLines&) const = default;
};

// The line whose bytes hold the stream byte at `offset`: the last line that starts at
// or before it, so the last line for an offset past the stream; 0 for an offset before
// the first line.
std::int32_t LineOfOffset(const SourceLines& lines, std::int32_t offset);

// The text form of any bytes at all: assembling it gives back exactly `song`. `lines`,
// when given, get where its lines stand (DisassemblyLines), in the same pass.
std::string Disassemble(std::span<const std::uint8_t> song, SourceLines* lines = nullptr);

// Where the lines of Disassemble(song) stand, without writing the text: one line per
// stream token, the song-end or no-song-end line, the trailing rows.
SourceLines DisassemblyLines(std::span<const std::uint8_t> song);

struct AssembleResult {
  std::vector<std::uint8_t> bytes;  // the song file
  SourceLines lines;                // where the text's lines stand in the song file
  std::optional<SongFault> fault;   // the text's first fault, at its line: then no song
};

// Builds the song file that `text` describes, or reports its first fault.
AssembleResult Assemble(std::string_view text);

// Lines [firstLine, firstLine + lineCount) of a text (from 1) become `text`: whole
// lines, each with its line end (empty: the lines go; lineCount 0: `text` goes before
// line firstLine).
struct LineChange {
  std::int32_t firstLine = 0;
  std::int32_t lineCount = 0;
  std::string text;
  bool operator==(const LineChange&) const = default;
};

// `text` with `changes` made to it (in its lines, in order, apart).
std::string ChangeLines(std::string_view text, std::span<const LineChange> changes);

// Assemble(newText), where `newText` is the text that `before` was assembled from with
// `changes` made to it (in its lines, in order, apart). Where the changed lines only
// write events inside the stream, only they are read again; else the whole text is.
AssembleResult AssembleChangedText(std::string_view newText, const AssembleResult& before,
                                   std::span<const LineChange> changes);

}  // namespace songkit
