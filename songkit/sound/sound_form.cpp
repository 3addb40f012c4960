/*
 * Does the arithmetic around a WAV file: how many frames a song needs, the header that announces
 * them, how a gain is read and applied, and how a float sample becomes 16 bits. WavHeader narrows
 * its sizes to 32 bits without a test; MeasureSound is where a count over the limit becomes a
 * fault. A gain goes from its text through ReadGain to GainFactor, which gives a plain multiplier
 * of the kind WavSample takes.
 */
#include <cmath>
#include <cstdio>

#include "songkit/messages.h"
#include "songkit/midi.h"
#include "songkit/sound.h"

namespace songkit {
namespace {

constexpr std::uint16_t kPcmFormat = 1;
constexpr std::uint16_t kBitsPerSample = 16;
constexpr double kFullScaleSteps = 32767;

// Fills the header front to back. Nothing tests `at` against the array's end, so the writes of
// WavHeader must add up to the header's size: 44 bytes.
struct HeaderWriter {
  std::array<std::uint8_t, kWavHeaderSize> bytes{};
  std::size_t at = 0;

  void Tag(const char (&tag)[5]) {
    for (int i = 0; i < 4; ++i) bytes[at++] = static_cast<std::uint8_t>(tag[i]);
  }
  void LittleEndian(std::uint32_t value, int size) {
    for (int i = 0; i < size; ++i) bytes[at++] = static_cast<std::uint8_t>(value >> (8 * i));
  }
};

// "6:45:47": hours, minutes and whole seconds.
std::string ClockTime(double seconds) {
  // Cuts off the fraction: 24347.9 seconds is 6:45:47.
  const auto whole = static_cast<long long>(seconds);
  char text[32];
  std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", whole / 3600, whole / 60 % 60, whole % 60);
  return text;
}

bool EqualInAnyCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

// A decimal number with an optional sign: digits, a point and digits (either side may
// be empty, not both). No exponent, no "inf" or "nan": a gain is written plainly.
bool ReadDecimal(std::string_view text, double* value) {
  bool negative = false;
  if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
    negative = text[0] == '-';
    text.remove_prefix(1);
  }
  constexpr std::size_t kLongest = 24;  // more digits say nothing of a gain
  if (text.empty() || text.size() > kLongest) return false;
  double whole = 0;
  double scale = 0;  // of the next fraction digit, once past the point
  bool digits = false;
  for (const char c : text) {
    if (c >= '0' && c <= '9') {
      digits = true;
      // A scale of 0 also means that no point has been read, which is how a second point is
      // refused. For 3.25, `whole` goes 3, 3.2, 3.25.
      if (scale == 0) {
        whole = whole * 10 + (c - '0');
      } else {
        whole += (c - '0') * scale;
        scale /= 10;
      }
    } else if (c == '.' && scale == 0) {
      scale = 0.1;
    } else {
      return false;
    }
  }
  if (!digits) return false;
  *value = negative ? -whole : whole;
  return true;
}

}  // namespace

std::array<std::uint8_t, kWavHeaderSize> WavHeader(std::int64_t frames) {
  const auto dataSize = static_cast<std::uint32_t>(frames * kWavBytesPerFrame);
  HeaderWriter header;
  header.Tag("RIFF");
  // The RIFF size leaves out its own tag and size field, hence 8 less than the file.
  header.LittleEndian(static_cast<std::uint32_t>(kWavHeaderSize - 8) + dataSize, 4);
  header.Tag("WAVE");
  header.Tag("fmt ");
  header.LittleEndian(16, 4);  // the size of the PCM format chunk
  header.LittleEndian(kPcmFormat, 2);
  header.LittleEndian(kSoundChannels, 2);
  header.LittleEndian(kSoundSampleRate, 4);
  header.LittleEndian(kSoundSampleRate * kWavBytesPerFrame, 4);  // bytes per second
  header.LittleEndian(kWavBytesPerFrame, 2);                     // block align
  header.LittleEndian(kBitsPerSample, 2);
  header.Tag("data");
  header.LittleEndian(dataSize, 4);
  return header.bytes;
}

