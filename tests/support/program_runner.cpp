/*
 * Runs a program as a child in a given directory and collects its output, exit status and peak
 * memory, with TempDir supplying throwaway directories. RunProgram forks, wires the child's
 * standard streams to pipes or files, and then serves the pipes from one poll loop until both
 * outputs close or the deadline passes. The child is reaped last, after a kill if it ran too long.
 */
#include "program_runner.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <grp.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace testing_support {

TempDir::TempDir() {
  // mkdtemp replaces the six X characters in place, so pattern holds the real path afterwards.
  std::string pattern = (std::filesystem::temp_directory_path() / "sngtest-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) std::abort();
  path_ = pattern;
}

TempDir::~TempDir() {
  // The overload with an error code keeps a failed removal from throwing out of the destructor.
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

void TempDir::Write(const std::string& name, const Bytes& bytes) const {
  std::ofstream out(File(name), std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

void TempDir::WriteText(const std::string& name, const std::string& text) const {
  std::ofstream out(File(name), std::ios::binary);
  out << text;
}

std::set<std::string> FilesIn(const std::string& path) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(path)) names.insert(entry.path().filename().string());
  return names;
}

std::set<std::string> FilesIn(const TempDir& dir) { return FilesIn(dir.Path()); }

void MakeUnreadable(const TempDir& dir, const std::string& name) {
  // mkdtemp creates the directory for its owner only. Another user must be able to enter it, so
  // that the file's own mode is what stops the open.
  chmod(dir.Path().c_str(), 0755);
  chmod(dir.File(name).c_str(), 0);
}

ProgramResult RunProgram(const std::string& program, const std::vector<std::string>& args,
                         const std::string& workDir, const RunOptions& options) {
  ProgramResult result;
  std::string executable = program;
  const bool dropRoot = options.unprivileged && geteuid() == 0;
  if (dropRoot) {
    // The build tree may not be reachable for another user; a copy beside the song is.
    executable = workDir + "/.program";
    std::error_code error;
    std::filesystem::copy_file(program, executable, std::filesystem::copy_options::overwrite_existing, error);
    chmod(executable.c_str(), 0755);
  }
  int inPipe[2], outPipe[2], errPipe[2];
  if (pipe(inPipe) != 0 || pipe(outPipe) != 0 || pipe(errPipe) != 0) return result;

  const pid_t child = fork();
  if (child == 0) {
    // Opened before chdir, so relative paths refer to the caller's directory, not to workDir.
    const int inFile = options.standardInputPath.empty() ? -1 : open(options.standardInputPath.c_str(), O_RDONLY);
    const int outFile = options.standardOutputPath.empty() ? -1 : open(options.standardOutputPath.c_str(), O_WRONLY);
    if ((!options.standardInputPath.empty() && inFile < 0) || (!options.standardOutputPath.empty() && outFile < 0)) {
      // Exit codes tell failed set-ups apart: 125 for a redirection, 126 for giving up root, 127
      // for chdir or execv.
      _exit(125);
    }
    dup2(inFile >= 0 ? inFile : inPipe[0], 0);
    dup2(outFile >= 0 ? outFile : outPipe[1], 1);
    dup2(errPipe[1], 2);
    // The child must not keep the write end of its own input pipe, or it would never see end of
    // file.
    for (int fd : {inPipe[0], inPipe[1], outPipe[0], outPipe[1], errPipe[0], errPipe[1], inFile, outFile}) {
      if (fd > 2) close(fd);
    }
    if (chdir(workDir.c_str()) != 0) _exit(127);
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));  // the name it is known by
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    if (dropRoot) {
      const gid_t nobodyGroup = 65534;
      const uid_t nobody = 65534;
      // The order matters: after setuid the process no longer has the right to change its groups.
      if (setgroups(0, nullptr) != 0 || setgid(nobodyGroup) != 0 || setuid(nobody) != 0) _exit(126);
    }
    execv(executable.c_str(), argv.data());
    _exit(127);
  }
  close(inPipe[0]);
  // While the parent held this write end, reading the output would never reach end of file.
  close(outPipe[1]);
  close(errPipe[1]);

  // Feed standard input from the same loop that drains the outputs, so no pipe can fill up.
  std::size_t inputSent = 0;
  int inFd = inPipe[1];
  if (options.standardInput.empty()) {
    close(inFd);
    inFd = -1;
  } else {
    // Lets a write larger than the pipe's free space return a partial count instead of blocking
    // the loop.
    fcntl(inFd, F_SETFL, O_NONBLOCK);
  }
  // A child may exit without reading its input. The write then fails with an error instead of
  // ending the test process.
  signal(SIGPIPE, SIG_IGN);

  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(options.timeoutSeconds);
  bool outOpen = true, errOpen = true;
  char buffer[65536];
  while (outOpen || errOpen) {
    pollfd fds[3];
    int count = 0;
    if (outOpen) fds[count++] = {outPipe[0], POLLIN, 0};
    if (errOpen) fds[count++] = {errPipe[0], POLLIN, 0};
    if (inFd >= 0) fds[count++] = {inFd, POLLOUT, 0};
    // Worked out anew on each pass, so the timeout covers the whole run and not each wait.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      result.timedOut = true;
      kill(child, SIGKILL);
      break;
    }
    if (poll(fds, static_cast<nfds_t>(count), static_cast<int>(left.count())) < 0) continue;
    for (int i = 0; i < count; ++i) {
      if (fds[i].revents == 0) continue;
      if (fds[i].fd == inFd) {
        const ssize_t sent = write(inFd, options.standardInput.data() + inputSent,
                                   options.standardInput.size() - inputSent);
        if (sent > 0) inputSent += static_cast<std::size_t>(sent);
        if (sent < 0 || inputSent == options.standardInput.size()) {
          close(inFd);
          inFd = -1;
        }
        continue;
      }
      const ssize_t got = read(fds[i].fd, buffer, sizeof buffer);
      // A closed pipe wakes poll as well and then reads as 0 bytes, which is how the loop learns
      // that a stream is finished.
      if (got <= 0) {
        if (fds[i].fd == outPipe[0]) outOpen = false;
        else errOpen = false;
        continue;
      }
      (fds[i].fd == outPipe[0] ? result.out : result.err).append(buffer, static_cast<std::size_t>(got));
    }
  }
  if (inFd >= 0) close(inFd);
  close(outPipe[0]);
  close(errPipe[0]);
  int status = 0;
  rusage usage{};
  // wait4 reaps the child and reports its own resource use. Linux gives ru_maxrss in KiB. A killed
  // child has no exit code, so exitStatus keeps its initial value.
  wait4(child, &status, 0, &usage);
  if (WIFEXITED(status)) result.exitStatus = WEXITSTATUS(status);
  result.peakMemoryKiB = usage.ru_maxrss;
  return result;
}

ProgramResult RunWithUnreadableFile(const std::string& program, const std::string& name, const Bytes& bytes) {
  TempDir dir;
  dir.Write(name, bytes);
  MakeUnreadable(dir, name);
  RunOptions options;
  // Root can open a file whatever its mode, so the run has to give up root for mode 0 to count.
  options.unprivileged = true;
  return RunProgram(program, {}, dir.Path(), options);
}

}  // namespace testing_support
