#include "import/note_rule.h"

#include <algorithm>

#include "stream_tokens.h"

namespace sngtool {
namespace {

constexpr std::int32_t kKeyCount = 128;
constexpr std::int32_t kNotSounding = -1;

// A note of rule 1, in file ticks; `order` keeps the order of note-ons in the file.
struct SoundedNote {
  std::int64_t start;
  std::int64_t end;
  std::int64_t order;
  std::uint8_t channel;
  std::uint8_t key;
  std::uint8_t velocity;
  std::int32_t midiTrack;
};

void SoundTrack(const MidiTrack& track, std::int32_t trackIndex, std::vector<SoundedNote>& notes) {
  std::vector<std::int32_t> sounding(kMidiChannelCount * kKeyCount, kNotSounding);
  for (const MidiChannelEvent& event : track.events) {
    if (event.kind == MidiChannelEventKind::ProgramChange) continue;
    std::int32_t& playing = sounding[static_cast<std::size_t>(event.channel * kKeyCount + event.key)];
    if (playing != kNotSounding) {
      notes[static_cast<std::size_t>(playing)].end = event.tick;
      playing = kNotSounding;
    }
    if (event.kind == MidiChannelEventKind::NoteOn && event.velocity > 0) {
      playing = static_cast<std::int32_t>(notes.size());
      notes.push_back(SoundedNote{event.tick, -1, static_cast<std::int64_t>(notes.size()), event.channel, event.key,
                                  event.velocity, trackIndex});
    }
  }
  for (const std::int32_t playing : sounding) {
    if (playing != kNotSounding) notes[static_cast<std::size_t>(playing)].end = track.endTick;
  }
}

}  // namespace

std::int64_t GridTick(std::int64_t tick, std::int32_t division, std::int32_t grid) {
  const std::int64_t d = division;
  const std::int64_t g = grid;
  return (2 * core::kTicksPerQuarter * tick + d * g) / (2 * d * g) * g;
}

RuleNotes ApplyNoteRule(const MidiFileReading& reading, std::int32_t grid) {
  RuleNotes result;
  result.programs.fill(kNoProgram);
  // Rule 4: the first program change of each channel in time, the earlier track first at one tick.
  std::array<std::int64_t, kMidiChannelCount> programTick;
  programTick.fill(-1);
  for (const MidiTrack& track : reading.tracks) {
    for (const MidiChannelEvent& event : track.events) {
      if (event.kind != MidiChannelEventKind::ProgramChange) continue;
      std::int64_t& first = programTick[event.channel];
      if (first < 0 || event.tick < first) {
        first = event.tick;
        result.programs[event.channel] = event.key;
      }
    }
  }

  // Rule 1, track by track.
  std::vector<SoundedNote> sounded;
  for (std::size_t i = 0; i < reading.tracks.size(); ++i) {
    SoundTrack(reading.tracks[i], static_cast<std::int32_t>(i), sounded);
  }
  // Rule 2.
  std::vector<RuleNote> notes;
  notes.reserve(sounded.size());
  for (const SoundedNote& note : sounded) {
    const std::int64_t start = GridTick(note.start, reading.division, grid);
    std::int64_t end = GridTick(note.end, reading.division, grid);
    if (end <= start) end = start + grid;
    notes.push_back(RuleNote{start, end, note.channel, note.key, note.velocity, note.midiTrack});
  }
  // Rule 3: per channel and key by start; at one start, in the order of the file's ticks,
  // then tracks, then the order within the track (the later one keeps its length).
  std::vector<std::size_t> order(notes.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    const RuleNote& x = notes[a];
    const RuleNote& y = notes[b];
    if (x.channel != y.channel) return x.channel < y.channel;
    if (x.key != y.key) return x.key < y.key;
    if (x.start != y.start) return x.start < y.start;
    if (sounded[a].start != sounded[b].start) return sounded[a].start < sounded[b].start;
    return sounded[a].order < sounded[b].order;  // tracks were read in order, so this is track, then position
  });
  for (std::size_t i = 0; i < order.size(); ++i) {
    RuleNote& note = notes[order[i]];
    if (i + 1 < order.size()) {
      const RuleNote& next = notes[order[i + 1]];
      if (next.channel == note.channel && next.key == note.key) note.end = std::min(note.end, next.start);
    }
    if (note.end > note.start) result.notes.push_back(note);
  }
  std::stable_sort(result.notes.begin(), result.notes.end(), [](const RuleNote& a, const RuleNote& b) {
    if (a.start != b.start) return a.start < b.start;
    if (a.channel != b.channel) return a.channel < b.channel;
    return a.key < b.key;
  });
  return result;
}

}  // namespace sngtool
