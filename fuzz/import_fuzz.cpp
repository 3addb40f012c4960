// sngtool import on any bytes: a MIDI file is either refused with "offset N: ..."
// or imported, and the song it makes must play as meant on its programs (the import
// checks that itself; a song that does not is a fault here) in every mode and at
// grids that cannot place every length.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <string>

#include "discard_stream.h"
#include "import/midi_import.h"
#include "trace.h"

namespace {

void RequireImportOrReadingError(std::span<const std::uint8_t> bytes, const sngtool::ImportSettings& settings) {
  const sngtool::MidiImport result = sngtool::ImportMidi(bytes, settings);
  if (result.messages.empty()) {
    std::fprintf(stderr, "an import that says nothing\n");
    std::abort();
  }
  const std::string& last = result.messages.back();
  if (result.ok ? last.rfind("imported ", 0) != 0 : last.rfind("offset ", 0) != 0) {
    std::fprintf(stderr, "%s\n", last.c_str());
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  core::SetTraceStream(&DiscardStream());
  const std::span<const std::uint8_t> bytes(data, size);
  RequireImportOrReadingError(bytes, {});
  // The last bytes choose a target and a grid (files rarely end in bytes that matter).
  if (size >= 2) {
    sngtool::ImportSettings settings;
    settings.target = static_cast<sngtool::ImportTarget>(data[size - 1] % 3);
    settings.grid = 1 + data[size - 2] % 12;
    RequireImportOrReadingError(bytes, settings);
  }
  return 0;
}
