/*
 * Keeps a drawn roll as a scene, so that after an edit the picture can be patched instead of
 * redrawn. DrawScene plays the text, marks the problems, settles the frame and lists the notes
 * that show; the other functions only read what it stored. A note is known to callers by its
 * position in that list, which is also its position among the picture's note elements. UpdateScene
 * compares two scenes and gives either a list of removed and added notes or, where the
 * surroundings differ or the script is too long, no patch.
 */
#include "songkit/roll_scene.h"

#include <algorithm>

#include "edit/songtest_timeline.h"
#include "play/songsim_performance.h"
#include "roll/roll_faults.h"
#include "roll/roll_model.h"
#include "roll/roll_svg.h"

namespace songkit {

// The members depend on each other: the model's problems are indices into `check`, `drawn` holds
// indices into the model's notes, and the frame was computed from this model and layout. Changing
// one alone breaks the rest.
struct RollScene {
  RollModel model;
  SongCheck check;  // the program's own
  RollLayout layout;
  RollFrame frame;
  SourceLines lines;
  std::vector<std::int32_t> drawn;  // indices into model.notes of the rect.note elements, in order
  std::string problemsMarkup;
};

namespace {

// The offset is not compared: an edit early in the text moves the offsets of later notes without
// changing how they look. Notes that are kept may therefore come from other lines than before,
// which SceneNoteLines tells for the new scene.
bool SameNote(const RollNote& a, const RollNote& b) {
  return a.start == b.start && a.end == b.end && a.track == b.track && a.key == b.key && a.open == b.open;
}

// Whether everything but the notes and problems is drawn the same.
bool SameFrame(const RollScene& a, const RollScene& b) {
  // The frame covers scale, range and legend. Bars, changes and meters are compared too, because a
  // patch replaces no element of theirs.
  return a.frame == b.frame && a.model.title == b.model.title && a.model.tracks == b.model.tracks &&
         a.model.bars == b.model.bars && a.model.changes == b.model.changes && a.model.meters == b.model.meters &&
         a.model.endTick == b.model.endTick && a.layout.firstBar == b.layout.firstBar &&
         a.layout.lastBar == b.layout.lastBar && a.layout.noteTitles == b.layout.noteTitles &&
         a.model.program == b.model.program;
}

// Edit scripts longer than this redraw the picture whole.
constexpr std::int32_t kLongestScript = 1000;

// The notes of `before` to remove and of `after` to add, by Myers' shortest edit script
// over the notes the two pictures draw; false when the script would be longer than
// kLongestScript.
bool DiffNotes(const RollScene& before, const RollScene& after, RollUpdate* update) {
  // Both lambdas take a position among the drawn notes, not an index into the model's notes.
  const auto noteA = [&](std::int32_t i) -> const RollNote& { return before.model.notes[static_cast<std::size_t>(before.drawn[static_cast<std::size_t>(i)])]; };
  const auto noteB = [&](std::int32_t i) -> const RollNote& { return after.model.notes[static_cast<std::size_t>(after.drawn[static_cast<std::size_t>(i)])]; };
  std::int32_t n = static_cast<std::int32_t>(before.drawn.size());
  std::int32_t m = static_cast<std::int32_t>(after.drawn.size());
  // Notes shared at both ends are cut off first, so the search works on the changed middle alone.
  // With 1000 notes of which the 500th differs, the prefix is 499 and a and b are both 1.
  std::int32_t prefix = 0;
  while (prefix < n && prefix < m && SameNote(noteA(prefix), noteB(prefix))) ++prefix;
  while (n > prefix && m > prefix && SameNote(noteA(n - 1), noteB(m - 1))) --n, --m;
  const std::int32_t a = n - prefix;
  const std::int32_t b = m - prefix;
  const std::int32_t most = std::min(a + b, kLongestScript);
  // Each step changes the difference in length by one, so at least |a - b| steps are needed and
  // the search could not succeed.
  if (std::abs(a - b) > most) return false;
  // v[k + most]: the furthest x on diagonal k; one copy of v per step, to walk back.
  std::vector<std::vector<std::int32_t>> trace;
  // The slots are for diagonals -most to most + 1. The last is needed because step 0 reads
  // diagonal 1: with most = 0 that is index 1 of a vector of 2.
  std::vector<std::int32_t> v(static_cast<std::size_t>(2 * most + 2), 0);
  std::int32_t found = -1;
  for (std::int32_t d = 0; d <= most && found < 0; ++d) {
    // After d steps only diagonals of the same parity as d can be reached. Going by twos means the
    // neighbours read below still hold the values of step d - 1, though v is overwritten in place.
    for (std::int32_t k = -d; k <= d; k += 2) {
      const auto at = [&](std::int32_t diagonal) -> std::int32_t& { return v[static_cast<std::size_t>(diagonal + most)]; };
      // Coming from k + 1 adds a note and leaves x as it was; coming from k - 1 removes one and
      // moves x on. The outermost diagonals have one neighbour each, and elsewhere the one further
      // along is taken.
      std::int32_t x = (k == -d || (k != d && at(k - 1) < at(k + 1))) ? at(k + 1) : at(k - 1) + 1;
      std::int32_t y = x - k;
      while (x < a && y < b && SameNote(noteA(prefix + x), noteB(prefix + y))) ++x, ++y;
      at(k) = x;
      if (x >= a && y >= b) {
        found = d;
        break;
      }
    }
    // The copy of the last step is pushed too, but the walk back from step d reads copy d - 1. At
    // the limit of 1000 steps this is 1001 copies of 2002 numbers, some 8 MB.
    trace.push_back(v);
  }
  if (found < 0) return false;
  // Walk back from the end, noting each step off the diagonal.
  std::int32_t x = a, y = b;
  for (std::int32_t d = found; d > 0; --d) {
    const std::vector<std::int32_t>& previous = trace[static_cast<std::size_t>(d - 1)];
    const auto at = [&](std::int32_t diagonal) { return previous[static_cast<std::size_t>(diagonal + most)]; };
    const std::int32_t k = x - y;
    // This has to be the same test as in the search, on the same values, or the walk would leave
    // the path that was found.
    const bool down = k == -d || (k != d && at(k - 1) < at(k + 1));
    const std::int32_t previousK = down ? k + 1 : k - 1;
    const std::int32_t previousX = at(previousK);
    const std::int32_t previousY = previousX - previousK;
    while (x > previousX && y > previousY) --x, --y;
    if (down) {
      update->addedNotes.push_back(prefix + previousY);
    } else {
      // The position before the step is the note it used up, and the prefix turns it back into a
      // position in `drawn`. For notes A B C against A C, the prefix is 1 and the single step
      // starts at x = 0, so note 1, B, is removed.
      update->removedNotes.push_back(prefix + previousX);
    }
    x = previousX;
    y = previousY;
  }
  // The walk ran from the end to the start, so reversing puts both lists in ascending order.
  std::reverse(update->addedNotes.begin(), update->addedNotes.end());
  std::reverse(update->removedNotes.begin(), update->removedNotes.end());
  return true;
}

std::int32_t LineOf(const RollScene& scene, const RollNote& note) {
  return scene.lines.stream.empty() ? kNoLine : LineOfOffset(scene.lines, note.offset);
}

}  // namespace

SceneDrawing DrawScene(const TextSong& song, const SongCheck& check, SongProgram program, const RollLayout& layout) {
  SceneDrawing drawing;
  // songtest's roll is its timeline's; songsim's is played below.
  const std::shared_ptr<const SongtestTimeline> timeline =
      program == SongProgram::Songtest ? TimelineOfText(song) : nullptr;
  // A missing timeline may come without an assembly fault, and then the general words are used.
  if (song.assembled.fault || (program == SongProgram::Songtest && !timeline)) {
    drawing.fault = song.assembled.fault.value_or(SongFault{"the text gives no song"});
    return drawing;
  }
  auto scene = std::make_shared<RollScene>();
  // The timeline is shared and const, so its roll is copied: MarkProblems adds to the scene's own
  // model.
  scene->model = program == SongProgram::Songtest ? timeline->roll
                                                  : RollOfSongsim(PerformSongsim(song.assembled.bytes));
  // The check is narrowed to one program before the marking, because the marks index into the
  // narrowed list.
  scene->check = CheckOfProgram(check, program == SongProgram::Songtest ? CheckProgram::Songtest : CheckProgram::Songsim);
  MarkProblems(scene->model, scene->check);
  scene->layout = layout;
  scene->lines = song.assembled.lines;
  const auto barCount = static_cast<std::int32_t>(scene->model.bars.size());
  // This must come before the frame: RollTickRange ignores a first bar past the end and would draw
  // from tick 0 without a word.
  if (layout.firstBar > barCount) {
    drawing.fault = FirstBarPastEnd(barCount, layout);
    return drawing;
  }
  scene->frame = FrameOfRoll(scene->model, layout);
  // Bars can hold no time when bar lines share a tick: with bars 2 and 3 both at tick 48, asking
  // for bar 2 gives the range 48 to 48.
  if (scene->frame.range.end <= scene->frame.range.first) {
    drawing.fault = NoTimeToDraw(layout, scene->frame.range.first);
    return drawing;
  }
  // DrawNotes uses the same test in the same order, which is what makes entry i of this list the
  // i-th note element of the picture.
  for (std::size_t i = 0; i < scene->model.notes.size(); ++i) {
    if (IsDrawn(scene->model.notes[i], scene->frame.range)) scene->drawn.push_back(static_cast<std::int32_t>(i));
  }
  // Kept as text so that UpdateScene can tell by comparing strings whether the problems changed.
  scene->problemsMarkup = ProblemsElement(scene->model, scene->check, scene->frame);
  drawing.scene = std::move(scene);
  return drawing;
}

std::string SceneSvg(const RollScene& scene) {
  // Room for the notes at once (a note takes some 170 bytes), and the rest of the picture.
  constexpr std::size_t kNoteBytes = 170;
  constexpr std::size_t kOtherBytes = std::size_t{1} << 18;
  std::string svg;
  svg.reserve(scene.drawn.size() * kNoteBytes + kOtherBytes);
  // The frame is computed again inside, from the same model and layout, so it agrees with the one
  // stored in the scene.
  DrawRollSvg(scene.model, scene.check, scene.layout, TextSink(&svg), &scene.lines);
  return svg;
}

std::vector<std::int32_t> SceneNoteLines(const RollScene& scene) {
  std::vector<std::int32_t> lines;
  lines.reserve(scene.drawn.size());
  for (const std::int32_t index : scene.drawn) lines.push_back(LineOf(scene, scene.model.notes[static_cast<std::size_t>(index)]));
  return lines;
}

std::vector<RunSpan> SceneRunSpans(const RollScene& scene) {
  std::vector<RunSpan> runs;
  for (std::size_t i = 0; i < scene.drawn.size(); ++i) {
    const NoteSpan note = NoteSpanOf(scene.frame, scene.model.notes[static_cast<std::size_t>(scene.drawn[i])]);
    const double right = note.left + note.width;
    // A run starts at the same counts as the groups DrawNotes writes, so span i bounds group i.
    // The edges are widened note by note, since a long early note may reach further right than the
    // later ones.
    if (i % kNotesPerRun == 0) runs.push_back(RunSpan{note.left, right});
    runs.back().left = std::min(runs.back().left, note.left);
    runs.back().right = std::max(runs.back().right, right);
  }
  return runs;
}

std::string SceneNoteTitle(const RollScene& scene, std::int32_t index) {
  if (index < 0 || static_cast<std::size_t>(index) >= scene.drawn.size()) return {};
  return RollNoteTitle(scene.model, scene.model.notes[static_cast<std::size_t>(scene.drawn[static_cast<std::size_t>(index)])]);
}

// Removed positions refer to `before` and added ones to `after`. An early return leaves `whole` as
// it was set up and both lists empty.
RollUpdate UpdateScene(const RollScene& before, const RollScene& after) {
  RollUpdate update;
  if (!SameFrame(before, after) || !DiffNotes(before, after, &update)) {
    update.removedNotes.clear();
    update.addedNotes.clear();
    return update;
  }
  update.whole = false;
  for (const std::int32_t index : update.addedNotes) {
    const RollNote& note = after.model.notes[static_cast<std::size_t>(after.drawn[static_cast<std::size_t>(index)])];
    // The elements are joined in the order of addedNotes. The new scene's frame fits the old
    // picture because SameFrame has already held.
    update.addedMarkup += NoteElement(after.model, after.frame, note, LineOf(after, note), after.layout.noteTitles);
  }
  // The problem group is replaced as one piece, not compared problem by problem.
  update.problemsChanged = before.problemsMarkup != after.problemsMarkup;
  if (update.problemsChanged) update.problemsMarkup = after.problemsMarkup;
  return update;
}

}  // namespace songkit
