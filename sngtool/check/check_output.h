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

// `text` as a JSON string, quotes included. The names and messages written are ASCII
// already (EscapeForMessage shows other bytes as \xHH); should a control byte or one
// past ASCII come, it is written \u00HH, so the line stays plain ASCII JSON.
std::string JsonString(std::string_view text);

}  // namespace sngtool
