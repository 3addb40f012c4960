// make bench: runs each tool on songs of 10^3 to 10^6 groups, as a program of its own
// with its output going down a pipe, and prints one table: time per stream token,
// output bytes per second, peak memory per token, and for the two trace programs the
// ratio to their output limit, measured in the same run.
//
//   sng_bench [GROUPS...]                 the sizes (default 1000 10000 100000 1000000)
//   sng_bench --replay TRACE              writes TRACE as songsim flushes its trace: each
//                                         line up to the end of the listing on its own,
//                                         then blocks of 1 MiB
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "bench_song.h"

namespace {

namespace fs = std::filesystem;

constexpr std::size_t kBlock = 1 << 20;
constexpr double kMiB = 1024.0 * 1024.0;

struct Measure {
  double cpuSeconds = 0;   // user + system of the program
  double wallSeconds = 0;
  std::int64_t peakBytes = 0;
  std::int64_t outputBytes = 0;
  int status = -1;
};

// Runs `argv` in `dir` with standard output down a pipe that this process drains
// (into `saveTo` when given) and standard error to /dev/null.
Measure Run(const std::vector<std::string>& argv, const fs::path& dir, const fs::path& saveTo = {}) {
  int pipeEnds[2];
  if (pipe(pipeEnds) != 0) std::exit(1);
  const auto started = std::chrono::steady_clock::now();
  const pid_t child = fork();
  if (child == 0) {
    dup2(pipeEnds[1], STDOUT_FILENO);
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, STDERR_FILENO);
    close(pipeEnds[0]);
    close(pipeEnds[1]);
    if (chdir(dir.c_str()) != 0) _exit(127);
    std::vector<char*> args;
    for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    execv(args[0], args.data());
    _exit(127);
  }
  close(pipeEnds[1]);
  Measure measure;
  std::FILE* save = saveTo.empty() ? nullptr : std::fopen(saveTo.c_str(), "wb");
  std::vector<char> buffer(kBlock);
  for (;;) {
    const ssize_t got = read(pipeEnds[0], buffer.data(), buffer.size());
    if (got <= 0) break;
    measure.outputBytes += got;
    if (save != nullptr) std::fwrite(buffer.data(), 1, static_cast<std::size_t>(got), save);
  }
  close(pipeEnds[0]);
  if (save != nullptr) std::fclose(save);
  int status = 0;
  rusage usage{};
  wait4(child, &status, 0, &usage);
  measure.wallSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  measure.cpuSeconds = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                       static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
  measure.peakBytes = static_cast<std::int64_t>(usage.ru_maxrss) * 1024;
  measure.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return measure;
}

// The least CPU of `repeats` runs: the others lost time to what else the machine did.
Measure Best(int repeats, const std::vector<std::string>& argv, const fs::path& dir, const fs::path& saveTo = {}) {
  Measure best = Run(argv, dir, saveTo);
  for (int i = 1; i < repeats; ++i) {
    const Measure again = Run(argv, dir, saveTo);
    if (again.cpuSeconds < best.cpuSeconds) best = again;
  }
  return best;
}

// The line that starts the pre-roll ends songsim's listing.
int Replay(const char* path) {
  std::ifstream in(path, std::ios::binary);
  std::string line;
  std::string rest;
  bool listing = true;
  while (listing && std::getline(in, line)) {
    line += '\n';
    if (line.rfind("Song->", 0) == 0) {
      listing = false;
      rest = line;
      break;
    }
    if (write(STDOUT_FILENO, line.data(), line.size()) < 0) return 1;
  }
  std::vector<char> block(kBlock);
  if (!rest.empty() && write(STDOUT_FILENO, rest.data(), rest.size()) < 0) return 1;
  while (in.read(block.data(), static_cast<std::streamsize>(block.size())) || in.gcount() > 0) {
    if (write(STDOUT_FILENO, block.data(), static_cast<std::size_t>(in.gcount())) < 0) return 1;
  }
  return 0;
}

void WriteFile(const fs::path& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                              static_cast<std::streamsize>(bytes.size()));
}

struct Row {
  std::string tool;
  std::int32_t groups;
  std::int64_t tokens;
  std::int64_t inputBytes;
  Measure measure;
  double limitSeconds;  // 0: no output limit measured
};

std::vector<Row> printed;  // every row so far, for the targets at the end

bool MemoryWithinTarget(const Row& row) {
  const double overFile = static_cast<double>(row.measure.peakBytes - row.inputBytes - static_cast<std::int64_t>(4 * kMiB));
  return overFile <= 64.0 * static_cast<double>(row.tokens);
}

double NanosecondsPerToken(const Row& row) { return row.measure.cpuSeconds * 1e9 / static_cast<double>(row.tokens); }

