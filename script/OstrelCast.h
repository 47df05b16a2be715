// CAST of script references: a reference is only taken as an entity when it names a live
// one; anything else casts to null.
#pragma once

#include <cstdint>

class CEntity;

// The live entity a script reference names, or null (for 0 and for any other word).
CEntity* findEntityByReference(uint32_t reference);

// The reference when it names a live entity whose class or an ancestor has the class-name
// hash, else 0.
uint32_t castEntityReference(uint32_t reference, int32_t classHash);
