#pragma once
// The words of a problem: what the program does with the song there, and what would
// fix it. Only numbers, note names and fixed words: no byte of the input is quoted,
// but in `inputFault`, the reason an input could not be read or assembled, which is
// shown with its control bytes written as \xHH.
#include <string>
#include <string_view>

#include "check/song_problem.h"

namespace sngtool {

std::string ProblemMessage(const SongProblem& problem, std::string_view inputFault = {});

}  // namespace sngtool
