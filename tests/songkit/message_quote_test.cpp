/*
 * Checks how words taken from input are made fit to print and how a fault is joined to its place.
 * Tables drive QuoteForMessage, which quotes, escapes and cuts, and FaultMessage, which puts a
 * name and a line or offset before the words. The other helpers are called directly, and the tests
 * share no state.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "songkit/fault.h"
#include "songkit/messages.h"

namespace {

TEST(QuoteForMessage, ShowsPrintableAsciiAndEscapesEveryOtherByte) {
  struct Case {
    std::string word;
    std::string quoted;
  };
  // A quoted word shows at most forty bytes of its input: one more letter, and the E gives way to
  // three dots. Input is counted, not output, so after 39 letters the byte 0x1b still fits, though
  // it prints as four characters.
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
  // Escaping alone neither quotes nor cuts, so more than eighty characters come back whole.
  EXPECT_EQ(songkit::EscapeForMessage("songs/\x1b[31mred" + forty + forty), "songs/\\x1b[31mred" + forty + forty);
}

TEST(HexByte, TwoUpperCaseDigits) {
  EXPECT_EQ(songkit::HexByte(0x00), "0x00");
  EXPECT_EQ(songkit::HexByte(0x0c), "0x0C");
  EXPECT_EQ(songkit::HexByte(0xff), "0xFF");
}

// Every face names a fault after its input this one way: at a line, at an offset, or neither.
TEST(FaultMessage, PutsTheNameAndThePlaceBeforeTheWords) {
  struct Case {
    songkit::SongFault fault;
    std::string name, message;
  };
  const std::vector<Case> cases = {
      {{"unknown word 'x'", 12}, "tune.txt", "tune.txt:12: unknown word 'x'"},
      {{"unknown word 'x'", 12}, "", "line 12: unknown word 'x'"},
      {{"no MThd chunk", songkit::kNoLine, 0}, "<stdin>", "<stdin>: offset 0: no MThd chunk"},
      {{"no MThd chunk", songkit::kNoLine, 14}, "", "offset 14: no MThd chunk"},
      {{"out of memory"}, "a.sng", "a.sng: out of memory"},
      {{"out of memory"}, "", "out of memory"},
      {songkit::LargerThanLimit(1024), "big.mid", "big.mid: larger than 1024 bytes"},
  };
  // Offset 0 is a place like any other and is printed; only a fault with neither line nor offset
  // goes without one.
  for (const Case& c : cases) EXPECT_EQ(songkit::FaultMessage(c.fault, c.name), c.message);
  EXPECT_EQ(songkit::LargerThanMessage("big.mid", 1024), "big.mid: larger than 1024 bytes");
}

}  // namespace
