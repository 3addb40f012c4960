#pragma once
// The WAV files render writes: RIFF/WAVE, 16-bit PCM, 44.1 kHz, two channels.
#include <array>
#include <cstddef>
#include <cstdint>

namespace sngtool {

inline constexpr std::int32_t kWavSampleRate = 44100;
inline constexpr std::int32_t kWavChannels = 2;
inline constexpr std::int32_t kWavBytesPerFrame = kWavChannels * 2;
inline constexpr std::size_t kWavHeaderSize = 44;

// The RIFF chunk's size is a 32-bit count of what follows its first 8 bytes.
inline constexpr std::int64_t kLargestWavFrames = (std::int64_t{0xFFFFFFFF} - (kWavHeaderSize - 8)) / kWavBytesPerFrame;

// The header of a file of `frames` frames (at most kLargestWavFrames), which follow it
// as interleaved little-endian samples, left then right.
std::array<std::uint8_t, kWavHeaderSize> WavHeader(std::int64_t frames);

}  // namespace sngtool
