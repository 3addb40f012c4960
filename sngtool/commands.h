#pragma once
// The command line of sngtool: what a command declares (its usage, help, options
// and how it runs), the arguments it gets, and the exit statuses.
#include <cstdint>
#include <iosfwd>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "songkit/fault.h"
#include "songkit/version.h"

namespace sngtool {

inline constexpr int kExitSuccess = 0;
inline constexpr int kExitBadInput = 1;
inline constexpr int kExitBadUsage = 2;

inline constexpr std::string_view kProgramName = "sngtool";

struct ToolStreams {
  std::istream* in;
  std::ostream* out;
  std::ostream* err;
  // Standard error is a terminal that a person watches: a long command may show its
  // progress there. Never in captured output.
  bool errorIsTerminal = false;
};

// An option of a command other than -o and --help. Without a value name it is a flag.
struct CommandOption {
  std::string_view name;       // "--for"
  std::string_view valueName;  // "PROGRAM", or empty for a flag
};

enum class OutputUse : std::uint8_t {
  None,               // the command takes no -o
  StandardByDefault,  // -o is optional; standard output without it
  Required,           // -o must be given
};

struct CommandArguments {
  std::vector<std::string> inputs;  // "-" stands for standard input
  std::string output;               // "-" for standard output
  // Options in the order given; a flag has an empty value. Each option appears once.
  std::vector<std::pair<std::string_view, std::string>> options;
};

// The value of `name`, or null when it was not given.
const std::string* FindOption(const CommandArguments& arguments, std::string_view name);

struct Command {
  std::string_view name;
  std::string_view usage;
  std::string_view summary;
  std::string_view help;
  OutputUse output;
  bool manyInputs;  // false: exactly one input
  std::span<const CommandOption> options;
  int (*run)(const CommandArguments& arguments, const ToolStreams& streams);
};

// How messages name an input: its path (escaped as EscapeForMessage does), or <stdin> for "-".
std::string InputDisplayName(std::string_view path);

// A fault of the input `path`, named after it: "FILE:LINE: what is wrong" (songkit::FaultMessage).
std::string InputFaultMessage(std::string_view path, const songkit::SongFault& fault);

// Writes `message` and a line end to standard error; returns kExitBadInput. A report
// made once standard output has failed is taken as that failure's: RunCommandLine does
// not report the failure again.
int ReportBadInput(const ToolStreams& streams, const std::string& message);
// Writes "sngtool: PROBLEM" and the usage line to standard error; returns kExitBadUsage.
int ReportBadUsage(const ToolStreams& streams, const std::string& problem, std::string_view usage);

// Runs one command line (`args` without the program name) and returns the exit status.
// Whatever it writes to standard output is flushed and checked: a failed write is
// reported ("sngtool: standard output: cannot write: REASON") with status 1.
int RunCommandLine(std::span<const std::string_view> args, const ToolStreams& streams);

}  // namespace sngtool
