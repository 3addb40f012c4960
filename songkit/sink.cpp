/*
 * Makes a sink that appends to the caller's string, which must outlive it; each write returns 0.
 */
#include "songkit/sink.h"

namespace songkit {
namespace {

int AppendToText(void* context, const char* bytes, std::size_t size) {
  static_cast<std::string*>(context)->append(bytes, size);
  return 0;
}

}  // namespace

ByteSink TextSink(std::string* text) { return ByteSink{text, AppendToText}; }

}  // namespace songkit
