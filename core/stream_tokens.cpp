/*
 * Cuts the song's byte stream into tokens and turns numeric codes into ticks and printable names.
 * ReadToken drives the parsing: the first byte picks a kind, the kind fixes the length, and only
 * then are the operand or note fields decoded from the copied bytes. The lookups by duration, key
 * and time code check their range first and answer an unknown code with a fallback. Note names
 * come from a table computed at compile time, which both NoteName overloads copy from.
 */
#include "stream_tokens.h"

#include <cstring>

namespace core {

std::int32_t DurationTicks(std::int32_t durationCode) {
  if (durationCode < 0 || durationCode >= kDurationCodeCount) return 0;
  return DurationTable[durationCode].ticks;
}

const char* DurationName(std::int32_t durationCode) {
  if (durationCode < 0 || durationCode >= kDurationCodeCount) return "NA";
  return DurationTable[durationCode].name;
}

const char* KeySignatureName(std::int32_t keyCode) {
  if (keyCode < 0 || keyCode >= kKeyCodeCount) return "ERROR";
  return KeySignatureNames[keyCode];
}

const char* TimeSignatureName(std::int32_t timeCode) {
  if (timeCode < 0 || timeCode >= kTimeCodeCount) return "NA";
  return TimeSignatureNames[timeCode];
}

namespace {

// The text of every note number, "%s%d" of its name and octave, made once.
struct NoteTexts {
  char text[128][kNoteNameSize];
  std::uint8_t length[128];
};

// Builds the table without snprintf, which cannot run at compile time. Number 60 takes name 0 and
// octave 5; number 127 takes name 7 and octave 10, the one octave that needs two digits.
constexpr NoteTexts MakeNoteTexts() {
  NoteTexts texts{};
  for (std::int32_t number = 0; number < 128; ++number) {
    std::uint8_t length = 0;
    for (const char* name = NoteNames[number % 12]; *name != '\0'; ++name) texts.text[number][length++] = *name;
    const std::int32_t octave = number / 12;
    if (octave >= 10) texts.text[number][length++] = static_cast<char>('0' + octave / 10);
    texts.text[number][length++] = static_cast<char>('0' + octave % 10);
    texts.length[number] = length;
  }
  return texts;
}

constexpr NoteTexts kNoteTexts = MakeNoteTexts();

}  // namespace

void NoteName(char* buffer, std::size_t bufferSize, std::int32_t note) {
  if (bufferSize == 0) return;
  // Callers pass 0..127; the mask keeps the table index in range whatever they pass.
  const std::int32_t number = note & kNoteMask;
  std::size_t length = kNoteTexts.length[number];
  if (length >= bufferSize) length = bufferSize - 1;  // cut to the buffer, as snprintf would
  std::memcpy(buffer, kNoteTexts.text[number], length);
  buffer[length] = '\0';
}

// The next call overwrites the returned text, so code that needs two names at once must use the
// overload with its own buffer.
const char* NoteName(std::int32_t note) {
  static char text[kNoteNameSize];
  NoteName(text, sizeof text, note);
  return text;
}

NoteFields DecodeNote(std::uint8_t first, std::uint8_t second, std::uint8_t third) {
  NoteFields fields{};
  fields.trackNibble = first & kTrackNibbleMask;
  fields.rest = (first & kRestBit) != 0;
  fields.tieEnd = (first & kTieEndBit) != 0;
  fields.tieBegin = (first & kTieBeginBit) != 0;
  fields.durationCode = second & kDurationMask;
  fields.accent = (second & kAccentBit) != 0;
  // The shift leaves the byte's top two bits, a value from 0 to 3.
  fields.accidental = second >> 6;
  fields.note = third & kNoteMask;
  return fields;
}

TokenKind TokenKindOf(std::uint8_t first) {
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
    // Any first byte that is not a listed control byte starts a note, so no byte is rejected as
    // unknown.
    default: return TokenKind::Note;
  }
}

std::int32_t TokenLength(std::uint8_t first) {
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

// Moves the caller's cursor past the token it returns. At the end it leaves the cursor on `end`,
// so further calls keep giving EndOfData.
Token ReadToken(const std::uint8_t*& cursor, const std::uint8_t* end) {
  Token token{};
  if (cursor >= end) {
    token.kind = TokenKind::EndOfData;
    cursor = end;
    return token;
  }
  const std::uint8_t first = cursor[0];
  const std::int32_t length = TokenLength(first);
  // A token cut off by the end counts as end of data: a note's first byte with only one byte after
  // it is dropped, not decoded from bytes beyond the buffer.
  if (end - cursor < length) {
    token.kind = TokenKind::EndOfData;
    cursor = end;
    return token;
  }
  token.kind = TokenKindOf(first);
  token.length = length;
  for (std::int32_t i = 0; i < length; ++i) token.bytes[i] = cursor[i];
  cursor += length;

  // Operands cast to int8_t are signed, so byte 0xFF reads as -1 there. Loudness and key signature
  // take their third byte and skip the second.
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
