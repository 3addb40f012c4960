#pragma once
// The command line of sngtool: its subcommands, their help, and the exit statuses.
#include <iosfwd>
#include <span>
#include <string_view>

namespace sngtool {

inline constexpr int kExitSuccess = 0;
inline constexpr int kExitBadInput = 1;
inline constexpr int kExitBadUsage = 2;

inline constexpr std::string_view kVersion = "0.1.0";

struct ToolStreams {
  std::istream* in;
  std::ostream* out;
  std::ostream* err;
};

// Runs one command line (`args` without the program name) and returns the exit status.
int RunCommandLine(std::span<const std::string_view> args, const ToolStreams& streams);

}  // namespace sngtool
