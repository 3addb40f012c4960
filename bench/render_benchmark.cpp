// How fast `sngtool render` makes sound, and how much: for each song, the seconds of
// sound (the song and its release), the processor time of the whole command in-process
// (reading, the MIDI file, loading the SoundFont, rendering, writing to /dev/null), the
// least of a few runs, how many times faster than the song plays, and the WAV file's
// size. With no arguments it takes the two example songs.
//
// usage: render_benchmark [SONG...]
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "commands.h"
#include "file_io.h"
#include "song_input.h"
#include "songkit/midi.h"
#include "songkit/sound.h"

namespace {

constexpr int kRuns = 3;

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> paths(argv + 1, argv + argc);
  if (paths.empty()) paths = {EXAMPLES_DIR "/prelude.sng", EXAMPLES_DIR "/entertan.sng"};
  std::printf("| song | sound s | cpu s | times real time | WAV bytes |\n|---|---:|---:|---:|---:|\n");
  for (const std::string& path : paths) {
    std::istringstream noInput;
    std::vector<std::uint8_t> song;
    std::string error;
    if (!sngtool::ReadSong(path, noInput, &song, &error)) {
      std::fprintf(stderr, "%s\n", error.c_str());
      return 1;
    }
    const songkit::MidiExport midi = songkit::ExportMidi(song);
    const songkit::SoundLength length = songkit::MeasureSound(midi.file);
    if (midi.fault || length.fault) {
      std::fprintf(stderr, "%s: no MIDI file to time\n", path.c_str());
      return 1;
    }
    const std::int64_t frames = length.frames;
    const double soundSeconds = static_cast<double>(frames) / songkit::kSoundSampleRate;

    double best = 1e9;
    for (int run = 0; run < kRuns; ++run) {
      std::ostringstream out, err;
      const std::vector<std::string_view> args = {"render", path, "-o", "/dev/null"};
      // Processor time: the machine's other work does not count.
      const std::clock_t start = std::clock();
      const int status = sngtool::RunCommandLine(args, sngtool::ToolStreams{&noInput, &out, &err});
      best = std::min(best, static_cast<double>(std::clock() - start) / CLOCKS_PER_SEC);
      if (status != 0) {
        std::fprintf(stderr, "%s", err.str().c_str());
        return 1;
      }
    }
    const std::string name = path.substr(path.find_last_of('/') + 1);
    std::printf("| %s | %.1f | %.2f | %.0f | %lld |\n", name.c_str(), soundSeconds, best, soundSeconds / best,
                static_cast<long long>(songkit::kWavHeaderSize + frames * songkit::kWavBytesPerFrame));
  }
  return 0;
}
