// make bench: runs each tool on songs of 10^3 to 10^6 groups, as a program of its own
// with its output going down a pipe, and prints one table: time per stream token,
// output bytes per second, peak memory per token against the tool's bound, and for the
// two trace programs the ratio to their output limit, measured in the same run. Then the
// inputs that once broke a bound: a song with six problems a group, and a 45-byte MIDI
// file that asks for a note of 2^27 ticks. Last, the song library in-process: a set of
// songs checked and traced from 1 thread, then from 2 and 4 at once.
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
#include "thread_bench.h"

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

// What a tool's peak memory is held to. Most: the input's size + 64 bytes per token + 4
// MiB. The import: twice the song it writes + 64 MiB + 16 bytes for each byte of the MIDI
// file it reads and holds. check and roll report problems, each a line or a mark of 150
// to 300 bytes: 64 bytes more for each.
enum class Bound : std::uint8_t { Tokens, Import, TokensAndProblems };

struct Row {
  std::string tool;
  std::int32_t groups;
  std::int64_t tokens;
  std::int64_t inputBytes;
  Measure measure;
  double limitSeconds = 0;  // 0: no output limit measured
  Bound bound = Bound::Tokens;
  std::int64_t problems = 0;
};

std::vector<Row> printed;  // every row so far, for the targets at the end

double BoundBytes(const Row& row) {
  const double mib4 = 4 * kMiB;
  switch (row.bound) {
    case Bound::Tokens: return static_cast<double>(row.inputBytes) + 64.0 * static_cast<double>(row.tokens) + mib4;
    case Bound::Import:
      return 2.0 * static_cast<double>(row.measure.outputBytes) + 64 * kMiB + 16.0 * static_cast<double>(row.inputBytes);
    case Bound::TokensAndProblems:
      return static_cast<double>(row.inputBytes) + 64.0 * static_cast<double>(row.tokens + row.problems) + mib4;
  }
  return 0;
}

bool MemoryWithinTarget(const Row& row) { return static_cast<double>(row.measure.peakBytes) <= BoundBytes(row); }

double NanosecondsPerToken(const Row& row) { return row.measure.cpuSeconds * 1e9 / static_cast<double>(row.tokens); }

