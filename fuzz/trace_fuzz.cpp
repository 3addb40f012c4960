// The programs' traces through the library on any bytes, as `sngtool trace` runs them: the
// trace starts as the program's does, and the run ends with one of the program's statuses.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <span>
#include <string>

#include "songkit/trace.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> song(data, size);
  std::string trace;
  const songkit::TraceRun simulated = songkit::TraceSongToText(song, songkit::SongProgram::Songsim, std::nullopt, &trace);
  if (trace.rfind("Size of SEVENT = ", 0) != 0 || simulated.exitStatus < 0 || simulated.exitStatus > 1) {
    std::fprintf(stderr, "songsim's trace starts wrong or ends with status %d\n", simulated.exitStatus);
    std::abort();
  }
  const songkit::TraceRun interpreted =
      songkit::TraceSongToText(song, songkit::SongProgram::Songtest, "fuzz", &trace);
  if (trace.find("\nfuzz\nFile prelude.sng[") == std::string::npos ||
      interpreted.exitStatus != 0) {
    std::fprintf(stderr, "songtest's trace starts wrong or ends with status %d\n", interpreted.exitStatus);
    std::abort();
  }
  return 0;
}
