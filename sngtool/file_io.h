#pragma once
// Whole-file input and output for the commands; "-" stands for the standard streams.
#include <cstdint>
#include <iosfwd>
#include <span>
#include <string>
#include <vector>

namespace sngtool {

inline constexpr std::string_view kStandardStreamPath = "-";

// Reads all of `path`, or all of `standardInput` for "-". On failure `error` says why.
bool ReadWholeInput(const std::string& path, std::istream& standardInput, std::vector<std::uint8_t>* bytes,
                    std::string* error);

// Writes `bytes` to `path` through a temporary file beside it that is renamed over it
// at the end, so `path` is either left as it was or holds all of `bytes`. "-" writes
// `standardOutput`.
bool WriteWholeOutput(const std::string& path, std::span<const std::uint8_t> bytes, std::ostream& standardOutput,
                      std::string* error);

}  // namespace sngtool
