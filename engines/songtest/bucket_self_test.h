#pragma once
// songtest's self-test of the intrusive list: builds a list of 20 buckets, prints
// it both ways, unlinks one during a walk, then the head, then the tail.
#include <cstdint>

#include "core/bucket_list.h"
#include "core/trace.h"

namespace songtest {

// The payload of each test bucket.
struct TestObject {
  std::int32_t number;
  char text[20];
};

// Prints the fixed 152 lines of the self-test to `trace`. False when memory ran out
// (the printout stops there); everything it allocated is released either way.
bool TestBuckets(core::TraceOutput* trace);
void PrintBucketsForward(core::TraceOutput* trace, const core::BucketList* list);
void PrintBucketsBackward(core::TraceOutput* trace, const core::BucketList* list);

}  // namespace songtest
