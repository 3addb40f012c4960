// A song's text on any bytes: the bytes disassemble to a text that assembles back to the
// same bytes, with the same lines; as a text they either assemble (and what they build
// round-trips too) or are refused with an error at a line. As a gain (render --gain, the
// page's gain) they are read or refused with a reason, and a gain read is in its range.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <string>
#include <string_view>

#include "songkit/sound.h"
#include "songkit/text.h"

namespace {

void RequireRoundTrip(std::span<const std::uint8_t> bytes) {
  const std::string text = songkit::Disassemble(bytes);
  const songkit::AssembleResult back = songkit::Assemble(text);
  if (back.fault) {
    std::fprintf(stderr, "the disassembled text does not assemble: %s\n", songkit::FaultMessage(*back.fault).c_str());
    std::abort();
  }
  if (back.bytes.size() != bytes.size() || !std::equal(bytes.begin(), bytes.end(), back.bytes.begin())) {
    std::fprintf(stderr, "the round trip changed the bytes (%zu in, %zu out)\n", bytes.size(), back.bytes.size());
    std::abort();
  }
  if (!(back.lines == songkit::DisassemblyLines(bytes))) {
    std::fprintf(stderr, "the assembler and the disassembler tell different lines\n");
    std::abort();
  }
}

void RequireGainReadOrRefused(std::string_view text) {
  const songkit::GainReading read = songkit::ReadGain(text);
  const songkit::SoundGain& gain = read.gain;
  if (read.fault ? read.fault->message.empty() : !gain.normalize && !(std::abs(gain.decibels) <= songkit::kLargestGainDecibels)) {
    std::fprintf(stderr, "a gain out of its range, or refused without a reason\n");
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> bytes(data, size);
  RequireRoundTrip(bytes);
  RequireGainReadOrRefused(std::string_view(reinterpret_cast<const char*>(data), size));
  const songkit::AssembleResult song = songkit::Assemble(std::string_view(reinterpret_cast<const char*>(data), size));
  if (!song.fault) {
    RequireRoundTrip(song.bytes);
  } else if (song.fault->line < 1 || song.fault->message.empty()) {
    std::fprintf(stderr, "an error without a line or a message\n");
    std::abort();
  }
  return 0;
}
