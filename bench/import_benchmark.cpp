// How long `sngtool import` takes, and what it keeps, on MIDI files: for each file and
// mode, the notes of the rule, the notes imported and left out, and the time of the
// whole import (reading, building, playing the song on its programs to compare), the
// best of a few runs. With no arguments it takes Debian's planetblupi-music-midi files.
//
// usage: import_benchmark [MIDI...]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

#include "file_io.h"
#include "songkit/midi.h"

namespace {

constexpr int kRuns = 3;

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> paths(argv + 1, argv + argc);
  if (paths.empty()) {
    for (int i = 0; i < 10; ++i) paths.push_back("/usr/share/planetblupi/music/music00" + std::to_string(i) + ".mid");
  }
  std::printf("| file | mode | notes in | imported | left out | time |\n|---|---|---:|---:|---:|---:|\n");
  for (const std::string& path : paths) {
    std::vector<std::uint8_t> midi;
    std::string error;
    if (!sngtool::ReadWholeInput(path, std::cin, sngtool::kLargestMidiInput, &midi, &error)) {
      std::fprintf(stderr, "%s\n", error.c_str());
      return 1;
    }
    for (const songkit::ImportTarget target :
         {songkit::ImportTarget::Both, songkit::ImportTarget::Songtest, songkit::ImportTarget::Songsim}) {
      songkit::ImportSettings settings;
      settings.target = target;
      double best = 1e9;
      songkit::MidiImport result;
      for (int run = 0; run < kRuns; ++run) {
        const auto start = std::chrono::steady_clock::now();
        result = songkit::ImportMidi(midi, settings);
        best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
      }
      if (result.fault) {
        std::fprintf(stderr, "%s\n", songkit::FaultMessage(*result.fault, path).c_str());
        return 1;
      }
      const std::string name = path.substr(path.find_last_of('/') + 1);
      std::printf("| %s | %s | %lld | %lld | %lld | %.3f s |\n", name.c_str(),
                  std::string(songkit::TargetName(target)).c_str(), static_cast<long long>(result.counts.notesIn),
                  static_cast<long long>(result.counts.imported), static_cast<long long>(result.counts.leftOut), best);
    }
  }
  return 0;
}
