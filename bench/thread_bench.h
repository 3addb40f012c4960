#pragma once
// How the song library's calls spread over threads: a set of songs, each checked for both
// programs and traced by both (into a sink that only counts the bytes), from a number of
// threads at once, each taking the next song as it comes free.
#include <cstdint>
#include <vector>

namespace bench {

struct ThreadTiming {
  int threads;
  double wallSeconds;  // the best of the repeats
  double cpuSeconds;   // of all the threads, in that repeat: more than one thread's when they contend
};

std::vector<ThreadTiming> TimeOverThreads(const std::vector<std::vector<std::uint8_t>>& songs,
                                          const std::vector<int>& threadCounts, int repeats);

// The same for plain arithmetic, the same amount in all, which shares nothing at all: what
// the machine gives threads at the moment, against which to read the songs' figures.
std::vector<ThreadTiming> TimeArithmeticOverThreads(const std::vector<int>& threadCounts, int repeats);

}  // namespace bench
