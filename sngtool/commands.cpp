#include "commands.h"

#include <algorithm>
#include <istream>
#include <ostream>
#include <string>
#include <vector>

#include "assembler.h"
#include "disassembler.h"
#include "file_io.h"
#include "midi_export.h"

namespace sngtool {
namespace {

struct CommandArguments {
  std::string input;
  std::string output;  // "-" for standard output
};

struct Command {
  std::string_view name;
  std::string_view usage;
  std::string_view summary;
  std::string_view help;
  bool needsOutput;  // false: the output goes to standard output unless -o says otherwise
  int (*run)(const CommandArguments& arguments, const ToolStreams& streams);
};

int ReportBadInput(const ToolStreams& streams, const std::string& message) {
  *streams.err << message << '\n';
  return kExitBadInput;
}

int RunDisassemble(const CommandArguments& arguments, const ToolStreams& streams) {
  std::vector<std::uint8_t> song;
  std::string error;
  if (!ReadWholeInput(arguments.input, *streams.in, &song, &error)) return ReportBadInput(streams, error);
  const std::string text = Disassemble(song);
  const auto textBytes = std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
  if (!WriteWholeOutput(arguments.output, textBytes, *streams.out, &error)) return ReportBadInput(streams, error);
  return kExitSuccess;
}

int RunAssemble(const CommandArguments& arguments, const ToolStreams& streams) {
  std::vector<std::uint8_t> text;
  std::string error;
  if (!ReadWholeInput(arguments.input, *streams.in, &text, &error)) return ReportBadInput(streams, error);
  const AssembleResult result =
      Assemble(std::string_view(reinterpret_cast<const char*>(text.data()), text.size()));
  if (!result.ok) {
    const std::string name = arguments.input == kStandardStreamPath ? "<stdin>" : arguments.input;
    return ReportBadInput(streams, name + ":" + std::to_string(result.error.line) + ": " + result.error.message);
  }
  if (!WriteWholeOutput(arguments.output, result.bytes, *streams.out, &error)) return ReportBadInput(streams, error);
  return kExitSuccess;
}

int RunMidi(const CommandArguments& arguments, const ToolStreams& streams) {
  std::vector<std::uint8_t> song;
  std::string error;
  if (!ReadWholeInput(arguments.input, *streams.in, &song, &error)) return ReportBadInput(streams, error);
  const MidiExport result = ExportMidi(song);
  for (const std::string& warning : result.warnings) *streams.err << warning << '\n';
  if (!result.ok) {
    const std::string name = arguments.input == kStandardStreamPath ? "<stdin>" : arguments.input;
    return ReportBadInput(streams, name + ": " + result.error);
  }
  if (!WriteWholeOutput(arguments.output, result.file, *streams.out, &error)) return ReportBadInput(streams, error);
  return kExitSuccess;
}

// Subcommands, in the order the help lists them. A new one is a new entry here.
constexpr Command kCommands[] = {
    {"disasm", "sngtool disasm SONG [-o TEXT]", "write the text form of a song file",
     "Writes the text form of the song file SONG to standard output, or to TEXT with -o.\n"
     "Every byte of any file is kept: 'sngtool asm' builds the same bytes back.\n"
     "SONG '-' reads standard input.\n",
     false, RunDisassemble},
    {"asm", "sngtool asm TEXT -o SONG", "build a song file from its text form",
     "Builds the song file SONG from the song text TEXT. TEXT '-' reads standard input;\n"
     "SONG '-' writes standard output. A fault in the text is reported as\n"
     "TEXT:LINE: what is wrong, with exit status 1, and SONG is left as it was.\n",
     true, RunAssemble},
    {"midi", "sngtool midi SONG -o MIDI", "write a Standard MIDI File of how a song plays",
     "Plays the song file SONG as songtest does (its stream interpreter and clock,\n"
     "with no trace) and writes what it plays to MIDI as a Standard MIDI File.\n"
     "SONG '-' reads standard input; MIDI '-' writes standard output.\n"
     "\n"
     "The file is format 1 at 48 ticks to the quarter note, the song's own clock.\n"
     "Its first track holds the title and the tempo, time signature and key\n"
     "signature changes; then comes one track for each song track that plays, named\n"
     "after it, with its program changes and notes. Every track ends with the song.\n"
     "\n"
     "Timing: tick 0 is the clock step that reads the first group (the wait before\n"
     "it is left out). Program changes and note-ons are at the step that reads their\n"
     "notes; the note-offs of an advance by n ticks at step s are at s + n. Tied notes\n"
     "sound as one note; rests send nothing. Tempo, time and key signatures are at\n"
     "the step that reads them: a tempo of n beats per minute as 60000000 / n\n"
     "microseconds to the quarter note, to the nearest (1 to 3 give the slowest a\n"
     "file holds); the time signatures 2/2, 3/2, 2/4, 3/4, 4/4, 5/4 and 6/8; the\n"
     "fifteen keys, major. A tempo of 0 and the codes named NA or ERROR are left out.\n"
     "\n"
     "Notes are what a MIDI instrument plays from the messages, one at a time for\n"
     "each channel and key: a note-on of a key that sounds ends that note there; a\n"
     "note-off of a key that does not sound ends nothing and is left out; a note\n"
     "that ends at the tick it begins sounds for no time and is left out. A note that\n"
     "still sounds when the song ends has no note-off. At one tick, note-offs come\n"
     "before note-ons, and a note-off is a note-on of velocity 0.\n"
     "\n"
     "Only valid MIDI data goes into the file: velocities are held to 1..127; a note\n"
     "whose key is outside 0..127 after transposition, and a program change for a\n"
     "patch of 0 or less, are left out, each with a warning on standard error that\n"
     "names the offset of its note in SONG.\n",
     true, RunMidi},
};

constexpr std::string_view kProgramUsage = "sngtool COMMAND [ARGUMENTS]";

const Command* FindCommand(std::string_view name) {
  for (const Command& command : kCommands) {
    if (command.name == name) return &command;
  }
  return nullptr;
}

int ReportBadUsage(const ToolStreams& streams, const std::string& problem, std::string_view usage) {
  *streams.err << "sngtool: " << problem << '\n' << "usage: " << usage << '\n';
  return kExitBadUsage;
}

void PrintProgramHelp(std::ostream& out) {
  out << "sngtool: reads and writes song files (.sng) as text\n\n"
      << "usage: " << kProgramUsage << "\n\ncommands:\n";
  std::size_t nameWidth = 0;
  for (const Command& command : kCommands) nameWidth = std::max(nameWidth, command.name.size());
  for (const Command& command : kCommands) {
    out << "  " << command.name << std::string(nameWidth + 2 - command.name.size(), ' ') << command.summary << '\n';
  }
  out << "\n  sngtool help COMMAND   the help of one command\n"
      << "  sngtool --version      the version\n\n"
      << "exit status: 0 done, 1 bad input (reported on standard error), 2 bad usage\n";
}

void PrintCommandHelp(std::ostream& out, const Command& command) {
  out << "usage: " << command.usage << "\n\n" << command.help;
}

bool IsHelpOption(std::string_view arg) { return arg == "-h" || arg == "--help"; }

int RunCommand(const Command& command, std::span<const std::string_view> args, const ToolStreams& streams) {
  CommandArguments arguments{{}, std::string(kStandardStreamPath)};
  bool inputGiven = false, outputGiven = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string_view arg = args[i];
    if (IsHelpOption(arg)) {
      PrintCommandHelp(*streams.out, command);
      return kExitSuccess;
    }
    if (arg == "-o") {
      if (i + 1 >= args.size()) return ReportBadUsage(streams, "-o needs a file name", command.usage);
      if (outputGiven) return ReportBadUsage(streams, "-o is given twice", command.usage);
      arguments.output = args[++i];
      outputGiven = true;
    } else if (arg.size() > 1 && arg[0] == '-') {
      return ReportBadUsage(streams, "unknown option '" + std::string(arg) + "'", command.usage);
    } else if (inputGiven) {
      return ReportBadUsage(streams, "one input file only, not also '" + std::string(arg) + "'", command.usage);
    } else {
      arguments.input = arg;
      inputGiven = true;
    }
  }
  if (!inputGiven) return ReportBadUsage(streams, "no input file", command.usage);
  if (command.needsOutput && !outputGiven) return ReportBadUsage(streams, "no output file (-o)", command.usage);
  return command.run(arguments, streams);
}

}  // namespace

int RunCommandLine(std::span<const std::string_view> args, const ToolStreams& streams) {
  if (args.empty()) return ReportBadUsage(streams, "no command", kProgramUsage);
  const std::string_view first = args[0];
  if (IsHelpOption(first) || (first == "help" && args.size() == 1)) {
    PrintProgramHelp(*streams.out);
    return kExitSuccess;
  }
  if (first == "--version") {
    *streams.out << "sngtool " << kVersion << '\n';
    return kExitSuccess;
  }
  if (first == "help") {
    const Command* command = FindCommand(args[1]);
    if (args.size() > 2) return ReportBadUsage(streams, "help takes one command", "sngtool help COMMAND");
    if (command == nullptr) {
      return ReportBadUsage(streams, "no command '" + std::string(args[1]) + "'", "sngtool help COMMAND");
    }
    PrintCommandHelp(*streams.out, *command);
    return kExitSuccess;
  }
  const Command* command = FindCommand(first);
  if (command == nullptr) return ReportBadUsage(streams, "unknown command '" + std::string(first) + "'", kProgramUsage);
  return RunCommand(*command, args.subspan(1), streams);
}

}  // namespace sngtool
