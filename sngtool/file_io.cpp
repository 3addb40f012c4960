#include "file_io.h"

#include <fcntl.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <istream>
#include <ostream>

#include "commands.h"
#include "songkit/messages.h"
#include "standard_output.h"

namespace sngtool {
namespace {

std::string Reason(int errorNumber) { return std::strerror(errorNumber != 0 ? errorNumber : EIO); }

// Why a standard output stream failed: what its buffer kept of the failed write, else
// errno as the failing call left it.
int StandardOutputFailure(const std::ostream& stream) {
  if (const int recorded = RecordedWriteFailure(stream)) return recorded;
  return errno != 0 ? errno : EIO;
}

// --- Reading

// Input arrives in blocks that grow from small to kLargestBlock, none larger than what
// may still come, so no buffer that doubles ever holds more than the limit, and joining
// them at the end needs about one block more than the input.
constexpr std::size_t kFirstBlock = std::size_t{64} << 10;
constexpr std::size_t kLargestBlock = std::size_t{16} << 20;

struct Block {
  std::vector<std::uint8_t> bytes;
  std::size_t filled = 0;
};

enum class ReadEnd { Complete, TooLarge, Failed };

// Reads through `readSome` (the count it read, 0 at the end, -1 with errno set on a
// failure) until the end or until limit + 1 bytes are in. `expected` is the size the
// input should have, 0 when unknown: a first block one byte larger notices an input
// that grew.
template <typename ReadSome>
ReadEnd ReadBounded(ReadSome readSome, std::size_t expected, std::size_t limit, std::vector<std::uint8_t>* bytes,
                    int* reason) {
  std::vector<Block> blocks;
  std::size_t total = 0;
  std::size_t nextSize = expected > 0 ? expected + 1 : kFirstBlock;
  while (total <= limit) {
    if (blocks.empty() || blocks.back().filled == blocks.back().bytes.size()) {
      const std::size_t size = std::min(nextSize, limit + 1 - total);
      blocks.push_back({std::vector<std::uint8_t>(size), 0});
      nextSize = std::clamp(size * 2, kFirstBlock, kLargestBlock);
    }
    Block& block = blocks.back();
    const std::ptrdiff_t got = readSome(block.bytes.data() + block.filled, block.bytes.size() - block.filled);
    if (got < 0) {
      *reason = errno;
      return ReadEnd::Failed;
    }
    if (got == 0) break;
    block.filled += static_cast<std::size_t>(got);
    total += static_cast<std::size_t>(got);
  }
  if (total > limit) return ReadEnd::TooLarge;

  bytes->clear();
  if (blocks.size() == 1) {
    *bytes = std::move(blocks.front().bytes);
    bytes->resize(total);
    return ReadEnd::Complete;
  }
  bytes->reserve(total);
  for (Block& block : blocks) {
    bytes->insert(bytes->end(), block.bytes.begin(), block.bytes.begin() + static_cast<std::ptrdiff_t>(block.filled));
    std::vector<std::uint8_t>().swap(block.bytes);  // hand its memory back before the next is copied
  }
  return ReadEnd::Complete;
}

bool ReportRead(ReadEnd end, int reason, const std::string& path, std::size_t limit, std::string* error) {
  if (end == ReadEnd::Complete) return true;
  *error = end == ReadEnd::TooLarge ? songkit::LargerThanMessage(InputDisplayName(path), limit)
                                    : InputDisplayName(path) + ": cannot read: " + Reason(reason);
  return false;
}

std::ptrdiff_t ReadSomeFromFile(int fd, std::uint8_t* to, std::size_t size) {
  ssize_t got = 0;
  do {
    got = ::read(fd, to, size);
  } while (got < 0 && errno == EINTR);
  return got;
}

// --- Writing

std::string WriteError(const std::string& name, int errorNumber) {
  return std::string(kProgramName) + ": " + name + ": cannot write: " + Reason(errorNumber);
}

// Writes all of `bytes` to `fd`; 0, or the errno value of the write that failed.
int WriteAll(int fd, std::span<const std::uint8_t> bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t put = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (put < 0 && errno == EINTR) continue;
    if (put < 0) return errno;
    if (put == 0) return EIO;
    done += static_cast<std::size_t>(put);
  }
  return 0;
}

// Closes `fd`; 0, or the errno value when the close reports a failed write.
int CloseFile(int fd) { return ::close(fd) == 0 ? 0 : errno; }

enum class OutputKind {
  Missing,        // nothing there yet: created through a temporary
  Regular,        // replaced through a temporary
  InPlace,        // a device, FIFO or socket: opened and written as it is
  OwnDescriptor,  // a link to one of this process's descriptors (/dev/stdout): written to it
  OpenStream,     // a regular file behind another process's descriptor link: added to its end
  Directory,      // refused
};

struct OutputTarget {
  std::string path;  // where the bytes go: the end of a link chain, or the path itself
  OutputKind kind = OutputKind::Missing;
  mode_t mode = 0;
  int descriptor = -1;  // for OwnDescriptor
};

OutputKind KindOf(mode_t mode) {
  if (S_ISREG(mode)) return OutputKind::Regular;
  if (S_ISDIR(mode)) return OutputKind::Directory;
  return OutputKind::InPlace;
}

// The descriptor of this process that a link of /proc/self/fd names (where /dev/stdout
// and /dev/fd/N lead), or -1 for any other link.
int OwnDescriptorOf(const std::filesystem::path& link) {
  struct statfs folder {};
  const std::filesystem::path parent = link.has_parent_path() ? link.parent_path() : ".";
  if (::statfs(parent.c_str(), &folder) != 0 || folder.f_type != PROC_SUPER_MAGIC) return -1;
  struct stat linkFolder {}, ownFolder {};
  if (::stat(parent.c_str(), &linkFolder) != 0 || ::stat("/proc/self/fd", &ownFolder) != 0 ||
      linkFolder.st_dev != ownFolder.st_dev || linkFolder.st_ino != ownFolder.st_ino) {
    return -1;
  }
  const std::string name = link.filename().string();
  if (name.empty() || name.size() > 9 || name.find_first_not_of("0123456789") != std::string::npos) return -1;
  return std::stoi(name);
}

// Follows the chain of symbolic links that starts at `path` to its end: the first name
// that is not a link (or not there), or a link to a descriptor of this process, whose
// number goes to `descriptor` (else -1). 0, or ELOOP for a chain that does not end.
int FollowLinks(const std::string& path, std::string* end, int* descriptor) {
  *descriptor = -1;
  std::filesystem::path current = path;
  for (int hop = 0; hop < 40; ++hop) {  // the kernel's own bound on a chain
    struct stat info {};
    if (::lstat(current.c_str(), &info) != 0 || !S_ISLNK(info.st_mode) ||
        (*descriptor = OwnDescriptorOf(current)) >= 0) {
      *end = current.string();
      return 0;
    }
    std::error_code error;
    const std::filesystem::path target = std::filesystem::read_symlink(current, error);
    if (error) return error.value();
    current = target.is_absolute() ? target : current.parent_path() / target;
  }
  return ELOOP;
}

// Looks `path` up without following a link first; a link is followed to its end. 0, or
// the errno value that says why the path cannot be written.
int FindOutputTarget(const std::string& path, OutputTarget* target) {
  target->path = path;
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0) {
    if (errno != ENOENT) return errno;
    target->kind = OutputKind::Missing;
    return 0;
  }
  if (!S_ISLNK(info.st_mode)) {
    target->kind = KindOf(info.st_mode);
    target->mode = info.st_mode;
    return 0;
  }
  std::string end;
  const int chain = FollowLinks(path, &end, &target->descriptor);
  if (chain != 0) return chain;
  if (target->descriptor >= 0) {
    target->kind = OutputKind::OwnDescriptor;
    return 0;
  }
  struct stat followed {};
  if (::stat(path.c_str(), &followed) != 0) {
    if (errno != ENOENT) return errno;
    target->kind = OutputKind::Missing;  // a dangling link: its target is created
    target->path = end;
    return 0;
  }
  target->kind = KindOf(followed.st_mode);
  target->mode = followed.st_mode;
  if (target->kind != OutputKind::Regular) return 0;  // opened through the link itself
  // A regular file is replaced beside its own name, at the end of the chain. A descriptor
  // link of another process names a stream that is not ours to replace: it is added to.
  struct stat atEnd {};
  if (::lstat(end.c_str(), &atEnd) == 0 && S_ISREG(atEnd.st_mode) && atEnd.st_dev == followed.st_dev &&
      atEnd.st_ino == followed.st_ino) {
    target->path = end;
  } else {
    target->kind = OutputKind::OpenStream;
  }
  return 0;
}

