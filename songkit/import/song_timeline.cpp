#include "import/song_timeline.h"

#include <algorithm>
#include <optional>

#include "import/note_rule.h"
#include "core/stream_tokens.h"

namespace songkit {
namespace {

constexpr std::int64_t kTicksPerWhole = 4 * core::kTicksPerQuarter;
constexpr std::uint8_t kLongestDenominatorPower = 6;  // sixty-fourths
constexpr std::int64_t kMicrosecondsPerMinute = 60'000'000;
constexpr std::int32_t kFastestTempo = 255;  // a tempo token holds one byte
constexpr std::int32_t kDefaultTempo = 120;  // what a MIDI file plays without a tempo event
constexpr std::int32_t kFourFourCode = 5;
constexpr std::int32_t kMostSharps = 7;
constexpr std::int32_t kSharpKeyCodes = 1;  // C major; one to seven sharps follow
constexpr std::int32_t kFlatKeyCodes = 8;   // one flat is code 9

// The token codes of the named time signatures, 0 for the others.
std::int32_t TimeSignatureCode(std::int32_t numerator, std::int32_t denominatorPower) {
  for (std::int32_t code = 0; code < core::kTimeCodeCount; ++code) {
    const std::optional<core::TimeSignatureMeter> meter = core::TimeSignatureMeterOf(code);
    if (meter && meter->numerator == numerator && meter->denominatorPower == denominatorPower) return code;
  }
  return 0;
}

std::string Meter(std::int32_t numerator, std::int32_t denominatorPower) {
  return std::to_string(numerator) + "/" +
         (denominatorPower < 31 ? std::to_string(std::int64_t{1} << denominatorPower)
                                : "2^" + std::to_string(denominatorPower));
}

// Keeps the last control of a kind at a tick; drops one that changes nothing.
void AddControl(std::vector<SongControl>& controls, SongControl control) {
  for (auto it = controls.rbegin(); it != controls.rend(); ++it) {
    if (it->kind != control.kind) continue;
    if (it->tick == control.tick) {
      it->value = control.value;
      return;
    }
    if (it->value == control.value) return;
    break;
  }
  controls.push_back(control);
}

bool UsableMeter(const MidiTimeSignature& signature) {
  return signature.numerator >= 1 && signature.denominatorPower <= kLongestDenominatorPower;
}

void AddBars(SongTimeline& timeline, const MidiFileReading& reading, std::int32_t grid, std::int64_t until) {
  std::vector<MidiTimeSignature> changes;
  for (const MidiTimeSignature& signature : reading.timeSignatures) {
    if (UsableMeter(signature)) changes.push_back(signature);
  }
  std::int64_t origin = 0;  // file ticks
  std::int64_t numerator = 4;
  std::int32_t denominatorPower = 2;
  const std::int64_t division = reading.division;
  for (std::size_t next = 0;; ++next) {
    // Bar k of this meter starts k * numerator * 4 * division / 2^power file ticks after `origin`:
    // counted in 2^power parts of a file tick, origin * 2^power + k * numerator * 4 * division of
    // them, at 2^power * division parts to the quarter note (at most 2^21, as division < 2^15).
    const std::int64_t nextChange = next < changes.size() ? changes[next].tick : kLatestMidiTick + 1;
    const std::int32_t beat = static_cast<std::int32_t>(kTicksPerWhole >> denominatorPower);
    const auto partsPerQuarter = static_cast<std::int32_t>(division << denominatorPower);
    for (std::int64_t k = 0; (origin << denominatorPower) + k * numerator * 4 * division < (nextChange << denominatorPower);
         ++k) {
      const std::int64_t start =
          GridTick((origin << denominatorPower) + k * numerator * 4 * division, partsPerQuarter, grid);
      if (start >= until) return;
      if (timeline.bars.empty() || start > timeline.bars.back().start) {
        timeline.bars.push_back(Bar{static_cast<std::int32_t>(start), beat});
      } else if (start == timeline.bars.back().start) {
        timeline.bars.back().ticksPerBeat = beat;  // the later meter starts here
      }
    }
    if (next >= changes.size()) return;
    // A new time signature starts a bar of its own at its tick.
    origin = changes[next].tick;
    numerator = changes[next].numerator;
    denominatorPower = changes[next].denominatorPower;
  }
}

void AddTimeSignatures(SongTimeline& timeline, const MidiFileReading& reading, std::int32_t grid) {
  for (const MidiTimeSignature& signature : reading.timeSignatures) {
    const std::int64_t tick = GridTick(signature.tick, reading.division, grid);
    const std::string meter = Meter(signature.numerator, signature.denominatorPower);
    if (!UsableMeter(signature)) {
      timeline.warnings.push_back(
          TimelineWarning{tick, "time signature " + meter + " cannot be kept: left out, and the bars go on as before"});
      continue;
    }
    const std::int32_t code = TimeSignatureCode(signature.numerator, signature.denominatorPower);
    if (code == 0) {
      timeline.warnings.push_back(
          TimelineWarning{tick, "time signature " + meter + " has no token: left out, but its bars count"});
    }
    // Code 0 stands for a meter without a token: none is written, and the one before no longer holds.
    AddControl(timeline.controls, SongControl{tick, ControlKind::TimeSignature, code});
  }
  const bool atZero = std::any_of(timeline.controls.begin(), timeline.controls.end(), [](const SongControl& control) {
    return control.kind == ControlKind::TimeSignature && control.tick == 0;
  });
  if (!atZero) timeline.controls.insert(timeline.controls.begin(), SongControl{0, ControlKind::TimeSignature, kFourFourCode});
}

void AddTempos(SongTimeline& timeline, const MidiFileReading& reading, std::int32_t grid) {
  // A usable tempo at tick 0 takes the place of this one.
  AddControl(timeline.controls, SongControl{0, ControlKind::Tempo, kDefaultTempo});
  for (const MidiTempo& tempo : reading.tempos) {
    const std::int64_t tick = GridTick(tempo.tick, reading.division, grid);
    if (tempo.microsecondsPerQuarter == 0) {
      timeline.warnings.push_back(TimelineWarning{tick, "a tempo of 0 microseconds to the quarter note: left out"});
      continue;
    }
    const std::int64_t micro = tempo.microsecondsPerQuarter;
    std::int64_t beatsPerMinute = (kMicrosecondsPerMinute + micro / 2) / micro;
    if (beatsPerMinute > kFastestTempo) {
      timeline.warnings.push_back(TimelineWarning{
          tick, "tempo " + std::to_string(beatsPerMinute) + " beats per minute held to " + std::to_string(kFastestTempo)});
      beatsPerMinute = kFastestTempo;
    }
    AddControl(timeline.controls, SongControl{tick, ControlKind::Tempo, static_cast<std::int32_t>(beatsPerMinute)});
  }
}

void AddKeySignatures(SongTimeline& timeline, const MidiFileReading& reading, std::int32_t grid) {
  for (const MidiKeySignature& key : reading.keySignatures) {
    const std::int64_t tick = GridTick(key.tick, reading.division, grid);
    if (key.sharps < -kMostSharps || key.sharps > kMostSharps) {
      timeline.warnings.push_back(
          TimelineWarning{tick, "a key signature of " + std::to_string(key.sharps) + " sharps: left out"});
      continue;
    }
    // A minor key is written as the major key of its signature.
    const std::int32_t code = key.sharps >= 0 ? kSharpKeyCodes + key.sharps : kFlatKeyCodes - key.sharps;
    AddControl(timeline.controls, SongControl{tick, ControlKind::KeySignature, code});
  }
}

}  // namespace

SongTimeline BuildTimeline(const MidiFileReading& reading, std::int32_t grid, std::int64_t until) {
  SongTimeline timeline;
  AddBars(timeline, reading, grid, std::min(until, kLatestRuleTick + 1));
  timeline.bars.shrink_to_fit();  // a long song has millions, kept to the end of the import
  if (timeline.bars.empty()) timeline.bars.push_back(Bar{0, core::kTicksPerQuarter});
  AddTimeSignatures(timeline, reading, grid);
  AddKeySignatures(timeline, reading, grid);
  AddTempos(timeline, reading, grid);
  // By tick; at one tick, in the order of ControlKind.
  std::stable_sort(timeline.controls.begin(), timeline.controls.end(), [](const SongControl& a, const SongControl& b) {
    return a.tick < b.tick || (a.tick == b.tick && a.kind < b.kind);
  });
  return timeline;
}

TimelinePlace BarBeatOf(const SongTimeline& timeline, std::int64_t tick) {
  const auto after = std::upper_bound(timeline.bars.begin(), timeline.bars.end(), tick,
                                      [](std::int64_t t, const Bar& bar) { return t < bar.start; });
  if (after == timeline.bars.begin()) return TimelinePlace{1, 1};
  const Bar& bar = *(after - 1);
  return TimelinePlace{after - timeline.bars.begin(), (tick - bar.start) / bar.ticksPerBeat + 1};
}

std::string PlaceName(const SongTimeline& timeline, std::int64_t tick) {
  const TimelinePlace place = BarBeatOf(timeline, tick);
  return "bar " + std::to_string(place.bar) + " beat " + std::to_string(place.beat);
}

std::string StretchName(const SongTimeline& timeline, std::int64_t first, std::int64_t last) {
  const std::string from = PlaceName(timeline, first);
  const std::string to = PlaceName(timeline, last);
  return from == to ? from : from + " to " + to;
}

}  // namespace songkit
