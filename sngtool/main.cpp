#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <new>
#include <string_view>
#include <vector>

#include "commands.h"
#include "standard_output.h"

namespace {

// The tool keeps its texts and files in standard containers; when memory runs out it
// says so and stops, as the other programs do.
[[noreturn]] void OutOfMemory() {
  std::fputs("sngtool: out of memory\n", stderr);
  std::_Exit(1);
}

}  // namespace

int main(int argc, char** argv) {
  std::set_new_handler(OutOfMemory);
  // Unbuffered, standard input is read in the blocks the reader asks for, so it stops
  // exactly one byte past an input's size limit.
  std::setvbuf(stdin, nullptr, _IONBF, 0);
  std::vector<std::string_view> args;
  for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
  // The commands' standard output keeps the reason of a failed write for its message.
  sngtool::DescriptorBuffer standardOutput(1);
  std::streambuf* const previous = std::cout.rdbuf(&standardOutput);
  const int status = sngtool::RunCommandLine(
      args, sngtool::ToolStreams{&std::cin, &std::cout, &std::cerr, isatty(STDERR_FILENO) == 1});
  std::cout.rdbuf(previous);  // flushed by RunCommandLine; the buffer ends with main
  return status;
}