// A name beside `path` that no file has yet, opened for writing; -1 when none can be made.
int OpenTemporaryBeside(const std::string& path, std::string* temporaryPath) {
  // Clashes are rare and harmless: the exclusive open refuses the name and the next one is tried.
  const auto clock = static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
  for (std::uint32_t attempt = 0; attempt < 16; ++attempt) {
    char suffix[32];
    std::snprintf(suffix, sizeof suffix, ".sngtool-%08x", static_cast<unsigned>((clock >> 4) + attempt * 0x9E3779B9u));
    *temporaryPath = path + suffix;
    const int fd = ::open(temporaryPath->c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  return -1;
}

// A file whose bytes go to a temporary beside it until they are all written; `fd` is
// the temporary. -1 when none can be made, with errno set.
int OpenThroughTemporary(const OutputTarget& target, std::string* temporaryPath) {
  const int fd = OpenTemporaryBeside(target.path, temporaryPath);
  if (fd < 0) return -1;
  // The file that is replaced keeps its permissions.
  if (target.kind == OutputKind::Regular) (void)::fchmod(fd, target.mode & 07777);
  return fd;
}

int OpenInPlace(const OutputTarget& target) {
  // Never O_TRUNC: a device or a FIFO has nothing to cut, and an open stream keeps what
  // was written to it before.
  const int flags = O_WRONLY | O_NOCTTY | O_CLOEXEC | (target.kind == OutputKind::OpenStream ? O_APPEND : 0);
  return ::open(target.path.c_str(), flags);
}

}  // namespace

bool ReadWholeInput(const std::string& path, std::istream& standardInput, std::size_t limit,
                    std::vector<std::uint8_t>* bytes, std::string* error) {
  bytes->clear();
  int reason = 0;
  if (path == kStandardStreamPath) {
    const auto readSome = [&standardInput](std::uint8_t* to, std::size_t size) -> std::ptrdiff_t {
      errno = 0;
      standardInput.read(reinterpret_cast<char*>(to), static_cast<std::streamsize>(size));
      if (standardInput.bad()) {
        if (errno == 0) errno = EIO;
        return -1;
      }
      return standardInput.gcount();
    };
    return ReportRead(ReadBounded(readSome, 0, limit, bytes, &reason), reason, path, limit, error);
  }
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    *error = InputDisplayName(path) + ": cannot open: " + Reason(errno);
    return false;
  }
  struct stat info {};
  std::size_t expected = 0;
  if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0) {
    expected = static_cast<std::size_t>(info.st_size);
  }
  ReadEnd end = ReadEnd::TooLarge;
  if (expected <= limit) {
    end = ReadBounded([fd](std::uint8_t* to, std::size_t size) { return ReadSomeFromFile(fd, to, size); }, expected,
                      limit, bytes, &reason);
  }
  ::close(fd);
  return ReportRead(end, reason, path, limit, error);
}

