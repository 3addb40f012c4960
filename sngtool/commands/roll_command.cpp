/*
 * Draws what a song plays as an SVG piano roll. RunRoll turns the options into a program and a
 * RollLayout with the small parsers above it, loads the song through ReadSong, and lets
 * songkit::DrawRollTo stream the picture into the output. The parsers return false for text they
 * refuse and leave the wording of the error to RunRoll. All options are checked before the song is
 * read.
 */
#include "commands/roll_command.h"

#include <charconv>
#include <cstdint>
#include <string>
#include <vector>

#include "file_io.h"
#include "song_input.h"
#include "songkit/roll.h"

namespace sngtool {
namespace {

constexpr std::string_view kUsage = "sngtool roll SONG -o PICTURE.svg [--for PROGRAM] [--bars FIRST-LAST] [--quarter-width PIXELS]";
// Limits of --quarter-width in pixels, both included. The error message in RunRoll and the help
// text spell out 1 and 480 themselves, so a change here has to be made there too.
constexpr double kNarrowestQuarter = 1;
constexpr double kWidestQuarter = 480;

// True only when the whole text is one number that fits 32 bits; empty text fails. A minus sign is
// accepted, so callers check the range themselves. On false the value must not be used: "12x" has
// already stored 12 when the end check refuses it.
bool ParseWhole(std::string_view text, std::int32_t* value) {
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), *value);
  return error == std::errc() && end == text.data() + text.size();
}

// "5-12", "5-" or "5": bars 5 to 12, from 5 to the end, bar 5 alone. A LAST before
// FIRST is refused.
bool ParseBarRange(std::string_view text, songkit::RollLayout* layout) {
  // The first dash splits the text, so a leading one leaves an empty FIRST and "-5" is refused.
  const std::size_t dash = text.find('-');
  // A last of 0 stands for the end of the song. It can come only from the open form "5-", since a
  // LAST that is given must be at least FIRST.
  std::int32_t first = 0, last = 0;
  if (dash == std::string_view::npos) {
    if (!ParseWhole(text, &first)) return false;
    last = first;
  } else {
    if (!ParseWhole(text.substr(0, dash), &first)) return false;
    // Skips the second number when nothing follows the dash. "5--3" reads LAST as -3 and is
    // refused for lying before FIRST.
    if (dash + 1 < text.size() && (!ParseWhole(text.substr(dash + 1), &last) || last < first)) return false;
  }
  // Bars count from 1. Checking first is enough, as a given last is no smaller.
  if (first < 1) return false;
  // Stored only after every check, so a refused range leaves the layout untouched.
  layout->firstBar = first;
  layout->lastBar = last;
  return true;
}

// Whole pixels only, although the layout keeps the width as a double: "16" gives 16.0 and "16.5"
// is refused.
bool ParseQuarterWidth(std::string_view text, double* width) {
  std::int32_t pixels = 0;
  if (!ParseWhole(text, &pixels) || pixels < kNarrowestQuarter || pixels > kWidestQuarter) return false;
  *width = pixels;
  return true;
}

int RunRoll(const CommandArguments& arguments, const ToolStreams& streams) {
  songkit::RollLayout layout;
  songkit::SongProgram program = songkit::SongProgram::Songtest;
  // An absent option skips the parser by short circuit and keeps the default, here songtest. The
  // next two options work the same way with the defaults of RollLayout.
  if (const std::string* value = FindOption(arguments, "--for"); value != nullptr && !songkit::ParseProgram(*value, &program)) {
    return ReportBadUsage(streams, "--for takes songtest or songsim", kUsage);
  }
  if (const std::string* value = FindOption(arguments, "--bars"); value != nullptr && !ParseBarRange(*value, &layout)) {
    return ReportBadUsage(streams, "--bars takes FIRST-LAST, FIRST- or one bar number, counting from 1", kUsage);
  }
  if (const std::string* value = FindOption(arguments, "--quarter-width");
      value != nullptr && !ParseQuarterWidth(*value, &layout.quarterWidth)) {
    return ReportBadUsage(streams, "--quarter-width takes a whole number of pixels from 1 to 480", kUsage);
  }

  const std::string& input = arguments.inputs.front();
  std::vector<std::uint8_t> song;
  std::string error;
  // A text's notes carry their lines (data-line); a song file has no text of its own.
  songkit::SourceLines lines;
  // Also fills lines when the input is a song text, tying places in the assembled song to lines of
  // the text.
  if (!ReadSong(input, *streams.in, &song, &error, &lines)) return ReportBadInput(streams, error);
  // The picture goes out as it is drawn; the output opens with its first block, so a
  // fault found before it leaves the output as it was.
  OutputFile output = OutputTo(arguments.output, *streams.out);
  // A song file leaves lines empty; null then tells the drawing that there are no line numbers to
  // attach.
  const songkit::RollDrawing drawing = songkit::DrawRollTo(song, program, layout, OutputSink(&output),
                                                           lines.stream.empty() ? nullptr : &lines);
  // Must come before FinishOutput, so that a drawing that broke off is not completed as if it were
  // whole.
  if (drawing.fault) return ReportBadInput(streams, InputFaultMessage(input, *drawing.fault));
  if (!FinishOutput(&output, &error)) return ReportBadInput(streams, error);
  return kExitSuccess;
}

constexpr CommandOption kRollOptions[] = {
    {"--for", "PROGRAM"},
    {"--bars", "FIRST-LAST"},
    {"--quarter-width", "PIXELS"},
};

}  // namespace

// Takes kRollOptions, whose names must match the strings that RunRoll looks up.
const Command kRollCommand{
    "roll",
    kUsage,
    "draw a piano roll (SVG) of what a song plays",
    "Plays SONG (a song file, or a song text, which is assembled first) silently on\n"
    "songtest (the default) or songsim, and draws what it plays as a self-contained SVG\n"
    "picture that any browser or image viewer opens. SONG '-' reads standard input;\n"
    "PICTURE '-' writes standard output. SONG is known by its name as for check: .sng\n"
    "is a song file, .txt a song text; else a text holds no NUL byte.\n"
    "\n"
    "Time runs left to right in ticks of the program's clock (48 to the quarter note):\n"
    "bar lines and bar numbers from the song's measure bars, beat lines in the meter of\n"
    "its time signatures, tempo, time and key signature changes above the grid. Keys run\n"
    "bottom to top with octave labels (C5 is note 60). Each track has a colour of its\n"
    "own, named in the legend with its channel.\n"
    "\n"
    "Each note that sounds is one rectangle from its start to its end (a tied note is one\n"
    "rectangle) of class \"note\", with data-track (the header track, 1 to 15), data-key,\n"
    "data-start and data-end (ticks) and a tooltip: note name, track, bar and beat of its\n"
    "start, length. For songtest these are the notes 'sngtool midi' writes; for songsim,\n"
    "one per NOTE ON line, from its tick to the tick its slot is released. Rests draw\n"
    "nothing. A note with no end is drawn to the end of the song.\n"
    "\n"
    "options:\n"
    "  --for PROGRAM           songtest (default) or songsim: whose playing to draw\n"
    "  --bars FIRST-LAST       draw only these bars (FIRST- to the end, or one bar);\n"
    "                          LAST is not before FIRST; bars that hold no time (a\n"
    "                          bar line at the next one's tick or at the song's end)\n"
    "                          are an error\n"
    "  --quarter-width PIXELS  the width of a quarter note, 1 to 480 (default 16)\n",
    OutputUse::Required,
    false,
    kRollOptions,
    RunRoll,
};

}  // namespace sngtool
