// The private heap of the codec library: one 512 KB block of the second memory bank,
// managed by a remote heap and set up by the first allocation. Every codec object and
// every codec buffer comes from here, so decoding large files does not fragment the
// general heaps. No lock: codecs are made, driven and released by one thread at a time.
#pragma once

#include <new>
#include <utility>

const int kCodecHeapSize = 0x80000;

// A block of at least size bytes, or null when the heap has no room (or size < 1).
void* codecAlloc(int size);
// Returns a block of codecAlloc; null is ignored.
void codecFree(void* block);
// Bytes in use, for checks that every codec gives back what it took.
int codecHeapUsedBytes();

// Constructs a T in the codec heap; null when there is no room.
template <class T, class... TArgs>
T* codecNew(TArgs&&... args) {
  void* memory = codecAlloc(sizeof(T));
  return memory ? new (memory) T(std::forward<TArgs>(args)...) : nullptr;
}

// Destroys an object made by codecNew; null is ignored.
template <class T>
void codecDelete(T* object) {
  if (!object) return;
  object->~T();
  codecFree(object);
}
