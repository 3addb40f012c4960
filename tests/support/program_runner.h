#pragma once
// Runs a built program in a directory of its own and collects what it printed.
#include <set>
#include <string>
#include <vector>

#include "song_builder.h"

namespace testing_support {

// The system's python3, which Debian's python3-mido is for: the readers written elsewhere
// run on it.
inline constexpr const char* kPython = "/usr/bin/python3";

// A fresh directory under the system's temporary folder, removed with everything in it.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& Path() const { return path_; }
  std::string File(const std::string& name) const { return path_ + "/" + name; }
  void Write(const std::string& name, const Bytes& bytes) const;
  void WriteText(const std::string& name, const std::string& text) const;

 private:
  std::string path_;
};

// The names of the entries of a directory, without its subdirectories' entries.
std::set<std::string> FilesIn(const std::string& path);
std::set<std::string> FilesIn(const TempDir& dir);

struct RunOptions {
  std::string standardInput;
  // When set, standard input is read from this file (such as /dev/zero) instead of
  // `standardInput`, and standard output goes to this file instead of `out`. Both are
  // opened before the program moves into `workDir`: a relative path is taken from the
  // test's own directory.
  std::string standardInputPath;
  std::string standardOutputPath;
  // Runs the program as an unprivileged user when the tests run as root, so that
  // file permissions hold for it (see MakeUnreadable).
  bool unprivileged = false;
  int timeoutSeconds = 120;
};

struct ProgramResult {
  std::string out;
  std::string err;
  int exitStatus = -1;  // -1 when the program did not exit normally
  bool timedOut = false;
  long peakMemoryKiB = 0;  // the largest resident set the program had
};

// Takes every permission from a file and lets others into the directory, so that an
// unprivileged program finds the file but cannot open it.
void MakeUnreadable(const TempDir& dir, const std::string& name);

ProgramResult RunProgram(const std::string& program, const std::vector<std::string>& args,
                         const std::string& workDir, const RunOptions& options = {});

// Runs `program` unprivileged in a fresh directory where the file `name` exists with
// `bytes` but cannot be opened.
ProgramResult RunWithUnreadableFile(const std::string& program, const std::string& name, const Bytes& bytes);

}  // namespace testing_support
