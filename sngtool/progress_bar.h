#pragma once
// A line on standard error that shows how far a long command has come, for a person
// watching a terminal: redrawn in place with a carriage return, ended with a line end.
#include <cstdint>
#include <iosfwd>
#include <string>

namespace sngtool {

struct ProgressBar {
  std::ostream* out = nullptr;  // null: nothing is shown
  std::string label;
  std::int32_t shownPercent = -1;  // -1: nothing shown yet
};

// Redraws the line when the percentage of `done` out of `total` has changed.
void ShowProgress(ProgressBar* bar, std::int64_t done, std::int64_t total);
// Ends the line, when one was drawn, so that what follows starts on a line of its own.
void EndProgress(ProgressBar* bar);

}  // namespace sngtool
