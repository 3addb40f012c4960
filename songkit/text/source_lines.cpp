/*
 * Looks up the line for a stream offset, and rewrites a text by replacing runs of its lines.
 */
#include "songkit/text.h"

#include <algorithm>
#include <iterator>
#include <string>

namespace songkit {

std::int32_t LineOfOffset(const SourceLines& lines, std::int32_t offset) {
  // Needs the places sorted by offset. With places at 0, 4 and 9, offset 6 finds 9 and steps back
  // to 4.
  const auto after = std::upper_bound(lines.stream.begin(), lines.stream.end(), offset,
                                      [](std::int32_t value, const LinePlace& place) { return value < place.offset; });
  return after == lines.stream.begin() ? 0 : std::prev(after)->line;
}

}  // namespace songkit

namespace songkit {

std::string ChangeLines(std::string_view text, std::span<const LineChange> changes) {
  std::string changed;
  changed.reserve(text.size() + 256);
  std::size_t at = 0;   // the start of line `line` in `text`
  std::int32_t line = 1;
  const auto skipTo = [&](std::int32_t target, bool keep) {
    for (; line < target && at < text.size(); ++line) {
      std::size_t end = text.find('\n', at);
      end = end == std::string_view::npos ? text.size() : end + 1;
      if (keep) changed.append(text.substr(at, end - at));
      at = end;
    }
  };
  for (const LineChange& change : changes) {
    skipTo(change.firstLine, true);
    changed += change.text;
    skipTo(change.firstLine + change.lineCount, false);
  }
  changed.append(text.substr(at));
  return changed;
}

}  // namespace songkit
