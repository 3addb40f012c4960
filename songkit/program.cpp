/*
 * Turns program choices into their words and back. Parsing compares with what ProgramName returns,
 * so the two directions cannot drift apart.
 */
#include "songkit/program.h"

namespace songkit {

std::string_view ProgramName(SongProgram program) {
  return program == SongProgram::Songsim ? "songsim" : "songtest";
}

std::string_view ProgramName(CheckProgram program) {
  switch (program) {
    case CheckProgram::Songsim: return "songsim";
    case CheckProgram::Songtest: return "songtest";
    case CheckProgram::Both: return "both";
  }
  return "both";
}

// The match is exact, case included. When no name matches, *program keeps the value the caller
// gave it.
bool ParseProgram(std::string_view word, SongProgram* program) {
  for (const SongProgram candidate : {SongProgram::Songtest, SongProgram::Songsim}) {
    if (word == ProgramName(candidate)) {
      *program = candidate;
      return true;
    }
  }
  return false;
}

bool ParseProgram(std::string_view word, CheckProgram* program) {
  for (const CheckProgram candidate : {CheckProgram::Both, CheckProgram::Songsim, CheckProgram::Songtest}) {
    if (word == ProgramName(candidate)) {
      *program = candidate;
      return true;
    }
  }
  return false;
}

// The values serve as sets of bits, so their AND is the set of programs in both. An empty set
// returns false and leaves *common untouched.
bool CommonPrograms(CheckProgram a, CheckProgram b, CheckProgram* common) {
  const auto bits = static_cast<std::uint8_t>(static_cast<std::uint8_t>(a) & static_cast<std::uint8_t>(b));
  if (bits == 0) return false;
  *common = static_cast<CheckProgram>(bits);
  return true;
}

}  // namespace songkit
