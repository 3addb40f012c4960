#pragma once
// Random songs for tests, from a seeded generator: notes close together on a few
// tracks and channels, so that ties, shared channels and keys, full slots, repeats
// and odd codes all come up; now and then plain random bytes.
#include <cstdint>
#include <random>
#include <string>

#include "song_builder.h"

namespace testing_support {

struct SongGenerator {
  std::mt19937 random;

  std::uint32_t Below(std::uint32_t limit) { return std::uniform_int_distribution<std::uint32_t>(0, limit - 1)(random); }
  bool OneIn(std::uint32_t n) { return Below(n) == 0; }
  std::uint8_t AnyByte() { return static_cast<std::uint8_t>(Below(256)); }
};

std::string RandomText(SongGenerator& g, std::uint32_t longest);
SongHeader RandomHeader(SongGenerator& g);
// One song: up to 40 groups of controls and notes, sometimes cut short, sometimes no song end.
Bytes GeneratedSong(SongGenerator& g);

}  // namespace testing_support
