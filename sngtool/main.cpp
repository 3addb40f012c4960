#include <iostream>
#include <string_view>
#include <vector>

#include "commands.h"

int main(int argc, char** argv) {
  std::vector<std::string_view> args;
  for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
  return sngtool::RunCommandLine(args, sngtool::ToolStreams{&std::cin, &std::cout, &std::cerr});
}
