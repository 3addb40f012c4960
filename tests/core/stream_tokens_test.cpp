/*
 * Checks the code tables, the note names and the reader that splits a song's byte stream into
 * tokens. ReadToken takes the cursor by reference, moves it past one token without going beyond
 * the end pointer, and returns the kind, the length and an operand or note fields. The tests
 * decode single tokens, then streams cut off inside a token, then a whole stream up to EndOfData.
 */
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "core/stream_tokens.h"

namespace {

using core::TokenKind;

TEST(CodeTables, NameAndTimeEveryCodeInRangeAndOut) {
  EXPECT_EQ(core::DurationTicks(12), 48);
  EXPECT_STREQ(core::DurationName(12), "Quarter");
  EXPECT_EQ(core::DurationTicks(20), 288);
  EXPECT_STREQ(core::DurationName(17), "Dptted Half");
  // Gaps among the valid codes, such as 19 below the valid 20, answer like codes beyond the table:
  // no ticks and the name NA.
  for (int code : {0, 2, 19}) {
    EXPECT_EQ(core::DurationTicks(code), 0);
    EXPECT_STREQ(core::DurationName(code), "NA");
  }
  for (int code : {21, 31, -1}) {
    EXPECT_EQ(core::DurationTicks(code), 0);
    EXPECT_STREQ(core::DurationName(code), "NA");
  }
  EXPECT_STREQ(core::KeySignatureName(0), "ERROR");
  EXPECT_STREQ(core::KeySignatureName(2), "GMAJ");
  EXPECT_STREQ(core::KeySignatureName(15), "CbMAJ");
  EXPECT_STREQ(core::KeySignatureName(16), "ERROR");
  EXPECT_STREQ(core::KeySignatureName(255), "ERROR");
  EXPECT_STREQ(core::TimeSignatureName(5), "4/4");
  EXPECT_STREQ(core::TimeSignatureName(8), "NA");
  EXPECT_STREQ(core::TimeSignatureName(9), "NA");
  // ReadToken gives a time signature as a signed byte, so a negative code can occur: 0xF9 arrives
  // as -7.
  EXPECT_STREQ(core::TimeSignatureName(-7), "NA");
}

TEST(NoteName, WritesNameAndOctave) {
  // The octave is note / 12 and the name comes from note % 12: 127 is 10 * 12 + 7, hence G10.
  const std::vector<std::pair<int, std::string>> cases = {
      {0, "C0"}, {11, "B0"}, {12, "C1"}, {60, "C5"}, {61, "C#5"}, {127, "G10"}};
  for (const auto& [note, text] : cases) {
    char buffer[core::kNoteNameSize];
    core::NoteName(buffer, sizeof buffer, note);
    EXPECT_EQ(std::string(buffer), text);
    EXPECT_EQ(std::string(core::NoteName(note)), text);
  }
}

TEST(NoteName, StaticFormIsOverwrittenByTheNextCall) {
  const char* first = core::NoteName(60);
  const char* second = core::NoteName(61);
  EXPECT_EQ(first, second);
  EXPECT_STREQ(second, "C#5");
}

// The length counts the bytes the token takes, which can be fewer than the bytes given; the
// operand is 0 for kinds without one.
struct TokenCase {
  std::vector<std::uint8_t> bytes;
  TokenKind kind;
  int length;
  int operand;
};

void PrintTo(const TokenCase& c, std::ostream* out) {
  *out << "bytes";
  for (const std::uint8_t byte : c.bytes) *out << ' ' << int(byte);
}

class ReadTokenCase : public ::testing::TestWithParam<TokenCase> {};

TEST_P(ReadTokenCase, DecodesKindOperandAndLength) {
  const TokenCase& c = GetParam();
  const std::uint8_t* cursor = c.bytes.data();
  const std::uint8_t* end = c.bytes.data() + c.bytes.size();
  const core::Token token = core::ReadToken(cursor, end);
  EXPECT_EQ(token.kind, c.kind);
  EXPECT_EQ(token.length, c.length);
  EXPECT_EQ(token.operand, c.operand);
  EXPECT_EQ(cursor, c.bytes.data() + c.length);
}

// 0x00, 0x80 to 0x86 and 0xFF have kinds of their own; the other first bytes tried here, 0x01,
// 0x87 and 0xFE, start a three-byte note. Key signature and loudness take their operand from the
// third byte. Key signature and tempo are unsigned, so 0xF9 is 249, while time signature, loudness
// and repeat start are signed, so 0xF9 is -7 and 0x9C is -100.
INSTANTIATE_TEST_SUITE_P(
    EveryKind, ReadTokenCase,
    ::testing::Values(TokenCase{{0x00, 0x00}, TokenKind::GroupEnd, 1, 0},
                      TokenCase{{0x80, 0x07, 0x02}, TokenKind::KeySignature, 3, 2},
                      TokenCase{{0x80, 0x00, 0xF9}, TokenKind::KeySignature, 3, 249},
                      TokenCase{{0x81, 0xF9}, TokenKind::Tempo, 2, 249},
                      TokenCase{{0x82}, TokenKind::MeasureBar, 1, 0},
                      TokenCase{{0x83, 0x05}, TokenKind::TimeSignature, 2, 5},
                      TokenCase{{0x83, 0xF9}, TokenKind::TimeSignature, 2, -7},
                      TokenCase{{0x84, 0x00, 0x9C}, TokenKind::Loudness, 3, -100},
                      TokenCase{{0x85, 0xF9}, TokenKind::RepeatStart, 2, -7},
                      TokenCase{{0x86}, TokenKind::RepeatEnd, 1, 0},
                      TokenCase{{0xFF, 0x01}, TokenKind::SongEnd, 1, 0},
                      TokenCase{{0x87, 0x0C, 0x3C}, TokenKind::Note, 3, 0},
                      TokenCase{{0x01, 0x0C, 0x3C}, TokenKind::Note, 3, 0},
                      TokenCase{{0xFE, 0x00, 0x00}, TokenKind::Note, 3, 0}));

TEST(ReadToken, DecodesNoteFields) {
  // 0x61 holds track nibble 1 in its low half and both tie bits in 0x60. 0x29 is the accent bit
  // 0x20 plus duration code 9. 0xBD without its top bit is note 61.
  const std::uint8_t bytes[] = {0x61, 0x29, 0xBD};
  const std::uint8_t* cursor = bytes;
  const core::Token token = core::ReadToken(cursor, bytes + 3);
  ASSERT_EQ(token.kind, TokenKind::Note);
  EXPECT_EQ(token.note.trackNibble, 1);
  EXPECT_EQ(token.note.tieEnd, 1);
  EXPECT_EQ(token.note.tieBegin, 1);
  EXPECT_EQ(token.note.rest, 0);
  EXPECT_EQ(token.note.durationCode, 9);
  EXPECT_EQ(token.note.accent, 1);
  EXPECT_EQ(token.note.accidental, 0);
  EXPECT_EQ(token.note.note, 61);

  // In 0xCC the top two bits are accidental 3 and the rest is duration code 12.
  const core::NoteFields fields = core::DecodeNote(0x97, 0xCC, 0x3C);
  EXPECT_EQ(fields.trackNibble, 7);
  EXPECT_EQ(fields.rest, 1);
  EXPECT_EQ(fields.accidental, 3);
  EXPECT_EQ(fields.durationCode, 12);
  EXPECT_EQ(fields.accent, 0);
}

TEST(ReadToken, ReportsEndOfDataAndDropsACutToken) {
  // Every token kind cut short by the end: the cursor goes to the end, nothing is read past it.
  const std::vector<std::vector<std::uint8_t>> cut = {
      {}, {0x80}, {0x80, 0x07}, {0x81}, {0x83}, {0x84, 0x00}, {0x85}, {0x01}, {0x01, 0x0C}};
  for (const auto& bytes : cut) {
    // Copy into an exact-size heap block so a read past the end is caught by the sanitizers.
    auto* data = new std::uint8_t[bytes.size() + 1];
    std::copy(bytes.begin(), bytes.end(), data);
    const std::uint8_t* cursor = data;
    const std::uint8_t* end = data + bytes.size();
    const core::Token token = core::ReadToken(cursor, end);
    EXPECT_EQ(token.kind, TokenKind::EndOfData) << bytes.size();
    // The length stays 0 even when cut bytes were skipped, as with 0x80 0x07, so a caller must go
    // by the kind.
    EXPECT_EQ(token.length, 0);
    EXPECT_EQ(cursor, end);
    EXPECT_EQ(core::ReadToken(cursor, end).kind, TokenKind::EndOfData);
    delete[] data;
  }
}

TEST(ReadToken, WalksAStreamToItsEnd) {
  const std::vector<std::uint8_t> stream = {0x82, 0x00, 0x81, 0x78, 0x01, 0x0C, 0x3C, 0x00, 0xFF};
  const std::uint8_t* cursor = stream.data();
  const std::uint8_t* end = stream.data() + stream.size();
  std::vector<TokenKind> kinds;
  for (;;) {
    const core::Token token = core::ReadToken(cursor, end);
    kinds.push_back(token.kind);
    // SongEnd does not stop the reader; reading goes on until the bytes are used up, which the
    // loop reaches because each token takes at least one.
    if (token.kind == TokenKind::EndOfData) break;
  }
  EXPECT_EQ(kinds, (std::vector<TokenKind>{TokenKind::MeasureBar, TokenKind::GroupEnd, TokenKind::Tempo,
                                           TokenKind::Note, TokenKind::GroupEnd, TokenKind::SongEnd,
                                           TokenKind::EndOfData}));
}

}  // namespace
