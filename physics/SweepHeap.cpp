/*
 * Hands out short-lived blocks from one block taken with ourMalloc2: init comes first, then alloc
 * between lock and unlock, and kill returns the block.
 */
#include "physics/SweepHeap.h"

#include "core/Fatal.h"
#include "core/Heap.h"

#include <cstdint>

void CSweepHeap::init(int size, int alignment) {
  if (m_pBlock) return;
  m_pBlock = ourMalloc2(size);
  if (!m_pBlock) GTFO("Out of memory");
  m_oHeap.init(reinterpret_cast<unsigned long>(m_pBlock), size, alignment, kMaxBlocks);
}

// Drops the lock as well, so a later init starts unlocked.
void CSweepHeap::kill() {
  if (!m_pBlock) return;
  m_oHeap.kill();
  ourFree2(m_pBlock);
  m_pBlock = nullptr;
  m_bLocked = false;
}

void CSweepHeap::lock() {
  if (m_bLocked) GTFO("Already locked");
  m_bLocked = true;
}

void CSweepHeap::unlock() {
  if (!m_bLocked) GTFO("Not already locked");
  m_bLocked = false;
}

void* CSweepHeap::alloc(int size) {
  if (!m_pBlock) GTFO("Heap not initialized");
  if (!m_bLocked) GTFO("Heap not locked");
  const unsigned long address = m_oHeap.allocMemory(size);
  // A zero address means no room was left; it is fatal here, so callers need no null check.
  if (!address) GTFO("Out of heap memory");
  return reinterpret_cast<void*>(address);
}

void CSweepHeap::free(void* block) {
  if (block) m_oHeap.freeMemory(reinterpret_cast<unsigned long>(block));
}
