#pragma once
// Intrusive doubly linked list: each element is one allocation, a link header
// followed directly by the caller's payload. Callers only hold payloads.
#include <cstddef>

namespace core {

struct Bucket {
  Bucket* next;
  Bucket* prev;
};

struct BucketList {
  Bucket* first;
  Bucket* last;
};

// One zero-filled block for header and payload; null when memory runs out.
void* BucketAlloc(std::size_t payloadSize);
// Releases a bucket that is in no list.
void BucketRelease(void* payload);

void ListAppend(BucketList* list, void* payload);
// Takes the bucket out of the list; its own links stay as they were, so a walk
// standing on it can go on with ListNext. Unlinking the only bucket empties the list.
void ListUnlink(BucketList* list, void* payload);
void* ListFirst(const BucketList* list);
void* ListLast(const BucketList* list);
void* ListNext(void* payload);
void* ListPrev(void* payload);

}  // namespace core
