#pragma once
// songtest's self-test of the intrusive list: builds a list of 20 buckets, prints
// it both ways, unlinks one during a walk, then the head, then the tail.
#include <cstdint>

#include "bucket_list.h"

namespace songtest {

// The payload of each test bucket.
struct TestObject {
  std::int32_t number;
  char text[20];
};

// Prints the fixed 152 lines of the self-test. False when memory ran out (the
// printout stops there); everything it allocated is released either way.
bool TestBuckets();
void PrintBucketsForward(const core::BucketList* list);
void PrintBucketsBackward(const core::BucketList* list);

}  // namespace songtest
