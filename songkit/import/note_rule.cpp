#include "import/note_rule.h"

#include <algorithm>

#include "core/stream_tokens.h"

namespace songkit {
namespace {

constexpr std::int32_t kKeyCount = 128;
constexpr std::int32_t kNotSounding = -1;

// A note of rule 1: its file ticks, then its song ticks; `order` keeps the order of
// note-ons in the file.
// Small, as a long file has many.
struct SoundedNote {
  std::int64_t fileStart;
  std::int32_t start;
  std::int32_t end;
  std::int32_t order;
  std::uint16_t midiTrack;  // the header counts tracks in 16 bits
  std::uint8_t channel;
  std::uint8_t key;
  std::uint8_t velocity;
};

std::int32_t SongTick(std::int64_t fileTick, std::int32_t division, std::int32_t grid) {
  return static_cast<std::int32_t>(std::min(GridTick(fileTick, division, grid), kLatestRuleTick));
}

// Rule 1 on one track, with rule 2's ticks (a note's end is in file ticks until it ends).
void SoundTrack(const MidiTrack& track, std::int32_t trackIndex, std::int32_t division, std::int32_t grid,
                std::vector<SoundedNote>& notes) {
  std::vector<std::int32_t> sounding(kMidiChannelCount * kKeyCount, kNotSounding);
  const auto end = [&](std::int32_t playing, std::int64_t fileTick) {
    SoundedNote& note = notes[static_cast<std::size_t>(playing)];
    note.end = SongTick(fileTick, division, grid);
    if (note.end <= note.start) note.end = note.start + grid;
  };
  for (const MidiChannelEvent& event : track.events) {
    if (event.kind == MidiChannelEventKind::ProgramChange) continue;
    std::int32_t& playing = sounding[static_cast<std::size_t>(event.channel * kKeyCount + event.key)];
    if (playing != kNotSounding) {
      end(playing, event.tick);
      playing = kNotSounding;
    }
    if (event.kind == MidiChannelEventKind::NoteOn && event.velocity > 0) {
      playing = static_cast<std::int32_t>(notes.size());
      notes.push_back(SoundedNote{event.tick, SongTick(event.tick, division, grid), 0,
                                  static_cast<std::int32_t>(notes.size()), static_cast<std::uint16_t>(trackIndex),
                                  event.channel, event.key, event.velocity});
    }
  }
  for (const std::int32_t playing : sounding) {
    if (playing != kNotSounding) end(playing, track.endTick);
  }
}

}  // namespace

std::int64_t GridTick(std::int64_t tick, std::int32_t division, std::int32_t grid) {
  const std::int64_t d = division;
  const std::int64_t g = grid;
  return (2 * core::kTicksPerQuarter * tick + d * g) / (2 * d * g) * g;
}

RuleNotes ApplyNoteRule(MidiFileReading& reading, std::int32_t grid) {
  RuleNotes result;
  result.programs.fill(kNoProgram);
  std::size_t noteOns = 0;
  for (const MidiTrack& track : reading.tracks) {
    for (const MidiChannelEvent& event : track.events) {
      noteOns += event.kind == MidiChannelEventKind::NoteOn && event.velocity > 0;
    }
  }
  // Rule 1 and rule 4, track by track, each track's events let go once read: a long
  // file holds many. Rule 4: the first program change of each channel in time, the
  // earlier track first at one tick.
  std::array<std::int64_t, kMidiChannelCount> programTick;
  programTick.fill(-1);
  std::vector<SoundedNote> sounded;
  sounded.reserve(noteOns);
  for (std::size_t i = 0; i < reading.tracks.size(); ++i) {
    MidiTrack& track = reading.tracks[i];
    for (const MidiChannelEvent& event : track.events) {
      if (event.kind != MidiChannelEventKind::ProgramChange) continue;
      std::int64_t& first = programTick[event.channel];
      if (first < 0 || event.tick < first) {
        first = event.tick;
        result.programs[event.channel] = event.key;
      }
    }
    SoundTrack(track, static_cast<std::int32_t>(i), reading.division, grid, sounded);
    std::vector<MidiChannelEvent>().swap(track.events);
  }
  // Rule 3: per channel and key by start; at one start, in the order of the file's ticks,
  // then tracks, then the order within the track (the later one keeps its length).
  std::sort(sounded.begin(), sounded.end(), [](const SoundedNote& x, const SoundedNote& y) {
    if (x.channel != y.channel) return x.channel < y.channel;
    if (x.key != y.key) return x.key < y.key;
    if (x.start != y.start) return x.start < y.start;
    if (x.fileStart != y.fileStart) return x.fileStart < y.fileStart;
    return x.order < y.order;  // tracks were read in order, so this is track, then position
  });
  result.notes.reserve(sounded.size());
  for (std::size_t i = 0; i < sounded.size(); ++i) {
    const SoundedNote& note = sounded[i];
    std::int32_t end = note.end;
    if (i + 1 < sounded.size()) {
      const SoundedNote& next = sounded[i + 1];
      if (next.channel == note.channel && next.key == note.key) end = std::min(end, next.start);
    }
    if (end > note.start) {
      result.notes.push_back(RuleNote{note.start, end, note.channel, note.key, note.velocity, note.midiTrack});
    }
  }
  std::vector<SoundedNote>().swap(sounded);
  std::stable_sort(result.notes.begin(), result.notes.end(), [](const RuleNote& a, const RuleNote& b) {
    if (a.start != b.start) return a.start < b.start;
    if (a.channel != b.channel) return a.channel < b.channel;
    return a.key < b.key;
  });
  return result;
}

}  // namespace songkit
