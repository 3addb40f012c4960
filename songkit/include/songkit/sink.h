#pragma once
// Where a long output goes as it is made (a trace, a picture), so that it needs no more
// memory than a block of it: `write` takes each block in order and returns 0, or an
// errno value when it could not take the bytes, after which nothing more is written.
#include <cstddef>
#include <string>

namespace songkit {

struct ByteSink {
  void* context = nullptr;
  int (*write)(void* context, const char* bytes, std::size_t size) = nullptr;
};

// A sink that appends to `text`.
ByteSink TextSink(std::string* text);

}  // namespace songkit
