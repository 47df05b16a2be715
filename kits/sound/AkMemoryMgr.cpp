/*
 * Hands out runs of fixed-size blocks from a table of pools, keeping the bookkeeping apart from
 * the pool memory. CreatePool fills a table slot with the caller's memory or with memory from the
 * program's hooks; Malign takes the first run of free blocks that is long enough, and Falign finds
 * that run again by its start address. A pool id is the slot's index, so an id is given out again
 * after its pool is destroyed. One mutex guards the table, and no pool can be made or found before
 * Init.
 */
#include "kits/sound/AkMemoryMgr.h"

#include "kits/sound/AkRecord.h"
#include "kits/sound/SoundKitHost.h"

#include <cstring>
#include <mutex>
#include <vector>

namespace {

// One pool: whole blocks over memory the kit owns or was given. m_vecRun holds, for the
// first block of each allocation, its length in blocks, and 0 elsewhere; m_vecUsed marks
// every block in use.
struct SPool {
  bool m_bUsed = false;
  bool m_bOwnsMemory = false;
  bool m_bMem2 = false;
  // The address the hook returned, which is what has to go back to the free hook. m_poBase is this
  // address rounded up to the block alignment. It stays null for memory the caller gave.
  void* m_poRaw = nullptr;
  uint32_t m_nRawSize = 0;
  uint8_t* m_poBase = nullptr;
  uint32_t m_nBlockSize = 0;
  uint32_t m_nBlockCount = 0;
  uint32_t m_nBlockAlign = 0;
  std::vector<uint8_t> m_vecUsed;
  std::vector<uint32_t> m_vecRun;
  char m_szName[32] = {};
};

const uint32_t kMaxPoolsEver = 64;

// The program's hooks run while this is held; being recursive, it lets a hook call back into the
// manager on the same thread.
std::recursive_mutex s_mutex;
bool s_bInitialized = false;
uint32_t s_nMaxPools = 0;
SPool s_aPools[kMaxPoolsEver];

// Callers hold s_mutex. Negative ids, ids beyond the configured count and free slots give null
// alike.
SPool* findPool(AkMemPoolId poolId) {
  if (!s_bInitialized || poolId < 0 || static_cast<uint32_t>(poolId) >= s_nMaxPools) return nullptr;
  return s_aPools[poolId].m_bUsed ? &s_aPools[poolId] : nullptr;
}

void releasePoolMemory(SPool& pool) {
  if (pool.m_bOwnsMemory && pool.m_poRaw) {
    if (pool.m_bMem2) AK::FreeMEM2Hook(pool.m_poRaw);
    else AK::FreeHook(pool.m_poRaw);
    akCountHookBytes(-static_cast<int64_t>(pool.m_nRawSize));
  }
  // Resets the used mark, the name and both vectors, so that the slot can be taken again. Memory
  // the caller gave is left with the caller.
  pool = SPool();
}

bool isPowerOfTwo(uint32_t n) { return n != 0 && (n & (n - 1)) == 0; }

}  // namespace

