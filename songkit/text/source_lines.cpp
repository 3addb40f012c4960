#include "songkit/text.h"

#include <algorithm>
#include <iterator>

namespace songkit {

std::int32_t LineOfOffset(const SourceLines& lines, std::int32_t offset) {
  const auto after = std::upper_bound(lines.stream.begin(), lines.stream.end(), offset,
                                      [](std::int32_t value, const LinePlace& place) { return value < place.offset; });
  return after == lines.stream.begin() ? 0 : std::prev(after)->line;
}

}  // namespace songkit