OutputFile OutputTo(const std::string& path, std::ostream& standardOutput) {
  OutputFile file;
  file.path = path;
  file.standardOutput = &standardOutput;
  return file;
}

namespace {

// 0, or the errno value that says why `path` cannot be opened for writing.
int Open(OutputFile* file) {
  file->opened = true;
  if (file->path == kStandardStreamPath) return 0;
  OutputTarget target;
  int failure = FindOutputTarget(file->path, &target);
  if (failure != 0) return failure;
  switch (target.kind) {
    case OutputKind::Missing:
    case OutputKind::Regular:
      file->fd = OpenThroughTemporary(target, &file->temporaryPath);
      file->finalPath = target.path;
      break;
    case OutputKind::InPlace:
    case OutputKind::OpenStream:
      file->fd = OpenInPlace(target);
      break;
    case OutputKind::OwnDescriptor:
      // Whatever the standard output stream holds goes first, as it would through "-".
      file->standardOutput->flush();
      file->fd = target.descriptor;
      file->ownsDescriptor = false;
      break;
    case OutputKind::Directory:
      return EISDIR;
  }
  return file->fd < 0 ? errno : 0;
}

}  // namespace

int WriteOutput(OutputFile* file, std::span<const std::uint8_t> bytes) {
  if (!file->opened) file->failure = Open(file);
  if (file->failure != 0) return file->failure;
  if (file->fd >= 0) {
    file->failure = WriteAll(file->fd, bytes);
  } else {
    errno = 0;
    file->standardOutput->write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!*file->standardOutput) file->failure = StandardOutputFailure(*file->standardOutput);
  }
  return file->failure;
}

namespace {

int WriteToOutput(void* context, const char* bytes, std::size_t size) {
  return WriteOutput(static_cast<OutputFile*>(context),
                     std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(bytes), size));
}

}  // namespace

songkit::ByteSink OutputSink(OutputFile* file) { return songkit::ByteSink{file, WriteToOutput}; }

bool FinishOutput(OutputFile* file, std::string* error) {
  // An output nothing was written to is still made (an empty file).
  if (!file->opened) file->failure = Open(file);
  int failure = file->failure;
  if (file->path == kStandardStreamPath) {
    errno = 0;
    file->standardOutput->flush();
    if (failure == 0 && !*file->standardOutput) failure = StandardOutputFailure(*file->standardOutput);
    if (failure != 0) *error = WriteError("standard output", failure);
    return failure == 0;
  }
  if (file->fd >= 0 && file->ownsDescriptor) {
    const int closeFailure = CloseFile(file->fd);
    if (failure == 0) failure = closeFailure;
  }
  file->fd = -1;
  if (!file->temporaryPath.empty()) {
    if (failure == 0 && ::rename(file->temporaryPath.c_str(), file->finalPath.c_str()) != 0) failure = errno;
    if (failure != 0) ::unlink(file->temporaryPath.c_str());
  }
  if (failure != 0) *error = WriteError(songkit::EscapeForMessage(file->path), failure);
  return failure == 0;
}

bool WriteWholeOutput(const std::string& path, std::span<const std::uint8_t> bytes, std::ostream& standardOutput,
                      std::string* error) {
  OutputFile file = OutputTo(path, standardOutput);
  WriteOutput(&file, bytes);
  return FinishOutput(&file, error);
}

}  // namespace sngtool
