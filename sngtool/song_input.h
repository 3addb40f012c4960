#pragma once
// The song a command reads: a song file, or a song text that the command assembles.
#include <cstdint>
#include <iosfwd>
#include <span>
#include <string>
#include <vector>

namespace sngtool {

// A song text holds no NUL byte, and a song file always does: its header keeps bytes
// no program reads, the title's end, the high bytes of the header words. So an input
// that is not empty and holds no NUL byte is read as a song text.
bool IsSongText(std::span<const std::uint8_t> input);

// Reads `path` ("-": standard input) whole: a song file up to kLargestSongInput bytes,
// a song text up to kLargestSongTextInput. On failure `error` is the message.
bool ReadSongInput(const std::string& path, std::istream& standardInput, std::vector<std::uint8_t>* input,
                   std::string* error);

}  // namespace sngtool
