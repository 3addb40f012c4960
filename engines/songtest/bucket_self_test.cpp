/*
 * Exercises the intrusive list by building it, printing it in both directions and printing it
 * again after each of three removals, so that a broken forward or backward link shows up in the
 * text. The list only links the buckets; a separate array owns them until the end. The outcome is
 * judged by reading the trace, as the return value tells only whether memory sufficed.
 */
#include "songtest/bucket_self_test.h"

#include <cstdio>
#include <cstdlib>

#include "core/trace.h"

namespace songtest {
namespace {

constexpr std::int32_t kObjectCount = 20;
constexpr std::int32_t kUnlinkedInWalk = 10;
constexpr std::size_t kTextBufferSize = 256;

void PrintObject(core::TraceOutput* trace, const void* payload) {
  const auto* object = static_cast<const TestObject*>(payload);
  core::Trace(trace, "OBJECT %d -> %s\n", object->number, object->text);
}

void PrintBothWays(core::TraceOutput* trace, const core::BucketList* list) {
  PrintBucketsForward(trace, list);
  PrintBucketsBackward(trace, list);
}

}  // namespace

void PrintBucketsForward(core::TraceOutput* trace, const core::BucketList* list) {
  for (void* payload = core::ListFirst(list); payload != nullptr; payload = core::ListNext(payload)) {
    PrintObject(trace, payload);
  }
}

// Follows the previous links from the tail, so it checks links that the forward walk never reads.
void PrintBucketsBackward(core::TraceOutput* trace, const core::BucketList* list) {
  for (void* payload = core::ListLast(list); payload != nullptr; payload = core::ListPrev(payload)) {
    PrintObject(trace, payload);
  }
}

// The length of the printout follows from the removals: 20, 19, 18 and 17 objects, each printed
// both ways, give 40 + 38 + 36 + 34 = 148 lines, and the four headings and removal notes make 152.
bool TestBuckets(core::TraceOutput* trace) {
  char* text = static_cast<char*>(std::malloc(kTextBufferSize));
  if (text == nullptr) return false;
  core::Trace(trace, "Test Buckets....Create List\n");
  // Zeroed memory serves as the empty list; no other set-up is done before the first append.
  auto* list = static_cast<core::BucketList*>(std::calloc(1, sizeof(core::BucketList)));
  // Every bucket is remembered here, so the ones unlinked below are released too.
  void* objects[kObjectCount] = {};
  // A failed list allocation keeps the loop from starting, and a failed bucket ends it; both go on
  // to the common release below.
  bool enoughMemory = list != nullptr;
  for (std::int32_t i = 0; enoughMemory && i < kObjectCount; ++i) {
    objects[i] = core::BucketAlloc(sizeof(TestObject));
    if (objects[i] == nullptr) {
      enoughMemory = false;
      break;
    }
    auto* object = static_cast<TestObject*>(objects[i]);
    object->number = i;
    std::snprintf(text, kTextBufferSize, "OBJ %d", i);
    std::snprintf(object->text, sizeof object->text, "%s", text);
    core::ListAppend(list, object);
  }

  if (enoughMemory) {
    PrintBothWays(trace, list);

    // The walk goes on from the unlinked bucket, whose own links still lead on.
    for (void* payload = core::ListFirst(list); payload != nullptr; payload = core::ListNext(payload)) {
      const auto* object = static_cast<const TestObject*>(payload);
      if (object->number == kUnlinkedInWalk) {
        // Unlinking must not free the bucket: its text is read on the next line and its links by
        // the loop's next step.
        core::ListUnlink(list, payload);
        core::Trace(trace, "Deleted %s\n", object->text);
      }
    }
    PrintBothWays(trace, list);

    // Object 10 is gone by now, so 19 are left: the head is object 0 and the tail, removed next,
    // is object 19.
    void* head = core::ListFirst(list);
    core::Trace(trace, "Remove Head\n");
    core::ListUnlink(list, head);
    PrintBothWays(trace, list);

    core::Trace(trace, "Remove Tail\n");
    void* tail = core::ListLast(list);
    core::ListUnlink(list, tail);
    PrintBothWays(trace, list);
  }

  // Releases from the array and not by walking the list, which no longer reaches objects 0, 10 and
  // 19 after a full run.
  for (void* object : objects) core::BucketRelease(object);
  std::free(list);
  std::free(text);
  return enoughMemory;
}

}  // namespace songtest
