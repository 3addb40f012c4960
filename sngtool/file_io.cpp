#include "file_io.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <istream>
#include <iterator>
#include <ostream>

namespace sngtool {
namespace {

std::string Reason() { return std::strerror(errno); }

// A name beside `path` that no file has yet, opened for writing; null when none can be made.
std::FILE* OpenTemporaryBeside(const std::string& path, std::string* temporaryPath) {
  // Clashes are rare and harmless: the exclusive open refuses the name and the next one is tried.
  const auto clock = static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
  for (std::uint32_t attempt = 0; attempt < 16; ++attempt) {
    char suffix[32];
    std::snprintf(suffix, sizeof suffix, ".sngtool-%08x", static_cast<unsigned>((clock >> 4) + attempt * 0x9E3779B9u));
    *temporaryPath = path + suffix;
    errno = 0;
    std::FILE* file = std::fopen(temporaryPath->c_str(), "wbx");  // "x": never an existing file
    if (file != nullptr || errno != EEXIST) return file;
  }
  return nullptr;
}

}  // namespace

bool ReadWholeInput(const std::string& path, std::istream& standardInput, std::vector<std::uint8_t>* bytes,
                    std::string* error) {
  bytes->clear();
  if (path == kStandardStreamPath) {
    bytes->assign(std::istreambuf_iterator<char>(standardInput), std::istreambuf_iterator<char>());
    if (standardInput.bad()) {
      *error = "standard input: cannot read";
      return false;
    }
    return true;
  }
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) {
    *error = path + ": cannot open: " + Reason();
    return false;
  }
  std::uint8_t chunk[65536];
  std::size_t got = 0;
  while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0) bytes->insert(bytes->end(), chunk, chunk + got);
  const bool failed = std::ferror(file) != 0;
  const std::string reason = Reason();
  std::fclose(file);
  if (failed) {
    *error = path + ": cannot read: " + reason;
    return false;
  }
  return true;
}

bool WriteWholeOutput(const std::string& path, std::span<const std::uint8_t> bytes, std::ostream& standardOutput,
                      std::string* error) {
  if (path == kStandardStreamPath) {
    standardOutput.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    standardOutput.flush();
    if (!standardOutput) {
      *error = "standard output: cannot write";
      return false;
    }
    return true;
  }
  std::string temporaryPath;
  std::FILE* file = OpenTemporaryBeside(path, &temporaryPath);
  if (file == nullptr) {
    *error = path + ": cannot write: " + Reason();
    return false;
  }
  const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  std::string writeReason = Reason();
  const bool closed = std::fclose(file) == 0;
  if (written && !closed) writeReason = Reason();
  std::error_code renameError;
  if (written && closed) std::filesystem::rename(temporaryPath, path, renameError);
  if (!written || !closed || renameError) {
    *error = path + ": cannot write: " + (renameError ? renameError.message() : writeReason);
    std::error_code ignored;
    std::filesystem::remove(temporaryPath, ignored);
    return false;
  }
  return true;
}

}  // namespace sngtool
