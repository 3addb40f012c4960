/*
 * Takes a command line from its words to an exit status. RunCommandLine hands the words to
 * RunArguments, which answers help and version itself or finds the command in kCommands;
 * RunCommand then parses the rest against what that command declares and calls its run function.
 * Bad usage ends the parse at the first fault, before the command runs. Afterwards RunCommandLine
 * checks standard output, unless a mark kept on the stream itself says that its failure was
 * already reported.
 */
#include "commands.h"

#include <algorithm>
#include <ios>
#include <ostream>

#include "commands/check_command.h"
#include "commands/import_command.h"
#include "commands/midi_command.h"
#include "commands/render_command.h"
#include "commands/roll_command.h"
#include "commands/text_commands.h"
#include "commands/trace_command.h"
#include "file_io.h"
#include "songkit/messages.h"

namespace sngtool {
namespace {

// Subcommands, in the order the help lists them. A new one is a new entry here.
const Command* const kCommands[] = {
    &kDisasmCommand,
    &kAsmCommand,
    &kMidiCommand,
    &kCheckCommand,
    &kRollCommand,
    &kImportCommand,
    &kTraceCommand,
    &kRenderCommand,
};

constexpr std::string_view kProgramUsage = "sngtool COMMAND [ARGUMENTS]";

// Names must match exactly, case included; null means no such command, and the callers report it.
const Command* FindCommand(std::string_view name) {
  for (const Command* command : kCommands) {
    if (command->name == name) return command;
  }
  return nullptr;
}

void PrintProgramHelp(std::ostream& out) {
  out << "sngtool: works on song files (.sng): their text, problems, MIDI files, pictures, traces and sound\n\n"
      << "usage: " << kProgramUsage << "\n\ncommands:\n";
  // The widest name is found first, so the unsigned subtraction below cannot wrap. Were the
  // longest name 6 characters, "check" would get 6 + 2 - 5 = 3 spaces.
  std::size_t nameWidth = 0;
  for (const Command* command : kCommands) nameWidth = std::max(nameWidth, command->name.size());
  for (const Command* command : kCommands) {
    out << "  " << command->name << std::string(nameWidth + 2 - command->name.size(), ' ') << command->summary << '\n';
  }
  out << "\n  sngtool help COMMAND   the help of one command\n"
      << "  sngtool --version      the version\n\n"
      << "exit status: 0 done, 1 bad input or a song with errors (see each command), 2 bad usage\n";
}

// The help text is written as it stands, so it must bring its own last line end.
void PrintCommandHelp(std::ostream& out, const Command& command) {
  out << "usage: " << command.usage << "\n\n" << command.help;
}

bool IsHelpOption(std::string_view arg) { return arg == "-h" || arg == "--help"; }

const CommandOption* FindCommandOption(const Command& command, std::string_view name) {
  for (const CommandOption& option : command.options) {
    if (option.name == name) return &option;
  }
  return nullptr;
}

// Walks the arguments once, left to right, with options and inputs in any order. What can only be
// known at the end, a missing input or a missing -o, is checked after the loop.
int RunCommand(const Command& command, std::span<const std::string_view> args, const ToolStreams& streams) {
  CommandArguments arguments{{}, std::string(kStandardStreamPath), {}};
  bool outputGiven = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string_view arg = args[i];
    // Help wins over faults further right, but not over one already met on its left. A word taken
    // as a value never gets here: in "-o -h" the output is a file named -h.
    if (IsHelpOption(arg)) {
      PrintCommandHelp(*streams.out, command);
      return kExitSuccess;
    }
    // For a command without output, -o falls through to the branches below and, unless the command
    // declares it as its own option, is reported as unknown.
    if (arg == "-o" && command.output != OutputUse::None) {
      if (i + 1 >= args.size()) return ReportBadUsage(streams, "-o needs a file name", command.usage);
      if (outputGiven) return ReportBadUsage(streams, "-o is given twice", command.usage);
      arguments.output = args[++i];
      outputGiven = true;
    } else if (const CommandOption* option = FindCommandOption(command, arg)) {
      // Refusing repeats here is what lets FindOption stop at the first match.
      if (FindOption(arguments, option->name) != nullptr) {
        return ReportBadUsage(streams, std::string(option->name) + " is given twice", command.usage);
      }
      // Stays empty for a flag, so a command tells that a flag was given by FindOption's non-null
      // result, not by the value.
      std::string value;
      if (!option->valueName.empty()) {
        if (i + 1 >= args.size()) {
          return ReportBadUsage(streams, std::string(option->name) + " needs " + std::string(option->valueName),
                                command.usage);
        }
        value = args[++i];
      }
      // The stored name is a view of the command's own option table, which must outlive the
      // arguments; the value is an owned copy.
      arguments.options.emplace_back(option->name, std::move(value));
    } else if (arg.size() > 1 && arg[0] == '-') {
      // A lone "-" has size 1 and passes on as an input, standard input. A file whose name begins
      // with a dash needs a path such as ./-x.
      return ReportBadUsage(streams, "unknown option " + songkit::QuoteForMessage(arg), command.usage);
    } else if (!arguments.inputs.empty() && !command.manyInputs) {
      return ReportBadUsage(streams, "one input file only, not also " + songkit::QuoteForMessage(arg), command.usage);
    } else {
      arguments.inputs.emplace_back(arg);
    }
  }
  if (arguments.inputs.empty()) return ReportBadUsage(streams, "no input file", command.usage);
  if (command.output == OutputUse::Required && !outputGiven) {
    return ReportBadUsage(streams, "no output file (-o)", command.usage);
  }
  return command.run(arguments, streams);
}

}  // namespace

