#pragma once
// What an input is: a song file, or a song text to be assembled first.
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace songkit {

enum class InputKind : std::uint8_t { Song, Text };

// A song text holds no NUL byte, and a song file always does: its header keeps bytes no
// program reads, the title's end, the high bytes of the header words. So bytes that are
// not empty and hold no NUL byte read as a song text.
bool IsSongText(std::span<const std::uint8_t> input);

// The kind a name tells: a name ending in ".sng" is a song file whatever its bytes (the
// programs read any bytes as a song), one ending in ".txt" a song text, in any letter
// case; any other name tells none.
std::optional<InputKind> KindOfName(std::string_view name);

// The kind of an input by its name first, else by IsSongText (standard input too: its
// name is empty).
InputKind KindOfInput(std::string_view name, std::span<const std::uint8_t> input);

}  // namespace songkit