void PrintRow(const Row& row) {
  printed.push_back(row);
  const double nsPerToken = row.measure.cpuSeconds * 1e9 / static_cast<double>(row.tokens);
  const double outputRate = row.measure.cpuSeconds > 0 ? row.measure.outputBytes / kMiB / row.measure.cpuSeconds : 0;
  const double peakPerToken = static_cast<double>(row.measure.peakBytes - row.inputBytes) / static_cast<double>(row.tokens);
  const bool memoryOk = MemoryWithinTarget(row);
  char ratio[32] = "-";
  if (row.limitSeconds > 0) std::snprintf(ratio, sizeof ratio, "%.2f", row.measure.cpuSeconds / row.limitSeconds);
  std::printf("%-22s %8d %9lld %7.3f %8.1f %10.1f %8.1f %8.1f %9.1f %9.1f %-4s %6s %s\n", row.tool.c_str(),
              row.groups, static_cast<long long>(row.tokens), row.measure.cpuSeconds, nsPerToken,
              row.measure.outputBytes / kMiB, outputRate, peakPerToken, row.measure.peakBytes / kMiB,
              BoundBytes(row) / kMiB, memoryOk ? "ok" : "OVER", ratio,
              row.measure.status == 0 ? "" : ("(status " + std::to_string(row.measure.status) + ")").c_str());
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
  std::printf("%-22s %8s %9s %7s %8s %10s %8s %8s %9s %9s %-4s %6s\n", "tool", "groups", "tokens", "cpu s",
              "ns/token", "output MiB", "MiB/s", "peak B/t", "peak MiB", "bound MiB", "mem", "ratio");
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
    PrintRow({"sngtool roll", groups, tokens, songBytes,
              Best(repeats, {SNGTOOL_PATH, "roll", "song.sng", "-o", "-"}, dir), 0});
    PrintRow({"sngtool roll --for songsim", groups, tokens, songBytes,
              Best(repeats, {SNGTOOL_PATH, "roll", "song.sng", "--for", "songsim", "-o", "-"}, dir), 0});
    PrintRow({"sngtool trace songsim", groups, tokens, songBytes,
              Best(1, {SNGTOOL_PATH, "trace", "song.sng", "--for", "songsim"}, dir), 0});
    PrintRow({"sngtool trace songtest", groups, tokens, songBytes,
              Best(repeats, {SNGTOOL_PATH, "trace", "song.sng", "--for", "songtest"}, dir), 0});
    // The MIDI file of the song back into a song: its tokens are those of the song it
    // writes (the import keeps six hours of it: 2^21 ticks, some 50000 groups).
    const auto midiBytes = static_cast<std::int64_t>(fs::file_size(dir / "song.mid"));
    const Measure imported = Best(repeats, {SNGTOOL_PATH, "import", "song.mid", "--for", "songtest", "-o", "-"}, dir, dir / "imported.sng");
    std::ifstream importedFile(dir / "imported.sng", std::ios::binary);
    const std::vector<std::uint8_t> importedSong((std::istreambuf_iterator<char>(importedFile)), std::istreambuf_iterator<char>());
    PrintRow({"sngtool import", groups, bench::StreamTokens(importedSong), midiBytes, imported, 0, Bound::Import});
  }

  // Inputs that once broke a bound: problems at every note, and a small MIDI file that
  // asks for a long song.
  std::printf("\nworst inputs:\n");
  for (const std::int32_t groups : sizes) {
    if (groups < 100000) continue;
    const std::vector<std::uint8_t> song = bench::ProblemSong(groups);
    WriteFile(dir / "problems.sng", song);
    const std::int64_t tokens = bench::StreamTokens(song);
    const auto songBytes = static_cast<std::int64_t>(song.size());
    struct Worst {
      std::string tool;
      std::vector<std::string> args;
      std::string program;  // whose problems it reports
    };
    for (const Worst& worst : std::vector<Worst>{
             {"check (problems)", {"check", "problems.sng"}, "both"},
             {"roll (problems)", {"roll", "problems.sng", "-o", "-"}, "songtest"},
             {"roll songsim (problems)", {"roll", "problems.sng", "--for", "songsim", "-o", "-"}, "songsim"},
             {"midi (problems)", {"midi", "problems.sng", "-o", "-"}, ""}}) {
      std::int64_t problems = 0;
      if (!worst.program.empty()) {
        Run({SNGTOOL_PATH, "check", "--for", worst.program, "problems.sng"}, dir, dir / "problems.check");
        std::ifstream lines(dir / "problems.check");
        for (std::string line; std::getline(lines, line);) ++problems;
        --problems;  // the count line
      }
      std::vector<std::string> argv = {SNGTOOL_PATH};
      argv.insert(argv.end(), worst.args.begin(), worst.args.end());
      PrintRow({"sngtool " + worst.tool, groups, tokens, songBytes, Best(1, argv, dir), 0,
                problems > 0 ? Bound::TokensAndProblems : Bound::Tokens, problems});
    }
  }
  WriteFile(dir / "long-note.mid", bench::LongNoteMidi());
  PrintRow({"sngtool import 45 B", 1, 1, 45,
            Best(3, {SNGTOOL_PATH, "import", "long-note.mid", "-o", "-"}, dir), 0, Bound::Import});
  fs::remove_all(dir);

  // The library from several threads at once: songs of different lengths, so that the
  // threads do not finish together by chance.
  constexpr int kThreadSongs = 8;
  constexpr std::int32_t kThreadSongGroups = 20000;
  std::vector<std::vector<std::uint8_t>> threadSongs;
  for (int i = 0; i < kThreadSongs; ++i) threadSongs.push_back(bench::BenchSong(kThreadSongGroups + 1000 * i));
  const std::vector<bench::ThreadTiming> timings = bench::TimeOverThreads(threadSongs, {1, 2, 4}, 3);
  const auto printTimings = [](const std::vector<bench::ThreadTiming>& rows) {
    for (const bench::ThreadTiming& timing : rows) {
      std::printf("  %d thread%s %7.3f s (cpu %.3f s)", timing.threads, timing.threads == 1 ? " " : "s",
                  timing.wallSeconds, timing.cpuSeconds);
      if (timing.threads > 1) std::printf("  %.2f of one thread's time", timing.wallSeconds / rows[0].wallSeconds);
      std::printf("\n");
    }
  };
  std::printf("\nthreads: %d songs of %d to %d groups, each checked and traced for both programs (wall time, best of 3):\n",
              kThreadSongs, kThreadSongGroups, kThreadSongGroups + 1000 * (kThreadSongs - 1));
  printTimings(timings);
  const std::vector<bench::ThreadTiming> arithmetic = bench::TimeArithmeticOverThreads({1, 2, 4}, 3);
  std::printf("the same threads on plain arithmetic, what the machine gives them now:\n");
  printTimings(arithmetic);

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
      // The import keeps six hours of song whatever the file's length: its time goes with
      // the MIDI bytes it reads.
      const bool perByte = large.bound == Bound::Import;
      const double growth = perByte ? (large.measure.cpuSeconds / static_cast<double>(large.inputBytes)) /
                                          (small.measure.cpuSeconds / static_cast<double>(small.inputBytes))
                                    : NanosecondsPerToken(large) / NanosecondsPerToken(small);
      std::printf("  %-26s time per %s at 10^6 groups %.2f times that at 10^4 (at most 1.25): %s\n",
                  large.tool.c_str(), perByte ? "MIDI byte" : "token", growth, growth <= 1.25 ? "met" : "MISSED");
    }
  }
  bool memoryMet = true;
  for (const Row& row : printed) memoryMet = memoryMet && MemoryWithinTarget(row);
  std::printf("  peak memory within each tool's bound everywhere: %s\n", memoryMet ? "met" : "MISSED");
  // This machine has two cores: two threads or more should take little over half the time,
  // when the machine has them free, as plain arithmetic shows.
  for (std::size_t i = 1; i < timings.size(); ++i) {
    const double share = timings[i].wallSeconds / timings[0].wallSeconds;
    std::printf("  check and trace from %d threads %.2f of one thread's time (at most 0.6; plain arithmetic %.2f): %s\n",
                timings[i].threads, share, arithmetic[i].wallSeconds / arithmetic[0].wallSeconds,
                share <= 0.6 ? "met" : "MISSED");
  }
  return 0;
}
