/*
 * Finds the slot of a key without scanning the slot table, and finds free slots through a bitmap.
 * Buckets hold slot numbers only, with linear probing on collisions; the keys stay in the caller's
 * table, which is passed to each call that needs them. add therefore needs the key already stored
 * in its slot, and remove needs it still there.
 */
#include "platform/sound/GameObjectSlotIndex.h"

#include <cstring>

namespace {

const int kSlotIndexMask = CGameObjectSlotIndex::kBuckets - 1;

}  // namespace

void CGameObjectSlotIndex::reset() {
  // Bytes of 0xFF make every bucket -1, the mark for empty.
  std::memset(m_anSlots, 0xFF, sizeof(m_anSlots));
  std::memset(m_anTaken, 0, sizeof(m_anTaken));
}

int CGameObjectSlotIndex::bucketOf(const void* key) {
  // Fibonacci hashing of the address: its low bits are alignment, its high bits the arena.
  const uint64_t word = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(key));
  return static_cast<int>((word * 0x9E3779B97F4A7C15ull) >> 53) & kSlotIndexMask;
}

int CGameObjectSlotIndex::find(const SGameObjectSlot* table, const void* key) const {
  if (!key) return -1;
  // The probe ends at the key or at an empty bucket, so at least one bucket must stay empty.
  for (int bucket = bucketOf(key);; bucket = (bucket + 1) & kSlotIndexMask) {
    const int slot = m_anSlots[bucket];
    if (slot < 0) return -1;
    if (table[slot].m_poKey == key) return slot;
  }
}

int CGameObjectSlotIndex::firstFree(int count) const {
  const int slots = count < kSlotWords * 64 ? count : kSlotWords * 64;
  for (int word = 0; word * 64 < slots; ++word) {
    const uint64_t free = ~m_anTaken[word];
    // __builtin_ctzll is undefined for 0, so full words are skipped first.
    if (free == 0) continue;
    const int slot = word * 64 + __builtin_ctzll(free);
    // The last word may reach past count: with count 70 and slots 0 to 69 taken, the lowest clear
    // bit is 70 and the answer is -1.
    return slot < slots ? slot : -1;
  }
  return -1;
}

void CGameObjectSlotIndex::add(const SGameObjectSlot* table, int slot) {
  int bucket = bucketOf(table[slot].m_poKey);
  while (m_anSlots[bucket] >= 0) bucket = (bucket + 1) & kSlotIndexMask;
  m_anSlots[bucket] = static_cast<int16_t>(slot);
  m_anTaken[slot >> 6] |= uint64_t{1} << (slot & 63);
}

void CGameObjectSlotIndex::remove(const SGameObjectSlot* table, int slot) {
  int hole = bucketOf(table[slot].m_poKey);
  while (m_anSlots[hole] != slot) {
    // A slot that is not indexed leaves both the buckets and the bitmap untouched.
    if (m_anSlots[hole] < 0) return;
    hole = (hole + 1) & kSlotIndexMask;
  }
  m_anSlots[hole] = -1;
  m_anTaken[slot >> 6] &= ~(uint64_t{1} << (slot & 63));
  // The keys after the hole that would no longer be reached from their own bucket move
  // back into it, so that no probe stops early.
  for (int next = (hole + 1) & kSlotIndexMask; m_anSlots[next] >= 0; next = (next + 1) & kSlotIndexMask) {
    const int home = bucketOf(table[m_anSlots[next]].m_poKey);
    // With the hole at 5 and next at 7, a key whose home is 6 or 7 stays, while one from 5 or 4
    // moves. The second form covers a run that wraps past the last bucket.
    const bool bReachable = hole < next ? home > hole && home <= next : home > hole || home <= next;
    if (bReachable) continue;
    m_anSlots[hole] = m_anSlots[next];
    m_anSlots[next] = -1;
    hole = next;
  }
}