// The pointer leads into `arguments` and is good only while its options are unchanged.
const std::string* FindOption(const CommandArguments& arguments, std::string_view name) {
  for (const auto& [optionName, value] : arguments.options) {
    if (optionName == name) return &value;
  }
  return nullptr;
}

std::string InputDisplayName(std::string_view path) {
  return path == kStandardStreamPath ? std::string("<stdin>") : songkit::EscapeForMessage(path);
}

std::string InputFaultMessage(std::string_view path, const songkit::SongFault& fault) {
  return songkit::FaultMessage(fault, InputDisplayName(path));
}

namespace {

// A mark on the standard output stream: its failure has been reported. Commands write
// standard output last, through WriteWholeOutput, and report what it says; so a report
// made once the stream has failed is that failure's.
int OutputFailureReportedIndex() {
  // xalloc gives a new index at each call, so it is kept in a static: the mark must be set and
  // read in the same slot.
  static const int index = std::ios_base::xalloc();
  return index;
}

}  // namespace

int ReportBadInput(const ToolStreams& streams, const std::string& message) {
  // The stream's state is tested when the report is made, so a report about a bad input on a
  // working stream leaves the mark clear.
  if (!*streams.out) streams.out->iword(OutputFailureReportedIndex()) = 1;
  *streams.err << message << '\n';
  return kExitBadInput;
}

// Leaves the mark alone, so RunCommandLine still checks standard output after a usage error.
int ReportBadUsage(const ToolStreams& streams, const std::string& problem, std::string_view usage) {
  *streams.err << kProgramName << ": " << problem << '\n' << "usage: " << usage << '\n';
  return kExitBadUsage;
}

namespace {

int RunArguments(std::span<const std::string_view> args, const ToolStreams& streams) {
  if (args.empty()) return ReportBadUsage(streams, "no command", kProgramUsage);
  const std::string_view first = args[0];
  // Only the first word counts here: "--help check" prints the program's help, while "help check"
  // goes on to the command's.
  if (IsHelpOption(first) || (first == "help" && args.size() == 1)) {
    PrintProgramHelp(*streams.out);
    return kExitSuccess;
  }
  if (first == "--version") {
    *streams.out << "sngtool " << songkit::kVersion << '\n';
    return kExitSuccess;
  }
  if (first == "help") {
    // "help" alone was answered above, so args[1] exists from here on.
    if (args.size() > 2) return ReportBadUsage(streams, "help takes one command", "sngtool help COMMAND");
    const Command* command = FindCommand(args[1]);
    if (command == nullptr) {
      return ReportBadUsage(streams, "no command " + songkit::QuoteForMessage(args[1]), "sngtool help COMMAND");
    }
    PrintCommandHelp(*streams.out, *command);
    return kExitSuccess;
  }
  const Command* command = FindCommand(first);
  if (command == nullptr) return ReportBadUsage(streams, "unknown command " + songkit::QuoteForMessage(first), kProgramUsage);
  return RunCommand(*command, args.subspan(1), streams);
}

}  // namespace

int RunCommandLine(std::span<const std::string_view> args, const ToolStreams& streams) {
  // The mark lives as long as the stream. Without this reset, a failure reported in one run would
  // hide a new one in the next run on the same stream.
  streams.out->iword(OutputFailureReportedIndex()) = 0;
  const int status = RunArguments(args, streams);
  if (streams.out->iword(OutputFailureReportedIndex()) != 0) return status;
  // Help, version and whatever a command printed must have reached standard output too,
  // whatever the status (check's 1 for a song with errors is no failed write).
  std::string error;
  if (!WriteWholeOutput(std::string(kStandardStreamPath), {}, *streams.out, &error)) {
    // Replaces the command's own status: even a run that returned 0 or 2 ends with 1 when its
    // output was lost.
    return ReportBadInput(streams, error);
  }
  return status;
}

}  // namespace sngtool
