#include "script/OstrelStringReferences.h"

#include "core/Address32.h"
#include "core/String.h"

OstrelStringReferences::SEntry OstrelStringReferences::s_entries[kCapacity];
int OstrelStringReferences::s_nCount = 0;

int OstrelStringReferences::home(uint32_t slot) {
  // Fibonacci hashing: slots are often 4 bytes apart, which this spreads well.
  return static_cast<int>((slot * 2654435769u) >> 18) & (kCapacity - 1);
}

bool OstrelStringReferences::record(uint32_t slot, uint32_t body) {
  int at = home(slot);
  while (s_entries[at].slot != 0 && s_entries[at].slot != slot) at = (at + 1) & (kCapacity - 1);
  if (s_entries[at].slot == 0) {
    // One entry stays free, so every search ends.
    if (s_nCount >= kCapacity - 1) return false;
    ++s_nCount;
  }
  s_entries[at].slot = slot;
  s_entries[at].body = body;
  return true;
}

uint32_t OstrelStringReferences::take(uint32_t slot) {
  int at = home(slot);
  while (s_entries[at].slot != slot) {
    if (s_entries[at].slot == 0) return 0;
    at = (at + 1) & (kCapacity - 1);
  }
  uint32_t body = s_entries[at].body;
  --s_nCount;
  // Backward-shift deletion: entries after the hole that may not stay beyond it move in,
  // so searches never stop early at a hole.
  int hole = at;
  for (int next = (hole + 1) & (kCapacity - 1); s_entries[next].slot != 0; next = (next + 1) & (kCapacity - 1)) {
    int want = home(s_entries[next].slot);
    bool bMayStay = hole <= next ? (want > hole && want <= next) : (want > hole || want <= next);
    if (bMayStay) continue;
    s_entries[hole] = s_entries[next];
    hole = next;
  }
  s_entries[hole].slot = 0;
  s_entries[hole].body = 0;
  return body;
}

void OstrelStringReferences::releaseAll() {
  for (SEntry& entry : s_entries) {
    if (entry.slot == 0) continue;
    String::decFastRef(static_cast<char*>(address32ToPointer(entry.body)));
    entry.slot = 0;
    entry.body = 0;
  }
  s_nCount = 0;
}