namespace AK {
namespace MemoryMgr {

AKRESULT Init(AkInitSettings* settings) {
  std::lock_guard<std::recursive_mutex> lock(s_mutex);
  uint32_t nMaxPools = settings ? settings->uMaxNumPools : 0;
  akRecord("MemoryMgr::Init %u", nMaxPools);
  // Taken before the checks below, so a pending refusal is used up even when the manager is
  // already up.
  if (akTakeRefusal(kAkHostRefuseMemoryMgr)) return AK_Fail;
  if (s_bInitialized) return AK_AlreadyInitialized;
  if (nMaxPools == 0 || nMaxPools > kMaxPoolsEver) return AK_InvalidParameter;
  s_nMaxPools = nMaxPools;
  s_bInitialized = true;
  return AK_Success;
}

bool IsInitialized() {
  std::lock_guard<std::recursive_mutex> lock(s_mutex);
  return s_bInitialized;
}

void Term() {
  std::lock_guard<std::recursive_mutex> lock(s_mutex);
  akRecord("MemoryMgr::Term");
  for (SPool& pool : s_aPools) {
    if (pool.m_bUsed) releasePoolMemory(pool);
  }
  s_bInitialized = false;
  s_nMaxPools = 0;
}

AkMemPoolId CreatePool(void* address, uint32_t size, uint32_t blockSize, uint32_t attributes, uint32_t blockAlign) {
  std::lock_guard<std::recursive_mutex> lock(s_mutex);
  akRecord("MemoryMgr::CreatePool %s %u %u %u %u", address ? "given" : "null", size, blockSize, attributes,
           blockAlign);
  // A size below one block would give an empty pool, and the rounding mask below works just for
  // powers of two.
  if (!s_bInitialized || blockSize == 0 || size < blockSize || !isPowerOfTwo(blockAlign)) return AK_INVALID_POOL_ID;
  // A block size that is a multiple of the alignment keeps the later blocks aligned, not just the
  // first. With size at most 0x7FFF0000 and blockAlign no larger than blockSize, the sum nBytes +
  // blockAlign fits in 32 bits.
  if (blockSize % blockAlign != 0 || size > 0x7FFF0000u) return AK_INVALID_POOL_ID;
  uint32_t nSlot = 0;
  while (nSlot < s_nMaxPools && s_aPools[nSlot].m_bUsed) ++nSlot;
  if (nSlot == s_nMaxPools) return AK_INVALID_POOL_ID;
  SPool& pool = s_aPools[nSlot];
  // 100 bytes in blocks of 32 make 3 blocks and 96 bytes; the last 4 go unused.
  pool.m_nBlockCount = size / blockSize;
  uint32_t nBytes = pool.m_nBlockCount * blockSize;
  if (address) {
    if (reinterpret_cast<uintptr_t>(address) % blockAlign != 0) return AK_INVALID_POOL_ID;
    pool.m_poBase = static_cast<uint8_t*>(address);
  } else {
    pool.m_bMem2 = (attributes & kPoolAttributeMem2) != 0;
    // The extra blockAlign bytes leave room to move the base up to an aligned address.
    pool.m_poRaw = pool.m_bMem2 ? AllocMEM2Hook(nBytes + blockAlign) : AllocHook(nBytes + blockAlign);
    if (!pool.m_poRaw) {
      pool = SPool();
      return AK_INVALID_POOL_ID;
    }
    pool.m_bOwnsMemory = true;
    pool.m_nRawSize = nBytes + blockAlign;
    akCountHookBytes(pool.m_nRawSize);
    uintptr_t nRaw = reinterpret_cast<uintptr_t>(pool.m_poRaw);
    // With a raw address of 0x1004 and an alignment of 32, 0x1004 + 0x1F = 0x1023, and the mask
    // leaves 0x1020.
    pool.m_poBase = reinterpret_cast<uint8_t*>((nRaw + blockAlign - 1) & ~static_cast<uintptr_t>(blockAlign - 1));
  }
  // Set after the last failure return, so a refused call leaves the slot free.
  pool.m_bUsed = true;
  pool.m_nBlockSize = blockSize;
  pool.m_nBlockAlign = blockAlign;
  pool.m_vecUsed.assign(pool.m_nBlockCount, 0);
  pool.m_vecRun.assign(pool.m_nBlockCount, 0);
  return static_cast<AkMemPoolId>(nSlot);
}

AKRESULT DestroyPool(AkMemPoolId poolId) {
  std::lock_guard<std::recursive_mutex> lock(s_mutex);
  akRecord("MemoryMgr::DestroyPool %d", poolId);
  SPool* pool = findPool(poolId);
  if (!pool) return AK_InvalidParameter;
  releasePoolMemory(*pool);
  return AK_Success;
}

AKRESULT SetPoolName(AkMemPoolId poolId, const char* name) {
  std::lock_guard<std::recursive_mutex> lock(s_mutex);
  akRecord("MemoryMgr::SetPoolName %d %s", poolId, name ? name : "(null)");
  SPool* pool = findPool(poolId);
  if (!pool || !name) return AK_InvalidParameter;
  // Copies at most 31 characters. The last byte is still zero from the slot's initialisation and
  // ends a longer name.
  strncpy(pool->m_szName, name, sizeof(pool->m_szName) - 1);
  return AK_Success;
}

void* Malign(AkMemPoolId poolId, uint32_t size, uint32_t align) {
  std::lock_guard<std::recursive_mutex> lock(s_mutex);
  SPool* pool = findPool(poolId);
  if (!pool || size == 0 || align > pool->m_nBlockAlign) return nullptr;
  // Rounds up to whole blocks, in 64 bits so that a size near the 32-bit limit does not wrap. 33
  // bytes in blocks of 32 need (33 + 31) / 32 = 2.
  uint64_t nNeeded = (static_cast<uint64_t>(size) + pool->m_nBlockSize - 1) / pool->m_nBlockSize;
  if (nNeeded > pool->m_nBlockCount) return nullptr;
  uint32_t nRun = 0;
  for (uint32_t n = 0; n < pool->m_nBlockCount; ++n) {
    nRun = pool->m_vecUsed[n] ? 0 : nRun + 1;
    if (nRun == nNeeded) {
      // With blocks used, free, free and 2 needed, the run is complete at n = 2 and starts at 2 +
      // 1 - 2 = 1.
      uint32_t nFirst = n + 1 - nRun;
      for (uint32_t k = nFirst; k <= n; ++k) pool->m_vecUsed[k] = 1;
      pool->m_vecRun[nFirst] = nRun;
      return pool->m_poBase + static_cast<size_t>(nFirst) * pool->m_nBlockSize;
    }
  }
  return nullptr;
}

AKRESULT Falign(AkMemPoolId poolId, void* memory) {
  std::lock_guard<std::recursive_mutex> lock(s_mutex);
  SPool* pool = findPool(poolId);
  if (!pool || !memory) return AK_InvalidParameter;
  uint8_t* poMemory = static_cast<uint8_t*>(memory);
  // Tested before the subtraction, whose result is turned into an unsigned offset.
  if (poMemory < pool->m_poBase) return AK_InvalidParameter;
  size_t nOffset = static_cast<size_t>(poMemory - pool->m_poBase);
  if (nOffset % pool->m_nBlockSize != 0) return AK_InvalidParameter;
  size_t nFirst = nOffset / pool->m_nBlockSize;
  // The run length is 0 for a block inside a run and for one already freed, so both a pointer into
  // the middle and a second free are refused.
  if (nFirst >= pool->m_nBlockCount || pool->m_vecRun[nFirst] == 0) return AK_InvalidParameter;
  for (size_t k = nFirst; k < nFirst + pool->m_vecRun[nFirst]; ++k) pool->m_vecUsed[k] = 0;
  pool->m_vecRun[nFirst] = 0;
  return AK_Success;
}

}  // namespace MemoryMgr
}  // namespace AK
