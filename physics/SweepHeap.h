// The broadphase's scratch heap: one block of the second memory bank from which every
// temporary list of a broadphase change is taken, and only while the heap is locked.
//
// The lock is a re-entrancy guard, not a thread lock: a broadphase change (an entry, a
// clean, a collide) must not start while another runs. Everything here is fatal when
// misused: locking twice, unlocking an open heap, taking memory before init or outside a
// lock, or asking for more than the block holds.
#pragma once

#include "core/RemoteHeap.h"

class CSweepHeap {
 public:
  // Blocks held at once, free and used together.
  static const int kMaxBlocks = 4;

  CSweepHeap() = default;
  ~CSweepHeap() { kill(); }
  CSweepHeap(const CSweepHeap&) = delete;
  CSweepHeap& operator=(const CSweepHeap&) = delete;

  // Takes a block of the given size from the second memory bank (fatal "Out of memory")
  // and manages it with the given alignment. A heap that has its block keeps it.
  void init(int size, int alignment);
  // Gives the block back.
  void kill();
  bool isInitialized() const { return m_pBlock != nullptr; }

  void lock();
  void unlock();
  bool isLocked() const { return m_bLocked; }

  void* alloc(int size);
  void free(void* block);
  int getUsedBytes() const { return m_oHeap.getUsedBytes(); }

 private:
  CRemoteHeap m_oHeap;
  void* m_pBlock = nullptr;
  bool m_bLocked = false;
};
