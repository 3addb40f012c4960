#pragma once
// Every problem of a song, with its place: what a reader of the file can tell, and
// what the programs meet while they play it silently. `sngtool check` prints them;
// other commands mark them on what they draw.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "check/song_problem.h"

namespace sngtool {

struct SongCheck {
  // Sorted by place: offset, then both programs before songsim before songtest, then tick.
  std::vector<SongProblem> problems;
  // The words of the one unreadable or text problem, the reason given by the reader or
  // the assembler.
  std::string inputFault;
  bool fromText = false;     // the input was a song text, and its lines are the text's own
  bool outOfMemory = false;  // a program ran out of memory: the problems are not all found
};

// The problems of the song file `song` on the programs of `target`, with the lines of
// its text as `sngtool disasm` writes it.
SongCheck CheckSong(std::span<const std::uint8_t> song, CheckProgram target);

// The problems of `input`, a song file or a song text (assembled first: a fault in the
// text is the one problem, at its line; else the lines are the text's own).
SongCheck CheckInput(std::span<const std::uint8_t> input, CheckProgram target);

// The one problem of an input that cannot be read: `reason` says why.
SongCheck UnreadableInput(std::string reason, CheckProgram target);

}  // namespace sngtool
