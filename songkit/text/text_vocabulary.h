#pragma once
// The words of the song text: durations, keys, time signatures, note names, note
// flags, numbers, hex bytes and quoted byte strings. The disassembler writes them and
// the assembler reads them back, so each pair below stays in step.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace songkit {

// The first word of each kind of line.
inline constexpr std::string_view kTitleWord = "title";
inline constexpr std::string_view kTrackWord = "track";  // also names a note's track nibble
inline constexpr std::string_view kSpareMaskBitWord = "mask-bit-15";
inline constexpr std::string_view kWordWord = "word";
inline constexpr std::string_view kLeadWord = "lead";
inline constexpr std::string_view kGapWord = "gap";
inline constexpr std::string_view kLengthWord = "length";
inline constexpr std::string_view kGroupEndWord = "--";
inline constexpr std::string_view kKeyWord = "key";
inline constexpr std::string_view kTempoWord = "tempo";
inline constexpr std::string_view kBarWord = "bar";
inline constexpr std::string_view kTimeWord = "time";
inline constexpr std::string_view kLoudnessWord = "loudness";
inline constexpr std::string_view kRepeatStartWord = "repeat-start";
inline constexpr std::string_view kRepeatEndWord = "repeat-end";
inline constexpr std::string_view kSongEndWord = "song-end";
inline constexpr std::string_view kNoSongEndWord = "no-song-end";
inline constexpr std::string_view kTrailingWord = "trailing";
inline constexpr std::string_view kRestWord = "rest";

// Words inside a line.
inline constexpr std::string_view kChannelWord = "channel";
inline constexpr std::string_view kOctaveWord = "octave";
inline constexpr std::string_view kPatchWord = "patch";
inline constexpr std::string_view kOnWord = "on";
inline constexpr std::string_view kOffWord = "off";
inline constexpr std::string_view kSkipWord = "skip";

// Bit 15 of the track mask belongs to no track.
inline constexpr std::uint16_t kSpareMaskBit = 0x8000;
// Hex rows (lead, gap, trailing) hold at most this many bytes.
inline constexpr std::int32_t kBytesPerRow = 16;

// Duration words: the table names, lower case, spaces written as '-'. Codes without
// a name of their own (0, 2, 19, 21 to 31) are written as their number.
struct DurationWord {
  std::int32_t code;
  std::string_view word;
};
inline constexpr DurationWord kDurationWords[] = {
    {1, "32nd-trip"},   {3, "thirtysecond"},   {4, "16th-trip"},      {5, "dotted-ts"},
    {6, "sixteenth"},   {7, "8th-trip"},       {8, "dotted-sixteenth"}, {9, "eighth"},
    {10, "1/4-trip"},   {11, "dotted-eighth"}, {12, "quarter"},       {13, "1/2-trip"},
    {14, "dotted-quarter"}, {15, "half"},      {16, "whole-trip"},    {17, "dotted-half"},
    {18, "whole"},      {20, "dotted-whole"},
};
// The table spells code 17 "Dptted Half"; that spelling is read as well.
inline constexpr std::string_view kDurationMisspelling = "dptted-half";
inline constexpr std::int32_t kDurationCodeLimit = 32;  // five bits

// Note flag words, in the order the disassembler writes them.
inline constexpr std::string_view kTieBeginWord = "tie-begin";
inline constexpr std::string_view kTieEndWord = "tie-end";
inline constexpr std::string_view kAccentWord = "accent";
inline constexpr std::string_view kAccidentalWords[] = {"", "natural", "sharp", "flat"};
inline constexpr std::string_view kFirstBit7Word = "bit7";
inline constexpr std::string_view kNoteBit7Word = "note-bit7";

// "quarter" for code 12, "19" for a code without a name.
std::string DurationText(std::int32_t code);
// "quarter" for code 12, empty for a code without a name.
std::string_view DurationWordOf(std::int32_t code);
// Key code 1 to 15 by its name (GMAJ), any other code as its number.
std::string KeyText(std::int32_t keyCode);
// Time code 1 to 7 by its name (4/4), any other code as its number.
std::string TimeText(std::int32_t timeCode);

// Reads a duration word or code 0 to 31; false when `word` is neither.
bool ParseDuration(std::string_view word, std::int32_t* code);
// Reads a key name (any letter case) or a code 0 to 255.
bool ParseKey(std::string_view word, std::int32_t* keyCode);
// Reads a time name or a code -128 to 127.
bool ParseTime(std::string_view word, std::int32_t* timeCode);
// Reads a note name as the programs print them (C#5, any letter case) into 0 to 127.
bool ParseNoteName(std::string_view word, std::int32_t* note);

// A decimal number with an optional sign, or 0x and hex digits.
bool ParseNumber(std::string_view word, std::int64_t* value);
// One byte as one or two hex digits, without 0x.
bool ParseHexByte(std::string_view word, std::uint8_t* value);
// "4d 54 00" for the bytes given.
std::string HexBytesText(std::span<const std::uint8_t> bytes);

// A byte string in double quotes: printable ASCII as it stands, '"' and '\' escaped
// with '\', every other byte as \xHH.
std::string QuotedText(std::span<const std::uint8_t> bytes);

bool EqualsIgnoringCase(std::string_view a, std::string_view b);

}  // namespace songkit
