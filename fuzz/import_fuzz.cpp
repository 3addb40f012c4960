// sngtool import on any bytes: a MIDI file is either refused with "offset N: ..."
// or imported, and the song it makes must play as meant on its programs (the import
// checks that itself; a song that does not is a fault here) in every mode and at
// grids that cannot place every length. Large songs are built, not played.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <string>
#include <utility>

#include "discard_stream.h"
#include "import/note_rule.h"
#include "import/song_building.h"
#include "import/song_timeline.h"
#include "midi/midi_reader.h"
#include "songkit/midi.h"
#include "trace.h"

namespace {

// Playing a song is a few microseconds per note piece, many times that under the
// sanitizers: songs beyond this size are built but not played, to keep each input
// well inside the fuzzer's time limit. They repeat what small songs hold.
constexpr std::size_t kLargestSongPlayed = 16 * 1024;
// Every group holds at least 4 bytes and lasts at most 288 ticks: a song longer than
// this (in song ticks) cannot be small.
constexpr std::int64_t kLongestSongPlayed = 288 / 4 * std::int64_t{kLargestSongPlayed};

bool SongIsSmall(const songkit::MidiFileReading& reading, std::int32_t grid) {
  // The rule takes the events out of the reading it is given: it gets a copy.
  songkit::MidiFileReading events = reading;
  songkit::RuleNotes rule = songkit::ApplyNoteRule(events, grid);
  std::int64_t lastEnd = 0;
  for (const songkit::RuleNote& note : rule.notes) lastEnd = std::max<std::int64_t>(lastEnd, note.end);
  // Checked before building: the bars and groups of a long song take gigabytes. (A file
  // whose last notes are all left out is passed over with the long ones.)
  if (std::min(lastEnd, songkit::kLongestImportedSong) > kLongestSongPlayed) return false;
  const songkit::SongTimeline timeline =
      songkit::BuildTimeline(reading, grid, std::min(lastEnd, songkit::kLongestImportedSong) + 1);
  return songkit::BuildSong(events, std::move(rule), timeline, songkit::ImportTarget::Songsim, "").bytes.size() <=
         kLargestSongPlayed;
}

void RequireImportOrReadingError(std::span<const std::uint8_t> bytes, const songkit::ImportSettings& settings) {
  const songkit::MidiImport result = songkit::ImportMidi(bytes, settings);
  if (result.messages.empty()) {
    std::fprintf(stderr, "an import that says nothing\n");
    std::abort();
  }
  const std::string& last = result.messages.back();
  const bool refused = last.rfind("offset ", 0) == 0 || last.rfind("the song would be ", 0) == 0;
  if (result.ok ? last.rfind("imported ", 0) != 0 : !refused) {
    std::fprintf(stderr, "%s\n", last.c_str());
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  core::SetTraceStream(&DiscardStream());
  const std::span<const std::uint8_t> bytes(data, size);
  const songkit::MidiFileReading reading = songkit::ReadMidiFile(bytes);
  if (reading.ok && !SongIsSmall(reading, songkit::kDefaultGrid)) return 0;
  RequireImportOrReadingError(bytes, {});
  // The last bytes choose a target and a grid (files rarely end in bytes that matter).
  if (size >= 2) {
    songkit::ImportSettings settings;
    settings.target = static_cast<songkit::ImportTarget>(data[size - 1] % 3);
    settings.grid = 1 + data[size - 2] % 12;
    if (!reading.ok || SongIsSmall(reading, settings.grid)) RequireImportOrReadingError(bytes, settings);
  }
  return 0;
}
