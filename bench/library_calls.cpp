// How long each library call the Python module makes takes from C++, for the module's
// overhead in bench/python_bench.py:
//   library_calls_benchmark SONG TEXT MIDI
// prints one line per call, "NAME NANOSECONDS", the best of five batches per call.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "songkit/check.h"
#include "songkit/midi.h"
#include "songkit/roll.h"
#include "songkit/text.h"
#include "songkit/trace.h"

namespace {

// A path that cannot be opened gives an empty vector and no error, so the calls below would then
// be timed on empty input.
std::vector<std::uint8_t> ReadFile(const char* path) {
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// Nanoseconds per call of `call`: batches of about 50 ms, the best of five.
template <typename Call>
double NanosecondsPerCall(Call call) {
  using Clock = std::chrono::steady_clock;
  // Doubles the batch until one takes over 50 ms, so that reading the clock weighs little: at 1 ms
  // a call, 32 calls are too short and 64 are kept. The cap of 2^20 calls ends the search for a
  // call too quick to fill 50 ms.
  int batch = 1;
  for (;;) {
    const auto start = Clock::now();
    for (int i = 0; i < batch; ++i) call();
    if (Clock::now() - start > std::chrono::milliseconds(50) || batch >= (1 << 20)) break;
    batch *= 2;
  }
  // Starts above any real time, so the first round replaces it. The least round is kept because
  // other work on the machine can only add time.
  double best = 1e300;
  for (int round = 0; round < 5; ++round) {
    const auto start = Clock::now();
    for (int i = 0; i < batch; ++i) call();
    best = std::min(best, std::chrono::duration<double, std::nano>(Clock::now() - start).count() / batch);
  }
  return best;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: library_calls_benchmark SONG TEXT MIDI\n");
    return 2;
  }
  const std::vector<std::uint8_t> song = ReadFile(argv[1]);
  const std::vector<std::uint8_t> textBytes = ReadFile(argv[2]);
  const std::string text(textBytes.begin(), textBytes.end());
  const std::vector<std::uint8_t> midi = ReadFile(argv[3]);
  // The measuring happens inside this initializer, one entry after another in the order written;
  // printing starts only once every call has been timed.
  const struct {
    const char* name;
    double nanoseconds;
  } calls[] = {
      {"text", NanosecondsPerCall([&] { return songkit::Disassemble(song); })},
      {"midi", NanosecondsPerCall([&] { return songkit::ExportMidi(song); })},
      {"check", NanosecondsPerCall([&] { return songkit::CheckSong(song, songkit::CheckProgram::Both); })},
      {"notes", NanosecondsPerCall([&] { return songkit::RollNotes(song, songkit::SongProgram::Songtest); })},
      {"roll", NanosecondsPerCall([&] { return songkit::DrawRoll(song, songkit::SongProgram::Songtest, {}); })},
      {"trace", NanosecondsPerCall([&] {
         // A new string for each call, so that none starts with text or capacity left by the one
         // before.
         std::string trace;
         return songkit::TraceSongToText(song, songkit::SongProgram::Songsim, std::nullopt, &trace);
       })},
      {"assemble", NanosecondsPerCall([&] { return songkit::Assemble(text); })},
      {"import_midi", NanosecondsPerCall([&] { return songkit::ImportMidi(midi, songkit::ImportSettings{}); })},
  };
  for (const auto& call : calls) std::printf("%s %.0f\n", call.name, call.nanoseconds);
  return 0;
}
