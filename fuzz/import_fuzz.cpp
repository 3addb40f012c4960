// sngtool import on any bytes: a MIDI file is either refused (with "offset N: ...", or
// as too large a song) or imported, and the song it makes must play as meant on its
// programs (the import checks that itself; a song that does not is a fault here) in
// every mode and at grids that cannot place every length. Long songs are read, not
// imported. Every file read is also listed as a MIDI port is sent it: its messages in
// the order of their ticks and times, each time where its tempo map puts it.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <string>
#include <utility>

#include "import/note_rule.h"
#include "midi/midi_reader.h"
#include "songkit/midi.h"

namespace {

// Playing a song is a few microseconds per note piece, many times that under the
// sanitizers: songs that last longer than this are read but not imported, to keep each
// input well inside the fuzzer's time limit (a group of sixteen pieces every 4 ticks
// makes some 250 KiB of song). They repeat what short songs hold.
constexpr std::int64_t kLongestSongPlayed = 20000;

// The song lasts as long as the notes it keeps: those that end within the longest song.
bool SongIsShort(const songkit::MidiFileReading& reading, std::int32_t grid) {
  // The rule takes the events out of the reading it is given: it gets a copy.
  songkit::MidiFileReading events = reading;
  const songkit::RuleNotes rule = songkit::ApplyNoteRule(events, grid);
  std::int64_t lastEnd = 0;
  for (const songkit::RuleNote& note : rule.notes) {
    if (note.end <= songkit::kLongestImportedSong) lastEnd = std::max<std::int64_t>(lastEnd, note.end);
  }
  return lastEnd <= kLongestSongPlayed;
}

void RequireImportOrReadingError(std::span<const std::uint8_t> bytes, const songkit::ImportSettings& settings) {
  const songkit::MidiImport result = songkit::ImportMidi(bytes, settings);
  if (!result.fault && result.messages.empty()) {
    std::fprintf(stderr, "an import that says nothing\n");
    std::abort();
  }
  const bool refused = result.fault && (result.fault->offset != songkit::kNoOffset ||
                                        result.fault->message.rfind("the song would be ", 0) == 0);
  if (result.fault ? !refused : result.messages.back().rfind("imported ", 0) != 0) {
    std::fprintf(stderr, "%s\n", result.fault ? songkit::FaultMessage(*result.fault).c_str() : result.messages.back().c_str());
    std::abort();
  }
}

// The messages of a file that reads: by tick, never back in time, none past the file's end.
void RequireListedInOrder(std::span<const std::uint8_t> bytes) {
  const songkit::MidiMessageList list = songkit::ListMidiMessages(bytes);
  if (list.fault) return;
  for (std::size_t i = 0; i < list.messages.size(); ++i) {
    const songkit::TimedMidiMessage& message = list.messages[i];
    const bool ordered = i == 0 || (list.messages[i - 1].tick <= message.tick && list.messages[i - 1].seconds <= message.seconds);
    if (!ordered || message.tick > list.timing.endTick || message.seconds > list.timing.endSeconds ||
        (message.size != 2 && message.size != 3) || (message.bytes[0] & 0x80) == 0) {
      std::fprintf(stderr, "message %zu of %zu is out of order or malformed\n", i, list.messages.size());
      std::abort();
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> bytes(data, size);
  // The last bytes choose a target and a grid (files rarely end in bytes that matter); one
  // input in four keeps the command's defaults. One import an input bounds its cost.
  songkit::ImportSettings settings;
  if (size >= 2 && data[size - 1] % 4 != 0) {
    settings.target = static_cast<songkit::ImportTarget>(data[size - 1] % 3);
    settings.grid = 1 + data[size - 2] % 12;
  }
  const songkit::MidiFileReading reading = songkit::ReadMidiFile(bytes);
  RequireListedInOrder(bytes);
  if (reading.ok && !SongIsShort(reading, settings.grid)) return 0;
  RequireImportOrReadingError(bytes, settings);
  return 0;
}
