#include "song_input.h"

#include <string_view>
#include <utility>

#include "commands.h"
#include "file_io.h"
#include "songkit/messages.h"
#include "songkit/text.h"

namespace sngtool {

bool ReadSongInput(const std::string& path, std::istream& standardInput, SongInput* input, std::string* error) {
  static_assert(kLargestSongInput >= kLargestSongTextInput, "the song limit reads any text the text limit allows");
  // A name tells the kind before the bytes are read; standard input is known by its bytes.
  const std::string_view name = path == kStandardStreamPath ? std::string_view() : std::string_view(path);
  const std::size_t limit =
      songkit::KindOfName(name) == songkit::InputKind::Text ? kLargestSongTextInput : kLargestSongInput;
  if (!ReadWholeInput(path, standardInput, limit, &input->bytes, error)) return false;
  input->kind = songkit::KindOfInput(name, input->bytes);
  if (input->kind == songkit::InputKind::Text && input->bytes.size() > kLargestSongTextInput) {
    *error = songkit::LargerThanMessage(InputDisplayName(path), kLargestSongTextInput);
    input->bytes.clear();
    return false;
  }
  return true;
}

bool ReadSong(const std::string& path, std::istream& standardInput, std::vector<std::uint8_t>* song,
              std::string* error, songkit::SourceLines* textLines) {
  SongInput input;
  if (!ReadSongInput(path, standardInput, &input, error)) return false;
  if (input.kind == songkit::InputKind::Song) {
    *song = std::move(input.bytes);
    return true;
  }
  songkit::AssembleResult assembled =
      songkit::Assemble(std::string_view(reinterpret_cast<const char*>(input.bytes.data()), input.bytes.size()));
  if (!assembled.ok) {
    *error = InputDisplayName(path) + ":" + std::to_string(assembled.error.line) + ": " + assembled.error.message;
    return false;
  }
  *song = std::move(assembled.bytes);
  if (textLines != nullptr) *textLines = std::move(assembled.lines);
  return true;
}

}  // namespace sngtool
