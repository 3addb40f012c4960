#include "standard_output.h"

#include <unistd.h>

#include <cerrno>
#include <ostream>

namespace sngtool {

DescriptorBuffer::DescriptorBuffer(int descriptor) : descriptor_(descriptor) {
  setp(buffer_.data(), buffer_.data() + buffer_.size());
}

bool DescriptorBuffer::WritePending() {
  const char* from = pbase();
  const char* const end = pptr();
  while (from < end && failure_ == 0) {
    const ssize_t put = ::write(descriptor_, from, static_cast<std::size_t>(end - from));
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) {
      failure_ = put < 0 ? errno : EIO;
      break;
    }
    from += put;
  }
  setp(buffer_.data(), buffer_.data() + buffer_.size());
  return failure_ == 0;
}

DescriptorBuffer::int_type DescriptorBuffer::overflow(int_type byte) {
  if (!WritePending()) return traits_type::eof();
  if (!traits_type::eq_int_type(byte, traits_type::eof())) {
    *pptr() = traits_type::to_char_type(byte);
    pbump(1);
  }
  return traits_type::not_eof(byte);
}

int DescriptorBuffer::sync() { return WritePending() ? 0 : -1; }

int RecordedWriteFailure(const std::ostream& stream) {
  const auto* buffer = dynamic_cast<const DescriptorBuffer*>(stream.rdbuf());
  return buffer != nullptr ? buffer->Failure() : 0;
}

}  // namespace sngtool
