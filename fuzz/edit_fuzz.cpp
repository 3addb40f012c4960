// Edits of notes and typed lines on any text: a text edited, or changed line by line,
// assembles as the whole new text does, its changes write it, and a refusal says why.
// The first four bytes choose the edit; the rest is the text.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "songkit/edit.h"
#include "songkit/text.h"

namespace {

void Require(bool holds, const char* what) {
  if (holds) return;
  std::fprintf(stderr, "%s\n", what);
  std::abort();
}

void RequireSameSong(const songkit::AssembleResult& a, const songkit::AssembleResult& b) {
  Require(a.ok == b.ok && a.bytes == b.bytes && a.lines == b.lines && a.error.line == b.error.line &&
              (a.ok || a.error.message == b.error.message),
          "a changed text assembles otherwise than the whole text");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 4) return 0;
  const std::string text(reinterpret_cast<const char*>(data) + 4, size - 4);
  const songkit::TextSong song = songkit::ReadTextSong(text);
  const std::int32_t line = 1 + data[1] % 64;
  if (data[0] % 3 == 2) {
    // A line typed over, as a page sends it.
    const std::string typed = std::string(reinterpret_cast<const char*>(data) + 4, std::min<std::size_t>(size - 4, data[2] % 24)) + "\n";
    const std::vector<songkit::LineChange> changes = {{line, data[3] % 3, typed}};
    const songkit::TextSong changed = songkit::ChangeTextSong(song, changes);
    RequireSameSong(changed.assembled, songkit::Assemble(changed.text));
    return 0;
  }
  songkit::SongEdit edit;
  if (data[0] % 3 == 0) {
    edit.removeLines.push_back(line);
  } else {
    const std::span<const songkit::WritableLength> lengths = songkit::WritableLengths();
    edit.add.push_back(songkit::NoteToAdd{1 + data[1] % 16, data[2] % 130, 6 * (data[3] % 64),
                                          lengths[data[3] % lengths.size()].ticks, line});
  }
  const songkit::EditedText edited = songkit::EditTextSong(song, edit);
  Require(edited.ok == edited.refusal.empty(), "an edit refused without a reason, or made with one");
  if (!edited.ok) return 0;
  Require(songkit::ChangeLines(text, edited.changes) == edited.song.text, "the changes do not write the new text");
  RequireSameSong(edited.song.assembled, songkit::Assemble(edited.song.text));
  return 0;
}
