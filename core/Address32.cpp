/*
 * Narrows a pointer to 32 bits, testing its full width before any bits are dropped.
 */
#include "core/Address32.h"

#include "core/Fatal.h"

uint32_t pointerToAddress32(const void* pointer) {
  uintptr_t address = reinterpret_cast<uintptr_t>(pointer);
  if (address > UINT32_MAX) GTFO("Pointer %p does not fit in a 32-bit address", pointer);
  return static_cast<uint32_t>(address);
}
