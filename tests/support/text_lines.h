#pragma once
// A text cut into its lines, for reading back what the programs print and song texts.
#include <string>
#include <vector>

namespace testing_support {

// Each line without its newline; a last line without a newline counts, and a newline at
// the very end adds no empty line.
std::vector<std::string> SplitLines(const std::string& text);

}  // namespace testing_support
