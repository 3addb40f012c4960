#pragma once
// Where the lines of a song text stand in the song file they describe, so that a
// place in the file can be told as a line of the text.
#include <array>
#include <cstdint>
#include <vector>

#include "song_file.h"

namespace sngtool {

// A line that writes bytes of the stream: the file offset of its first byte.
struct LinePlace {
  std::int32_t offset;
  std::int32_t line;  // 1 for the first line of the text
  bool operator==(const LinePlace&) const = default;
};

struct SourceLines {
  // Every line that writes stream bytes (an event line, a trailing row), in file order.
  std::vector<LinePlace> stream;
  // The song-end, no-song-end or length line that ends the text; 0 when there is none.
  std::int32_t endLine = 0;
  // The line of each header track, track 1 first; 0 for a track the text leaves out.
  std::array<std::int32_t, core::kTrackCount> trackLines{};
  bool operator==(const SourceLines&) const = default;
};

// The line whose bytes hold the stream byte at `offset`: the last line that starts at
// or before it, so the last line for an offset past the stream; 0 for an offset before
// the first line.
std::int32_t LineOfOffset(const SourceLines& lines, std::int32_t offset);

}  // namespace sngtool
