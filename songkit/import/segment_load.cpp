/*
 * Answers range-maximum questions over loads that change by whole stretches, without pushing
 * additions down the tree. An addition stops at the nodes it covers entirely, and a query adds the
 * amounts waiting above its nodes on the way back up. Node 1 is the root and node n has the
 * children 2n and 2n + 1.
 */
#include "import/segment_load.h"

#include <algorithm>
#include <limits>

namespace songkit {
namespace {

// Loses to real loads in a max; at half the minimum, a negative pending amount can be added
// without overflow.
constexpr std::int32_t kNone = std::numeric_limits<std::int32_t>::min() / 2;

void Add(SegmentLoad& load, std::size_t node, std::size_t low, std::size_t high, std::size_t from, std::size_t to,
         std::int32_t amount) {
  if (to <= low || high <= from) return;
  if (from <= low && high <= to) {
    load.most[node] += amount;
    load.pending[node] += amount;
    return;
  }
  const std::size_t middle = low + (high - low) / 2;
  Add(load, 2 * node, low, middle, from, to, amount);
  Add(load, 2 * node + 1, middle, high, from, to, amount);
  // With four segments at 0, adding 1 to [0, 3) stops at node 2 and leaf 6; node 3 and then the
  // root become 1 here.
  load.most[node] = std::max(load.most[2 * node], load.most[2 * node + 1]) + load.pending[node];
}

std::int32_t Most(const SegmentLoad& load, std::size_t node, std::size_t low, std::size_t high, std::size_t from,
                  std::size_t to) {
  if (to <= low || high <= from) return kNone;
  if (from <= low && high <= to) return load.most[node];
  const std::size_t middle = low + (high - low) / 2;
  // The nodes below do not include this pending amount. After the addition of 1 to [0, 3), asking
  // for [1, 2) finds 0 in leaf 5 and 1 pending at node 2, which gives 1.
  return std::max(Most(load, 2 * node, low, middle, from, to), Most(load, 2 * node + 1, middle, high, from, to)) +
         load.pending[node];
}

void Fill(SegmentLoad& load, std::size_t node, std::size_t low, std::size_t high, std::int32_t initial) {
  if (high - low == 1) {
    load.most[node] = initial;
    return;
  }
  const std::size_t middle = low + (high - low) / 2;
  Fill(load, 2 * node, low, middle, initial);
  Fill(load, 2 * node + 1, middle, high, initial);
  load.most[node] = initial;
}

}  // namespace

SegmentLoad NewSegmentLoad(std::size_t count, std::int32_t initial) {
  SegmentLoad load;
  load.count = count;
  // Fill halves its stretch down to one segment and would not end on an empty one.
  if (count == 0) return load;
  load.most.assign(4 * count, 0);
  load.pending.assign(4 * count, 0);
  Fill(load, 1, 0, count, initial);
  return load;
}

void AddLoad(SegmentLoad& load, std::size_t from, std::size_t to, std::int32_t amount) {
  if (from < to && load.count > 0) Add(load, 1, 0, load.count, from, std::min(to, load.count), amount);
}

std::int32_t MostLoad(const SegmentLoad& load, std::size_t from, std::size_t to) {
  // A note that lasts one segment asks about the empty stretch after it, and 0 lets it pass.
  if (from >= to || load.count == 0) return 0;
  return Most(load, 1, 0, load.count, from, std::min(to, load.count));
}

}  // namespace songkit
