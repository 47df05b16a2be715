// CAST of script references: a reference is only taken as an entity when it names a live
// one; anything else casts to null.
#pragma once

#include <cstdint>

// The reference when it names a live entity whose class or an ancestor has the class-name
// hash, else 0.
uint32_t castEntityReference(uint32_t reference, int32_t classHash);
