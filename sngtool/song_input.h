#pragma once
// The song a command reads: a song file, or a song text that the command assembles,
// each known by its name first (songkit::KindOfInput).
#include <cstdint>
#include <iosfwd>
#include <string>
#include <vector>

#include "songkit/text.h"

#include "songkit/input.h"

namespace sngtool {

struct SongInput {
  std::vector<std::uint8_t> bytes;
  songkit::InputKind kind = songkit::InputKind::Song;
};

// Reads `path` ("-": standard input) whole: a song file up to kLargestSongInput bytes,
// a song text up to kLargestSongTextInput. On failure `error` is the message.
bool ReadSongInput(const std::string& path, std::istream& standardInput, SongInput* input, std::string* error);

// The song file `path` holds: its bytes, or its text assembled, read as ReadSongInput
// reads. A fault in the text is the message "FILE:LINE: what is wrong".
// `textLines`, when given, gets where a text's lines stand in the song (nothing for a song file).
bool ReadSong(const std::string& path, std::istream& standardInput, std::vector<std::uint8_t>* song,
              std::string* error, songkit::SourceLines* textLines = nullptr);

}  // namespace sngtool
