#pragma once
// The one stream every trace line goes through. Programs point it at standard
// output; tests point it at a string stream to read the trace back.
#include <iosfwd>

namespace core {

// A null stream makes every trace call do nothing. Setting a stream forgets any
// earlier write failure.
void SetTraceStream(std::ostream* stream);
std::ostream* TraceStream();

[[gnu::format(printf, 1, 2)]] void Trace(const char* format, ...);
void TraceFlush();

// The errno value of the first trace write or flush that failed (EIO when the
// stream gave no reason); 0 while all went through. Once one fails the stream
// takes nothing more, so the programs report it after their final flush.
int TraceWriteError();

}  // namespace core
