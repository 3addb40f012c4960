/*
 * Runs a song through the engine of songsim or songtest and writes the trace that the program
 * would print. RunTrace settles the program and its argument first, then loads the song and lets
 * songkit::TraceSong write into the output as it runs. The engine's standard error text and exit
 * status are passed on as the command's own, unless the output cannot be finished.
 */
#include "commands/trace_command.h"

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "file_io.h"
#include "song_input.h"
#include "songkit/trace.h"

namespace sngtool {
namespace {

constexpr std::string_view kUsage = "sngtool trace SONG --for songsim|songtest [-o TRACE] [--argument TEXT]";

// --for is listed like any other option, so that it must be given is enforced in RunTrace.
constexpr CommandOption kTraceOptions[] = {
    {"--for", "PROGRAM"},
    {"--argument", "TEXT"},
};

int RunTrace(const CommandArguments& arguments, const ToolStreams& streams) {
  const std::string* programName = FindOption(arguments, "--for");
  songkit::SongProgram program{};
  // There is no default program, because the two print different traces. This is checked before
  // the song is read, so the mistake shows even when SONG is missing.
  if (programName == nullptr) return ReportBadUsage(streams, "no program (--for songsim or --for songtest)", kUsage);
  if (!songkit::ParseProgram(*programName, &program)) {
    return ReportBadUsage(streams, "--for takes songsim or songtest", kUsage);
  }
  // Keeps no argument apart from an empty one: without the option songtest prints (null), as it
  // does when run bare. The view points into the parsed arguments, which must outlive the run.
  std::optional<std::string_view> argument;
  if (const std::string* text = FindOption(arguments, "--argument")) argument = *text;

  const std::string& input = arguments.inputs.front();
  std::vector<std::uint8_t> song;
  std::string error;
  // Here a fault in a song text ends the command before the engine starts, so no trace is begun.
  if (!ReadSong(input, *streams.in, &song, &error)) return ReportBadInput(streams, error);
  OutputFile output = OutputTo(arguments.output, *streams.out);
  const songkit::TraceRun run = songkit::TraceSong(song, program, argument, OutputSink(&output));
  *streams.err << run.standardError;
  // A trace that could not be written outranks the engine's result: the command fails even if the
  // run itself ended with 0. The engine's messages have been passed on by then.
  if (!FinishOutput(&output, &error)) return ReportBadInput(streams, error);
  // Status 1 can therefore come from the engine as well as from a failed read or write.
  return run.exitStatus;
}

}  // namespace

// The output is optional, as the trace is text that the programs themselves print to standard
// output.
const Command kTraceCommand{
    "trace",
    kUsage,
    "write the trace songsim or songtest prints for a song",
    "Runs the engine of songsim or songtest (--for, which must be given) on SONG and\n"
    "writes to TRACE (standard output without -o) exactly the bytes that the program\n"
    "prints when SONG lies in its folder under the program's file name (entertan.sng\n"
    "for songsim, prelude.sng for songtest) and the program runs there. Standard error\n"
    "gets what the program writes there, and the exit status is the program's. The\n"
    "line of songtest's event buffer address differs from run to run, as it does for\n"
    "the program.\n"
    "\n"
    "SONG is a song file or a song text: a name ending in .sng is a song file whatever\n"
    "its bytes (the programs read any bytes as a song), one ending in .txt a song text,\n"
    "which is assembled first (a fault in it is reported as TEXT:LINE: what is wrong,\n"
    "with exit status 1); for standard input ('-') and any other name, an input that is\n"
    "not empty and holds no NUL byte is a song text. TRACE '-' writes standard output.\n"
    "\n"
    "  --for PROGRAM    songsim or songtest: whose trace to write\n"
    "  --argument TEXT  songtest's first argument, which it prints (without it, as a\n"
    "                   run with no argument: (null))\n"
    "\n"
    "Exit status: the program's (0, or 1 for songsim's fatal endings, a song larger\n"
    "than either program loads, or memory running out); 1 when SONG cannot be read, a\n"
    "song text has a fault or TRACE cannot be written; 2 for bad usage.\n",
    OutputUse::StandardByDefault,
    false,
    kTraceOptions,
    RunTrace,
};

}  // namespace sngtool
