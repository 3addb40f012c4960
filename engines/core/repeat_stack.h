#pragma once
// Repeat marks (a stream position and a remaining count) on a bounded stack.
#include <cstdint>

namespace core {

struct RepeatMark {
  std::int32_t count;
  const std::uint8_t* position;
};

struct RepeatStack {
  std::int32_t top;       // next free cell
  std::int32_t count;     // cells in use
  std::int32_t capacity;
  RepeatMark** cells;     // in the same allocation, right after this header
};

inline constexpr std::int32_t kRepeatStackCapacity = 64;

RepeatMark* RepeatMarkNew(std::int32_t count, const std::uint8_t* position);
// Releases a mark that is on no stack (one whose push was refused).
void RepeatMarkRelease(RepeatMark* mark);
// Lowers the count; 1 exactly when it is now 0.
std::int32_t RepeatMarkCountDown(RepeatMark* mark);

RepeatStack* RepeatStackNew(std::int32_t capacity);
// 0 when pushed, 1 when the stack is full (and unchanged).
std::int32_t RepeatStackPush(RepeatStack* stack, RepeatMark* value);
// The top value, or null on an empty stack.
RepeatMark* RepeatStackTop(const RepeatStack* stack);

// A stack of 64 cells, as songtest plays with (null when out of memory).
RepeatStack* CreateRepeatStack();
// Releases the stack and the marks on it, and leaves `*stack` null.
void ReleaseRepeatStack(RepeatStack** stack);

}  // namespace core
