#pragma once
// What a piano roll shows of a song as one program plays it: its notes from start to
// end, its bars and beats, its tempo, time and key changes, its tracks and the
// problems found on the way, all in ticks of that program's clock.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "songkit/check.h"
#include "songkit/program.h"
#include "songkit/roll.h"
#include "play/songsim_performance.h"
#include "play/songtest_performance.h"

namespace songkit {

struct RollBar {
  std::int32_t tick;
  std::int32_t number;  // from 1, in the order of the measure-bar tokens
  bool operator==(const RollBar&) const = default;
};

// A tempo, time signature or key signature change, with its text ("tempo 120", "3/4", "GMAJ").
struct RollChange {
  std::int32_t tick;
  std::string text;
  bool operator==(const RollChange&) const = default;
};

struct RollTrack {
  std::int32_t track;  // 1 to 15
  std::string name;    // printable: other bytes as \xHH
  std::int32_t channel;
  bool operator==(const RollTrack&) const = default;
};

// Small, as a song may have millions: its words are made from the check as it is drawn.
struct RollProblem {
  std::int32_t tick;
  std::int32_t key;      // the note it concerns, or -1
  std::int32_t problem;  // its index among the check's problems
  bool error;            // else a warning
};

// A beat grid in force from a tick on: beats of `beatTicks`.
struct RollMeter {
  std::int32_t tick;
  std::int32_t beatTicks;
  bool operator==(const RollMeter&) const = default;
};

// Where a token of the stream plays: its file offset and tick.
struct RollPlace {
  std::int32_t offset;
  std::int32_t tick;
};

struct RollModel {
  SongProgram program;
  std::string title;  // printable
  std::vector<RollNote> notes;
  std::vector<RollBar> bars;  // in tick order
  std::vector<RollChange> changes;
  std::vector<RollMeter> meters;  // in tick order
  std::vector<RollTrack> tracks;  // those that play a note, by track number
  std::vector<RollProblem> problems;
  std::vector<RollPlace> places;  // the first time each played token sounds, by offset
  std::int32_t endTick;
};

// Bytes of a name or title as text a picture can show: printable ASCII as it stands,
// every other byte as \xHH.
std::string PrintableText(std::string_view bytes);

// Notes that sound for no time are left out, as sngtool midi leaves them out.
RollModel RollOfSongtest(const SongtestPerformance& performance);
// One note per NOTE ON line, from its tick to the tick its slot is released.
RollModel RollOfSongsim(const SongsimPerformance& performance);

// Marks the problems a check found where they happen: at their tick, or for what a
// reader of the file tells (no tick), where the first token at or after their offset plays.
// The model keeps each problem's index: it is drawn with the same check.
void MarkProblems(RollModel& model, const SongCheck& check);

// Bar and beat of a tick (bar 0 before the first measure bar), for the tooltips.
struct BarBeat {
  std::int32_t bar;
  std::int32_t beat;  // from 1
};
BarBeat BarBeatOf(const RollModel& model, std::int32_t tick);

// The length of a beat at a tick, in the meter of the last time signature at or before
// it: a quarter note before the first.
std::int32_t BeatTicksAt(const RollModel& model, std::int32_t tick);

}  // namespace songkit
