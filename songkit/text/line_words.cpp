/*
 * Splits a line in one pass with a single index that moves forward only. Blanks are skipped, a
 * bare word is cut out of the line as it stands, and a quoted word is built up character by
 * character as its escapes are resolved. On failure the words found before the bad one stay in the
 * vector, so go by the return value.
 */
#include "line_words.h"

#include "text_vocabulary.h"

namespace songkit {
namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v'; }

}  // namespace

bool SplitLineWords(std::string_view line, std::vector<LineWord>* words, std::string* error) {
  words->clear();
  std::size_t at = 0;
  while (at < line.size()) {
    const char c = line[at];
    if (IsBlank(c)) {
      ++at;
      continue;
    }
    if (c == '#') break;
    if (c != '"') {
      // A quote ends a bare word too: ab"c" gives the bare word ab and the quoted word c.
      const std::size_t start = at;
      // '#' inside a word belongs to it (C#5, F#MAJ); only a word that starts with it is a comment.
      while (at < line.size() && !IsBlank(line[at]) && line[at] != '"') ++at;
      words->push_back({std::string(line.substr(start, at - start)), false});
      continue;
    }
    LineWord word{{}, true};
    ++at;
    bool closed = false;
    while (at < line.size()) {
      const char inside = line[at++];
      if (inside == '"') {
        closed = true;
        break;
      }
      if (inside != '\\') {
        word.text += inside;
        continue;
      }
      // A backslash as the last character leaves `closed` false and is reported as an unclosed
      // quote.
      if (at >= line.size()) break;
      const char escaped = line[at++];
      if (escaped == '"' || escaped == '\\') {
        word.text += escaped;
        continue;
      }
      std::uint8_t byte = 0;
      // The length test is needed because ParseHexByte alone would take a single digit.
      if (escaped != 'x' || at + 2 > line.size() || !ParseHexByte(line.substr(at, 2), &byte)) {
        *error = "bad escape in quoted text: write \\\", \\\\ or \\x and two hex digits";
        return false;
      }
      at += 2;
      word.text += static_cast<char>(byte);
    }
    if (!closed) {
      *error = "quoted text is not closed";
      return false;
    }
    words->push_back(std::move(word));
  }
  return true;
}

}  // namespace songkit
