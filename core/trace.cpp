#include "trace.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <iostream>

namespace core {
namespace {
std::ostream* traceStream = &std::cout;
}

void SetTraceStream(std::ostream* stream) { traceStream = stream; }

std::ostream* TraceStream() { return traceStream; }

void Trace(const char* format, ...) {
  if (traceStream == nullptr) return;  // silent runs skip the formatting too
  char local[512];
  va_list args;
  va_start(args, format);
  va_list again;
  va_copy(again, args);
  const int length = std::vsnprintf(local, sizeof local, format, args);
  va_end(args);
  if (length < 0) {
    va_end(again);
    return;
  }
  if (static_cast<std::size_t>(length) < sizeof local) {
    traceStream->write(local, length);
  } else {
    // Long lines (the track table) are rare: format them into a block of their own.
    char* wide = static_cast<char*>(std::malloc(static_cast<std::size_t>(length) + 1));
    if (wide != nullptr) {
      std::vsnprintf(wide, static_cast<std::size_t>(length) + 1, format, again);
      traceStream->write(wide, length);
      std::free(wide);
    }
  }
  va_end(again);
}

void TraceFlush() {
  if (traceStream != nullptr) traceStream->flush();
}

}  // namespace core
