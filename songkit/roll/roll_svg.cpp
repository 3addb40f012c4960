/*
 * Draws a roll model as one SVG text and hands it to a byte sink in blocks. FrameOfRoll settles
 * the ticks shown, the keys shown and the height of each lane first, and the drawing functions
 * then turn ticks and keys into coordinates through that frame. NoteElement and ProblemsElement
 * run the same code as the whole picture, so a patch made of them matches what a full drawing
 * would write. A failure of the sink is held in SvgOut, stops further writing and is returned at
 * the end.
 */
#include "roll/roll_svg.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>

#include "songkit/check.h"
#include "core/stream_tokens.h"
#include "roll/svg_numbers.h"

namespace songkit {
namespace {

constexpr std::int32_t kQuarterTicks = core::kTicksPerQuarter;
constexpr std::int32_t kHighestKey = 127;
constexpr std::int32_t kKeysPerOctave = 12;

// Space around the grid, in pixels.
constexpr double kLeft = 44;
constexpr double kRight = 16;
constexpr double kTitleHeight = 28;
constexpr double kLegendRow = 16;
constexpr double kLaneHeight = 14;  // one lane each for changes, bar numbers and problems
constexpr double kBottom = 12;
constexpr double kCharWidth = 6.5;  // a rough width of one character of the legend
constexpr double kNarrowest = 520;  // room for the title and the legend of a short song

// One colour per track, 1 to 15, far enough apart to tell neighbours.
constexpr const char* kTrackColours[] = {
    "#1f77b4", "#ff7f0e", "#2ca02c", "#9467bd", "#8c564b", "#e377c2", "#17becf", "#bcbd22",
    "#7f7f7f", "#393b79", "#637939", "#8c6d31", "#843c39", "#7b4173", "#3182bd",
};

bool IsBlackKey(std::int32_t key) {
  // Counted from C = 0: key 61 gives 1, C sharp, a black key.
  const std::int32_t pitchClass = key % kKeysPerOctave;
  return pitchClass == 1 || pitchClass == 3 || pitchClass == 6 || pitchClass == 8 || pitchClass == 10;
}

// To be applied once to a text: a second pass would turn "&lt;" into "&amp;lt;".
std::string EscapeXml(std::string_view text) {
  std::string escaped;
  escaped.reserve(text.size());
  for (const char c : text) {
    switch (c) {
      case '&': escaped += "&amp;"; break;
      case '<': escaped += "&lt;"; break;
      case '>': escaped += "&gt;"; break;
      case '"': escaped += "&quot;"; break;
      default: escaped += c; break;
    }
  }
  return escaped;
}

// The picture as it is written: its text goes to the sink in blocks, so that a picture
// of millions of notes needs no more memory than a block.
constexpr std::size_t kBlock = std::size_t{1} << 16;

struct SvgOut {
  std::string text;
  ByteSink sink;
  int failure = 0;  // the sink's errno: nothing more is written
};

void Pass(SvgOut& out) {
  // Once the sink has failed it is not called again, and the first errno stays.
  if (out.failure == 0 && !out.text.empty()) out.failure = out.sink.write(out.sink.context, out.text.data(), out.text.size());
  // Cleared after a failure as well, so that the rest of the drawing does not pile up in memory.
  out.text.clear();
}

void Put(SvgOut& out, std::string_view text) {
  out.text += text;
  // A text shorter than a block stays in the buffer, so whoever creates an SvgOut has to call Pass
  // at the end.
  if (out.text.size() >= kBlock) Pass(out);
}

// Appends printf-style numbers and fixed words, which fit the buffer; a text of the song,
// of any length, goes in with Put instead.
[[gnu::format(printf, 2, 3)]] void Append(SvgOut& out, const char* format, ...) {
  char line[512];
  va_list args;
  va_start(args, format);
  const int length = std::vsnprintf(line, sizeof line, format, args);
  va_end(args);
  // vsnprintf returns the length the full text would have had, so a longer one is held to the 511
  // characters that are in the buffer. A negative result is an error and adds nothing.
  if (length > 0) Put(out, std::string_view(line, static_cast<std::size_t>(std::min<int>(length, sizeof line - 1))));
}


std::string LengthText(std::int32_t ticks) {
  std::string text = std::to_string(ticks) + (ticks == 1 ? " tick" : " ticks");
  for (std::int32_t code = 0; code < core::kDurationCodeCount; ++code) {
    // The first code of this length gives the name. A length of 0 ticks gets none, and one that
    // matches no code is given in ticks alone.
    if (core::DurationTicks(code) == ticks && ticks > 0) return text + " (" + core::DurationName(code) + ")";
  }
  return text;
}

using Frame = RollFrame;

double XOfTick(const Frame& frame, std::int32_t tick) {
  // The product is a double before the division, so fractions of a quarter keep their place. The
  // first tick shown lies at x = 44, a quarter later is one quarterWidth further right, and ticks
  // before the range come out to the left of the grid.
  return kLeft + (tick - frame.range.first) * frame.quarterWidth / kQuarterTicks;
}
// Gives the top edge of the key's lane, with higher keys further up. With a top key of 71 and
// lanes of 6 pixels, key 69 starts 12 below the grid top.
double YOfKey(const Frame& frame, std::int32_t key) { return frame.gridTop + (frame.highKey - key) * frame.keyHeight; }

// Gives one item per track in the order of model.tracks, which DrawLegend relies on to find each
// item's colour.
std::vector<LegendItem> LayOutLegend(const RollModel& model, double width) {
  std::vector<LegendItem> items;
  double x = kLeft;
  std::int32_t row = 0;
  for (const RollTrack& track : model.tracks) {
    std::string label =
        std::to_string(track.track) + " " + track.name + " (channel " + std::to_string(track.channel) + ")";
    // The 16 holds the colour box and its gap, the 14 the space to the next item: a label of 20
    // characters takes 16 + 130 + 14 = 160 pixels.
    const double itemWidth = 16 + static_cast<double>(label.size()) * kCharWidth + 14;
    // An item at the start of a row stays there even when it is too wide, as moving it down would
    // only leave an empty row.
    if (x > kLeft && x + itemWidth > width - kRight) {
      x = kLeft;
      ++row;
    }
    items.push_back(LegendItem{std::move(label), x, row});
    x += itemWidth;
  }
  return items;
}

void DrawLegend(SvgOut& out, const RollModel& model, const std::vector<LegendItem>& items, double top) {
  for (std::size_t i = 0; i < items.size(); ++i) {
    const LegendItem& item = items[i];
    const double y = top + item.row * kLegendRow;
    // The class picks the colour from the style rules by track number, so the box and the track's
    // notes match.
    Append(out, "<rect class=\"t%d\" x=\"%.1f\" y=\"%.1f\" width=\"12\" height=\"10\"/>\n", model.tracks[i].track,
           item.x, y + 2);
    Append(out, "<text x=\"%.1f\" y=\"%.1f\">", item.x + 16, y + 11);
    Put(out, EscapeXml(item.label) + "</text>\n");
  }
}

void DrawKeys(SvgOut& out, const Frame& frame, double right) {
  Put(out, "<g class=\"keys\">\n");
  for (std::int32_t key = frame.lowKey; key <= frame.highKey; ++key) {
    const double y = YOfKey(frame, key);
    if (IsBlackKey(key)) {
      Append(out, "<rect class=\"black\" x=\"%.1f\" y=\"%.1f\" width=\"%.1f\" height=\"%.1f\"/>\n", kLeft, y,
             right - kLeft, frame.keyHeight);
    }
    // Keys divisible by 12 are the Cs. The line goes along the bottom of the lane, between this C
    // and the B below it.
    if (key % kKeysPerOctave == 0) {
      char name[core::kNoteNameSize];
      core::NoteName(name, sizeof name, key);
      Append(out, "<line class=\"octave\" x1=\"%.1f\" y1=\"%.1f\" x2=\"%.1f\" y2=\"%.1f\"/>\n", kLeft,
             y + frame.keyHeight, right, y + frame.keyHeight);
      Append(out, "<text class=\"label\" x=\"%.1f\" y=\"%.1f\">%s</text>\n", kLeft - 4, y + frame.keyHeight, name);
    }
  }
  Put(out, "</g>\n");
}

void DrawBeats(SvgOut& out, const RollModel& model, const Frame& frame) {
  // Beats run from each bar line (or the start) to the next, in the meter of that bar.
  std::vector<std::int32_t> starts{0};
  // With bars at 0 and 192 and the song's end at 384, the starts are 0, 0, 192, 384. The first
  // pair is empty, and it only matters when music comes before the first bar line.
  for (const RollBar& bar : model.bars) starts.push_back(bar.tick);
  starts.push_back(model.endTick);
  Put(out, "<g class=\"beats\">\n");
  for (std::size_t i = 0; i + 1 < starts.size(); ++i) {
    const std::int32_t beat = BeatTicksAt(model, starts[i]);
    // The first beat is skipped, as the bar line stands there. From 0 to 192 with beats of 48,
    // lines go at 48, 96 and 144, and a short last beat is cut off by the next bar.
    for (std::int32_t tick = starts[i] + beat; tick < starts[i + 1]; tick += beat) {
      if (tick < frame.range.first || tick >= frame.range.end) continue;
      Append(out, "<line class=\"beat\" x1=\"%.1f\" y1=\"%.1f\" x2=\"%.1f\" y2=\"%.1f\"/>\n", XOfTick(frame, tick),
             frame.gridTop, XOfTick(frame, tick), frame.gridBottom);
    }
  }
  Put(out, "</g>\n");
}

void DrawBars(SvgOut& out, const RollModel& model, const Frame& frame, double numberY) {
  Put(out, "<g class=\"bars\">\n");
  for (const RollBar& bar : model.bars) {
    // A bar line on the end of the range opens the next bar, which is not shown.
    if (bar.tick < frame.range.first || bar.tick >= frame.range.end) continue;
    const double x = XOfTick(frame, bar.tick);
    Append(out, "<line class=\"bar\" data-tick=\"%d\" x1=\"%.1f\" y1=\"%.1f\" x2=\"%.1f\" y2=\"%.1f\"/>\n", bar.tick,
           x, frame.gridTop, x, frame.gridBottom);
    Append(out, "<text class=\"barnumber\" x=\"%.1f\" y=\"%.1f\">%d</text>\n", x + 2, numberY, bar.number);
  }
  Put(out, "</g>\n");
}

// Changes at one tick share one label: "tempo 120, 3/4, GMAJ".
void DrawChanges(SvgOut& out, const RollModel& model, const Frame& frame, double y) {
  Put(out, "<g class=\"changes\">\n");
  // The inner loop moves i on, so there is no step here. It always takes at least one change,
  // which keeps the outer loop going.
  for (std::size_t i = 0; i < model.changes.size();) {
    const std::int32_t tick = model.changes[i].tick;
    std::string label;
    for (; i < model.changes.size() && model.changes[i].tick == tick; ++i) {
      label += (label.empty() ? "" : ", ") + model.changes[i].text;
    }
    // Tested after the label is gathered, because the changes of a hidden tick have to be passed
    // over too.
    if (tick < frame.range.first || tick >= frame.range.end) continue;
    const std::string text = EscapeXml(label);
    Append(out, "<text class=\"change\" x=\"%.1f\" y=\"%.1f\">", XOfTick(frame, tick) + 2, y);
    Put(out, text + "<title>" + text + " at tick " + std::to_string(tick) + "</title></text>\n");
  }
  Put(out, "</g>\n");
}

// One rect.note; `line` is the line of the text its note comes from, or kNoLine. Its
// numbers go straight into the text: a picture holds one for every note.
void DrawNote(SvgOut& out, const RollModel& model, const Frame& frame, const RollNote& note, std::int32_t line,
              bool titled) {
  const NoteSpan span = NoteSpanOf(frame, note);
  // Appending here goes round the size check in Put. The Put that closes the element makes up for
  // it, so the buffer passes a block by about one note at most.
  std::string& text = out.text;
  text += "<rect class=\"note t";
  AppendInteger(text, note.track);
  text += "\" data-track=\"";
  AppendInteger(text, note.track);
  text += "\" data-key=\"";
  AppendInteger(text, note.key);
  text += "\" data-start=\"";
  // The data attributes hold the note's full ticks, while x and width below are cut to the range
  // shown.
  AppendInteger(text, note.start);
  text += "\" data-end=\"";
  AppendInteger(text, note.end);
  // Both branches begin with the quote that closes data-end.
  text += note.open ? "\" data-open=\"true\"" : "\"";
  if (line != kNoLine) {
    text += " data-line=\"";
    AppendInteger(text, line);
    text += '"';
  }
  text += " x=\"";
  AppendTenths(text, span.left);
  text += "\" y=\"";
  AppendTenths(text, YOfKey(frame, note.key));
  text += "\" width=\"";
  AppendTenths(text, span.width);
  text += "\" height=\"";
  AppendTenths(text, frame.keyHeight);
  text += '"';
  if (titled) {
    Put(out, "><title>" + EscapeXml(RollNoteTitle(model, note)) + "</title></rect>\n");
  } else {
    Put(out, "/>\n");
  }
}

void DrawNotes(SvgOut& out, const RollModel& model, const Frame& frame, const SourceLines* lines, RollMarks* marks,
               bool titled) {
  // Notes are split into groups of kNotesPerRun, and SceneRunSpans counts the same way to give
  // each group's extent.
  Put(out, "<g class=\"notes\">\n");
  std::int32_t drawn = 0;
  for (const RollNote& note : model.notes) {
    if (!IsDrawn(note, frame.range)) continue;
    // `drawn` is already one higher when compared, so 1 means the first note, which has no group
    // before it to close.
    if (drawn++ % kNotesPerRun == 0) Put(out, drawn == 1 ? "<g class=\"run\">\n" : "</g>\n<g class=\"run\">\n");
    const std::int32_t line = lines != nullptr ? LineOfOffset(*lines, note.offset) : kNoLine;
    // One line per drawn note, kNoLine included, so entry i belongs to the i-th note element.
    if (marks != nullptr) marks->noteLines.push_back(line);
    DrawNote(out, model, frame, note, line, titled);
  }
  // With no note drawn no run was opened, and only the outer group is closed.
  Put(out, drawn > 0 ? "</g>\n</g>\n" : "</g>\n");
}

// "error (error-2): MESSAGE (offset N)": the words are made as they are drawn.
std::string ProblemTitle(const SongCheck& check, const SongProblem& problem) {
  std::string title = std::string(LevelName(LevelOf(problem))) + " (" + std::string(InfoOf(problem.kind).name) +
                      "): " + ProblemMessage(problem, check.fault);
  if (problem.offset != kNoOffset) title += " (offset " + std::to_string(problem.offset) + ")";
  return EscapeXml(title);
}

void DrawProblems(SvgOut& out, const RollModel& model, const SongCheck& check, const Frame& frame, double laneTop,
                  RollMarks* marks) {
  Put(out, "<g class=\"problems\">\n");
  for (const RollProblem& problem : model.problems) {
    // Unlike notes and bars, a problem on the end of the range is drawn: MarkProblems puts those
    // past the last token at the end tick, and they would vanish otherwise.
    if (problem.tick < frame.range.first || problem.tick > frame.range.end) continue;
    // Added after the range test, so the list matches the problem groups one to one.
    if (marks != nullptr) marks->problemLines.push_back(check.problems[static_cast<std::size_t>(problem.problem)].line);
    const double x = XOfTick(frame, problem.tick);
    const char* level = problem.error ? "error" : "warning";
    const std::int32_t line = check.problems[static_cast<std::size_t>(problem.problem)].line;
    Append(out, "<g class=\"problem %s\" data-tick=\"%d\"", level, problem.tick);
    if (line != kNoLine) Append(out, " data-line=\"%d\"", line);
    Put(out, "><title>");
    Put(out, ProblemTitle(check, check.problems[static_cast<std::size_t>(problem.problem)]));
    // The path starts at the tip, one pixel above the lane's bottom, and goes up 9 and across 10:
    // a triangle that points down at the dashed line.
    Append(out,
           "</title><line x1=\"%.1f\" y1=\"%.1f\" x2=\"%.1f\" y2=\"%.1f\"/>"
           "<path d=\"M%.1f %.1fl-5 -9h10z\"/>",
           x, laneTop + kLaneHeight, x, frame.gridBottom, x, laneTop + kLaneHeight - 1);
    // A problem of one note rings that note's place.
    if (problem.key >= frame.lowKey && problem.key <= frame.highKey) {
      Append(out, "<circle cx=\"%.1f\" cy=\"%.1f\" r=\"%.1f\"/>", x, YOfKey(frame, problem.key) + frame.keyHeight / 2,
             frame.keyHeight);
    }
    Put(out, "</g>\n");
  }
  Put(out, "</g>\n");
}

}  // namespace

NoteSpan NoteSpanOf(const RollFrame& frame, const RollNote& note) {
  // The note is cut to the range on both sides: in a range of 96 to 192, a note from 48 to 120 is
  // drawn from 96 to 120.
  const double left = XOfTick(frame, std::max(note.start, frame.range.first));
  const double right = XOfTick(frame, std::min(note.end, frame.range.end));
  // The least width keeps a very short note visible at a small scale.
  return NoteSpan{left, std::max(right - left, 0.5)};
}

std::string RollNoteTitle(const RollModel& model, const RollNote& note) {
  char name[core::kNoteNameSize];
  core::NoteName(name, sizeof name, note.key);
  std::string title = std::string(name) + ", track " + std::to_string(note.track);
  for (const RollTrack& track : model.tracks) {
    // A track without a name adds nothing after its number.
    if (track.track == note.track && !track.name.empty()) title += " " + track.name;
  }
  // The bar and beat are those of the note's real start, even when that lies before the range
  // shown.
  const BarBeat at = BarBeatOf(model, note.start);
  title += ", bar " + std::to_string(at.bar) + " beat " + std::to_string(at.beat) + ", ";
  title += note.open ? "sounds to the end (no note-off)" : LengthText(note.end - note.start);
  return title;
}

TickRange RollTickRange(const RollModel& model, const RollLayout& layout) {
  // Notes that start as the song ends still get a sliver at its right edge.
  std::int32_t end = std::max(model.endTick, 1);
  for (const RollNote& note : model.notes) end = std::max(end, note.start + 1);
  TickRange range{0, end};
  const auto barCount = static_cast<std::int32_t>(model.bars.size());
  // Bar n is entry n - 1, and a bar lasts until the next one starts. In a song of 20 bars, bars 2
  // to 5 run from entry 1 to entry 5. A first bar of 0 leaves the start at tick 0, and a last bar
  // of 0, 20 or more leaves the song's end.
  if (layout.firstBar > 0 && layout.firstBar <= barCount) range.first = model.bars[layout.firstBar - 1].tick;
  if (layout.lastBar > 0 && layout.lastBar < barCount) range.end = model.bars[layout.lastBar].tick;
  return range;
}

// The order matters: the range decides which notes count for the keys, the width decides how the
// legend wraps, and the legend's rows push down all that lies below.
RollFrame FrameOfRoll(const RollModel& model, const RollLayout& layout) {
  RollFrame frame;
  frame.range = RollTickRange(model, layout);
  frame.quarterWidth = layout.quarterWidth;
  frame.keyHeight = layout.keyHeight;
  // Whole octaves around the keys that sound, C4 to B5 when nothing does.
  std::int32_t low = kHighestKey, high = 0;
  for (const RollNote& note : model.notes) {
    if (!IsDrawn(note, frame.range)) continue;
    low = std::min(low, note.key);
    high = std::max(high, note.key);
  }
  // low starts at 127 and high at 0, so they are still crossed only when no note was drawn.
  if (low > high) low = 48, high = 71;
  // Integer division rounds down to a C, and the line below goes up to a B: keys 50 to 66 give 48
  // to 71. Key 125 would give 131, which is held to 127.
  frame.lowKey = low / kKeysPerOctave * kKeysPerOctave;
  frame.highKey = std::min(kHighestKey, (high / kKeysPerOctave + 1) * kKeysPerOctave - 1);

  frame.gridWidth = (frame.range.end - frame.range.first) * layout.quarterWidth / kQuarterTicks;
  // A short song widens the picture, not the grid, which keeps its scale.
  frame.width = std::max(kLeft + frame.gridWidth + kRight, kNarrowest);
  frame.legend = LayOutLegend(model, frame.width);
  const std::int32_t legendRows = frame.legend.empty() ? 0 : frame.legend.back().row + 1;
  // The lanes are stacked from here down. With one legend row the changes are at 28 + 16 + 14 - 3
  // = 55, the bar numbers at 69, the problem lane at 71 and the grid at 85.
  frame.changesY = kTitleHeight + legendRows * kLegendRow + kLaneHeight - 3;
  frame.barNumbersY = frame.changesY + kLaneHeight;
  frame.problemLaneTop = frame.barNumbersY + 2;
  frame.gridTop = frame.problemLaneTop + kLaneHeight;
  frame.gridBottom = frame.gridTop + (frame.highKey - frame.lowKey + 1) * layout.keyHeight;
  frame.height = frame.gridBottom + kBottom;
  return frame;
}

bool IsDrawn(const RollNote& note, const TickRange& range) {
  // The range excludes its end: for 96 to 192, a note from 48 to 96 is out and one that starts at
  // 192 is out. An open note counts however early its end tick is, so one that starts just as the
  // song ends still shows.
  return (note.end > range.first || note.open) && note.start < range.end;
}

std::string NoteElement(const RollModel& model, const RollFrame& frame, const RollNote& note, std::int32_t line,
                        bool titled) {
  std::string element;
  SvgOut out{{}, TextSink(&element), 0};
  DrawNote(out, model, frame, note, line, titled);
  // A single note is far shorter than a block, so without this the element would come back empty.
  Pass(out);
  return element;
}

std::string ProblemsElement(const RollModel& model, const SongCheck& check, const RollFrame& frame) {
  std::string element;
  SvgOut out{{}, TextSink(&element), 0};
  // No marks are collected here, as they belong to a drawing of the whole picture.
  DrawProblems(out, model, check, frame, frame.problemLaneTop, nullptr);
  Pass(out);
  return element;
}

int DrawRollSvg(const RollModel& model, const SongCheck& check, const RollLayout& layout, ByteSink sink,
                const SourceLines* lines, RollMarks* marks) {
  const RollFrame frame = FrameOfRoll(model, layout);
  // Nothing is written and 0 is returned, the same as for success. DrawScene tests for this case
  // itself and words a fault.
  if (frame.range.end <= frame.range.first) return 0;
  const double width = frame.width, height = frame.height, gridWidth = frame.gridWidth;

  SvgOut out{{}, sink, 0};
  // The extra room lets the piece that fills a block fit without the buffer growing.
  out.text.reserve(kBlock + 1024);
  Put(out, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n");
  // The scale, for a reader that places things on the picture: x = origin + tick * tick
  // width, and the key k's lane starts at y = grid top + (top key - k) * key height.
  Append(out,
         "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%.0f\" height=\"%.0f\" viewBox=\"0 0 %.0f %.0f\" "
         "font-family=\"sans-serif\" font-size=\"11\" data-origin-x=\"%.6g\" data-tick-width=\"%.6g\" "
         "data-first-tick=\"%d\" data-end-tick=\"%d\" data-grid-top=\"%.6g\" data-top-key=\"%d\" "
         "data-bottom-key=\"%d\" data-key-height=\"%.6g\">\n",
         width, height, width, height, XOfTick(frame, 0), layout.quarterWidth / kQuarterTicks, frame.range.first,
         frame.range.end, frame.gridTop, frame.highKey, frame.lowKey, layout.keyHeight);
  const char* program = model.program == SongProgram::Songtest ? "songtest" : "songsim";
  Put(out, "<title>" + EscapeXml(model.title) + " (as " + program + " plays it)</title>\n");
  Put(out, "<style>\n"
         ".note{stroke:#000;stroke-opacity:0.45;stroke-width:0.5}\n"
         ".black{fill:#f1f1f1}\n"
         ".octave{stroke:#c8c8c8;stroke-width:0.6}\n"
         ".beat{stroke:#e4e4e4;stroke-width:0.5}\n"
         ".bar{stroke:#707070;stroke-width:1}\n"
         ".label{text-anchor:end;font-size:9px;fill:#555}\n"
         ".barnumber{font-size:9px;fill:#444}\n"
         ".change{font-size:9px;fill:#175}\n"
         ".problem line{stroke-width:1;stroke-dasharray:3 2}\n"
         ".problem circle{fill:none;stroke-width:1.5}\n"
         ".error path{fill:#d62728}.error line,.error circle{stroke:#d62728}\n"
         ".warning path{fill:#f0a000}.warning line,.warning circle{stroke:#f0a000}\n");
  for (std::int32_t track = 1; track <= core::kTrackCount; ++track) {
    // The colour table is read at track - 1, so it needs an entry for each of the kTrackCount
    // tracks.
    Append(out, ".t%d{fill:%s}\n", track, kTrackColours[track - 1]);
  }
  Put(out, "</style>\n");
  Append(out, "<rect width=\"%.0f\" height=\"%.0f\" fill=\"#fff\"/>\n", width, height);
  Append(out, "<text x=\"%.1f\" y=\"19\" font-size=\"15\" font-weight=\"bold\">", kLeft);
  Put(out, EscapeXml(model.title.empty() ? std::string("(untitled)") : model.title) + "</text>\n");
  Append(out, "<text x=\"%.1f\" y=\"19\" text-anchor=\"end\" fill=\"#666\">as %s plays it</text>\n", width - kRight,
         program);
  DrawLegend(out, model, frame.legend, kTitleHeight);
  // SVG paints in the order written, so the lanes and lines come before the notes, and the problem
  // marks after them stay visible on top.
  DrawKeys(out, frame, kLeft + gridWidth);
  DrawBeats(out, model, frame);
  DrawBars(out, model, frame, frame.barNumbersY);
  DrawChanges(out, model, frame, frame.changesY);
  DrawNotes(out, model, frame, lines, marks, layout.noteTitles);
  DrawProblems(out, model, check, frame, frame.problemLaneTop, marks);
  Append(out, "<rect x=\"%.1f\" y=\"%.1f\" width=\"%.1f\" height=\"%.1f\" fill=\"none\" stroke=\"#999\"/>\n", kLeft,
         frame.gridTop, gridWidth, frame.gridBottom - frame.gridTop);
  Put(out, "</svg>\n");
  // Sends what is left below a block. It has to come before the return, since this last write can
  // fail too.
  Pass(out);
  return out.failure;
}

std::string DrawRollSvgText(const RollModel& model, const SongCheck& check, const RollLayout& layout) {
  std::string svg;
  // The returned errno is dropped here, so an empty text is what a caller sees when the range
  // holds no time.
  DrawRollSvg(model, check, layout, TextSink(&svg));
  return svg;
}

}  // namespace songkit
