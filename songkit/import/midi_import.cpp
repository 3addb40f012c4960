/*
 * Turns the bytes of a MIDI file into a finished song, or into a fault that says why there is
 * none. The data goes through one chain: reading, the note rule, the choice of target, the
 * timeline, song building and a trial play. Messages gather in the result along the way, while the
 * song bytes are handed over at the end, after the checks that can refuse them.
 */
#include "songkit/midi.h"

#include <algorithm>
#include <array>

#include "import/import_report.h"
#include "import/import_verification.h"
#include "import/note_rule.h"
#include "import/song_building.h"
#include "import/song_timeline.h"
#include "midi/midi_reader.h"
#include "core/song_file.h"

namespace songkit {
namespace {

// Counts the channels that still have a note after the note rule, so one with nothing but program
// changes takes no room: notes on channels 0, 0 and 9 give 2.
std::int32_t ChannelCount(const RuleNotes& rule) {
  std::array<bool, kMidiChannelCount> plays{};
  for (const RuleNote& note : rule.notes) plays[note.channel] = true;
  return static_cast<std::int32_t>(std::count(plays.begin(), plays.end(), true));
}

// Sets the target through the pointer and returns the message that explains it. Exactly as many
// channels as there is room for still gives Both.
std::string ChooseTarget(std::int32_t channels, ImportTarget* target) {
  const std::int32_t room = ChannelCapacity(ImportTarget::Both);
  const std::string count = std::to_string(channels) + (channels == 1 ? " channel" : " channels");
  if (channels <= room) {
    *target = ImportTarget::Both;
    return "import: for both: the file's " + count + (channels == 1 ? " fits" : " fit") + " in the " +
           std::to_string(room) + " that both holds";
  }
  *target = ImportTarget::Songtest;
  return "import: for songtest: the file's " + count + " are more than the " + std::to_string(room) +
         " that both holds (songtest holds " + std::to_string(ChannelCapacity(ImportTarget::Songtest)) + ")";
}

std::string ChooseTitle(const MidiFileReading& reading, const ImportSettings& settings) {
  if (settings.title) return *settings.title;
  if (!reading.tracks.empty()) {
    // A name of nothing but spaces and control characters cleans to an empty one and falls through
    // to the file title. The byte held back is for the closing NUL.
    std::string name = CleanText(reading.tracks.front().name, core::kTitleFieldLength - 1);
    if (!name.empty()) return name;
  }
  return settings.fileTitle;
}

}  // namespace

MidiImport ImportMidi(std::span<const std::uint8_t> midi, const ImportSettings& settings) {
  MidiImport result;
  // GridTick divides by the grid, so zero has to be turned away before a tick is converted.
  if (settings.grid < 1 || settings.grid > kLargestGrid) {
    result.fault = SongFault{"a grid of " + std::to_string(settings.grid) + " ticks: the grid is 1 to " +
                             std::to_string(kLargestGrid) + " song ticks"};
    return result;
  }
  MidiFileReading reading = ReadMidiFile(midi);
  if (!reading.ok) {
    result.fault = MidiReadingFault(reading);
    return result;
  }
  // This empties the tracks' events, so later steps must take notes from the rule; the track names
  // remain for the title and the song's tracks.
  RuleNotes rule = ApplyNoteRule(reading, settings.grid);
  if (settings.target) {
    result.target = *settings.target;
  } else {
    result.messages.push_back(ChooseTarget(ChannelCount(rule), &result.target));
  }
  // The song lasts as long as the notes it can keep: one held far past the longest song
  // is left out, and draws no bars after it.
  std::int64_t lastEnd = 0;
  for (const RuleNote& note : rule.notes) {
    if (note.end <= kLongestImportedSong) lastEnd = std::max<std::int64_t>(lastEnd, note.end);
  }
  const SongTimeline timeline = BuildTimeline(reading, settings.grid, lastEnd + 1);
  // The rule's notes are moved away here, so the channel count and lastEnd have to be taken
  // before.
  BuiltSong song = BuildSong(reading, std::move(rule), timeline, result.target, ChooseTitle(reading, settings));
  // Gathered ahead of the checks below, so that a refused song still comes with its warnings.
  const std::vector<std::string> warnings = ImportWarnings(song, timeline, result.target, settings.grid);
  result.messages.insert(result.messages.end(), warnings.begin(), warnings.end());
  // WriteStream sets this size and returns before writing any of the stream, so the bytes hold
  // just the header and there is nothing to play yet.
  if (song.refusedSize > 0) {
    result.fault = SongFault{"the song would be " + std::to_string(song.refusedSize) +
                             " bytes, larger than the largest song an import writes (" +
                             std::to_string(kLargestImportedSong) + " bytes)"};
    return result;
  }
  const SongVerification verification = VerifySong(song, result.target);
  if (!verification.ok) {
    result.fault = SongFault{PlaceName(timeline, verification.tick) +
                             ": the song does not play as meant: " + verification.problem};
    return result;
  }
  result.counts = CountNotes(song);
  result.messages.push_back(SummaryLine(result.counts));
  // Moved out last, as the steps above still take the whole song.
  result.song = std::move(song.bytes);
  return result;
}

}  // namespace songkit
