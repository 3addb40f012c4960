#pragma once
// Layout of a song file: a fixed header region, then the event stream.
#include <cstdint>

namespace core {

inline constexpr std::int32_t kTrackCount = 15;
inline constexpr std::int32_t kTrackNameLength = 10;
inline constexpr std::int32_t kTrackNamesOffset = 280;
inline constexpr std::int32_t kChannelRangeOffset = 430;
inline constexpr std::int32_t kPatchOffset = 445;
inline constexpr std::int32_t kGapOffset = 460;
inline constexpr std::int32_t kTitleOffset = 480;
inline constexpr std::int32_t kTitleFieldLength = 32;
inline constexpr std::int32_t kHeaderWordsOffset = 512;
inline constexpr std::int32_t kHeaderWordCount = 4;
inline constexpr std::int32_t kStreamOffset = 520;

// The largest song file the programs load: sizes are signed 32-bit counts, and the
// context and slots share one block with the bytes.
inline constexpr std::int32_t kLargestSongFile = 0x7FFFFFFF - (1 << 20);

inline constexpr std::int32_t kOctaveTable[] = {0, -24, -12, 0, 12, 24};
inline constexpr std::int32_t kOctaveTableSize = 6;

// Exchanges the two bytes of a 16-bit word (the header stores its words big-endian).
std::uint16_t SwapBytes16(std::uint16_t value);

// The header word at `offset` as stored: first byte low, second byte high.
std::uint16_t ReadStoredWord(const std::uint8_t* fileBytes, std::int32_t offset);
// The header word at `offset`, big-endian, as its value.
std::uint16_t ReadHeaderWord(const std::uint8_t* fileBytes, std::int32_t offset);

// The parts of a track's channel/range byte.
std::int32_t ChannelOf(std::int8_t channelRange);
std::int32_t OctaveCodeOf(std::int8_t channelRange);
// Transposition in semitones for an octave code; codes without a table entry give 0.
std::int32_t OctaveTranspose(std::int32_t octaveCode);

}  // namespace core
