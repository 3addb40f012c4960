#pragma once
// The event stream's tokens, the code tables that name its numbers, and the
// one token reader both programs decode the stream with.
#include <cstddef>
#include <cstdint>
#include <optional>

namespace core {

enum class TokenKind : std::uint8_t {
  GroupEnd,
  KeySignature,
  Tempo,
  MeasureBar,
  TimeSignature,
  Loudness,
  RepeatStart,
  RepeatEnd,
  SongEnd,
  Note,
  EndOfData,  // the bytes ran out before a whole token
};

inline constexpr std::uint8_t kGroupEndByte = 0x00;
inline constexpr std::uint8_t kKeySignatureByte = 0x80;
inline constexpr std::uint8_t kTempoByte = 0x81;
inline constexpr std::uint8_t kMeasureBarByte = 0x82;
inline constexpr std::uint8_t kTimeSignatureByte = 0x83;
inline constexpr std::uint8_t kLoudnessByte = 0x84;
inline constexpr std::uint8_t kRepeatStartByte = 0x85;
inline constexpr std::uint8_t kRepeatEndByte = 0x86;
inline constexpr std::uint8_t kSongEndByte = 0xFF;

// Note event bits.
inline constexpr std::uint8_t kTrackNibbleMask = 0x0F;
inline constexpr std::uint8_t kRestBit = 0x10;
inline constexpr std::uint8_t kTieEndBit = 0x20;
inline constexpr std::uint8_t kTieBeginBit = 0x40;
inline constexpr std::uint8_t kDurationMask = 0x1F;
inline constexpr std::uint8_t kAccentBit = 0x20;
inline constexpr std::uint8_t kNoteMask = 0x7F;

struct DurationEntry {
  std::int32_t ticks;
  const char* name;
};

inline constexpr std::int32_t kTicksPerQuarter = 48;

inline constexpr DurationEntry DurationTable[] = {
    {0, "NA"},           {4, "32nd Trip"},   {0, "NA"},
    {6, "ThirtySecond"}, {8, "16th Trip"},   {9, "Dotted TS"},
    {12, "Sixteenth"},   {16, "8th Trip"},   {18, "Dotted Sixteenth"},
    {24, "Eighth"},      {32, "1/4 Trip"},   {36, "Dotted Eighth"},
    {48, "Quarter"},     {64, "1/2 Trip"},   {72, "Dotted Quarter"},
    {96, "Half"},        {128, "Whole Trip"}, {144, "Dptted Half"},
    {192, "Whole"},      {0, "NA"},          {288, "Dotted Whole"},
};
inline constexpr std::int32_t kDurationCodeCount = 21;

inline constexpr const char* KeySignatureNames[] = {
    "ERROR", "CMAJ",  "GMAJ",  "DMAJ",  "AMAJ",  "EMAJ",  "BMAJ",  "F#MAJ",
    "C#MAJ", "FMAJ",  "BbMAJ", "EbMAJ", "AbMAJ", "DbMAJ", "GbMAJ", "CbMAJ",
};
inline constexpr std::int32_t kKeyCodeCount = 16;

inline constexpr const char* TimeSignatureNames[] = {
    "NA", "2/2", "3/2", "2/4", "3/4", "4/4", "5/4", "6/8", "NA",
};
inline constexpr std::int32_t kTimeCodeCount = 9;

// The meter of a time signature code: numerator / 2^denominatorPower.
struct TimeSignatureMeter {
  std::int32_t numerator;
  std::int32_t denominatorPower;
};

// Indexed by time signature code; numerator 0 where the code names no meter ("NA").
inline constexpr TimeSignatureMeter TimeSignatureMeters[] = {
    {0, 0}, {2, 1}, {3, 1}, {2, 2}, {3, 2}, {4, 2}, {5, 2}, {6, 3}, {0, 0},
};

inline constexpr const char* NoteNames[] = {
    "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B",
};

// Lookups that stay inside their tables: codes without an entry give 0 ticks,
// "NA" (durations, time signatures) or "ERROR" (keys).
std::int32_t DurationTicks(std::int32_t durationCode);
const char* DurationName(std::int32_t durationCode);
const char* KeySignatureName(std::int32_t keyCode);
const char* TimeSignatureName(std::int32_t timeCode);
// None for codes without a meter.
std::optional<TimeSignatureMeter> TimeSignatureMeterOf(std::int32_t timeCode);

// Room for the longest note text ("G#10") and its NUL.
inline constexpr std::size_t kNoteNameSize = 8;

// Writes the text of a note number 0..127 ("%s%d", C5 for 60) into `buffer`.
void NoteName(char* buffer, std::size_t bufferSize, std::int32_t note);
// The same text in a buffer of its own, overwritten by the next call on the same thread.
const char* NoteName(std::int32_t note);

// One note event's fields, taken from its three bytes.
struct NoteFields {
  std::int32_t trackNibble;
  std::int32_t rest;
  std::int32_t tieEnd;
  std::int32_t tieBegin;
  std::int32_t durationCode;
  std::int32_t accent;
  std::int32_t accidental;  // 0..3
  std::int32_t note;        // 0..127
};

// Inline, as every reader of the stream decodes every token with them.
inline NoteFields DecodeNote(std::uint8_t first, std::uint8_t second, std::uint8_t third) {
  NoteFields fields{};
  fields.trackNibble = first & kTrackNibbleMask;
  fields.rest = (first & kRestBit) != 0;
  fields.tieEnd = (first & kTieEndBit) != 0;
  fields.tieBegin = (first & kTieBeginBit) != 0;
  fields.durationCode = second & kDurationMask;
  fields.accent = (second & kAccentBit) != 0;
  fields.accidental = second >> 6;
  fields.note = third & kNoteMask;
  return fields;
}

struct Token {
  TokenKind kind;
  std::int32_t length;       // bytes the token took: 1 to 3, 0 at the end of data
  std::uint8_t bytes[3];     // the token's bytes as they stand, skipped ones included
  std::int32_t operand;      // a control token's operand, read unsigned or signed as its kind says
  NoteFields note;           // a note event's fields
};

constexpr TokenKind TokenKindOf(std::uint8_t first) {
  switch (first) {
    case kGroupEndByte: return TokenKind::GroupEnd;
    case kKeySignatureByte: return TokenKind::KeySignature;
    case kTempoByte: return TokenKind::Tempo;
    case kMeasureBarByte: return TokenKind::MeasureBar;
    case kTimeSignatureByte: return TokenKind::TimeSignature;
    case kLoudnessByte: return TokenKind::Loudness;
    case kRepeatStartByte: return TokenKind::RepeatStart;
    case kRepeatEndByte: return TokenKind::RepeatEnd;
    case kSongEndByte: return TokenKind::SongEnd;
    default: return TokenKind::Note;
  }
}

// The number of bytes (first byte included) of the token that starts with `first`.
constexpr std::int32_t TokenLength(std::uint8_t first) {
  switch (TokenKindOf(first)) {
    case TokenKind::KeySignature:
    case TokenKind::Loudness:
    case TokenKind::Note: return 3;
    case TokenKind::Tempo:
    case TokenKind::TimeSignature:
    case TokenKind::RepeatStart: return 2;
    default: return 1;
  }
}

// Decodes the token at `cursor` and moves the cursor past it. Never reads at or past
// `end`: when no byte is left, or the token is cut short by the end, the result is
// EndOfData and the cursor stands at `end` (the cut token's bytes are dropped).
inline Token ReadToken(const std::uint8_t*& cursor, const std::uint8_t* end) {
  Token token{};
  const std::int32_t length = cursor < end ? TokenLength(cursor[0]) : 1;
  if (end - cursor < length) {
    token.kind = TokenKind::EndOfData;
    cursor = end;
    return token;
  }
  token.kind = TokenKindOf(cursor[0]);
  token.length = length;
  for (std::int32_t i = 0; i < length; ++i) token.bytes[i] = cursor[i];
  cursor += length;

  switch (token.kind) {
    case TokenKind::KeySignature: token.operand = token.bytes[2]; break;
    case TokenKind::Tempo: token.operand = token.bytes[1]; break;
    case TokenKind::TimeSignature:
    case TokenKind::RepeatStart: token.operand = static_cast<std::int8_t>(token.bytes[1]); break;
    case TokenKind::Loudness: token.operand = static_cast<std::int8_t>(token.bytes[2]); break;
    case TokenKind::Note: token.note = DecodeNote(token.bytes[0], token.bytes[1], token.bytes[2]); break;
    default: break;
  }
  return token;
}

}  // namespace core
