#pragma once
// Changes to a text kept as changes to its lines, so that every other line stays as it
// was written: lines taken away or replaced, and new lines put before an old line. A
// point to put lines at stays valid however many lines are put in around it.
#include <cstdint>
#include <list>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "songkit/edit.h"

namespace songkit {

struct NewLine {
  std::string text;   // without its line end
  std::int32_t mark;  // a caller's number to find the line in the new text, or -1
};

using NewLines = std::list<NewLine>;

struct TextLines {
  std::vector<std::string_view> lines;  // each with its line end, if it has one; lines[0] is line 1
  std::string_view lineEnd;             // what new lines end with: the text's own
};

TextLines SplitTextLines(std::string_view text);

struct LineEdits {
  std::map<std::int32_t, NewLines> inserted;     // by the old line (from 1) they go before
  std::map<std::int32_t, std::string> replaced;  // old line -> its new text, without line end
  std::set<std::int32_t> removed;                // old lines taken away
};

// Before `before` among the new lines put before old line `line`; at the list's end,
// right before the old line itself.
struct InsertPoint {
  std::int32_t line = 0;
  NewLines::iterator before;
};

// The point right before old line `line`, after any lines put there already.
InsertPoint PointBefore(LineEdits& edits, std::int32_t line);
// Puts a line at `point`; returns the point right before the new line.
InsertPoint Insert(LineEdits& edits, const InsertPoint& point, std::string text, std::int32_t mark = -1);

struct RenderedText {
  std::string text;
  std::vector<LineChange> changes;
  std::vector<std::int32_t> newLineOfOld;  // by old line (index 0 unused); 0 for a line taken away
  std::map<std::int32_t, std::int32_t> newLineOfMark;
};

RenderedText RenderEdits(const TextLines& lines, const LineEdits& edits);

}  // namespace songkit
