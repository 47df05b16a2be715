// The string references that script memory holds. A string word in script memory is a
// plain 32-bit word, so compiled code can copy one without counting it; the machine
// therefore keeps its own record of which slot holds which counted reference, and
// releasing a slot gives back exactly the reference that slot took. A copied word then
// only reads (while its body lives) and is never released, so a corrupt program cannot
// free a body twice or free one that another owner holds.
//
// The record is a fixed table (no allocation while scripts run). When it is full, a new
// reference is kept but not recorded: its body stays for the rest of the run, a leak
// rather than a fault.
#pragma once

#include <cstdint>

class OstrelStringReferences {
 public:
  static const int kCapacity = 16384;

  // Records that the slot holds one counted reference to body (both script addresses);
  // false when the table is full.
  static bool record(uint32_t slot, uint32_t body);
  // Forgets the slot's reference and returns its body; 0 when the slot holds none.
  static uint32_t take(uint32_t slot);
  // Gives back every recorded reference (the machine is going away).
  static void releaseAll();
  static int count() { return s_nCount; }

 private:
  struct SEntry {
    uint32_t slot;  // 0 for a free entry
    uint32_t body;
  };
  static int home(uint32_t slot);

  static SEntry s_entries[kCapacity];
  static int s_nCount;
};
