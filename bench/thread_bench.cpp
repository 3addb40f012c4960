/*
 * Times the song library's check and trace work over several thread counts, and plain integer
 * arithmetic the same way as a yardstick. Both entry points pass a work function to BestOver,
 * which runs Time repeatedly for each thread count and keeps the quickest run. Timings come back
 * in the order of the thread counts given, so entries of the two results can be compared index by
 * index.
 */
#include "thread_bench.h"

#include <sys/resource.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "songkit/songkit.h"

namespace bench {
namespace {

// Drops the text and keeps only its length. The addition needs no lock, because each CheckAndTrace
// call passes a count of its own.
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

// Covers the whole process, so a difference of two readings sums the work of all its threads.
double CpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Runs `work(i)` for i below `count` from `threadCount` threads, each taking the next i
// as it comes free.
template <typename Work>
ThreadTiming Time(std::size_t count, int threadCount, const Work& work) {
  std::atomic<std::size_t> next{0};
  const double cpuStarted = CpuSeconds();
  const auto started = std::chrono::steady_clock::now();
  std::vector<std::thread> threads;
  for (int t = 0; t < threadCount; ++t) {
    threads.emplace_back([&] {
      // The atomic increment gives each index to one thread only. Every thread stops at its first
      // index past the end: with 8 items and 2 threads, the counter finishes at 10.
      for (std::size_t i = next++; i < count; i = next++) work(i);
    });
  }
  // The threads hold references to this function's locals, so all must end before it returns.
  for (std::thread& thread : threads) thread.join();
  const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  return ThreadTiming{threadCount, wall, CpuSeconds() - cpuStarted};
}

template <typename Work>
std::vector<ThreadTiming> BestOver(std::size_t count, const std::vector<int>& threadCounts, int repeats,
                                   const Work& work) {
  std::vector<ThreadTiming> timings;
  for (const int threads : threadCounts) {
    ThreadTiming best = Time(count, threads, work);
    for (int i = 1; i < repeats; ++i) {
      const ThreadTiming again = Time(count, threads, work);
      // Wall time decides; the processor time reported is that of the same run, not the least
      // seen.
      if (again.wallSeconds < best.wallSeconds) best = again;
    }
    timings.push_back(best);
  }
  return timings;
}

// Some 40 ms of arithmetic; the sum leaves through an atomic so that it is done.
void Arithmetic(std::atomic<std::uint64_t>& sum) {
  std::uint64_t x = 0;
  for (std::uint64_t i = 0; i < 40000000; ++i) x = x * 6364136223846793005u + i;
  sum += x;
}

}  // namespace

std::vector<ThreadTiming> TimeOverThreads(const std::vector<std::vector<std::uint8_t>>& songs,
                                          const std::vector<int>& threadCounts, int repeats) {
  std::atomic<std::size_t> total{0};
  return BestOver(songs.size(), threadCounts, repeats, [&](std::size_t i) { total += CheckAndTrace(songs[i]); });
}

std::vector<ThreadTiming> TimeArithmeticOverThreads(const std::vector<int>& threadCounts, int repeats) {
  std::atomic<std::uint64_t> sum{0};
  // Eight equal items, which 1, 2 or 4 threads can share evenly.
  return BestOver(8, threadCounts, repeats, [&](std::size_t) { Arithmetic(sum); });
}

}  // namespace bench
