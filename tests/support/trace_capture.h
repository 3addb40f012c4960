#pragma once
// Points the trace stream at a string for as long as the capture lives.
#include <sstream>
#include <string>

#include "trace.h"

namespace testing_support {

class TraceCapture {
 public:
  TraceCapture() : previous_(core::TraceStream()) { core::SetTraceStream(&stream_); }
  ~TraceCapture() { core::SetTraceStream(previous_); }
  TraceCapture(const TraceCapture&) = delete;
  TraceCapture& operator=(const TraceCapture&) = delete;

  // Trace lines are buffered: each read hands the stream what was traced so far.
  std::string Text() const {
    core::TraceFlush();
    return stream_.str();
  }
  // The text so far, leaving the capture empty.
  std::string Take() {
    core::TraceFlush();
    std::string text = stream_.str();
    stream_.str({});
    return text;
  }

 private:
  std::ostream* previous_;
  std::ostringstream stream_;
};

}  // namespace testing_support
