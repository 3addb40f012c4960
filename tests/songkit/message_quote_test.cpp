#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "songkit/messages.h"

namespace {

TEST(QuoteForMessage, ShowsPrintableAsciiAndEscapesEveryOtherByte) {
  struct Case {
    std::string word;
    std::string quoted;
  };
  const std::string forty = "abcdefghijklmnopqrstuvwxyz0123456789ABCD";
  const std::vector<Case> cases = {
      {"", "''"},
      {"C#5 it's ~fine~", "'C#5 it's ~fine~'"},
      {"\x1b]0;owned\x07", "'\\x1b]0;owned\\x07'"},
      {std::string("nul\0tab\tdel\x7f", 12), "'nul\\x00tab\\x09del\\x7f'"},
      {"Pr\xc3\xa4ludium", "'Pr\\xc3\\xa4ludium'"},
      {forty, "'" + forty + "'"},
      {forty + "E", "'" + forty + "...'"},
      {std::string(39, 'a') + "\x1b[2J", "'" + std::string(39, 'a') + "\\x1b...'"},
  };
  for (const Case& c : cases) EXPECT_EQ(songkit::QuoteForMessage(c.word), c.quoted);
  EXPECT_EQ(songkit::EscapeForMessage("songs/\x1b[31mred" + forty + forty), "songs/\\x1b[31mred" + forty + forty);
}

TEST(HexByte, TwoUpperCaseDigits) {
  EXPECT_EQ(songkit::HexByte(0x00), "0x00");
  EXPECT_EQ(songkit::HexByte(0x0c), "0x0C");
  EXPECT_EQ(songkit::HexByte(0xff), "0xFF");
}

}  // namespace
