#include "song_input.h"

#include <string_view>
#include <utility>

#include "commands.h"
#include "file_io.h"
#include "songkit/messages.h"
#include "songkit/text.h"

namespace sngtool {

bool ReadSongInput(const std::string& path, std::istream& standardInput, SongInput* input, std::string* error) {
  // A name tells the kind before the bytes are read; standard input is known by its bytes.
  const std::string_view name = path == kStandardStreamPath ? std::string_view() : std::string_view(path);
  const std::size_t limit = songkit::LargestFile(songkit::KindOfName(name).value_or(songkit::InputKind::Song));
  if (!ReadWholeInput(path, standardInput, limit, &input->bytes, error)) return false;
  input->kind = songkit::KindOfInput(name, input->bytes);
  if (const std::size_t kindLimit = songkit::LargestFile(input->kind); input->bytes.size() > kindLimit) {
    *error = songkit::LargerThanMessage(InputDisplayName(path), kindLimit);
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
  if (assembled.fault) {
    *error = InputFaultMessage(path, *assembled.fault);
    return false;
  }
  *song = std::move(assembled.bytes);
  if (textLines != nullptr) *textLines = std::move(assembled.lines);
  return true;
}

}  // namespace sngtool
