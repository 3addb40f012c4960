#pragma once
// The two programs that play songs: songsim, the playback simulator, and songtest,
// the stream interpreter. A check may play a song on both.
#include <cstdint>
#include <string_view>

namespace songkit {

// The program whose playing is drawn or traced.
enum class SongProgram : std::uint8_t { Songtest, Songsim };

// The programs a check plays a song on, and the programs a problem belongs to.
enum class CheckProgram : std::uint8_t {
  Songsim = 1,
  Songtest = 2,
  Both = 3,
};

// "songtest" or "songsim".
std::string_view ProgramName(SongProgram program);
// "both", "songsim" or "songtest".
std::string_view ProgramName(CheckProgram program);
// "songtest" or "songsim"; false for any other word.
bool ParseProgram(std::string_view word, SongProgram* program);
// "both", "songsim" or "songtest"; false for any other word.
bool ParseProgram(std::string_view word, CheckProgram* program);
// The programs in both `a` and `b`; false when there are none.
bool CommonPrograms(CheckProgram a, CheckProgram b, CheckProgram* common);

}  // namespace songkit
