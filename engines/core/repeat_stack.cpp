/*
 * Allocates repeat marks and holds them on a fixed-size stack that frees them with itself. A
 * pushed mark belongs to the stack; a refused one stays with the caller.
 */
#include "core/repeat_stack.h"

#include <cstdlib>

namespace core {

RepeatMark* RepeatMarkNew(std::int32_t count, const std::uint8_t* position) {
  auto* mark = static_cast<RepeatMark*>(std::calloc(1, sizeof(RepeatMark)));
  if (mark == nullptr) return nullptr;
  mark->count = count;
  mark->position = position;
  return mark;
}

void RepeatMarkRelease(RepeatMark* mark) { std::free(mark); }

// A mark starting at 2 gives 0, then 1. One starting at 0 drops to -1 and gives 0.
std::int32_t RepeatMarkCountDown(RepeatMark* mark) {
  mark->count -= 1;
  return mark->count == 0 ? 1 : 0;
}

RepeatStack* RepeatStackNew(std::int32_t capacity) {
  if (capacity < 0) return nullptr;
  const std::size_t cellBytes = sizeof(RepeatMark*) * static_cast<std::size_t>(capacity);
  auto* stack = static_cast<RepeatStack*>(std::calloc(1, sizeof(RepeatStack) + cellBytes));
  if (stack == nullptr) return nullptr;
  stack->capacity = capacity;
  // The cells begin right behind the header, so one free releases both.
  stack->cells = reinterpret_cast<RepeatMark**>(stack + 1);
  return stack;
}

std::int32_t RepeatStackPush(RepeatStack* stack, RepeatMark* value) {
  if (stack->count == stack->capacity) return 1;
  stack->cells[stack->top] = value;
  stack->top += 1;
  stack->count += 1;
  return 0;
}

RepeatMark* RepeatStackTop(const RepeatStack* stack) {
  if (stack->count == 0) return nullptr;
  return stack->cells[stack->top - 1];
}

RepeatStack* CreateRepeatStack() { return RepeatStackNew(kRepeatStackCapacity); }

void ReleaseRepeatStack(RepeatStack** stack) {
  if (*stack == nullptr) return;
  // Marks fill the cells from 0 up to count, so this loop reaches each one.
  for (std::int32_t i = 0; i < (*stack)->count; ++i) std::free((*stack)->cells[i]);
  std::free(*stack);
  *stack = nullptr;
}

}  // namespace core
