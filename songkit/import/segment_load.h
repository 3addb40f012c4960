#pragma once
// How many slots each segment of a song needs, as notes are let in one by one: add to a
// stretch of segments, and ask for the most any segment of a stretch needs, each in
// logarithmic time (a segment tree with pending additions), so that files with long
// notes over many segments stay quick.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace songkit {

struct SegmentLoad {
  std::size_t count = 0;
  std::vector<std::int32_t> most;     // per tree node: the most of its stretch, its own pending addition included
  std::vector<std::int32_t> pending;  // per tree node: added to all of its stretch
};

SegmentLoad NewSegmentLoad(std::size_t count, std::int32_t initial);
// Adds `amount` to segments [from, to).
void AddLoad(SegmentLoad& load, std::size_t from, std::size_t to, std::int32_t amount);
// The most of segments [from, to); 0 for no segment.
std::int32_t MostLoad(const SegmentLoad& load, std::size_t from, std::size_t to);

}  // namespace songkit
