#pragma once
// Standard MIDI Files of songs: what songtest plays written down as a file, and songs
// built from files so that they play right on songtest, songsim or both.
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "songkit/fault.h"

namespace songkit {

struct MidiExport {
  std::vector<std::uint8_t> file;  // format 1, 48 ticks to the quarter note
  // One line each (no line end): messages left out of the file, and the song's data
  // ending without a song-end mark.
  std::vector<std::string> warnings;
  std::optional<SongFault> fault;  // why there is no file
};

// Plays `song` on songtest's stream interpreter and clock, with no trace, and writes
// down what it plays.
MidiExport ExportMidi(std::span<const std::uint8_t> song);

// How long a MIDI file plays, as a synthesizer plays it: to the latest end of a track,
// timed by its tempo changes (a quarter note lasts 500,000 microseconds before the
// first). A fault, at its offset, when the bytes are no MIDI file the import reads.
struct MidiTiming {
  std::int64_t endTick = 0;  // the latest end of a track
  double endSeconds = 0;     // the time from tick 0 to endTick
  std::optional<SongFault> fault;
};
MidiTiming TimeMidiFile(std::span<const std::uint8_t> file);

// A MIDI file's notes and program changes, as a player sends them out of a MIDI port:
// every track's in one list, each message at its tick and its time from tick 0 by the
// file's tempo changes. At one tick the note-offs go first (note-ons of velocity 0 and
// note-off messages), then the program changes, then the note-ons, each kind in the
// order of the tracks and of the file; so a key that ends and starts again at one tick
// sounds again, and a note sounds on the program its channel has at its tick.
struct TimedMidiMessage {
  std::int64_t tick = 0;
  double seconds = 0;
  std::array<std::uint8_t, 3> bytes{};  // status, then data bytes
  std::uint8_t size = 0;                // 2 for a program change, else 3
};
// Where a tempo starts: the first at tick 0 (500,000 microseconds to the quarter until
// the file sets one), then one for each tick whose last tempo change differs.
struct TempoPoint {
  std::int64_t tick = 0;
  double seconds = 0;
  std::uint32_t microsecondsPerQuarter = 0;
};
struct MidiMessageList {
  std::int32_t ticksPerQuarter = 0;
  std::vector<TimedMidiMessage> messages;
  std::vector<TempoPoint> tempos;
  MidiTiming timing;               // the file's end, as TimeMidiFile gives it
  std::optional<SongFault> fault;  // the bytes are no MIDI file the import reads, as TimeMidiFile tells
};
MidiMessageList ListMidiMessages(std::span<const std::uint8_t> file);

// The programs an imported song is made for.
enum class ImportTarget : std::uint8_t { Both, Songtest, Songsim };

std::string_view TargetName(ImportTarget target);
// False when `name` is none of both, songtest and songsim.
bool ParseTarget(std::string_view name, ImportTarget* target);

inline constexpr std::int32_t kDefaultGrid = 4;
inline constexpr std::int32_t kLargestGrid = 192;

// An imported song ends by this tick (song ticks, 48 to the quarter note: 6 hours at 120
// beats per minute, a dozen times the longest piece among real files); notes that end
// later are left out.
inline constexpr std::int64_t kLongestImportedSong = std::int64_t{1} << 21;
// The largest song an import writes, header included: over five times the largest that
// real files make. A song that would be larger is refused before it is written. The
// import plays its song on the engines to check it, which takes some 35 bytes for each
// byte of song: this keeps the import within twice the song and 64 MiB.
inline constexpr std::int64_t kLargestImportedSong = std::int64_t{3} << 19;  // 1.5 MiB

struct ImportSettings {
  std::optional<ImportTarget> target;  // none: both when the channels fit in it, else songtest
  std::int32_t grid = kDefaultGrid;    // 1..kLargestGrid song ticks
  std::optional<std::string> title;
  std::string fileTitle;  // the title when the file names none
};

struct ImportCounts {
  std::int64_t notesIn = 0;   // notes of the rule
  std::int64_t imported = 0;  // notes in the song
  std::int64_t leftOut = 0;   // notes of the rule that are not
  std::int32_t tracks = 0;
};

struct MidiImport {
  std::vector<std::uint8_t> song;
  ImportTarget target = ImportTarget::Both;
  // Lines for standard error, without line ends: the automatic choice of target, the
  // warnings, and last the summary; on a fault, those that came before it.
  std::vector<std::string> messages;
  ImportCounts counts;
  // Why there is no song: a file that cannot be read, at its offset; a song that does
  // not play as meant ("bar B beat N: ..."); a song too large to write. A grid outside
  // 1..kLargestGrid is refused before the file is read, with a message of its own.
  std::optional<SongFault> fault;
};

// Reads `midi`, takes its notes by the note rule, builds the song for its target, plays
// the song on the target's programs and compares, and says what was left out.
MidiImport ImportMidi(std::span<const std::uint8_t> midi, const ImportSettings& settings);

}  // namespace songkit