void PrintRow(const Row& row) {
  printed.push_back(row);
  const double nsPerToken = row.measure.cpuSeconds * 1e9 / static_cast<double>(row.tokens);
  const double outputRate = row.measure.cpuSeconds > 0 ? row.measure.outputBytes / kMiB / row.measure.cpuSeconds : 0;
  const double peakPerToken = static_cast<double>(row.measure.peakBytes - row.inputBytes) / static_cast<double>(row.tokens);
  const bool memoryOk = MemoryWithinTarget(row);
  char ratio[32] = "-";
  if (row.limitSeconds > 0) std::snprintf(ratio, sizeof ratio, "%.2f", row.measure.cpuSeconds / row.limitSeconds);
  std::printf("%-14s %9d %10lld %8.3f %9.1f %10.1f %9.1f %9.1f %-4s %7s %s\n", row.tool.c_str(), row.groups,
              static_cast<long long>(row.tokens), row.measure.cpuSeconds, nsPerToken, row.measure.outputBytes / kMiB,
              outputRate, peakPerToken, memoryOk ? "ok" : "OVER", ratio, row.measure.status == 0 ? "" : "(status != 0)");
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "--replay") == 0) return Replay(argv[2]);
  std::vector<std::int32_t> sizes;
  for (int i = 1; i < argc; ++i) sizes.push_back(std::atoi(argv[i]));
  if (sizes.empty()) sizes = {1000, 10000, 100000, 1000000};
  const std::string self = fs::canonical("/proc/self/exe").string();

  const fs::path dir = fs::temp_directory_path() / ("sng-bench-" + std::to_string(getpid()));
  fs::create_directories(dir);
  std::printf("%-14s %9s %10s %8s %9s %10s %9s %9s %-4s %7s\n", "tool", "groups", "tokens", "cpu s", "ns/token",
              "output MiB", "MiB/s", "peak B/t", "mem", "ratio");
  for (const std::int32_t groups : sizes) {
    const std::vector<std::uint8_t> song = bench::BenchSong(groups);
    const std::int64_t tokens = bench::StreamTokens(song);
    // The trace programs and their limits share the pipe with this process: their times
    // vary most, so they are taken at their best of five.
    const int repeats = groups < 1000000 ? 3 : 1;
    const int traceRepeats = groups < 1000000 ? 5 : 1;
    const auto songBytes = static_cast<std::int64_t>(song.size());
    WriteFile(dir / "entertan.sng", song);
    WriteFile(dir / "prelude.sng", song);
    WriteFile(dir / "song.sng", song);

    // songsim, and its trace replayed with the same flushes.
    Row simulated{"songsim", groups, tokens, songBytes, Best(traceRepeats, {SONGSIM_PATH}, dir, dir / "songsim.trace"), 0};
    simulated.limitSeconds = Best(traceRepeats, {self, "--replay", (dir / "songsim.trace").string()}, dir).cpuSeconds;
    PrintRow(simulated);
    fs::remove(dir / "songsim.trace");

    // songtest, and its trace copied by cat.
    Row interpreted{"songtest", groups, tokens, songBytes, Best(traceRepeats, {SONGTEST_PATH}, dir, dir / "songtest.trace"), 0};
    interpreted.limitSeconds = Best(traceRepeats, {"/bin/cat", (dir / "songtest.trace").string()}, dir).cpuSeconds;
    PrintRow(interpreted);
    fs::remove(dir / "songtest.trace");

    // The commands write to standard output too; what the next one reads is kept.
    PrintRow({"sngtool disasm", groups, tokens, songBytes,
              Best(repeats, {SNGTOOL_PATH, "disasm", "song.sng", "-o", "-"}, dir, dir / "song.txt"), 0});
    const auto textBytes = static_cast<std::int64_t>(fs::file_size(dir / "song.txt"));
    PrintRow({"sngtool asm", groups, tokens, textBytes, Best(repeats, {SNGTOOL_PATH, "asm", "song.txt", "-o", "-"}, dir), 0});
    PrintRow({"sngtool midi", groups, tokens, songBytes,
              Best(repeats, {SNGTOOL_PATH, "midi", "song.sng", "-o", "-"}, dir, dir / "song.mid"), 0});
    PrintRow({"sngtool check", groups, tokens, songBytes, Best(repeats, {SNGTOOL_PATH, "check", "song.sng"}, dir), 0});
    // The MIDI file of the song back into a song: tokens are still the song's.
    const auto midiBytes = static_cast<std::int64_t>(fs::file_size(dir / "song.mid"));
    // Its tokens are those of the song it writes.
    const Measure imported = Best(repeats, {SNGTOOL_PATH, "import", "song.mid", "--for", "songtest", "-o", "-"}, dir, dir / "imported.sng");
    std::ifstream importedFile(dir / "imported.sng", std::ios::binary);
    const std::vector<std::uint8_t> importedSong((std::istreambuf_iterator<char>(importedFile)), std::istreambuf_iterator<char>());
    PrintRow({"sngtool import", groups, bench::StreamTokens(importedSong), midiBytes, imported, 0});
  }
  fs::remove_all(dir);

  // The targets: the output limit at 10^5 groups, time per token at 10^6 against 10^4,
  // peak memory everywhere.
  std::printf("\ntargets:\n");
  for (const Row& row : printed) {
    if (row.groups != 100000 || row.limitSeconds <= 0) continue;
    const double ratio = row.measure.cpuSeconds / row.limitSeconds;
    const double limit = row.tool == "songsim" ? 1.5 : 3.0;
    std::printf("  %-14s at 10^5 groups %.2f times its output limit (at most %.1f): %s\n", row.tool.c_str(), ratio,
                limit, ratio <= limit ? "met" : "MISSED");
  }
  for (const Row& large : printed) {
    if (large.groups != 1000000) continue;
    for (const Row& small : printed) {
      if (small.groups != 10000 || small.tool != large.tool) continue;
      const double growth = NanosecondsPerToken(large) / NanosecondsPerToken(small);
      std::printf("  %-14s time per token at 10^6 groups %.2f times that at 10^4 (at most 1.25): %s\n",
                  large.tool.c_str(), growth, growth <= 1.25 ? "met" : "MISSED");
    }
  }
  bool memoryMet = true;
  for (const Row& row : printed) memoryMet = memoryMet && MemoryWithinTarget(row);
  std::printf("  peak memory within the file's size + 64 bytes per token + 4 MiB everywhere: %s\n",
              memoryMet ? "met" : "MISSED");
  return 0;
}
