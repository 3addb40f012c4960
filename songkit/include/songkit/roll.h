#pragma once
// A piano roll of what a song plays: a self-contained SVG picture with time left to
// right in bars and beats, keys bottom to top, one colour per track, and the problems
// the program meets marked where they happen.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "songkit/fault.h"
#include "songkit/program.h"
#include "songkit/sink.h"
#include "songkit/text.h"

namespace songkit {

struct RollLayout {
  std::int32_t firstBar = 0;  // 0: from the start of the song
  std::int32_t lastBar = 0;   // 0: to its end; else not before firstBar
  double quarterWidth = 16;   // pixels per quarter note (48 ticks)
  double keyHeight = 6;       // pixels per key
  bool noteTitles = true;     // each note's words in a title (a tooltip)
};

// A picture, or why there is none: the layout's first bar is past the song's last ("the
// song has 20 bars; --bars starts at bar 99"), or its bars hold no time, a bar line at
// the next one's tick or at the song's end ("bar 2 holds no time in the song (tick 48):
// nothing to draw").
struct RollDrawing {
  std::string svg;  // the picture (DrawRoll)
  std::int32_t barCount = 0;
  std::int32_t firstTick = 0;  // the tick the layout's bars start at
  int writeError = 0;          // the sink's errno (DrawRollTo), 0 when all went out
  std::optional<SongFault> fault;
};

// A note as the picture draws it: a rect.note with its data- attributes, and where it
// starts in the song.
struct RollNote {
  std::int32_t start = 0;  // ticks of the program's clock
  std::int32_t end = 0;
  std::int32_t track = 0;  // header track, 1 to 15 as the song text numbers them
  std::int32_t key = 0;    // MIDI key, 60 for C5
  std::int32_t offset = kNoOffset;  // the file offset of the note token that started it
  bool open = false;       // no end came before the song's end: drawn to the end
};

// Where the marks of a picture stand in the song's text, for a reader of the picture to
// find them there: the line of each rect.note and of each problem mark (g.problem), in
// the order the picture draws them (0: no line).
struct RollMarks {
  std::vector<std::int32_t> noteLines;
  std::vector<std::int32_t> problemLines;
};

// Plays `song` silently on `program` and draws what it plays, with the problems a check
// for that program finds. `lines`, when given, are those of the text the song was
// assembled from (else the lines of its disassembly), for the problems and `marks`.
RollDrawing DrawRoll(std::span<const std::uint8_t> song, SongProgram program, const RollLayout& layout,
                     const SourceLines* lines = nullptr, RollMarks* marks = nullptr);

// The notes the picture of the whole song (the default layout) draws, in its order, one
// for each rect.note, without drawing it.
std::vector<RollNote> RollNotes(std::span<const std::uint8_t> song, SongProgram program);

// The same, the picture written to `sink` block by block as it is drawn: a song of
// millions of notes needs no picture in memory. The sink is not called when there is a
// fault, which is known before the first byte.
RollDrawing DrawRollTo(std::span<const std::uint8_t> song, SongProgram program, const RollLayout& layout,
                       ByteSink sink, const SourceLines* lines = nullptr, RollMarks* marks = nullptr);

}  // namespace songkit
