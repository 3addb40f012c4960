// Writes songs of the tests' song generator to a folder, for the Python module's tests:
//   generate_songs SEED COUNT FOLDER     gives FOLDER/generated-000.sng, ...
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>

#include "song_generator.h"

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: generate_songs SEED COUNT FOLDER\n");
    return 2;
  }
  testing_support::SongGenerator generator{std::mt19937(static_cast<std::uint32_t>(std::strtoul(argv[1], nullptr, 10)))};
  const int count = std::atoi(argv[2]);
  for (int i = 0; i < count; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "/generated-%03d.sng", i);
    const testing_support::Bytes song = testing_support::GeneratedSong(generator);
    std::ofstream file(std::string(argv[3]) + name, std::ios::binary);
    file.write(reinterpret_cast<const char*>(song.data()), static_cast<std::streamsize>(song.size()));
    if (!file) {
      std::fprintf(stderr, "generate_songs: cannot write %s%s\n", argv[3], name);
      return 1;
    }
  }
  return 0;
}
