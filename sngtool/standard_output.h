#pragma once
// Standard output written with write(2) in blocks of its own, keeping the reason of the
// first write that failed: a stream remembers only that it failed, and by the time the
// command reports it errno may say something else (a full device read as an I/O error).
#include <array>
#include <iosfwd>
#include <streambuf>

namespace sngtool {

class DescriptorBuffer : public std::streambuf {
 public:
  explicit DescriptorBuffer(int descriptor);
  // The errno value of the first write that failed; 0 while all went through.
  int Failure() const { return failure_; }

 protected:
  int_type overflow(int_type byte) override;
  int sync() override;

 private:
  bool WritePending();

  int descriptor_;
  int failure_ = 0;
  std::array<char, 1 << 16> buffer_{};
};

// The errno value of the first failed write of `stream` when it writes through a
// DescriptorBuffer, else 0.
int RecordedWriteFailure(const std::ostream& stream);

}  // namespace sngtool
