#include "file_reading.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace songkit_python {
namespace {

constexpr std::size_t kFirstBlock = std::size_t{64} << 10;

// The open file's descriptor, closed when the read is over.
struct OpenFile {
  int fd;
  ~OpenFile() {
    if (fd >= 0) ::close(fd);
  }
};

}  // namespace

FileRead ReadFileWhole(const std::string& path, std::size_t limit) {
  FileRead read;
  const OpenFile file{::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY)};
  if (file.fd < 0) {
    read.end = ReadEnd::CannotOpen;
    read.errorNumber = errno;
    return read;
  }
  struct stat info {};
  std::size_t expected = 0;
  if (::fstat(file.fd, &info) == 0 && S_ISREG(info.st_mode)) {
    if (static_cast<std::uintmax_t>(info.st_size) > limit) {
      read.end = ReadEnd::TooLarge;
      return read;
    }
    expected = static_cast<std::size_t>(info.st_size);
  }
  // The buffer grows by doubling up to limit + 1 bytes; a regular file's size is read in
  // one go, with a byte more to notice a file that grew.
  std::size_t filled = 0;
  read.bytes.resize(std::min(expected > 0 ? expected + 1 : kFirstBlock, limit + 1));
  for (;;) {
    if (filled == read.bytes.size()) {
      if (filled > limit) {
        read.end = ReadEnd::TooLarge;
        read.bytes = {};
        return read;
      }
      read.bytes.resize(std::min(filled * 2, limit + 1));
    }
    const ssize_t got = ::read(file.fd, read.bytes.data() + filled, read.bytes.size() - filled);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      read.end = ReadEnd::CannotRead;
      read.errorNumber = errno;
      read.bytes = {};
      return read;
    }
    if (got == 0) break;
    filled += static_cast<std::size_t>(got);
  }
  read.bytes.resize(filled);
  read.bytes.shrink_to_fit();
  return read;
}

}  // namespace songkit_python
