/*
 * Builds the header of a WAV file in a fixed array, field by field in file order.
 */
#include "render/wav_file.h"

namespace sngtool {
namespace {

constexpr std::uint16_t kPcmFormat = 1;
constexpr std::uint16_t kBitsPerSample = 16;

// Nothing checks `at` against the array: the fields written must add up to kWavHeaderSize.
struct HeaderWriter {
  std::array<std::uint8_t, kWavHeaderSize> bytes{};
  std::size_t at = 0;

  // Four letters and the terminator: a literal of another length does not compile.
  void Tag(const char (&tag)[5]) {
    for (int i = 0; i < 4; ++i) bytes[at++] = static_cast<std::uint8_t>(tag[i]);
  }
  void LittleEndian(std::uint32_t value, int size) {
    for (int i = 0; i < size; ++i) bytes[at++] = static_cast<std::uint8_t>(value >> (8 * i));
  }
};

}  // namespace

std::array<std::uint8_t, kWavHeaderSize> WavHeader(std::int64_t frames) {
  // The cast keeps 32 bits, hence the limit on `frames`. One second, 44,100 frames, gives 176,400
  // bytes here and 176,436 in the RIFF size.
  const auto dataSize = static_cast<std::uint32_t>(frames * kWavBytesPerFrame);
  HeaderWriter header;
  header.Tag("RIFF");
  header.LittleEndian(static_cast<std::uint32_t>(kWavHeaderSize - 8) + dataSize, 4);
  header.Tag("WAVE");
  header.Tag("fmt ");
  header.LittleEndian(16, 4);  // the size of the PCM format chunk
  header.LittleEndian(kPcmFormat, 2);
  header.LittleEndian(kWavChannels, 2);
  header.LittleEndian(kWavSampleRate, 4);
  header.LittleEndian(kWavSampleRate * kWavBytesPerFrame, 4);  // bytes per second
  header.LittleEndian(kWavBytesPerFrame, 2);                   // block align
  header.LittleEndian(kBitsPerSample, 2);
  header.Tag("data");
  header.LittleEndian(dataSize, 4);
  return header.bytes;
}

}  // namespace sngtool
