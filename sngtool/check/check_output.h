#pragma once
// How `sngtool check` shows the problems of an input: plain lines as compilers write
// them, or one JSON object per input, and the count of errors and warnings.
#include <cstdint>
#include <iosfwd>
#include <string>
#include <string_view>

#include "check/song_check.h"

namespace sngtool {

struct ProblemCounts {
  std::int64_t errors = 0;
  std::int64_t warnings = 0;
};

// One line per problem: FILE:LINE: LEVEL: PROGRAM: MESSAGE (offset N). A problem with
// no line leaves out ":LINE", one with no offset leaves out " (offset N)".
void WritePlainProblems(std::ostream& out, std::string_view file, const SongCheck& check, ProblemCounts* counts);

// One line: {"file": FILE, "problems": [{"offset": N, "line": N, "level": ..., "program":
// ..., "kind": ..., "message": ...}, ...]}; offset and line are null when there is none.
void WriteJsonProblems(std::ostream& out, std::string_view file, const SongCheck& check, ProblemCounts* counts);

// "2 errors, 1 warning".
std::string CountLine(const ProblemCounts& counts);

// `bytes` as a JSON string, quotes included. Valid UTF-8 stays as it is; a byte that
// is not part of it becomes \udcXX (XX the byte), as Python's surrogateescape reads it.
std::string JsonString(std::string_view bytes);

}  // namespace sngtool
