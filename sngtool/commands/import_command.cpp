#include "commands/import_command.h"

#include <charconv>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "file_io.h"
#include "songkit/input.h"
#include "songkit/messages.h"
#include "songkit/midi.h"

namespace sngtool {
namespace {

constexpr std::string_view kUsage = "sngtool import MIDI -o SONG [--for both|songtest|songsim] [--grid N] [--title TEXT]";

constexpr CommandOption kImportOptions[] = {
    {"--for", "PROGRAM"},
    {"--grid", "N"},
    {"--title", "TEXT"},
};

int RunImport(const CommandArguments& arguments, const ToolStreams& streams) {
  songkit::ImportSettings settings;
  if (const std::string* target = FindOption(arguments, "--for")) {
    songkit::ImportTarget chosen{};
    if (!songkit::ParseTarget(*target, &chosen)) {
      return ReportBadUsage(streams, "--for takes both, songtest or songsim, not " + songkit::QuoteForMessage(*target), kUsage);
    }
    settings.target = chosen;
  }
  if (const std::string* grid = FindOption(arguments, "--grid")) {
    std::int32_t value = 0;
    const auto [end, error] = std::from_chars(grid->data(), grid->data() + grid->size(), value);
    if (error != std::errc() || end != grid->data() + grid->size() || value < 1 || value > songkit::kLargestGrid) {
      return ReportBadUsage(streams, "--grid takes a whole number of ticks from 1 to " + std::to_string(songkit::kLargestGrid) +
                                         ", not " + songkit::QuoteForMessage(*grid),
                            kUsage);
    }
    settings.grid = value;
  }
  if (const std::string* title = FindOption(arguments, "--title")) settings.title = *title;
  const std::string& input = arguments.inputs.front();
  // Standard input has no name to title a song with.
  settings.fileTitle = songkit::TitleOfFileName(input == kStandardStreamPath ? std::string_view() : input);

  std::vector<std::uint8_t> midi;
  std::string error;
  if (!ReadWholeInput(input, *streams.in, kLargestMidiInput, &midi, &error)) return ReportBadInput(streams, error);
  const songkit::MidiImport result = songkit::ImportMidi(midi, settings);
  if (result.fault) {
    // The warnings, then what went wrong, named after the input.
    for (const std::string& message : result.messages) *streams.err << message << '\n';
    return ReportBadInput(streams, InputFaultMessage(input, *result.fault));
  }
  if (!WriteWholeOutput(arguments.output, result.song, *streams.out, &error)) {
    for (const std::string& message : result.messages) *streams.err << message << '\n';
    return ReportBadInput(streams, error);
  }
  for (const std::string& message : result.messages) *streams.err << message << '\n';
  return kExitSuccess;
}

}  // namespace

const Command kImportCommand{
    "import",
    kUsage,
    "build a song from a Standard MIDI File",
    "Builds the song file SONG from the Standard MIDI File MIDI (formats 0 and 1, any\n"
    "division in ticks per quarter note), so that it plays right on songtest, songsim\n"
    "or both. MIDI '-' reads standard input; SONG '-' writes standard output. A file\n"
    "that cannot be read is reported as MIDI: offset N: what is wrong (N the byte of\n"
    "the file), with exit status 1, and SONG is left as it was.\n"
    "\n"
    "  --for PROGRAM  both (the default when the file's channels fit: 7 channels),\n"
    "                 songtest (14 channels) or songsim (15 channels). Without it the\n"
    "                 import takes both, or songtest when the channels do not fit,\n"
    "                 and says which and why.\n"
    "  --grid N       the grid in song ticks, 48 to the quarter note, 1 to 192\n"
    "                 (default 4, so sixteenths, triplets and everything coarser keep\n"
    "                 their places).\n"
    "  --title TEXT   the song's title (default: the first track's name, else the\n"
    "                 file's name).\n"
    "\n"
    "The notes, by this rule:\n"
    "1. A note-on of velocity > 0 starts a note; a note-off, or a note-on of velocity\n"
    "   0, ends the sounding note of that channel and key in that track; a second\n"
    "   note-on of a sounding key ends it there and starts a new one; a note still\n"
    "   sounding at the end of its track ends there.\n"
    "2. Start and end go to 48 ticks per quarter note and round to the nearest\n"
    "   multiple of the grid, halves up: tick t at division d becomes\n"
    "   floor((2*48*t + d*g) / (2*d*g)) * g. A note that rounds to no length lasts\n"
    "   one grid step.\n"
    "3. Then, per channel and key, one note at a time: a note ends where the next one\n"
    "   of its channel and key starts, at the latest; one left with no length is left\n"
    "   out.\n"
    "4. Each channel's first program change gives its track's patch (program + 1).\n"
    "\n"
    "The song has one track per channel that plays notes, on that channel (drums stay\n"
    "on 9), named after its MIDI track, else its instrument; octave code 3. Tempo\n"
    "(whole beats per minute), the time signatures 2/2 3/2 2/4 3/4 4/4 5/4 6/8 (others\n"
    "give a warning and no token, but their bars count) and key signatures (a minor\n"
    "key as the major key of its signature) stand at their rounded ticks, and a bar\n"
    "token starts every bar. Dynamics: each bar's loudness is the mean velocity of the\n"
    "notes that start in it, to the nearest step of 8 within 8..120 (a bar without\n"
    "notes keeps the loudness before it); a note at least 20 louder than its bar gets\n"
    "an accent.\n"
    "\n"
    "Before it writes SONG the import plays the song, silently, on the programs it is\n"
    "for and compares: songtest must play every note of the song from its start to its\n"
    "end with each channel's program, songsim must end with NoteOnOff = 0, ERRORS = 0\n"
    "and status 0 and start every note once. A difference is reported as\n"
    "MIDI: bar B beat N: what differs, with exit status 1, and nothing is written.\n"
    "\n"
    "What does not fit is left out, with one warning on standard error per kind and\n"
    "stretch of the song, naming bar and beat: channels beyond what the target holds\n"
    "(those with the fewest notes go), notes beyond the 16 slots at some moment (notes\n"
    "take slots in the order they end, so those that would hold a slot longest go\n"
    "first), notes that end after tick 2097152, past the longest song (6 hours at 120\n"
    "beats per minute), and notes whose start or end a grid other than the default\n"
    "cannot place (no sum of the duration table's lengths reaches there). Changes are\n"
    "said too: a tempo held to 255, a time signature without a token, program 127\n"
    "(patch -128, which 'sngtool midi' leaves out). A song that would be larger\n"
    "than 1572864 bytes is refused before it is written, with exit status 1 (real\n"
    "files make songs of a few hundred kilobytes).\n"
    "The last line on standard error is always\n"
    "  imported N notes on T tracks, M left out\n"
    "with N the notes in the song and M the notes of the rule that are not.\n",
    OutputUse::Required,
    false,
    kImportOptions,
    RunImport,
};

}  // namespace sngtool
