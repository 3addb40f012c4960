/*
 * Splits a text into lines, gathers edits keyed by old line number, and renders the new text
 * together with its changes and line maps. Old lines count from 1 and keep their numbers while
 * edits are gathered, because nothing is applied before RenderEdits. The split lines are views, so
 * the original text must outlive them.
 */
#include "edit/line_edits.h"

namespace songkit {

TextLines SplitTextLines(std::string_view text) {
  TextLines result;
  result.lineEnd = "\n";
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find('\n', at);
    // The newline stays with its line: "a\nb" gives "a\n" and "b", and a final newline adds no
    // empty line.
    end = end == std::string_view::npos ? text.size() : end + 1;
    result.lines.push_back(text.substr(at, end - at));
    at = end;
  }
  // New lines end as the text's first line does.
  if (!result.lines.empty() && result.lines.front().ends_with("\r\n")) result.lineEnd = "\r\n";
  return result;
}

// Stands after any lines already put before this one, and creates an empty list if there are none.
InsertPoint PointBefore(LineEdits& edits, std::int32_t line) {
  NewLines& before = edits.inserted[line];
  return InsertPoint{line, before.end()};
}

InsertPoint Insert(LineEdits& edits, const InsertPoint& point, std::string text, std::int32_t mark) {
  NewLines& before = edits.inserted[point.line];
  // The returned point is the new line itself, so inserting there next puts text above it.
  return InsertPoint{point.line, before.insert(point.before, NewLine{std::move(text), mark})};
}

namespace {

// One change per run of touched old lines, with the lines put before them.
void AddChange(std::vector<LineChange>& changes, std::int32_t line, std::int32_t count, std::string text) {
  if (!changes.empty() && changes.back().firstLine + changes.back().lineCount == line) {
    changes.back().lineCount += count;
    changes.back().text += text;
    return;
  }
  changes.push_back(LineChange{line, count, std::move(text)});
}

}  // namespace

RenderedText RenderEdits(const TextLines& lines, const LineEdits& edits) {
  RenderedText rendered;
  const auto lineCount = static_cast<std::int32_t>(lines.lines.size());
  // Index 0 is unused, and a removed line keeps 0.
  rendered.newLineOfOld.assign(static_cast<std::size_t>(lineCount) + 1, 0);
  std::size_t size = 0;
  for (const std::string_view line : lines.lines) size += line.size();
  rendered.text.reserve(size + 64 * (edits.inserted.size() + edits.replaced.size()));
  std::int32_t newLine = 0;
  auto inserted = edits.inserted.begin();
  // One line past the last: lines put at the very end of the text.
  for (std::int32_t line = 1; line <= lineCount + 1; ++line) {
    std::string added;
    // The iterator only moves forward, so keys must ascend and lie within 1 to lineCount + 1; it
    // would wait forever at one the loop never meets.
    if (inserted != edits.inserted.end() && inserted->first == line) {
      for (const NewLine& newText : inserted->second) {
        ++newLine;
        // A negative mark means that nobody asks for the line's new number.
        if (newText.mark >= 0) rendered.newLineOfMark[newText.mark] = newLine;
        added += newText.text;
        added += lines.lineEnd;
      }
      ++inserted;
    }
    if (line > lineCount) {
      rendered.text += added;
      if (!added.empty()) AddChange(rendered.changes, line, 0, std::move(added));
      break;
    }
    const std::string_view old = lines.lines[static_cast<std::size_t>(line - 1)];
    rendered.text += added;
    const bool removed = edits.removed.contains(line);
    const auto replaced = edits.replaced.find(line);
    // Removal wins over replacement; lines inserted before the removed one are still written.
    if (removed) {
      AddChange(rendered.changes, line, 1, std::move(added));
    } else if (replaced != edits.replaced.end()) {
      // The old line's own ending is kept: "abc\r\n" hands on "\r\n", and a last line without a
      // newline stays without.
      const std::string_view end = old.substr(old.find_last_not_of("\r\n") + 1);
      const std::string text = replaced->second + std::string(end);
      rendered.text += text;
      rendered.newLineOfOld[static_cast<std::size_t>(line)] = ++newLine;
      AddChange(rendered.changes, line, 1, added + text);
    } else {
      // An insertion before an untouched line is a change of 0 old lines. The move is allowed
      // because added was already copied into the text.
      if (!added.empty()) AddChange(rendered.changes, line, 0, std::move(added));
      rendered.text += old;
      rendered.newLineOfOld[static_cast<std::size_t>(line)] = ++newLine;
    }
  }
  return rendered;
}

}  // namespace songkit
