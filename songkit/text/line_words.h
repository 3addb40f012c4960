#pragma once
// Splits one line of song text into its words.
#include <string>
#include <string_view>
#include <vector>

namespace songkit {

struct LineWord {
  std::string text;  // a quoted word holds its bytes with the escapes resolved
  bool quoted;
};

// Words are separated by blanks; a word that starts with "#" starts a comment that
// runs to the end of the line ("#" inside a word, as in C#5, is part of the word). A quoted word may hold blanks, \" \\ and \xHH. Returns false with
// a message when a quote is not closed or an escape is not one of those three.
bool SplitLineWords(std::string_view line, std::vector<LineWord>* words, std::string* error);

}  // namespace songkit
