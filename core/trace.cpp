#include "trace.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <iostream>

namespace core {
namespace {
std::ostream* traceStream = &std::cout;
int writeError = 0;

// Keeps the reason of the first failure: errno is still the failed write's here. A
// stream without a buffer is a stream that discards on purpose, not a failure.
void NoteWriteFailure(int errorNumber) {
  if (writeError == 0 && !traceStream->good() && traceStream->rdbuf() != nullptr) {
    writeError = errorNumber != 0 ? errorNumber : EIO;
  }
}
}  // namespace

void SetTraceStream(std::ostream* stream) {
  traceStream = stream;
  writeError = 0;
}

std::ostream* TraceStream() { return traceStream; }

void Trace(const char* format, ...) {
  // Silent runs, and runs whose output has already failed, skip the formatting too.
  if (traceStream == nullptr || writeError != 0) return;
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
  errno = 0;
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
  NoteWriteFailure(errno);
  va_end(again);
}

void TraceFlush() {
  if (traceStream == nullptr || writeError != 0) return;
  errno = 0;
  traceStream->flush();
  NoteWriteFailure(errno);
}

int TraceWriteError() { return writeError; }

}  // namespace core
