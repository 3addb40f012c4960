/*
 * Turns a song into a MIDI file by performing it first and then writing down what was played. The
 * first chunk holds the title and the tempo, time and key events; after it comes one chunk for
 * each song track that sends something. A fault ends the export before any file is written, while
 * lesser troubles become warnings beside the finished file.
 */
#include "songkit/midi.h"

#include <algorithm>
#include <cstdio>

#include "midi/midi_file.h"
#include "play/songtest_performance.h"
#include "core/song_file.h"
#include "core/stream_tokens.h"

namespace songkit {
namespace {

// An empty result tells WriteFile to leave the control out, whether its kind has no event or its
// value names nothing.
ByteBuffer ControlEvent(core::TokenKind kind, std::int32_t value) {
  switch (kind) {
    case core::TokenKind::Tempo: return TempoEvent(value);
    case core::TokenKind::TimeSignature: return TimeSignatureEvent(value);
    case core::TokenKind::KeySignature: return KeySignatureEvent(value);
    default: return {};  // bars and loudness have no meta event
  }
}

// Within a tick: the note-offs first (each ends a note begun earlier), then the
// program changes and note-ons in the order they were sent. Small, as a long song has
// two for each note.
struct TrackMessage {
  std::int32_t tick;
  std::int32_t sequence;
  std::uint8_t rank;  // 0 note-off, 1 sent
  std::uint8_t length;
  std::uint8_t bytes[3];
};

// A note that ends at the tick it begins sounds for no time; readers cannot agree on such a pair.
bool SoundsForSomeTime(const PlayedNote& note) { return note.end != note.start; }

// The track chunk of one song track, or an empty buffer when it sends nothing.
ByteBuffer TrackChunk(const SongtestPerformance& performance, std::int32_t track, const char* name) {
  std::vector<TrackMessage> messages;
  for (const PlayedProgramChange& change : performance.programChanges) {
    if (change.track != track) continue;
    // A program change has two bytes; the third is filler that `length` keeps out of the file.
    messages.push_back(TrackMessage{change.tick, change.sequence, 1, 2,
                                    {static_cast<std::uint8_t>(kProgramChangeStatus | change.channel), change.program, 0}});
  }
  for (const PlayedNote& note : performance.notes) {
    if (note.track != track || !SoundsForSomeTime(note)) continue;
    const auto status = static_cast<std::uint8_t>(kNoteOnStatus | note.channel);
    messages.push_back(TrackMessage{note.start, note.sequence, 1, 3, {status, note.key, note.velocity}});
    // The end is sent as a note-on of velocity 0, so it shares the status byte of the start and
    // running status can drop it: 90 3C 40 is followed, after its delta time, by just 3C 00. A
    // note still sounding gets no end.
    if (note.end != kStillSounding) messages.push_back(TrackMessage{note.end, note.sequence, 0, 3, {status, note.key, 0}});
  }
  // Tested before the name is written, so a track with a name but no messages gets no chunk.
  if (messages.empty()) return {};
  // Program changes and notes were gathered in separate passes, and `sequence` restores their
  // order. When a key ends at tick 48 and starts again at 48, rank puts the end first; the other
  // way round it would silence the new note.
  std::sort(messages.begin(), messages.end(), [](const TrackMessage& a, const TrackMessage& b) {
    if (a.tick != b.tick) return a.tick < b.tick;
    if (a.rank != b.rank) return a.rank < b.rank;
    return a.sequence < b.sequence;
  });
  TrackBody body;
  if (name[0] != '\0') AppendTrackEvent(body, 0, TextMetaEvent(kSequenceNameMeta, name));
  for (const TrackMessage& message : messages) {
    AppendTrackEvent(body, message.tick, std::span<const std::uint8_t>(message.bytes, message.length));
  }
  return FinishTrackChunk(body, performance.endTick);
}

ByteBuffer WriteFile(const SongtestPerformance& performance) {
  std::vector<MidiEvent> conductor;
  if (performance.title[0] != '\0') conductor.push_back(MidiEvent{0, TextMetaEvent(kSequenceNameMeta, performance.title)});
  for (const PlayedControl& control : performance.controls) {
    ByteBuffer event = ControlEvent(control.kind, control.value);
    if (!event.empty()) conductor.push_back(MidiEvent{control.tick, std::move(event)});
  }
  std::vector<ByteBuffer> chunks;
  // This chunk is written even when it has no events, so the song tracks never come first in the
  // file.
  chunks.push_back(EncodeTrackChunk(conductor, performance.endTick));
  for (std::int32_t track = 0; track < core::kTrackCount; ++track) {
    ByteBuffer chunk = TrackChunk(performance, track, performance.tracks[static_cast<std::size_t>(track)].name);
    if (!chunk.empty()) chunks.push_back(std::move(chunk));
  }
  return EncodeMidiFile(chunks);
}

// `format` must take exactly one int; a line of 160 characters or more is cut to fit.
std::string Format(const char* format, std::int32_t value) {
  char line[160];
  std::snprintf(line, sizeof line, format, value);
  return line;
}

}  // namespace

MidiExport ExportMidi(std::span<const std::uint8_t> song) {
  if (song.size() > static_cast<std::size_t>(core::kLargestSongFile)) {
    MidiExport result;
    result.fault = SongFault{"too large for a song file"};
    return result;
  }
  MidiExport result;
  const SongtestPerformance performance = PerformSongtest(song);
  if (!performance.loaded) {
    result.fault = SongFault{"out of memory"};
    return result;
  }
  // Must come before WriteFile, whose delta times are capped at what four bytes hold.
  if (performance.tooLong) {
    result.fault = SongFault{Format("plays for more than %d ticks, longer than a MIDI file can time", kLastPlayableTick)};
    return result;
  }
  result.file = WriteFile(performance);
  for (const Unplayable& unplayable : performance.unplayable) {
    // An empty text means that this entry calls for no warning.
    std::string warning = UnplayableWarning(unplayable);
    if (!warning.empty()) result.warnings.push_back(std::move(warning));
  }
  if (performance.repeatsUnavailable) {
    result.warnings.push_back("warning: out of memory for the repeat stack, repeats were not played");
  }
  if (performance.dataEndedEarly) {
    result.warnings.push_back(Format("warning: song data ends at offset %d without a song-end mark", performance.fileSize));
  }
  return result;
}

}  // namespace songkit
