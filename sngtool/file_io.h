#pragma once
// Whole-file input and output for the commands; "-" stands for the standard streams.
#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "song_file.h"

namespace sngtool {

inline constexpr std::string_view kStandardStreamPath = "-";

// The most bytes each kind of input may hold; a larger one is refused unread or after
// limit + 1 bytes. Songs as the programs load them; a song text is far larger than its
// song, and a MIDI file is far larger than the song it plays.
inline constexpr std::size_t kLargestSongInput = core::kLargestSongFile;
inline constexpr std::size_t kLargestSongTextInput = std::size_t{1} << 30;  // 1 GiB
inline constexpr std::size_t kLargestMidiInput = std::size_t{256} << 20;    // 256 MiB

// Reads all of `path`, or all of `standardInput` for "-", as long as it holds at most
// `limit` bytes. Reads at most limit + 1 bytes and holds no more than it read (a
// regular file's size is looked up first). On failure `error` says why, naming the
// input as messages do (InputDisplayName): "FILE: cannot open: REASON",
// "FILE: cannot read: REASON" or "FILE: larger than LIMIT bytes".
bool ReadWholeInput(const std::string& path, std::istream& standardInput, std::size_t limit,
                    std::vector<std::uint8_t>* bytes, std::string* error);

// Writes `bytes` to `path`; "-" writes `standardOutput` and flushes it. A regular file
// (or a path with nothing there) gets a temporary file beside it that is renamed over
// it at the end, so it either stays as it was or holds all of `bytes`. A symbolic link
// is followed, through a chain too, and its final target is written that way (a dangling
// link's target is created). A device, a FIFO or a socket is opened and written in
// place. A directory is refused. On failure `error` holds the whole message:
// "sngtool: FILE: cannot write: REASON", or "sngtool: standard output: cannot write: REASON".
bool WriteWholeOutput(const std::string& path, std::span<const std::uint8_t> bytes, std::ostream& standardOutput,
                      std::string* error);

}  // namespace sngtool
