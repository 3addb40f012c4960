/*
 * Turns codes, numbers and bytes into the words of the song text and reads such words back.
 * Durations, keys and times are looked up by name first, and a word that matches no name is then
 * read as a number within the range of its field. The readers report failure through their result
 * and write the output only on success, so a caller's value survives a bad word. ParseNumber and
 * ParseHexByte share one digit reader, and both byte writers share one digit table.
 */
#include "text_vocabulary.h"


#include "core/stream_tokens.h"

namespace songkit {
namespace {

constexpr char kHexDigits[] = "0123456789abcdef";

char LowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

std::int32_t HexDigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  const char lower = LowerAscii(c);
  if (lower >= 'a' && lower <= 'f') return lower - 'a' + 10;
  return -1;
}

// The range is checked in 64 bits before narrowing, so 4294967295 is refused and does not wrap to
// -1.
bool ParseNumberInRange(std::string_view word, std::int64_t low, std::int64_t high, std::int32_t* result) {
  std::int64_t value = 0;
  if (!ParseNumber(word, &value) || value < low || value > high) return false;
  *result = static_cast<std::int32_t>(value);
  return true;
}

}  // namespace

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (LowerAscii(a[i]) != LowerAscii(b[i])) return false;
  }
  return true;
}

// The codes have gaps, so the table is searched and not indexed. The empty result is what tells
// DurationText to write the number.
std::string_view DurationWordOf(std::int32_t code) {
  for (const DurationWord& entry : kDurationWords) {
    if (entry.code == code) return entry.word;
  }
  return {};
}

std::string DurationText(std::int32_t code) {
  const std::string_view word = DurationWordOf(code);
  return word.empty() ? std::to_string(code) : std::string(word);
}

std::string KeyText(std::int32_t keyCode) {
  // The bounds are tested before the table is indexed; 0, negative and too large codes fall
  // through to the number.
  if (keyCode >= 1 && keyCode < core::kKeyCodeCount) return core::KeySignatureNames[keyCode];
  return std::to_string(keyCode);
}

std::string TimeText(std::int32_t timeCode) {
  // Codes 0 and 8 share the name "NA", so they stay numbers.
  if (timeCode >= 1 && timeCode <= 7) return core::TimeSignatureNames[timeCode];
  return std::to_string(timeCode);
}

// A number is accepted for a named code too: "12" and "quarter" both give 12. Names come first
// because some start with digits, such as "8th-trip".
bool ParseDuration(std::string_view word, std::int32_t* code) {
  for (const DurationWord& entry : kDurationWords) {
    if (EqualsIgnoringCase(word, entry.word)) {
      *code = entry.code;
      return true;
    }
  }
  if (EqualsIgnoringCase(word, kDurationMisspelling)) {
    *code = 17;
    return true;
  }
  return ParseNumberInRange(word, 0, kDurationCodeLimit - 1, code);
}

bool ParseKey(std::string_view word, std::int32_t* keyCode) {
  for (std::int32_t code = 1; code < core::kKeyCodeCount; ++code) {
    if (EqualsIgnoringCase(word, core::KeySignatureNames[code])) {
      *keyCode = code;
      return true;
    }
  }
  return ParseNumberInRange(word, 0, 255, keyCode);
}

// Time names must match exactly, unlike durations and keys. A word like "5/7" that is no name
// fails as a number too, since '/' is not a digit.
bool ParseTime(std::string_view word, std::int32_t* timeCode) {
  for (std::int32_t code = 1; code <= 7; ++code) {
    if (word == core::TimeSignatureNames[code]) {
      *timeCode = code;
      return true;
    }
  }
  return ParseNumberInRange(word, -128, 127, timeCode);
}

bool ParseNoteName(std::string_view word, std::int32_t* note) {
  // The longest matching pitch-class name first, so that "C#5" is not read as "C".
  for (std::int32_t pitch = 0; pitch < 12; ++pitch) {
    const std::string_view name = core::NoteNames[pitch];
    const bool sharp = name.size() == 2;
    // The word must be longer than the name, so at least one octave character is left for the test
    // of octaveText[0] below.
    if (word.size() <= name.size() || !EqualsIgnoringCase(word.substr(0, name.size()), name)) continue;
    const std::string_view octaveText = word.substr(name.size());
    // A plain letter followed by '#' is passed over so that the sharp name can match later: C#5
    // skips "C", matches "C#" at pitch 1 and gives 5 * 12 + 1 = 61.
    if (!sharp && octaveText[0] == '#') continue;
    // Two digits at most keep the sum small: 99 * 12 + 11 = 1199 is the largest value that reaches
    // the mask test.
    if (octaveText.size() > 2) return false;
    std::int32_t octave = 0;
    for (char c : octaveText) {
      if (c < '0' || c > '9') return false;
      octave = octave * 10 + (c - '0');
    }
    const std::int32_t number = octave * 12 + pitch;
    if (number > core::kNoteMask) return false;
    *note = number;
    return true;
  }
  return false;
}

bool ParseNumber(std::string_view word, std::int64_t* value) {
  if (word.empty()) return false;
  bool negative = false;
  std::size_t at = 0;
  if (word[0] == '-' || word[0] == '+') {
    negative = word[0] == '-';
    at = 1;
  }
  std::int64_t base = 10;
  // The prefix counts only with something after it. A bare "0x" stays decimal and fails at the
  // 'x'. The sign comes before the prefix, so "-0x10" gives -16.
  if (word.size() - at > 2 && word[at] == '0' && LowerAscii(word[at + 1]) == 'x') {
    base = 16;
    at += 2;
  }
  // Refuses a sign with nothing after it.
  if (at >= word.size()) return false;
  std::int64_t result = 0;
  for (; at < word.size(); ++at) {
    const std::int32_t digit = HexDigitValue(word[at]);
    // The digit reader also knows a to f, so the base test is what keeps "1a" from passing as
    // decimal.
    if (digit < 0 || digit >= base) return false;
    result = result * base + digit;
    if (result > 0xFFFFFFFF) return false;  // far beyond any field; keeps the sum in range
  }
  *value = negative ? -result : result;
  return true;
}

// Two digits at most, so the result cannot pass 255 and the cast loses nothing.
bool ParseHexByte(std::string_view word, std::uint8_t* value) {
  if (word.empty() || word.size() > 2) return false;
  std::int32_t result = 0;
  for (char c : word) {
    const std::int32_t digit = HexDigitValue(c);
    if (digit < 0) return false;
    result = result * 16 + digit;
  }
  *value = static_cast<std::uint8_t>(result);
  return true;
}

std::string HexBytesText(std::span<const std::uint8_t> bytes) {
  std::string text;
  for (std::uint8_t byte : bytes) {
    if (!text.empty()) text += ' ';
    text += kHexDigits[byte >> 4];
    text += kHexDigits[byte & 0x0F];
  }
  return text;
}

// The output can be read back by SplitLineWords: the bytes 41 22 0a become "A\"\x0a". Hex escapes
// have two digits because the splitter demands exactly two.
std::string QuotedText(std::span<const std::uint8_t> bytes) {
  std::string text = "\"";
  for (std::uint8_t byte : bytes) {
    if (byte == '"' || byte == '\\') {
      text += '\\';
      text += static_cast<char>(byte);
    } else if (byte >= 0x20 && byte < 0x7F) {
      text += static_cast<char>(byte);
    } else {
      text += "\\x";
      text += kHexDigits[byte >> 4];
      text += kHexDigits[byte & 0x0F];
    }
  }
  text += '"';
  return text;
}

}  // namespace songkit
