/*
 * Builds the wording of messages, with names and words from outside reduced to printable ASCII.
 * Other bytes become \x and two hex digits, so a tab shows as \x09.
 */
#include "songkit/messages.h"

#include <cstdio>

namespace songkit {
namespace {

void AppendEscaped(std::string_view text, std::string* out) {
  constexpr char kHexDigits[] = "0123456789abcdef";
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x20 && byte < 0x7F) {
      *out += c;
    } else {
      *out += "\\x";
      *out += kHexDigits[byte >> 4];
      *out += kHexDigits[byte & 0x0F];
    }
  }
}

}  // namespace

std::string EscapeForMessage(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  AppendEscaped(text, &out);
  return out;
}

std::string QuoteForMessage(std::string_view word) {
  std::string out = "'";
  // The word is cut before it is escaped, so the limit counts its own bytes and no escape is
  // split; the quoted result can be longer than kQuotedWordLength.
  AppendEscaped(word.substr(0, kQuotedWordLength), &out);
  if (word.size() > kQuotedWordLength) out += "...";
  out += '\'';
  return out;
}

std::string HexByte(std::uint8_t byte) {
  char text[8];
  std::snprintf(text, sizeof text, "0x%02X", static_cast<unsigned>(byte));
  return text;
}

SongFault LargerThanLimit(std::size_t limit) { return SongFault{"larger than " + std::to_string(limit) + " bytes"}; }

std::string LargerThanMessage(std::string_view shownName, std::size_t limit) {
  return FaultMessage(LargerThanLimit(limit), shownName);
}

}  // namespace songkit
