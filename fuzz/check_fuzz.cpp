// The check and the MIDI export on any bytes: checked as a song file and, when the bytes
// are a song text, as a text, every problem with an offset has a line and words; exported,
// a song gives a file that starts with its header chunk, or an error.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>

#include "songkit/check.h"
#include "songkit/input.h"
#include "songkit/midi.h"

namespace {

void RequirePlacedProblems(const songkit::SongCheck& check) {
  for (const songkit::SongProblem& problem : check.problems) {
    if ((problem.offset != songkit::kNoOffset && problem.line == songkit::kNoLine) ||
        songkit::ProblemMessage(problem, check.fault).empty()) {
      std::fprintf(stderr, "a problem at offset %d without a line or words\n", problem.offset);
      std::abort();
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> bytes(data, size);
  // A name ending in .sng makes any bytes a song; the text's rule takes the rest.
  RequirePlacedProblems(songkit::CheckInput(bytes, songkit::InputKind::Song, songkit::CheckProgram::Both));
  if (songkit::IsSongText(bytes)) {
    RequirePlacedProblems(songkit::CheckInput(bytes, songkit::InputKind::Text, songkit::CheckProgram::Both));
  }
  const songkit::MidiExport midi = songkit::ExportMidi(bytes);
  if (!midi.fault && (midi.file.size() < 14 || midi.file[0] != 'M' || midi.file[1] != 'T')) {
    std::fprintf(stderr, "the MIDI file does not start with its header chunk\n");
    std::abort();
  }
  return 0;
}
