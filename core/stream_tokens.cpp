#include "stream_tokens.h"

#include <cstdio>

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

void NoteName(char* buffer, std::size_t bufferSize, std::int32_t note) {
  // Callers pass 0..127; the mask keeps the table index in range whatever they pass.
  const std::int32_t number = note & kNoteMask;
  std::snprintf(buffer, bufferSize, "%s%d", NoteNames[number % 12], number / 12);
}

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

Token ReadToken(const std::uint8_t*& cursor, const std::uint8_t* end) {
  Token token{};
  if (cursor >= end) {
    token.kind = TokenKind::EndOfData;
    cursor = end;
    return token;
  }
  const std::uint8_t first = cursor[0];
  const std::int32_t length = TokenLength(first);
  if (end - cursor < length) {
    token.kind = TokenKind::EndOfData;
    cursor = end;
    return token;
  }
  token.kind = TokenKindOf(first);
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
