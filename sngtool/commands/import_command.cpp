/*
 * Turns a Standard MIDI File into a song file for the command line. RunImport first gathers the
 * options into an ImportSettings, then reads the whole input into memory, has songkit::ImportMidi
 * build the song there and writes the output last. Bad usage is therefore reported before any
 * input is read, and a MIDI file with a fault never gets as far as the write. kImportCommand binds
 * that function to its name, help text and options.
 */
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

// RunImport looks each of these names up again as a string, so a spelling changed here must change
// there too.
constexpr CommandOption kImportOptions[] = {
    {"--for", "PROGRAM"},
    {"--grid", "N"},
    {"--title", "TEXT"},
};

int RunImport(const CommandArguments& arguments, const ToolStreams& streams) {
  songkit::ImportSettings settings;
  if (const std::string* target = FindOption(arguments, "--for")) {
    // Parsed into a local first, so that settings.target is set only from a name that was
    // understood. Without --for it keeps the default of ImportSettings.
    songkit::ImportTarget chosen{};
    if (!songkit::ParseTarget(*target, &chosen)) {
      return ReportBadUsage(streams, "--for takes both, songtest or songsim, not " + songkit::QuoteForMessage(*target), kUsage);
    }
    settings.target = chosen;
  }
  if (const std::string* grid = FindOption(arguments, "--grid")) {
    std::int32_t value = 0;
    // from_chars takes no leading space or plus sign and stops at the first character that is no
    // digit. The end check is what refuses "4.5", which would otherwise pass as 4. An empty text
    // or a number too large for 32 bits comes back as an error, and "-3" parses but falls to the
    // lower bound.
    const auto [end, error] = std::from_chars(grid->data(), grid->data() + grid->size(), value);
    if (error != std::errc() || end != grid->data() + grid->size() || value < 1 || value > songkit::kLargestGrid) {
      return ReportBadUsage(streams, "--grid takes a whole number of ticks from 1 to " + std::to_string(songkit::kLargestGrid) +
                                         ", not " + songkit::QuoteForMessage(*grid),
                            kUsage);
    }
    settings.grid = value;
  }
  if (const std::string* title = FindOption(arguments, "--title")) settings.title = *title;
  // Needs at least one input: front() of an empty vector is undefined.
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
  // When the write fails the messages still go out, ahead of the error, since they tell what the
  // import did with the notes.
  if (!WriteWholeOutput(arguments.output, result.song, *streams.out, &error)) {
    for (const std::string& message : result.messages) *streams.err << message << '\n';
    return ReportBadInput(streams, error);
  }
  // Printed only after the write has succeeded, so the closing count of imported notes does not
  // announce a song that was not written. Every path past ImportMidi prints the messages exactly
  // once.
  for (const std::string& message : result.messages) *streams.err << message << '\n';
  return kExitSuccess;
}

}  // namespace

// The initializers are positional and must keep the order of the fields of Command. The extern
// declaration in the header gives this const object external linkage; without it the name would be
// local to this source.
const Command kImportCommand{
    "import",
    kUsage,
    "build a song from a Standard MIDI File",
    "Builds the song file SONG from the Standard MIDI File MIDI (formats 0 and 1, any\n"
    "division in ticks per quarter note), so that it plays right on songtest, songsim\n"
    "or both, and plays it on them to check it before it writes it. MIDI '-' reads\n"
    "standard input; SONG '-' writes standard output. A file that cannot be read is\n"
    "reported as MIDI: offset N: what is wrong (N the byte of the file), with exit\n"
    "status 1, and SONG is left as it was.\n"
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
    "What does not fit is left out, with a warning naming bar and beat: such as notes\n"
    "that end after tick 2097152, past the longest song. A song that would be larger\n"
    "than 1572864 bytes is refused before it is written, with exit status 1.\n"
    "The last line on standard error is always\n"
    "  imported N notes on T tracks, M left out\n"
    "\n"
    "The rule that reads the notes, how the song is built and checked, and all that\n"
    "is left out: man sngtool, under import.\n",
    OutputUse::Required,
    false,
    kImportOptions,
    RunImport,
};

}  // namespace sngtool
