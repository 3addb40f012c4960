#pragma once
// Input shown in a message, so that no byte of a file or a command line can reach a
// terminal as a control or escape sequence.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "songkit/fault.h"

namespace songkit {

// How many characters of a quoted word a message shows before it cuts it with "...".
inline constexpr std::size_t kQuotedWordLength = 40;

// Printable ASCII as it is, every other byte as \xHH (for file names in messages).
std::string EscapeForMessage(std::string_view text);

// 'word', escaped as EscapeForMessage does; a word longer than kQuotedWordLength
// characters is cut after them and ends with "..." inside the quotes.
std::string QuoteForMessage(std::string_view word);

// A byte as messages write it: "0x0C".
std::string HexByte(std::uint8_t byte);

// The refusal of an input larger than its limit (limits.h): "larger than LIMIT bytes";
// as a message, "NAME: larger than LIMIT bytes", `shownName` as messages show a name
// (EscapeForMessage, or "<stdin>").
SongFault LargerThanLimit(std::size_t limit);
std::string LargerThanMessage(std::string_view shownName, std::size_t limit);

}  // namespace songkit
