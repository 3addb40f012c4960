/*
 * Draws a text progress bar in place on a stream; the percentage kept in the bar tells what is on
 * screen, so a call that would change nothing writes nothing.
 */
#include "progress_bar.h"

#include <algorithm>
#include <ostream>

namespace sngtool {
namespace {

constexpr std::int32_t kBarWidth = 40;

}  // namespace

void ShowProgress(ProgressBar* bar, std::int64_t done, std::int64_t total) {
  if (bar->out == nullptr) return;
  // A total of zero or less counts as finished.
  const auto percent = static_cast<std::int32_t>(total > 0 ? std::clamp<std::int64_t>(done * 100 / total, 0, 100) : 100);
  if (percent == bar->shownPercent) return;
  bar->shownPercent = percent;
  // Rounded down: 99 percent fills 39 of the 40 places.
  const std::int32_t filled = percent * kBarWidth / 100;
  *bar->out << '\r' << bar->label << " [" << std::string(static_cast<std::size_t>(filled), '#')
            << std::string(static_cast<std::size_t>(kBarWidth - filled), '.') << "] " << percent << '%' << std::flush;
}

void EndProgress(ProgressBar* bar) {
  if (bar->out != nullptr && bar->shownPercent >= 0) *bar->out << '\n' << std::flush;
  bar->shownPercent = -1;
}

}  // namespace sngtool
