// Checks each song named on the command line for both programs and prints its
// problems as `sngtool check` does, then the count; exit status 1 when any has errors.
#include <songkit/songkit.h>

#include <cstdint>
#include <fstream>
#include <iostream>
#include <iterator>
#include <vector>

int main(int argc, char** argv) {
  songkit::ProblemCounts counts;
  for (int i = 1; i < argc; ++i) {
    std::ifstream file(argv[i], std::ios::binary);
    const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    const songkit::SongCheck check =
        file ? songkit::CheckInput(bytes, songkit::KindOfInput(argv[i], bytes), songkit::CheckProgram::Both)
             : songkit::UnreadableInput("cannot open", songkit::CheckProgram::Both);
    songkit::WritePlainProblems(std::cout, songkit::EscapeForMessage(argv[i]), check, &counts);
  }
  std::cout << songkit::CountLine(counts) << '\n';
  return counts.errors > 0 ? 1 : 0;
}
