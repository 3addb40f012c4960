/*
 * Puts a fault into one line of text, such as "name:12: message" with a line number or "name:
 * offset 5: message" with only an offset.
 */
#include "songkit/fault.h"

namespace songkit {

std::string FaultMessage(const SongFault& fault, std::string_view shownName) {
  std::string text(shownName);
  if (fault.line != kNoLine) {
    text += (shownName.empty() ? "line " : ":") + std::to_string(fault.line) + ": ";
  } else {
    if (!shownName.empty()) text += ": ";
    if (fault.offset != kNoOffset) text += "offset " + std::to_string(fault.offset) + ": ";
  }
  return text + fault.message;
}

}  // namespace songkit
