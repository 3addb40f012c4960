/*
 * Checks the bucket list through its payload pointers: allocation, appending, walking both ways
 * and unlinking at the middle, the ends and the last element. The fixture keeps its own vector of
 * the items next to the list, so a test can name an item by index and still reach it after it is
 * unlinked.
 */
#include <gtest/gtest.h>

#include <vector>

#include "core/bucket_list.h"

namespace {

struct Item {
  int number;
};

struct ListFixture : ::testing::Test {
  core::BucketList list{};
  std::vector<Item*> items;

  // On a fresh fixture the number of an item equals its index in `items`, which the tests below
  // rely on.
  void Fill(int count) {
    for (int i = 0; i < count; ++i) {
      auto* item = static_cast<Item*>(core::BucketAlloc(sizeof(Item)));
      item->number = i;
      core::ListAppend(&list, item);
      items.push_back(item);
    }
  }
  std::vector<int> Forward() const {
    std::vector<int> numbers;
    for (void* p = core::ListFirst(&list); p != nullptr; p = core::ListNext(p)) numbers.push_back(static_cast<Item*>(p)->number);
    return numbers;
  }
  std::vector<int> Backward() const {
    std::vector<int> numbers;
    for (void* p = core::ListLast(&list); p != nullptr; p = core::ListPrev(p)) numbers.push_back(static_cast<Item*>(p)->number);
    return numbers;
  }
  // Releases by the vector and not by walking the list, so unlinked items are released too.
  void TearDown() override {
    for (Item* item : items) core::BucketRelease(item);
  }
};

TEST_F(ListFixture, EmptyListHasNoEnds) {
  EXPECT_EQ(core::ListFirst(&list), nullptr);
  EXPECT_EQ(core::ListLast(&list), nullptr);
}

TEST_F(ListFixture, AllocZeroFillsThePayload) {
  auto* bytes = static_cast<unsigned char*>(core::BucketAlloc(24));
  ASSERT_NE(bytes, nullptr);
  for (int i = 0; i < 24; ++i) EXPECT_EQ(bytes[i], 0);
  // This block is not in `items`, so TearDown would miss it.
  core::BucketRelease(bytes);
}

TEST_F(ListFixture, OneElementIsBothEnds) {
  Fill(1);
  EXPECT_EQ(core::ListFirst(&list), items[0]);
  EXPECT_EQ(core::ListLast(&list), items[0]);
  EXPECT_EQ(core::ListNext(items[0]), nullptr);
  EXPECT_EQ(core::ListPrev(items[0]), nullptr);
}

TEST_F(ListFixture, WalksBothWaysInAppendOrder) {
  Fill(20);
  std::vector<int> ascending(20);
  for (int i = 0; i < 20; ++i) ascending[i] = i;
  EXPECT_EQ(Forward(), ascending);
  // The backward walk checks the previous links on their own; a forward walk would not notice a
  // wrong one.
  EXPECT_EQ(Backward(), std::vector<int>(ascending.rbegin(), ascending.rend()));
}

TEST_F(ListFixture, UnlinkDuringAWalkGoesOnAtTheFormerSuccessor) {
  Fill(20);
  std::vector<int> visited;
  for (void* p = core::ListFirst(&list); p != nullptr; p = core::ListNext(p)) {
    visited.push_back(static_cast<Item*>(p)->number);
    // The loop step calls ListNext on the item just unlinked, so unlinking has to leave that
    // item's own next link in place.
    if (static_cast<Item*>(p)->number == 10) core::ListUnlink(&list, p);
  }
  // Still 20 visits: item 10 is recorded before it is unlinked, and the walk then goes on to 11.
  EXPECT_EQ(visited.size(), 20u);
  EXPECT_EQ(core::ListNext(items[10]), items[11]);
  std::vector<int> expected;
  for (int i = 0; i < 20; ++i)
    if (i != 10) expected.push_back(i);
  EXPECT_EQ(Forward(), expected);
  // Item 11 must now lead back to 9, and 9 forward to 11.
  EXPECT_EQ(Backward(), std::vector<int>(expected.rbegin(), expected.rend()));
}

TEST_F(ListFixture, UnlinkHeadAndTail) {
  Fill(3);
  core::ListUnlink(&list, items[0]);
  EXPECT_EQ(core::ListFirst(&list), items[1]);
  // The new head must have no previous link, or a backward walk would run on into the removed
  // item.
  EXPECT_EQ(core::ListPrev(items[1]), nullptr);
  core::ListUnlink(&list, items[2]);
  EXPECT_EQ(core::ListLast(&list), items[1]);
  EXPECT_EQ(core::ListNext(items[1]), nullptr);
  EXPECT_EQ(Forward(), std::vector<int>{1});
}

TEST_F(ListFixture, UnlinkTheOnlyBucketEmptiesTheList) {
  Fill(1);
  core::ListUnlink(&list, items[0]);
  // Both ends must be cleared, since the one item was head and tail at once.
  EXPECT_EQ(core::ListFirst(&list), nullptr);
  EXPECT_EQ(core::ListLast(&list), nullptr);
}

}  // namespace
