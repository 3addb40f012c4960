#pragma once
// Builds song files in memory for tests.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace testing_support {

using Bytes = std::vector<std::uint8_t>;

struct TrackSpec {
  std::string name;            // at most 10 bytes are kept
  std::uint8_t channelRange;   // octave code in the high nibble, channel + 1 in the low
  std::uint8_t patch;
};

struct SongHeader {
  std::string title;
  std::array<TrackSpec, 15> tracks;
  std::uint16_t trackMask;
  std::array<std::uint16_t, 3> otherWords;  // header words 1 to 3
};

// Title "Test Song"; track i named "Track i" on channel i, octave code 3, patch i + 1; all on.
SongHeader DefaultHeader();

// The 520 header bytes followed by the stream bytes.
Bytes MakeSong(const SongHeader& header, const Bytes& stream);
Bytes MakeSong(const Bytes& stream);

// Three bytes of a note event. `trackNibble` is the low nibble of the first byte.
struct NoteSpec {
  std::uint8_t trackNibble = 1;
  std::uint8_t durationCode = 12;
  std::uint8_t note = 60;
  bool rest = false;
  bool tieBegin = false;
  bool tieEnd = false;
  bool accent = false;
  std::uint8_t accidental = 0;
};
Bytes NoteBytes(const NoteSpec& fields);

// Appends `tail` to `head`.
void Append(Bytes& head, const Bytes& tail);

std::string ReadFileText(const std::string& path);
Bytes ReadFileBytes(const std::string& path);

}  // namespace testing_support
