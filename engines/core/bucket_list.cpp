/*
 * Keeps payloads in a doubly linked list by stepping between each payload and the link header just
 * before it. The list does not own its buckets: unlinking frees nothing, and BucketRelease does
 * not touch the links.
 */
#include "core/bucket_list.h"

#include <cstdlib>

namespace core {
namespace {

// Valid only for payloads from BucketAlloc, since it assumes a Bucket directly in front.
Bucket* HeaderOf(void* payload) {
  return reinterpret_cast<Bucket*>(static_cast<char*>(payload) - sizeof(Bucket));
}

// Passing null through lets ListNext and ListPrev end a walk with null.
void* PayloadOf(Bucket* bucket) {
  return bucket == nullptr ? nullptr : reinterpret_cast<char*>(bucket) + sizeof(Bucket);
}

}  // namespace

void* BucketAlloc(std::size_t payloadSize) {
  auto* bucket = static_cast<Bucket*>(std::calloc(1, sizeof(Bucket) + payloadSize));
  return PayloadOf(bucket);
}

void BucketRelease(void* payload) {
  if (payload != nullptr) std::free(HeaderOf(payload));
}

void ListAppend(BucketList* list, void* payload) {
  Bucket* bucket = HeaderOf(payload);
  Bucket* oldTail = list->last;
  list->last = bucket;
  bucket->next = nullptr;
  bucket->prev = oldTail;
  if (oldTail != nullptr) oldTail->next = bucket;
  if (list->first == nullptr) list->first = list->last;
}

// An end bucket has no neighbour on one side, so each end case moves the list's own pointer
// instead of following a null link.
void ListUnlink(BucketList* list, void* payload) {
  Bucket* bucket = HeaderOf(payload);
  if (bucket == list->first && bucket == list->last) {
    list->first = nullptr;
    list->last = nullptr;
  } else if (bucket == list->last) {
    list->last = bucket->prev;
    list->last->next = nullptr;
  } else if (bucket == list->first) {
    list->first = bucket->next;
    list->first->prev = nullptr;
  } else {
    bucket->prev->next = bucket->next;
    bucket->next->prev = bucket->prev;
  }
}

void* ListFirst(const BucketList* list) { return PayloadOf(list->first); }

void* ListLast(const BucketList* list) { return PayloadOf(list->last); }

void* ListNext(void* payload) { return PayloadOf(HeaderOf(payload)->next); }

void* ListPrev(void* payload) { return PayloadOf(HeaderOf(payload)->prev); }

}  // namespace core
