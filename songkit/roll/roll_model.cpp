/*
 * Flattens a performance by either program into one RollModel, so that the drawing code need not
 * know which clock or note list it came from. The two RollOf functions walk the notes, then the
 * controls, filling the lists as they go, and sort tracks and places at the end. MarkProblems has
 * to come after them, because it searches the sorted places. Bars and meters are not sorted here:
 * they keep the order of the performance's controls, and the binary searches in BarBeatOf and
 * BeatTicksAt need that order to be by tick.
 */
#include "roll/roll_model.h"

#include <algorithm>
#include <optional>

#include "songkit/check.h"
#include "songkit/messages.h"
#include "core/stream_tokens.h"

namespace songkit {
namespace {

constexpr std::int32_t kQuarterTicks = core::kTicksPerQuarter;
constexpr std::int32_t kWholeTicks = 4 * kQuarterTicks;

// The beat of each time signature code: the note of its denominator.
std::int32_t BeatTicksOf(std::int32_t timeCode) {
  const std::optional<core::TimeSignatureMeter> meter = core::TimeSignatureMeterOf(timeCode);
  // Each power of the denominator halves a whole note: 3/4 has power 2 and gives a quarter, 6/8
  // has power 3 and gives half of that. An unknown code gives 0, which AddControl takes as no
  // meter.
  return meter ? kWholeTicks >> meter->denominatorPower : 0;
}

void AddTrack(RollModel& model, std::int32_t track, const core::TrackInfo& info) {
  // This runs once per kept note, but the list holds one entry per track, so the linear search
  // stays short.
  for (const RollTrack& known : model.tracks) {
    if (known.track == track) return;
  }
  model.tracks.push_back(RollTrack{track, PrintableText(info.name), info.channel});
}

void SortTracks(RollModel& model) {
  std::sort(model.tracks.begin(), model.tracks.end(),
            [](const RollTrack& a, const RollTrack& b) { return a.track < b.track; });
}

void AddPlace(RollModel& model, std::int32_t offset, std::int32_t tick) {
  // A negative offset names no place in the file, so there is nothing for MarkProblems to find by
  // it.
  if (offset >= 0) model.places.push_back(RollPlace{offset, tick});
}

// By offset, each offset once, at the first tick it plays.
void SortPlaces(RollModel& model) {
  std::sort(model.places.begin(), model.places.end(), [](const RollPlace& a, const RollPlace& b) {
    return a.offset != b.offset ? a.offset < b.offset : a.tick < b.tick;
  });
  // std::unique keeps the first of each run of equals, which the sort made the earliest tick.
  // Places (40, 96), (52, 48), (40, 0) end as (40, 0), (52, 48).
  model.places.erase(std::unique(model.places.begin(), model.places.end(),
                                 [](const RollPlace& a, const RollPlace& b) { return a.offset == b.offset; }),
                     model.places.end());
}

std::string TempoText(std::int32_t beatsPerMinute) { return "tempo " + std::to_string(beatsPerMinute); }

std::string ChangeKeyText(std::int32_t keyCode) { return core::KeySignatureName(keyCode); }

std::string ChangeTimeText(std::int32_t timeCode) {
  const char* name = core::TimeSignatureName(timeCode);
  // A name that begins with N is taken to mean that the code has no signature, and the number is
  // shown instead.
  return name[0] == 'N' ? "time " + std::to_string(timeCode) : std::string(name);
}

// A bar line, or a change of tempo, time or key (a time signature sets the beat too).
void AddControl(RollModel& model, std::int32_t tick, core::TokenKind kind, std::int32_t value) {
  switch (kind) {
    case core::TokenKind::MeasureBar:
      // The number is the count of bars already held plus one, so it follows the order of the
      // tokens and does not depend on their ticks.
      model.bars.push_back(RollBar{tick, static_cast<std::int32_t>(model.bars.size()) + 1});
      break;
    case core::TokenKind::Tempo: model.changes.push_back(RollChange{tick, TempoText(value)}); break;
    case core::TokenKind::KeySignature: model.changes.push_back(RollChange{tick, ChangeKeyText(value)}); break;
    case core::TokenKind::TimeSignature:
      model.changes.push_back(RollChange{tick, ChangeTimeText(value)});
      // A code without a beat still gets its label, but the meter before it stays in force.
      // Keeping zero out of the list matters: BarBeatOf divides by the beat, and DrawBeats steps
      // by it and would never finish.
      if (const std::int32_t beat = BeatTicksOf(value); beat > 0) model.meters.push_back(RollMeter{tick, beat});
      break;
    default: break;
  }
}

}  // namespace

std::string PrintableText(std::string_view bytes) {
  // Names and titles are fixed fields, ended early by a NUL.
  return EscapeForMessage(bytes.substr(0, bytes.find('\0')));
}

RollModel RollOfSongtest(const SongtestPerformance& performance) {
  RollModel model{};
  model.program = SongProgram::Songtest;
  model.title = PrintableText(performance.title);
  model.endTick = performance.endTick;
  // Sized once: a long song has millions of notes.
  model.notes.reserve(performance.notes.size());
  model.places.reserve(performance.notes.size() + performance.controls.size());
  for (const PlayedNote& note : performance.notes) {
    // The place is noted before the zero-length test below, so a problem at this token still finds
    // its tick even when the note is not drawn.
    AddPlace(model, note.streamOffset, note.start);
    if (note.end == note.start) continue;
    // A note without a note-off is drawn to the end of the performance. The flag is kept as well,
    // since the end tick alone would look like a real release.
    const bool open = note.end == kStillSounding;
    model.notes.push_back(
        RollNote{note.start, open ? performance.endTick : note.end, note.track + 1, note.key, note.streamOffset, open});
    AddTrack(model, note.track + 1, performance.tracks[static_cast<std::size_t>(note.track)]);
  }
  for (const PlayedControl& control : performance.controls) {
    AddPlace(model, control.streamOffset, control.tick);
    AddControl(model, control.tick, control.kind, control.value);
  }
  SortTracks(model);
  SortPlaces(model);
  return model;
}

RollModel RollOfSongsim(const SongsimPerformance& performance) {
  RollModel model{};
  model.program = SongProgram::Songsim;
  model.title = PrintableText(performance.title);
  model.endTick = performance.lastTick;
  model.notes.reserve(performance.notes.size());
  model.places.reserve(performance.notes.size() + performance.controls.size());
  // No note is skipped here, not even one of zero length: IsDrawn decides later whether it shows.
  for (const SimulatedNote& note : performance.notes) {
    AddPlace(model, note.streamOffset, note.start);
    const bool open = note.end == kNotReleased;
    model.notes.push_back(
        RollNote{note.start, open ? performance.lastTick : note.end, note.track + 1, note.key, note.streamOffset, open});
    AddTrack(model, note.track + 1, performance.tracks[static_cast<std::size_t>(note.track)]);
  }
  for (const SimulatedControl& control : performance.controls) {
    AddPlace(model, control.streamOffset, control.tick);
    // The simulator keeps a tempo converted: the picture names it as written.
    AddControl(model, control.tick, core::TokenKindOf(control.code), control.written);
  }
  SortTracks(model);
  SortPlaces(model);
  return model;
}

void MarkProblems(RollModel& model, const SongCheck& check) {
  // Problems are added in the order of the check, none left out, and each carries its index there.
  // Calling this twice on one model would add them twice.
  model.problems.reserve(check.problems.size());
  for (std::size_t index = 0; index < check.problems.size(); ++index) {
    const SongProblem& problem = check.problems[index];
    std::int32_t tick = problem.tick;
    if (tick == kNoTick) {
      // The search needs places sorted by offset. With places (40, 0) and (52, 48), a problem at
      // offset 45 gets tick 48, and one at offset 60, past the last place, gets the end tick.
      const auto place = std::lower_bound(model.places.begin(), model.places.end(), problem.offset,
                                          [](const RollPlace& p, std::int32_t offset) { return p.offset < offset; });
      tick = place == model.places.end() ? model.endTick : place->tick;
    }
    // The -1 is below any lane of the picture, so DrawProblems draws no ring for it.
    const std::int32_t key = problem.note >= 0 && !problem.rest ? problem.note : -1;
    model.problems.push_back(
        RollProblem{tick, key, static_cast<std::int32_t>(index), LevelOf(problem) == ProblemLevel::Error});
  }
}

BarBeat BarBeatOf(const RollModel& model, std::int32_t tick) {
  // The bar that holds the tick: the last bar line at or before it.
  const auto after = std::upper_bound(model.bars.begin(), model.bars.end(), tick,
                                      [](std::int32_t t, const RollBar& bar) { return t < bar.tick; });
  const std::int32_t barStart = after == model.bars.begin() ? 0 : std::prev(after)->tick;
  const std::int32_t bar = after == model.bars.begin() ? 0 : std::prev(after)->number;
  // The meter is the one at the bar's start, so a time signature inside a bar changes the count
  // from the next bar on. With beats of 48 ticks and bar 2 at tick 192, tick 240 is (240 - 192) /
  // 48 + 1, beat 2.
  return BarBeat{bar, (tick - barStart) / BeatTicksAt(model, barStart) + 1};
}

std::int32_t BeatTicksAt(const RollModel& model, std::int32_t tick) {
  // The last meter at or before the tick; a quarter note before the first.
  const auto after = std::upper_bound(model.meters.begin(), model.meters.end(), tick,
                                      [](std::int32_t t, const RollMeter& meter) { return t < meter.tick; });
  return after == model.meters.begin() ? kQuarterTicks : std::prev(after)->beatTicks;
}

}  // namespace songkit
