// The piano roll on any bytes, as a song file, for one program (the last byte chooses, so
// one input costs one roll): a whole picture with a mark for every note it draws, or a
// fault known before its first byte.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <string>
#include <string_view>

#include "songkit/roll.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> song(data, size);
  const songkit::SongProgram program =
      size > 0 && data[size - 1] % 2 == 1 ? songkit::SongProgram::Songsim : songkit::SongProgram::Songtest;
  songkit::RollMarks marks;
  const songkit::RollDrawing drawing = songkit::DrawRoll(song, program, songkit::RollLayout{}, nullptr, &marks);
  constexpr std::string_view kEnd = "</svg>\n";
  if (drawing.fault || drawing.svg.size() < kEnd.size() ||
      drawing.svg.compare(drawing.svg.size() - kEnd.size(), kEnd.size(), kEnd) != 0) {
    std::fprintf(stderr, "the piano roll of the whole song is no whole picture (%zu bytes)\n", drawing.svg.size());
    std::abort();
  }
  std::size_t notes = 0;
  for (std::size_t at = drawing.svg.find("<rect class=\"note "); at != std::string::npos;
       at = drawing.svg.find("<rect class=\"note ", at + 1)) {
    ++notes;
  }
  if (notes != marks.noteLines.size()) {
    std::fprintf(stderr, "%zu notes drawn, %zu marked\n", notes, marks.noteLines.size());
    std::abort();
  }
  return 0;
}
