/*
 * Checks the repeat stack, which holds pointers to marks up to a fixed capacity, and the countdown
 * of a single mark. Most tests build a stack of their own and give it back with std::free; the
 * last one goes through the create and release pair.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "core/repeat_stack.h"

namespace {

TEST(RepeatStack, NewStackIsEmpty) {
  core::RepeatStack* stack = core::RepeatStackNew(64);
  ASSERT_NE(stack, nullptr);
  EXPECT_EQ(core::RepeatStackTop(stack), nullptr);
  EXPECT_EQ(stack->count, 0);
  EXPECT_EQ(stack->top, 0);
  EXPECT_EQ(stack->capacity, 64);
  std::free(stack);
}

TEST(RepeatStack, PushesUntilFullThenRefuses) {
  core::RepeatStack* stack = core::RepeatStackNew(64);
  // The stack stores the addresses of these marks, so the vector is sized once and not grown
  // during the pushes.
  std::vector<core::RepeatMark> marks(65);
  for (int i = 0; i < 64; ++i) EXPECT_EQ(core::RepeatStackPush(stack, &marks[i]), 0);
  // Push returns 0 when it stores and 1 when full. The refused 65th mark must leave the top and
  // the count as they were.
  EXPECT_EQ(core::RepeatStackPush(stack, &marks[64]), 1);
  EXPECT_EQ(core::RepeatStackTop(stack), &marks[63]);
  EXPECT_EQ(stack->count, 64);
  std::free(stack);
}

TEST(RepeatStack, TopIsTheLatestPush) {
  core::RepeatStack* stack = core::RepeatStackNew(4);
  core::RepeatMark a{}, b{};
  core::RepeatStackPush(stack, &a);
  EXPECT_EQ(core::RepeatStackTop(stack), &a);
  core::RepeatStackPush(stack, &b);
  EXPECT_EQ(core::RepeatStackTop(stack), &b);
  // The second push leaves the first mark in the bottom cell.
  EXPECT_EQ(stack->cells[0], &a);
  std::free(stack);
}

TEST(RepeatStack, CapacityZeroIsFullFromTheStart) {
  core::RepeatStack* stack = core::RepeatStackNew(0);
  core::RepeatMark a{};
  // With no cells at all, the first push must already be refused and the top stay null.
  EXPECT_EQ(core::RepeatStackPush(stack, &a), 1);
  EXPECT_EQ(core::RepeatStackTop(stack), nullptr);
  std::free(stack);
}

TEST(RepeatMark, CountDownReportsReachingZero) {
  const std::uint8_t position[1] = {0};
  struct Case {
    int before, result, after;
  };
  // The result is 1 only on the step from 1 to 0. A count already at 0 goes on to -1 and reports
  // 0, so it does not end a second time.
  for (const Case c : {Case{1, 1, 0}, Case{3, 0, 2}, Case{0, 0, -1}, Case{-1, 0, -2}}) {
    core::RepeatMark* mark = core::RepeatMarkNew(c.before, position);
    ASSERT_NE(mark, nullptr);
    // The mark keeps the caller's pointer itself, not a copy of the byte.
    EXPECT_EQ(mark->position, position);
    EXPECT_EQ(core::RepeatMarkCountDown(mark), c.result) << c.before;
    EXPECT_EQ(mark->count, c.after);
    std::free(mark);
  }
}

TEST(RepeatStack, StackIsCreatedAndReleased) {
  core::RepeatStack* stack = core::CreateRepeatStack();
  ASSERT_NE(stack, nullptr);
  EXPECT_EQ(stack->capacity, 64);
  core::RepeatStackPush(stack, core::RepeatMarkNew(1, nullptr));
  // Takes the address of the pointer so that it can set the caller's variable to null.
  core::ReleaseRepeatStack(&stack);
  EXPECT_EQ(stack, nullptr);
}

}  // namespace
