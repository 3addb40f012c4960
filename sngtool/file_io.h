#pragma once
// Whole-file input and output for the commands; "-" stands for the standard streams.
#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "songkit/limits.h"
#include "songkit/sink.h"

namespace sngtool {

inline constexpr std::string_view kStandardStreamPath = "-";

// The most bytes each kind of input may hold, as the library gives them; a larger one
// is refused unread or after limit + 1 bytes.
using songkit::kLargestMidiInput;
using songkit::kLargestSongInput;
using songkit::kLargestSongTextInput;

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

// An output written piece by piece, by the rules of WriteWholeOutput: a regular file
// gets all its bytes or stays as it was. It is opened by its first write, so a command
// that fails before it writes leaves the output untouched.
struct OutputFile {
  std::string path;                      // as given
  std::ostream* standardOutput = nullptr;
  bool opened = false;
  int fd = -1;                           // -1: the standard output stream
  bool ownsDescriptor = true;            // false for a descriptor of the process (/dev/stdout)
  std::string temporaryPath;             // renamed to finalPath at the end; empty when written in place
  std::string finalPath;
  int failure = 0;                       // errno of the open or write that failed
};

// The output `path` ("-": standardOutput), not opened yet.
OutputFile OutputTo(const std::string& path, std::ostream& standardOutput);
// Adds `bytes`; 0, or the errno value of the first failure, after which nothing more is written.
int WriteOutput(OutputFile* file, std::span<const std::uint8_t> bytes);
// The library's sink for a long output (a trace, a picture): WriteOutput on `file`.
songkit::ByteSink OutputSink(OutputFile* file);
// Flushes and closes the output; a temporary is renamed over the file when all went
// through, else removed. On failure `error` is the whole message, as WriteWholeOutput's.
bool FinishOutput(OutputFile* file, std::string* error);

}  // namespace sngtool
