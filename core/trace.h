#pragma once
// The one stream every trace line goes through. Programs point it at standard
// output; tests point it at a string stream to read the trace back.
#include <iosfwd>

namespace core {

// A null stream makes every trace call do nothing.
void SetTraceStream(std::ostream* stream);
std::ostream* TraceStream();

[[gnu::format(printf, 1, 2)]] void Trace(const char* format, ...);
void TraceFlush();

}  // namespace core
