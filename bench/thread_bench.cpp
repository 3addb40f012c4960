#include "thread_bench.h"

#include <sys/resource.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "songkit/songkit.h"

namespace bench {
namespace {

int CountBytes(void* context, const char*, std::size_t size) {
  *static_cast<std::size_t*>(context) += size;
  return 0;
}

// What one song costs: its check and both traces. The counts keep the work from being
// optimized away.
std::size_t CheckAndTrace(const std::vector<std::uint8_t>& song) {
  std::size_t bytes = songkit::CheckSong(song, songkit::CheckProgram::Both).problems.size();
  const songkit::ByteSink sink{&bytes, CountBytes};
  songkit::TraceSong(song, songkit::SongProgram::Songsim, std::nullopt, sink);
  songkit::TraceSong(song, songkit::SongProgram::Songtest, std::nullopt, sink);
  return bytes;
}

double CpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

ThreadTiming Time(const std::vector<std::vector<std::uint8_t>>& songs, int threadCount) {
  std::atomic<std::size_t> next{0};
  std::atomic<std::size_t> total{0};
  const double cpuStarted = CpuSeconds();
  const auto started = std::chrono::steady_clock::now();
  std::vector<std::thread> threads;
  for (int t = 0; t < threadCount; ++t) {
    threads.emplace_back([&] {
      for (std::size_t i = next++; i < songs.size(); i = next++) total += CheckAndTrace(songs[i]);
    });
  }
  for (std::thread& thread : threads) thread.join();
  const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  return ThreadTiming{threadCount, wall, CpuSeconds() - cpuStarted};
}

}  // namespace

std::vector<ThreadTiming> TimeOverThreads(const std::vector<std::vector<std::uint8_t>>& songs,
                                          const std::vector<int>& threadCounts, int repeats) {
  std::vector<ThreadTiming> timings;
  for (const int threads : threadCounts) {
    ThreadTiming best = Time(songs, threads);
    for (int i = 1; i < repeats; ++i) {
      const ThreadTiming again = Time(songs, threads);
      if (again.wallSeconds < best.wallSeconds) best = again;
    }
    timings.push_back(best);
  }
  return timings;
}

}  // namespace bench
