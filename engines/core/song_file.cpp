/*
 * Decodes header words and the packed channel/range byte by plain arithmetic, without bounds
 * checks on the offsets.
 */
#include "core/song_file.h"

namespace core {

std::uint16_t SwapBytes16(std::uint16_t value) {
  return static_cast<std::uint16_t>((value << 8) | (value >> 8));
}

std::uint16_t ReadStoredWord(const std::uint8_t* fileBytes, std::int32_t offset) {
  return static_cast<std::uint16_t>(fileBytes[offset] | (fileBytes[offset + 1] << 8));
}

// Bytes 0x12 0x34 are read as 0x3412, then swapped to 0x1234.
std::uint16_t ReadHeaderWord(const std::uint8_t* fileBytes, std::int32_t offset) {
  return SwapBytes16(ReadStoredWord(fileBytes, offset));
}

// Nibbles 1 to 15 give channels 0 to 14; nibble 0 wraps to 15.
std::int32_t ChannelOf(std::int8_t channelRange) { return ((channelRange & 0x0F) - 1) & 0x0F; }

// The shift keeps the sign: 0x90 gives -7, which OctaveTranspose maps to 0.
std::int32_t OctaveCodeOf(std::int8_t channelRange) { return channelRange >> 4; }

std::int32_t OctaveTranspose(std::int32_t octaveCode) {
  if (octaveCode < 0 || octaveCode >= kOctaveTableSize) return 0;
  return kOctaveTable[octaveCode];
}

}  // namespace core