SoundLength MeasureSound(std::span<const std::uint8_t> midi) {
  SoundLength length;
  const MidiTiming timing = TimeMidiFile(midi);
  if (timing.fault) {
    length.fault = SongFault{"its MIDI file cannot be timed"};
    return length;
  }
  length.songSeconds = timing.endSeconds;
  // Added up in 64 bits, so that a song too long reaches the test below as a large count and not
  // as an overflow.
  length.frames = std::llround(timing.endSeconds * kSoundSampleRate) + std::int64_t{kReleaseSeconds} * kSoundSampleRate;
  if (length.frames > kLargestWavFrames) {
    length.fault = SongFault{"the song plays for " + ClockTime(timing.endSeconds) + "; with " +
                             std::to_string(kReleaseSeconds) + " s of release that is more than the " +
                             ClockTime(static_cast<double>(kLargestWavFrames) / kSoundSampleRate) + " a WAV file holds"};
  }
  return length;
}

GainReading ReadGain(std::string_view text) {
  GainReading reading;
  if (EqualInAnyCase(text, "normalize")) {
    reading.gain = SoundGain{true, 0};
    return reading;
  }
  std::string_view number = text;
  // A bare number is decibels too. From "-6 dB" the unit goes first, then the blanks before it,
  // which leaves "-6".
  if (number.size() >= 2 && EqualInAnyCase(number.substr(number.size() - 2), "db")) {
    number.remove_suffix(2);
    while (!number.empty() && number.back() == ' ') number.remove_suffix(1);
  }
  double decibels = 0;
  if (ReadDecimal(number, &decibels) && std::fabs(decibels) <= kLargestGainDecibels) {
    // "-0" reads as negative zero, which equals 0 and is replaced by plain 0 here.
    reading.gain = SoundGain{false, decibels == 0 ? 0 : decibels};
    return reading;
  }
  const std::string largest = std::to_string(static_cast<int>(kLargestGainDecibels));
  reading.fault = SongFault{"takes 'normalize' or a number of decibels from -" + largest + " to +" + largest +
                            " (such as -6 or +3.5), not " + QuoteForMessage(text)};
  return reading;
}

// Decibels of amplitude: -6 gives about 0.501. When normalizing, gain.decibels is not used.
double GainFactor(const SoundGain& gain, double peak) {
  if (!gain.normalize) return std::pow(10.0, gain.decibels / 20);
  // Under one step of 16 bits there is no sound to normalize, only the synthesizer's
  // floor (it idles near 1e-8), which would be raised to a roar.
  return peak >= 1 / kFullScaleSteps ? std::pow(10.0, kNormalPeakDecibels / 20) / peak : 1;
}

std::string DecibelText(double level) {
  // Written as a negation so that NaN ends here together with 0 and negative levels.
  if (!(level > 0)) return "-inf";
  char text[32];
  std::snprintf(text, sizeof text, "%+.1f", 20 * std::log10(level));
  return text;
}

std::int16_t WavSample(float sample, double factor, bool* clipped) {
  // Rounded before the limits are tested, so a value that rounds to full scale does not count as
  // clipped.
  const double steps = std::round(static_cast<double>(sample) * factor * kFullScaleSteps);
  // Converting NaN to an integer is undefined, so it becomes silence.
  if (std::isnan(steps)) return 0;
  // The limits are symmetric: -32768 is not used. `clipped` is set but not cleared here, so one
  // flag can gather many samples if the caller clears it first.
  if (steps > kFullScaleSteps || steps < -kFullScaleSteps) {
    *clipped = true;
    return static_cast<std::int16_t>(steps > 0 ? kFullScaleSteps : -kFullScaleSteps);
  }
  return static_cast<std::int16_t>(steps);
}

}  // namespace songkit
