// A hash table of blocks by their 32-bit offset, for the heaps that keep their blocks in a
// table of entries: open addressing with linear probing over a power-of-two number of
// slots that the owner provides (at least twice the entries it may hold, so a probe run
// always ends). A slot holds an entry's tag, 0 when empty; keyOf(tag) gives the offset of
// the entry a tag names. Removal shifts later tags of the probe run back, so there are no
// tombstones and lookups stay short however long the heap runs.
#pragma once

#include <cstdint>

inline uint32_t offsetHashSlot(uint32_t offset, uint32_t mask) { return (offset * 0x9E3779B1u >> 7) & mask; }

// The tag of the entry at offset, or 0.
template <typename TTag, typename TKeyOf>
TTag offsetHashFind(const TTag* slots, uint32_t mask, uint32_t offset, TKeyOf keyOf) {
  for (uint32_t slot = offsetHashSlot(offset, mask);; slot = (slot + 1) & mask) {
    TTag tag = slots[slot];
    if (tag == 0 || keyOf(tag) == offset) return tag;
  }
}

template <typename TTag>
void offsetHashInsert(TTag* slots, uint32_t mask, uint32_t offset, TTag tag) {
  uint32_t slot = offsetHashSlot(offset, mask);
  while (slots[slot] != 0) slot = (slot + 1) & mask;
  slots[slot] = tag;
}

// Empties the slot `hole` and shifts later tags of its probe run back into it.
template <typename TTag, typename TKeyOf>
void offsetHashEmptySlot(TTag* slots, uint32_t mask, uint32_t hole, TKeyOf keyOf) {
  for (uint32_t at = (hole + 1) & mask; slots[at] != 0; at = (at + 1) & mask) {
    uint32_t home = offsetHashSlot(keyOf(slots[at]), mask);
    // It may fill the hole unless its home lies after the hole, up to where it sits.
    if (((at - home) & mask) >= ((at - hole) & mask)) {
      slots[hole] = slots[at];
      hole = at;
    }
  }
  slots[hole] = 0;
}

// Removes a tag that is in the table, found through its offset.
template <typename TTag, typename TKeyOf>
void offsetHashRemove(TTag* slots, uint32_t mask, uint32_t offset, TTag tag, TKeyOf keyOf) {
  uint32_t hole = offsetHashSlot(offset, mask);
  while (slots[hole] != tag) hole = (hole + 1) & mask;
  offsetHashEmptySlot(slots, mask, hole, keyOf);
}

// Finds the entry at offset and removes it in the same probe: its tag, or 0 (nothing
// removed).
template <typename TTag, typename TKeyOf>
TTag offsetHashTake(TTag* slots, uint32_t mask, uint32_t offset, TKeyOf keyOf) {
  for (uint32_t slot = offsetHashSlot(offset, mask);; slot = (slot + 1) & mask) {
    TTag tag = slots[slot];
    if (tag == 0) return 0;
    if (keyOf(tag) == offset) {
      offsetHashEmptySlot(slots, mask, slot, keyOf);
      return tag;
    }
  }
}
