/*
 * Turns a song into a piano roll picture, or into the notes such a picture draws. Both ways
 * perform the song into a model first. Drawing also runs the check, marks its problems on the
 * model and settles the faults of the bar range before a byte reaches the sink. The text version
 * is the sink version with a string behind the sink.
 */
#include <cstdint>
#include <vector>

#include "play/songsim_performance.h"
#include "play/songtest_performance.h"
#include "roll/roll_faults.h"
#include "roll/roll_model.h"
#include "roll/roll_svg.h"
#include "songkit/check.h"
#include "songkit/roll.h"
#include "songkit/text.h"

namespace songkit {
namespace {

// The performance is let go once the model holds what it drew from it.
RollModel ModelOf(std::span<const std::uint8_t> song, SongProgram program) {
  if (program == SongProgram::Songtest) return RollOfSongtest(PerformSongtest(song));
  return RollOfSongsim(PerformSongsim(song));
}

}  // namespace

RollDrawing DrawRollTo(std::span<const std::uint8_t> song, SongProgram program, const RollLayout& layout,
                       ByteSink sink, const SourceLines* lines, RollMarks* marks) {
  // The problems first: the check's own play is over before the performance starts.
  const CheckProgram target = program == SongProgram::Songtest ? CheckProgram::Songtest : CheckProgram::Songsim;
  const SongCheck check = lines != nullptr ? CheckSong(song, target, *lines) : CheckSong(song, target);
  RollModel model = ModelOf(song, program);
  MarkProblems(model, check);
  RollDrawing drawing;
  drawing.barCount = static_cast<std::int32_t>(model.bars.size());
  // A firstBar equal to barCount passes: of 4 bars, 4 goes on and 5 is a fault.
  if (layout.firstBar > drawing.barCount) {
    drawing.fault = FirstBarPastEnd(drawing.barCount, layout);
    return drawing;
  }
  const TickRange range = RollTickRange(model, layout);
  // Set before the empty range is tested, since that fault's text uses it too.
  drawing.firstTick = range.first;
  // A bar line at the next one's tick, or at the song's end, leaves its bar no time.
  if (range.end <= range.first) {
    drawing.fault = NoTimeToDraw(layout, drawing.firstTick);
    return drawing;
  }
  if (lines != nullptr) {
    drawing.writeError = DrawRollSvg(model, check, layout, sink, lines, marks);
  } else if (marks == nullptr) {
    drawing.writeError = DrawRollSvg(model, check, layout, sink);
  } else {
    // Marks need line numbers; with no source text given, they are those of the song's own
    // disassembly.
    const SourceLines disassembly = DisassemblyLines(song);
    drawing.writeError = DrawRollSvg(model, check, layout, sink, &disassembly, marks);
  }
  return drawing;
}

std::vector<RollNote> RollNotes(std::span<const std::uint8_t> song, SongProgram program) {
  RollModel model = ModelOf(song, program);
  const TickRange range = RollTickRange(model, RollLayout{});
  std::erase_if(model.notes, [&](const RollNote& note) { return !IsDrawn(note, range); });
  // Without the move, returning a member of a local would copy the whole vector.
  return std::move(model.notes);
}

RollDrawing DrawRoll(std::span<const std::uint8_t> song, SongProgram program, const RollLayout& layout,
                     const SourceLines* lines, RollMarks* marks) {
  std::string svg;
  RollDrawing drawing = DrawRollTo(song, program, layout, TextSink(&svg), lines, marks);
  drawing.svg = std::move(svg);
  return drawing;
}

}  // namespace songkit
