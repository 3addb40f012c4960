#pragma once
// The trace of songsim or songtest: the bytes the program prints for a song when the
// song lies in its folder under the program's file name (entertan.sng, prelude.sng),
// what it writes to standard error, and its exit status. The line with songtest's
// event buffer address differs from run to run, as it does for the program.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "songkit/program.h"
#include "songkit/sink.h"

namespace songkit {

struct TraceRun {
  int exitStatus = 0;         // the program's own, as if its output had been written
  std::string standardError;  // what the program writes there, line ends included
  int writeError = 0;         // the errno value the sink returned, 0 when all went out
};

// Runs the program on `song`. `argument` is songtest's first argument (songsim takes
// none); without one, songtest runs as with no argument. Any number of traces may run at
// once, on any threads, each to its own sink.
TraceRun TraceSong(std::span<const std::uint8_t> song, SongProgram program, std::optional<std::string_view> argument,
                   ByteSink output);

// The same, with the whole trace in `trace`.
TraceRun TraceSongToText(std::span<const std::uint8_t> song, SongProgram program,
                         std::optional<std::string_view> argument, std::string* trace);

}  // namespace songkit
