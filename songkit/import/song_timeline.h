#pragma once
// The song's time: its bars (from the file's time signatures), and the tempo, time
// signature and key signature tokens at their rounded ticks. Names places as bar and beat.
#include <cstdint>
#include <string>
#include <vector>

#include "midi/midi_reader.h"

namespace songkit {

enum class ControlKind : std::uint8_t { TimeSignature, KeySignature, Tempo, Loudness };

struct SongControl {
  std::int64_t tick;
  ControlKind kind;
  std::int32_t value;  // the token's operand
};

// Small, as a long song has millions.
struct Bar {
  std::int32_t start;         // song ticks, at most kLatestRuleTick
  std::int32_t ticksPerBeat;  // of the bar's time signature
};

// A warning about the file's control events: `tick` names its place.
struct TimelineWarning {
  std::int64_t tick;
  std::string text;
};

struct SongTimeline {
  std::vector<Bar> bars;               // every bar that starts before `until`, the first at tick 0
  std::vector<SongControl> controls;   // by tick; no two of one kind at one tick
  std::vector<TimelineWarning> warnings;
};

// Bars up to `until` (song ticks; no further than kLatestRuleTick); controls at any tick.
SongTimeline BuildTimeline(const MidiFileReading& reading, std::int32_t grid, std::int64_t until);

// A place in the song as its bar and beat.
struct TimelinePlace {
  std::int64_t bar;   // from 1
  std::int64_t beat;  // from 1
};

TimelinePlace BarBeatOf(const SongTimeline& timeline, std::int64_t tick);
// "bar 3 beat 2"
std::string PlaceName(const SongTimeline& timeline, std::int64_t tick);
// "bar 3 beat 2", or "bar 3 beat 2 to bar 5 beat 1"
std::string StretchName(const SongTimeline& timeline, std::int64_t first, std::int64_t last);

}  // namespace songkit
