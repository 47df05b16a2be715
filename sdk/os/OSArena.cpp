// The two memory banks. They are mapped at fixed places below 4 GiB so that 32-bit script
// words can hold any address in them; MEM2 sits where bit 28 of the address is set, as on
// the console. If those places are taken the banks go anywhere in the low 2 GiB.
#include "sdk/os/OS.h"
#include "sdk/os/OSHost.h"

#include <cstdio>
#include <cstdlib>
#include <sys/mman.h>
#include <unistd.h>

#ifndef MAP_FIXED_NOREPLACE
#define MAP_FIXED_NOREPLACE 0x100000
#endif

namespace {

const uintptr_t kMem1Place = 0x08000000;
const uintptr_t kMem2Place = 0x10000000;
const uint32_t kMem1Default = 24u << 20;
const uint32_t kMem2Default = 64u << 20;
const uint32_t kMaxBank = 256u << 20;  // keeps MEM2 inside the bit-28 window

struct SBank {
  char* lo = nullptr;
  char* hi = nullptr;
  char* base = nullptr;  // where the bank was mapped; lo and hi are its arena's ends
  uint32_t size = 0;
};

// A bank enlarged by the environment: a whole number of MiB in decimal from the
// console's size up to the largest bank. Anything else ends the run, as a bad host
// option does, rather than leaving the bank at its size without a word.
uint32_t sizeFromEnvironment(const char* name, uint32_t fallback) {
  const char* text = std::getenv(name);
  if (!text) return fallback;
  const uint32_t lowest = fallback >> 20, highest = kMaxBank >> 20;
  int64_t mib = 0;
  if (!OSHostReadDecimal(text, highest, &mib) || mib < lowest) {
    char need[96];
    std::snprintf(need, sizeof need, "needs a whole number of MiB from %u to %u, in decimal", lowest, highest);
    OSHostRefuseSetting(name, text, need);
  }
  return static_cast<uint32_t>(mib) << 20;
}

char* mapBank(uintptr_t place, uint32_t size) {
  void* memory = mmap(reinterpret_cast<void*>(place), size, PROT_READ | PROT_WRITE,
                      MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED_NOREPLACE, -1, 0);
  if (memory != MAP_FAILED && reinterpret_cast<uintptr_t>(memory) != place) {
    munmap(memory, size);  // an old kernel took the place as a hint only
    memory = MAP_FAILED;
  }
  if (memory == MAP_FAILED)
    memory = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_32BIT, -1, 0);
  if (memory == MAP_FAILED) {
    std::fprintf(stderr, "OS: cannot map a memory bank of %u bytes below 4 GiB\n", size);
    _exit(1);
  }
  return static_cast<char*>(memory);
}

SBank& bank(int which) {
  static SBank s_banks[2];
  static bool s_mapped = false;
  if (!s_mapped) {
    s_mapped = true;
    s_banks[0].size = sizeFromEnvironment("GAME_MEM1_MIB", kMem1Default);
    s_banks[1].size = sizeFromEnvironment("GAME_MEM2_MIB", kMem2Default);
    s_banks[0].lo = mapBank(kMem1Place, s_banks[0].size);
    s_banks[1].lo = mapBank(kMem2Place, s_banks[1].size);
    for (SBank& b : s_banks) {
      b.base = b.lo;
      b.hi = b.lo + b.size;
    }
  }
  return s_banks[which];
}

// OSInitAlloc / OSCreateHeap: the console keeps a small table of heaps; the game creates
// one over the first bank and takes all of it in one block, so a bump allocator per heap
// is all that is needed here.
struct SOSHeap {
  char* start;
  char* end;
  char* next;
};
const int kMaxOSHeaps = 4;
SOSHeap s_osHeaps[kMaxOSHeaps];
int s_osHeapCount = 0;
int s_osHeapLimit = 0;
OSHeapHandle s_currentHeap = -1;
const uint32_t kOSHeapHeader = 32;

}  // namespace

void* OSGetMEM1ArenaLo() { return bank(0).lo; }
void* OSGetMEM1ArenaHi() { return bank(0).hi; }
void OSSetMEM1ArenaLo(void* lo) { bank(0).lo = static_cast<char*>(lo); }
void OSSetMEM1ArenaHi(void* hi) { bank(0).hi = static_cast<char*>(hi); }
void* OSGetMEM2ArenaLo() { return bank(1).lo; }
void* OSGetMEM2ArenaHi() { return bank(1).hi; }
void OSSetMEM2ArenaLo(void* lo) { bank(1).lo = static_cast<char*>(lo); }
void OSSetMEM2ArenaHi(void* hi) { bank(1).hi = static_cast<char*>(hi); }

uint32_t OSHostGetMEM1Size() { return bank(0).size; }

bool OSHostBankOf(const void* address, const uint8_t** lo, const uint8_t** hi) {
  const char* at = static_cast<const char*>(address);
  for (int which = 0; which < 2; ++which) {
    const SBank& b = bank(which);
    if (at >= b.base && at < b.base + b.size) {
      *lo = reinterpret_cast<const uint8_t*>(b.base);
      *hi = reinterpret_cast<const uint8_t*>(b.base + b.size);
      return true;
    }
  }
  return false;
}
uint32_t OSHostGetMEM2Size() { return bank(1).size; }

void* OSInitAlloc(void* arenaStart, void* arenaEnd, int maxHeaps) {
  s_osHeapCount = 0;
  s_osHeapLimit = maxHeaps < kMaxOSHeaps ? maxHeaps : kMaxOSHeaps;
  uintptr_t table = (reinterpret_cast<uintptr_t>(arenaStart) + sizeof(SOSHeap) * maxHeaps + 31) & ~uintptr_t(31);
  return table <= reinterpret_cast<uintptr_t>(arenaEnd) ? reinterpret_cast<void*>(table) : arenaEnd;
}

OSHeapHandle OSCreateHeap(void* start, void* end) {
  if (s_osHeapCount >= s_osHeapLimit || start >= end) return -1;
  s_osHeaps[s_osHeapCount] = {static_cast<char*>(start), static_cast<char*>(end), static_cast<char*>(start)};
  return s_osHeapCount++;
}

OSHeapHandle OSSetCurrentHeap(OSHeapHandle heap) {
  OSHeapHandle old = s_currentHeap;
  s_currentHeap = heap;
  return old;
}

long OSCheckHeap(OSHeapHandle heap) {
  if (heap < 0 || heap >= s_osHeapCount) return -1;
  const SOSHeap& h = s_osHeaps[heap];
  long room = static_cast<long>(h.end - h.next) - kOSHeapHeader;
  return room > 0 ? room : 0;
}

void* OSAllocFromHeap(OSHeapHandle heap, uint32_t size) {
  if (heap < 0 || heap >= s_osHeapCount) return nullptr;
  SOSHeap& h = s_osHeaps[heap];
  if (static_cast<long>(size) > OSCheckHeap(heap)) return nullptr;
  char* block = h.next + kOSHeapHeader;
  h.next = block + ((size + 31) & ~31u);
  return block;
}
