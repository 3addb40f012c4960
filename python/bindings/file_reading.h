#pragma once
// A file read whole for the Python module, as the commands read their inputs: at most
// one byte past its limit, a regular file larger than the limit refused unread.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace songkit_python {

enum class ReadEnd : std::uint8_t { Complete, CannotOpen, CannotRead, TooLarge };

struct FileRead {
  ReadEnd end = ReadEnd::Complete;
  std::vector<std::uint8_t> bytes;  // the whole file, when Complete
  int errorNumber = 0;              // errno of the open or read that failed
};

FileRead ReadFileWhole(const std::string& path, std::size_t limit);

}  // namespace songkit_python
