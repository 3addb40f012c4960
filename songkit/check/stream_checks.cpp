/*
 * Walks the token stream once, up to the song-end mark or the end of the data, and reports what is
 * wrong whatever the playing state. Findings go through AddProblem, which narrows them to the
 * programs both asked for and concerned, and drops those left with none. Sounding notes also set a
 * bit for their track nibble, and after the walk these bits choose which channel-range bytes have
 * their octave code checked.
 */
#include "check/stream_checks.h"

#include <algorithm>
#include <array>

#include "core/song_file.h"
#include "core/stream_tokens.h"

namespace songkit {
namespace {

using enum ProblemKind;

constexpr std::int32_t kFirstKeyCode = 1;  // code 0 is named ERROR
constexpr std::int32_t kFirstTimeCode = 1;
constexpr std::int32_t kLastTimeCode = 7;  // code 8 is named NA
constexpr std::int32_t kPlayingRepeatCount = 1;
// Keeps the shift that marks a nibble within 0 to 15, inside the 32-bit mask.
constexpr std::int32_t kTrackNibbles = 16;

// The program is left unset for AddProblem to fill in, and no tick is set because nothing is
// played.
SongProblem StaticProblem(ProblemKind kind, std::int32_t offset, std::int32_t value) {
  SongProblem problem;
  problem.kind = kind;
  problem.offset = offset;
  problem.value = value;
  return problem;
}

void CheckNote(const core::Token& token, std::int32_t offset, CheckProgram target, std::vector<SongProblem>* problems) {
  const core::NoteFields& fields = token.note;
  if (core::DurationTicks(fields.durationCode) != 0) return;
  // Zero ticks has two meanings: a code inside the duration table is an entry that lasts no time,
  // while one at or past kDurationCodeCount has no entry.
  SongProblem problem = StaticProblem(fields.durationCode < core::kDurationCodeCount ? ZeroDuration : UnknownDuration,
                                      offset, fields.durationCode);
  problem.track = static_cast<std::int8_t>(fields.trackNibble);
  problem.note = static_cast<std::int16_t>(fields.note);
  problem.rest = fields.rest != 0;
  AddProblem(problems, target, CheckProgram::Both, problem);
}

void CheckControl(const core::Token& token, std::int32_t offset, CheckProgram target, std::vector<SongProblem>* problems) {
  switch (token.kind) {
    case core::TokenKind::Tempo:
      if (token.operand == 0) AddProblem(problems, target, CheckProgram::Both, StaticProblem(TempoZero, offset, 0));
      break;
    case core::TokenKind::KeySignature:
      // The upper bound is exclusive here but inclusive for time codes below, where 1 and 7 pass
      // and 0 and 8 are reported.
      if (token.operand < kFirstKeyCode || token.operand >= core::kKeyCodeCount) {
        AddProblem(problems, target, CheckProgram::Both, StaticProblem(UnknownKey, offset, token.operand));
      }
      break;
    case core::TokenKind::TimeSignature:
      if (token.operand < kFirstTimeCode || token.operand > kLastTimeCode) {
        AddProblem(problems, target, CheckProgram::Both, StaticProblem(UnknownTime, offset, token.operand));
      }
      break;
    case core::TokenKind::RepeatStart:
      // Every count but 1 is reported, 0 included, and for songtest alone.
      if (token.operand != kPlayingRepeatCount) {
        AddProblem(problems, target, CheckProgram::Songtest, StaticProblem(RepeatCount, offset, token.operand));
      }
      break;
    default: break;
  }
}

// Tracks that songtest plays sounding notes on, whose octave code gives no transposition.
void CheckOctaveCodes(std::span<const std::uint8_t> song, std::uint32_t nibblesPlayed, CheckProgram target,
                      std::vector<SongProblem>* problems) {
  for (std::int32_t track = 0; track < core::kTrackCount; ++track) {
    // With the mask 0b101 only tracks 0 and 2 are checked. Bits for nibbles at or above
    // kTrackCount are not looked at.
    if ((nibblesPlayed >> track & 1) == 0) continue;
    const std::size_t at = static_cast<std::size_t>(core::kChannelRangeOffset + track);
    // The byte is read as signed, so 0xFF is -1; a byte past the end of the file counts as 0.
    const auto channelRange = static_cast<std::int8_t>(at < song.size() ? song[at] : 0);
    const std::int32_t octaveCode = core::OctaveCodeOf(channelRange);
    if (octaveCode >= 0 && octaveCode < core::kOctaveTableSize) continue;
    // The problem points at the track's channel-range byte, not at a note that uses it.
    SongProblem problem = StaticProblem(OctaveCode, static_cast<std::int32_t>(at), octaveCode);
    problem.track = static_cast<std::int8_t>(track);
    AddProblem(problems, target, CheckProgram::Songtest, problem);
  }
}

}  // namespace

void AddProblem(std::vector<SongProblem>* problems, CheckProgram target, CheckProgram concerns, SongProblem problem) {
  // CommonPrograms writes the shared programs straight into the record, which is a copy, so the
  // caller's problem does not change.
  if (!CommonPrograms(target, concerns, &problem.program)) return;
  problems->push_back(problem);
}

std::int32_t CheckStream(std::span<const std::uint8_t> song, CheckProgram target,
                         std::vector<SongProblem>* problems) {
  const auto size = static_cast<std::int32_t>(song.size());
  // Too short to hold a stream, so no token is read and no octave code is checked.
  if (size < core::kStreamOffset) {
    SongProblem problem = StaticProblem(NoSongEnd, size, size);
    AddProblem(problems, target, CheckProgram::Both, problem);
    return size;
  }
  const std::uint8_t* const start = song.data();
  const std::uint8_t* const end = start + song.size();
  const std::uint8_t* cursor = start + core::kStreamOffset;
  std::uint32_t nibblesPlayed = 0;
  std::int32_t dataEnd = kSongEndFound;
  for (;;) {
    // Taken before ReadToken moves the cursor, so problems point at the token's first byte.
    const auto offset = static_cast<std::int32_t>(cursor - start);
    const core::Token token = core::ReadToken(cursor, end);
    if (token.kind == core::TokenKind::EndOfData) {
      // Where the mark should stand: before a token cut short by the end, if there is one.
      SongProblem problem = StaticProblem(NoSongEnd, offset, size);
      // The bytes of a token cut short: in a file of 100 bytes whose last token starts at 98,
      // detail is 2 and 98 is returned. If the data ends between tokens, they are 0 and 100.
      problem.detail = size - offset;
      AddProblem(problems, target, CheckProgram::Both, problem);
      dataEnd = offset;
      break;
    }
    if (token.kind == core::TokenKind::SongEnd) {
      const auto after = static_cast<std::int32_t>(cursor - start);
      // The cursor now stands just past the mark. A mark ending at 90 in a file of 100 bytes gives
      // offset 90 and value 10, and the result is still kSongEndFound.
      if (after < size) AddProblem(problems, target, CheckProgram::Both, StaticProblem(BytesAfterEnd, after, size - after));
      break;
    }
    if (token.kind == core::TokenKind::Note) {
      CheckNote(token, offset, target, problems);
      // Rests set no bit, as an octave code matters only to notes that sound.
      if (!token.note.rest && token.note.trackNibble < kTrackNibbles) nibblesPlayed |= 1u << token.note.trackNibble;
    } else {
      CheckControl(token, offset, target, problems);
    }
  }
  CheckOctaveCodes(song, nibblesPlayed, target, problems);
  return dataEnd;
}

}  // namespace songkit
