// The slots of a game-object table by their keys, and where its lowest free slot may be.
// Actors register and unregister their objects as they are enabled and disabled (shots do
// so every time they are fired again), and their sounds look their object up by key: a
// walk of the table for each would cost as many steps as there are actors. The table stays
// the record of who holds which slot; this only finds them. Main thread only.
#pragma once

#include <cstdint>

struct SGameObjectSlot {
  const void* m_poKey;
  uint32_t m_nId;
};

class CGameObjectSlotIndex {
 public:
  // Room for a table of up to half as many slots, so that the probes stay short.
  static constexpr int kBuckets = 2048;

  CGameObjectSlotIndex() { reset(); }
  // Nothing indexed: every slot of the table free.
  void reset();
  // The slot of the table holding the key, or -1.
  int find(const SGameObjectSlot* table, const void* key) const;
  // The lowest free slot of the table's first count, or -1 when they are all taken.
  int firstFree(int count) const;
  // The slot's key was just written into the table.
  void add(const SGameObjectSlot* table, int slot);
  // The slot is about to be cleared: its key is still in the table.
  void remove(const SGameObjectSlot* table, int slot);

 private:
  static int bucketOf(const void* key);

  // A bit for each slot of the table: shots fired again free and take slots all over the
  // table every frame, and a walk to the lowest free one would grow with the actors.
  static constexpr int kSlotWords = kBuckets / 2 / 64;

  int16_t m_anSlots[kBuckets];     // the slot of each bucket's key; -1 empty
  uint64_t m_anTaken[kSlotWords];  // a set bit for each slot holding a key
};
