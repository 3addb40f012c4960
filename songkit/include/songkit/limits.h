#pragma once
// The most bytes each kind of input may hold. Songs as songsim and songtest load them
// (1 MiB short of the largest signed 32-bit count); a song text is far larger than its
// song, and a MIDI file far larger than the song it plays. The functions of this library
// take inputs of any size; these are the limits the command line reads to.
#include <cstddef>

namespace songkit {

inline constexpr std::size_t kLargestSongInput = 2146435071;
inline constexpr std::size_t kLargestSongTextInput = std::size_t{1} << 30;  // 1 GiB
inline constexpr std::size_t kLargestMidiInput = std::size_t{256} << 20;    // 256 MiB

}  // namespace songkit
