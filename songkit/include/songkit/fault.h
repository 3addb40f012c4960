#pragma once
// How an operation of the library says it failed: its result holds what it made, or a
// `std::optional<SongFault> fault` that is set, and then what it made is empty. No
// operation throws; a face writes the fault after the input's name with FaultMessage.
#include <cstdint>
#include <string>
#include <string_view>

namespace songkit {

inline constexpr std::int32_t kNoLine = 0;
inline constexpr std::int32_t kNoOffset = -1;

struct SongFault {
  // What is wrong, without its place or the input's name; words of the input are quoted
  // as QuoteForMessage quotes them.
  std::string message;
  std::int32_t line = kNoLine;      // the line of the song text that holds the fault (from 1), or kNoLine
  std::int32_t offset = kNoOffset;  // the byte of the file that holds it (from 0), or kNoOffset
  bool operator==(const SongFault&) const = default;
};

// The fault as the tools write it, after `shownName`, the input's name as messages show
// it (EscapeForMessage, or "<stdin>"): "NAME:LINE: MESSAGE" at a line of a text, "NAME:
// offset N: MESSAGE" at a byte of a file, else "NAME: MESSAGE". Without a name: "line
// LINE: MESSAGE", "offset N: MESSAGE" or "MESSAGE".
std::string FaultMessage(const SongFault& fault, std::string_view shownName = {});

}  // namespace songkit
