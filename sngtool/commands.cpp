#include "commands.h"

#include <algorithm>
#include <istream>
#include <ostream>
#include <string>
#include <vector>

#include "assembler.h"
#include "disassembler.h"
#include "file_io.h"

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
