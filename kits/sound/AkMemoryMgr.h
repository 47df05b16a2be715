// The sound kit's memory manager: pools carved from memory the program's hooks give, and
// the hooks themselves, which the program supplies (the kit takes nothing from anywhere
// else).
#pragma once

#include "kits/sound/AkTypes.h"

namespace AK {

// Supplied by the program; may be called on any of the kit's threads.
void* AllocHook(unsigned long size);
void FreeHook(void* block);
void* AllocMEM2Hook(unsigned long size);
void FreeMEM2Hook(void* block);

namespace MemoryMgr {

// Pool attribute: take the pool's memory through the second-bank hook.
const uint32_t kPoolAttributeMem2 = 1;

struct AkInitSettings {
  uint32_t uMaxNumPools;
};

// Fails when already initialised or when the pool count is 0.
AKRESULT Init(AkInitSettings* settings);
bool IsInitialized();
// Destroys every pool left.
void Term();
// A pool of fixed blocks: size bytes (rounded down to whole blocks) at address, or taken
// through the hooks when address is null. AK_INVALID_POOL_ID when the manager is down,
// the table is full, the sizes are not positive or memory cannot be had.
AkMemPoolId CreatePool(void* address, uint32_t size, uint32_t blockSize, uint32_t attributes,
                       uint32_t blockAlign);
AKRESULT DestroyPool(AkMemPoolId poolId);
AKRESULT SetPoolName(AkMemPoolId poolId, const char* name);
// Whole blocks of a pool, aligned to align (at most the pool's block alignment); null when
// no run of free blocks is long enough or size is 0.
void* Malign(AkMemPoolId poolId, uint32_t size, uint32_t align);
// Returns memory that Malign gave; anything else is refused.
AKRESULT Falign(AkMemPoolId poolId, void* memory);

}  // namespace MemoryMgr
}  // namespace AK
