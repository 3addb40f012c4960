#pragma once
// Song text to song bytes.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "text/source_lines.h"

namespace sngtool {

struct AssembleError {
  std::int32_t line;  // 1 for the first line of the text
  std::string message;
};

struct AssembleResult {
  bool ok;
  std::vector<std::uint8_t> bytes;  // the song file when ok
  AssembleError error;              // the first fault when not ok
  SourceLines lines;                // where the text's lines stand in the song file, when ok
};

// Builds the song file that `text` describes, or reports its first fault.
AssembleResult Assemble(std::string_view text);

}  // namespace sngtool
