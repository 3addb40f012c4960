#pragma once
// A trace output on a string for as long as the capture lives. A run reaches its trace
// through its song context: the constructor that takes a context points the context's
// trace at the capture until the capture ends, when the context must still be there to
// get its own back; a test that releases the context first sets ctx->trace itself.
#include <sstream>
#include <string>

#include "core/trace.h"

namespace testing_support {

class TraceCapture {
 public:
  TraceCapture() { core::OpenTrace(&output_, core::TraceTarget{&stream_, core::TraceSink{nullptr, nullptr}}); }
  template <typename Context>
  explicit TraceCapture(Context* ctx) : TraceCapture() {
    attached_ = &ctx->trace;
    previous_ = ctx->trace;
    ctx->trace = &output_;
  }
  ~TraceCapture() {
    if (attached_ != nullptr) *attached_ = previous_;
    core::CloseTrace(&output_);
  }
  TraceCapture(const TraceCapture&) = delete;
  TraceCapture& operator=(const TraceCapture&) = delete;

  core::TraceOutput* Output() { return &output_; }

  // Trace lines are buffered: each read hands the stream what was traced so far.
  std::string Text() {
    core::TraceFlush(&output_);
    return stream_.str();
  }
  // The text so far, leaving the capture empty.
  std::string Take() {
    core::TraceFlush(&output_);
    std::string text = stream_.str();
    stream_.str({});
    return text;
  }

 private:
  std::ostringstream stream_;
  core::TraceOutput output_;
  core::TraceOutput** attached_ = nullptr;
  core::TraceOutput* previous_ = nullptr;
};

}  // namespace testing_support
