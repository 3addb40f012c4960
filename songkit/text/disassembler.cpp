#include "songkit/text.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdio>

#include "core/song_file.h"
#include "core/stream_tokens.h"
#include "text_vocabulary.h"
#include "token_line.h"

namespace songkit {
namespace {

using Header = std::array<std::uint8_t, core::kStreamOffset>;

// What a text's length is, about, for each byte of its song: most lines are notes.
constexpr std::size_t kTextBytesPerSongByte = 11;

// Writes the text, or only counts its lines when `text` is null, and notes where the
// lines stand in the file when `lines` is given.
struct TextWriter {
  std::string* text;
  SourceLines* lines;
  std::int32_t lineCount = 0;
};

void AppendLine(TextWriter* writer, const std::string& line) {
  ++writer->lineCount;
  if (writer->text == nullptr) return;
  *writer->text += line;
  *writer->text += '\n';
}

// A line of the stream that writes the bytes from `offset` on; `writeLine` appends it
// to the text, and is only called when the text is written.
template <typename WriteLine>
void AppendStreamLine(TextWriter* writer, std::int32_t offset, WriteLine writeLine) {
  if (writer->lines != nullptr) writer->lines->stream.push_back(LinePlace{offset, writer->lineCount + 1});
  ++writer->lineCount;
  if (writer->text == nullptr) return;
  writeLine(*writer->text);
  *writer->text += '\n';
}

// A field's bytes with its trailing zeros left off: the assembler fills them in again.
std::span<const std::uint8_t> WithoutTrailingZeros(std::span<const std::uint8_t> field) {
  std::size_t length = field.size();
  while (length > 0 && field[length - 1] == 0) --length;
  return field.first(length);
}

std::string TrackLine(const Header& header, std::int32_t index) {
  const auto name = std::span<const std::uint8_t>(header).subspan(
      static_cast<std::size_t>(core::kTrackNamesOffset + core::kTrackNameLength * index), core::kTrackNameLength);
  const auto channelRange = static_cast<std::int8_t>(header[core::kChannelRangeOffset + index]);
  const auto patch = static_cast<std::int8_t>(header[core::kPatchOffset + index]);
  const bool on = (core::ReadHeaderWord(header.data(), core::kHeaderWordsOffset) >> index) & 1;
  char line[160];
  std::snprintf(line, sizeof line, "%s %-2d %-12s %s %-2d %s %-2d %s %-4d %s", kTrackWord.data(), index + 1,
                QuotedText(WithoutTrailingZeros(name)).c_str(), kChannelWord.data(), core::ChannelOf(channelRange),
                kOctaveWord.data(), core::OctaveCodeOf(channelRange), kPatchWord.data(), patch,
                (on ? kOnWord : kOffWord).data());
  return line;
}

// Rows of up to 16 bytes of an unread region, each with its file offset; all-zero rows
// are left out, so a region of zeros writes nothing.
void AppendRegionRows(TextWriter* text, std::string_view word, const Header& header, std::int32_t begin,
                      std::int32_t end) {
  for (std::int32_t row = begin; row < end; row += kBytesPerRow) {
    std::int32_t first = row;
    std::int32_t last = std::min(row + kBytesPerRow, end);
    while (first < last && header[first] == 0) ++first;
    while (last > first && header[last - 1] == 0) --last;
    if (first == last) continue;
    const auto bytes = std::span<const std::uint8_t>(header).subspan(static_cast<std::size_t>(first),
                                                                     static_cast<std::size_t>(last - first));
    AppendLine(text, std::string(word) + " " + std::to_string(first) + " " + HexBytesText(bytes));
  }
}

void AppendHeader(TextWriter* text, const Header& header) {
  const auto headerBytes = std::span<const std::uint8_t>(header);
  AppendLine(text, std::string(kTitleWord) + " " +
                       QuotedText(WithoutTrailingZeros(headerBytes.subspan(core::kTitleOffset, core::kTitleFieldLength))));
  for (std::int32_t i = 0; i < core::kTrackCount; ++i) {
    if (text->lines != nullptr) text->lines->trackLines[static_cast<std::size_t>(i)] = text->lineCount + 1;
    AppendLine(text, TrackLine(header, i));
  }
  if (core::ReadHeaderWord(header.data(), core::kHeaderWordsOffset) & kSpareMaskBit) {
    AppendLine(text, std::string(kSpareMaskBitWord));
  }
  for (std::int32_t word = 1; word < core::kHeaderWordCount; ++word) {
    const std::uint16_t value = core::ReadHeaderWord(header.data(), core::kHeaderWordsOffset + 2 * word);
    if (value == 0) continue;
    char line[40];
    std::snprintf(line, sizeof line, "%s %d 0x%04x", kWordWord.data(), word, value);
    AppendLine(text, line);
  }
  AppendRegionRows(text, kLeadWord, header, 0, core::kTrackNamesOffset);
  AppendRegionRows(text, kGapWord, header, core::kGapOffset, core::kTitleOffset);
}

void AppendSkipSuffix(std::string& line, std::uint8_t skipped) {
  if (skipped == 0) return;
  char text[24];
  std::snprintf(text, sizeof text, " %s 0x%02x", kSkipWord.data(), skipped);
  line += text;
}

// A space, then `word`.
void AppendWord(std::string& line, std::string_view word) {
  line += ' ';
  line += word;
}

void AppendNumber(std::string& line, std::int32_t number) {
  char digits[16];
  const auto written = std::to_chars(digits, digits + sizeof digits, number);
  line.append(digits, written.ptr);
}

// Written straight into the text: a song has a line like this for every note.
void AppendNoteLine(std::string& line, const core::Token& token) {
  const core::NoteFields& fields = token.note;
  if (fields.rest) {
    line += kRestWord;
    if (fields.note != 0) AppendWord(line, core::NoteName(fields.note));
  } else {
    line += core::NoteName(fields.note);
  }
  const std::string_view duration = DurationWordOf(fields.durationCode);
  if (duration.empty()) {
    line += ' ';
    AppendNumber(line, fields.durationCode);
  } else {
    AppendWord(line, duration);
  }
  AppendWord(line, kTrackWord);
  line += ' ';
  AppendNumber(line, fields.trackNibble);
  const auto addFlag = [&line](bool set, std::string_view word) {
    if (set) AppendWord(line, word);
  };
  addFlag(fields.tieBegin, kTieBeginWord);
  addFlag(fields.tieEnd, kTieEndWord);
  addFlag(fields.accent, kAccentWord);
  addFlag(fields.accidental != 0, kAccidentalWords[fields.accidental]);
  addFlag(token.bytes[0] & 0x80, kFirstBit7Word);
  addFlag(token.bytes[2] & 0x80, kNoteBit7Word);
}

// Appends the line of `token`, without its line end.
void AppendTokenLine(std::string& line, const core::Token& token) {
  const auto withOperand = [&](std::string_view word) {
    line += word;
    line += ' ';
    AppendNumber(line, token.operand);
  };
  switch (token.kind) {
    case core::TokenKind::GroupEnd: line += kGroupEndWord; return;
    case core::TokenKind::KeySignature:
      line += kKeyWord;
      AppendWord(line, KeyText(token.operand));
      AppendSkipSuffix(line, token.bytes[1]);
      return;
    case core::TokenKind::Tempo: withOperand(kTempoWord); return;
    case core::TokenKind::MeasureBar: line += kBarWord; return;
    case core::TokenKind::TimeSignature:
      line += kTimeWord;
      AppendWord(line, TimeText(token.operand));
      return;
    case core::TokenKind::Loudness:
      withOperand(kLoudnessWord);
      AppendSkipSuffix(line, token.bytes[1]);
      return;
    case core::TokenKind::RepeatStart: withOperand(kRepeatStartWord); return;
    case core::TokenKind::RepeatEnd: line += kRepeatEndWord; return;
    case core::TokenKind::SongEnd: line += kSongEndWord; return;
    case core::TokenKind::Note: AppendNoteLine(line, token); return;
    case core::TokenKind::EndOfData: return;
  }
}

}  // namespace

std::string TokenLine(const core::Token& token) {
  std::string line;
  AppendTokenLine(line, token);
  return line;
}

namespace {

void AppendTrailingRows(TextWriter* text, std::span<const std::uint8_t> bytes, std::int32_t offset) {
  for (std::size_t at = 0; at < bytes.size(); at += kBytesPerRow) {
    const std::size_t count = std::min<std::size_t>(kBytesPerRow, bytes.size() - at);
    AppendStreamLine(text, offset + static_cast<std::int32_t>(at), [&](std::string& line) {
      line += kTrailingWord;
      AppendWord(line, HexBytesText(bytes.subspan(at, count)));
    });
  }
}

void WriteText(std::span<const std::uint8_t> bytes, TextWriter* text) {
  Header header{};
  std::copy_n(bytes.begin(), std::min(bytes.size(), header.size()), header.begin());
  AppendHeader(text, header);
  if (bytes.size() < header.size()) {
    if (text->lines != nullptr) text->lines->endLine = text->lineCount + 1;
    // Formatted, not concatenated: gcc would build the word in an immediate that
    // lintian's spelling check reads as a misspelling.
    char line[40];
    std::snprintf(line, sizeof line, "%s %zu", kLengthWord.data(), bytes.size());
    AppendLine(text, line);
    return;
  }
  AppendLine(text, "");

  const std::uint8_t* cursor = bytes.data() + core::kStreamOffset;
  const std::uint8_t* const end = bytes.data() + bytes.size();
  const auto offsetOf = [&bytes](const std::uint8_t* at) { return static_cast<std::int32_t>(at - bytes.data()); };
  while (true) {
    const std::uint8_t* const tokenStart = cursor;
    const core::Token token = core::ReadToken(cursor, end);
    if (token.kind == core::TokenKind::EndOfData) {
      // The bytes ran out before a song end: what is left is a token cut short, if anything.
      if (text->lines != nullptr) text->lines->endLine = text->lineCount + 1;
      AppendLine(text, std::string(kNoSongEndWord));
      AppendTrailingRows(text, std::span<const std::uint8_t>(tokenStart, end), offsetOf(tokenStart));
      return;
    }
    if (token.kind == core::TokenKind::SongEnd && text->lines != nullptr) text->lines->endLine = text->lineCount + 1;
    AppendStreamLine(text, offsetOf(tokenStart), [&token](std::string& line) { AppendTokenLine(line, token); });
    if (token.kind == core::TokenKind::SongEnd) {
      AppendTrailingRows(text, std::span<const std::uint8_t>(cursor, end), offsetOf(cursor));
      return;
    }
  }
}

}  // namespace

std::string Disassemble(std::span<const std::uint8_t> bytes, SourceLines* lines) {
  std::string text;
  // A note's three bytes take some 30 characters: room for the whole text at once.
  text.reserve(bytes.size() * kTextBytesPerSongByte + 4096);
  if (lines != nullptr) lines->stream.reserve(bytes.size() / 3);
  TextWriter writer{&text, lines};
  WriteText(bytes, &writer);
  return text;
}

SourceLines DisassemblyLines(std::span<const std::uint8_t> bytes) {
  SourceLines lines;
  TextWriter writer{nullptr, &lines};
  WriteText(bytes, &writer);
  return lines;
}

}  // namespace songkit
