/*
 * Turns a header description and raw stream bytes into a song image with every field at a fixed
 * offset, and reads files back whole. Tests vary single fields of DefaultHeader, join NoteBytes
 * results with Append, then hand both to MakeSong, which copies the stream unchecked.
 */
#include "song_builder.h"

#include <fstream>
#include <iterator>
#include <sstream>

namespace testing_support {

SongHeader DefaultHeader() {
  SongHeader header{};
  header.title = "Test Song";
  for (int i = 0; i < 15; ++i) {
    header.tracks[i].name = "Track " + std::to_string(i);
    // Octave code 3 above channel + 1: track 0 gets 0x31, track 14 gets 0x3F.
    header.tracks[i].channelRange = static_cast<std::uint8_t>(0x30 | (i + 1));
    header.tracks[i].patch = static_cast<std::uint8_t>(i + 1);
  }
  header.trackMask = 0x7FFF;
  return header;
}

Bytes MakeSong(const SongHeader& header, const Bytes& stream) {
  // Starting from zeros pads short names and titles and fills the gaps between fields.
  Bytes bytes(520, 0);
  for (int i = 0; i < 15; ++i) {
    const TrackSpec& track = header.tracks[i];
    for (std::size_t c = 0; c < track.name.size() && c < 10; ++c) {
      bytes[280 + 10 * i + c] = static_cast<std::uint8_t>(track.name[c]);
    }
    bytes[430 + i] = track.channelRange;
    bytes[445 + i] = track.patch;
  }
  for (std::size_t c = 0; c < header.title.size() && c < 32; ++c) {
    bytes[480 + c] = static_cast<std::uint8_t>(header.title[c]);
  }
  const std::uint16_t words[4] = {header.trackMask, header.otherWords[0], header.otherWords[1],
                                  header.otherWords[2]};
  for (int w = 0; w < 4; ++w) {
    // The words are stored high byte first, so 0x7FFF becomes 0x7F, 0xFF.
    bytes[512 + 2 * w] = static_cast<std::uint8_t>(words[w] >> 8);
    bytes[513 + 2 * w] = static_cast<std::uint8_t>(words[w] & 0xFF);
  }
  bytes.insert(bytes.end(), stream.begin(), stream.end());
  return bytes;
}

Bytes MakeSong(const Bytes& stream) { return MakeSong(DefaultHeader(), stream); }

Bytes NoteBytes(const NoteSpec& fields) {
  // Masking keeps oversized values out of the flag bits; the defaults give 0x01, 0x0C, 0x3C.
  std::uint8_t first = fields.trackNibble & 0x0F;
  if (fields.rest) first |= 0x10;
  if (fields.tieEnd) first |= 0x20;
  if (fields.tieBegin) first |= 0x40;
  std::uint8_t second = fields.durationCode & 0x1F;
  if (fields.accent) second |= 0x20;
  second |= static_cast<std::uint8_t>((fields.accidental & 3) << 6);
  return {first, second, static_cast<std::uint8_t>(fields.note & 0x7F)};
}

void Append(Bytes& head, const Bytes& tail) { head.insert(head.end(), tail.begin(), tail.end()); }

std::string ReadFileText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  // A file that cannot be opened yields an empty string, not an error.
  text << in.rdbuf();
  return text.str();
}

Bytes ReadFileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace testing_support
