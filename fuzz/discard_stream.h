#pragma once
// A trace stream that formats nothing further and keeps nothing: the lines are
// still formatted by core::Trace, so the fuzzers cover that code too.
#include <ostream>

inline std::ostream& DiscardStream() {
  static std::ostream stream(nullptr);
  return stream;
}
