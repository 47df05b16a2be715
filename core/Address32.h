// Script words, and a few stored records, hold addresses in 32 bits. The memory banks are
// mapped below 4 GiB and the program is built without position independence, so every
// address the game hands to such a word fits; this is the one place that makes sure.
#pragma once

#include <cstdint>

// The pointer as a 32-bit word. A pointer at or above 4 GiB is fatal ("Pointer %p does
// not fit in a 32-bit address"): the word could not give it back.
uint32_t pointerToAddress32(const void* pointer);

// The pointer a 32-bit word names. Nothing is checked: callers that take words from
// outside data check the range the word may name before they use it.
inline void* address32ToPointer(uint32_t address) {
  return reinterpret_cast<void*>(static_cast<uintptr_t>(address));
}
