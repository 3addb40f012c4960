#include "song_input.h"

#include <algorithm>

#include "commands.h"
#include "file_io.h"

namespace sngtool {

bool IsSongText(std::span<const std::uint8_t> input) {
  return !input.empty() && std::find(input.begin(), input.end(), 0) == input.end();
}

bool ReadSongInput(const std::string& path, std::istream& standardInput, std::vector<std::uint8_t>* input,
                   std::string* error) {
  static_assert(kLargestSongInput >= kLargestSongTextInput, "the song limit reads any text the text limit allows");
  if (!ReadWholeInput(path, standardInput, kLargestSongInput, input, error)) return false;
  if (input->size() > kLargestSongTextInput && IsSongText(*input)) {
    *error = InputDisplayName(path) + ": larger than " + std::to_string(kLargestSongTextInput) + " bytes";
    input->clear();
    return false;
  }
  return true;
}

}  // namespace sngtool
