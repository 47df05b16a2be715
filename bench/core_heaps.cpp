// The heaps in a steady state beside the C library's malloc and mimalloc, in one run.
// N blocks are live; each step picks one at random and either reallocates it (one step in
// four) or frees it and allocates a new one; sizes are 16 bytes to 4 KB. Time per step is
// what each figure means, so a step covers one free and one allocation or one reallocation.
//
// The general heap runs over a heap of its own (the banks are too small for 100,000 live
// blocks of these sizes) through the same calls the entry points make, without the lock;
// the MEM2 entry points, lock included, run too where the bank holds the blocks. The remote
// and garbage heaps have no reallocation: their fourth steps allocate the new block and
// then free the old one, as a caller would. Their ranges are never touched, so they need
// no memory behind them.
#include "core/GarbageHeap.h"
#include "core/Heap.h"
#include "core/RemoteHeap.h"

#include <benchmark/benchmark.h>

#include <sys/mman.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

#if defined(GAME_BENCH_MIMALLOC)
#include <mimalloc.h>
#endif

#include <dlfcn.h>

namespace {

struct SHeapBenchRandom {
  uint32_t nState = 2463534242u;
  uint32_t next() {
    nState ^= nState << 13;
    nState ^= nState >> 17;
    nState ^= nState << 5;
    return nState;
  }
  int size() { return 16 + static_cast<int>(next() % (4096 - 16 + 1)); }
};

// TAllocator: allocate(int), release(void*), reallocate(void*, int).
template <typename TAllocator>
bool steadyStateStep(TAllocator& allocator, std::vector<void*>& blocks, SHeapBenchRandom& random) {
  const uint32_t index = random.next() % static_cast<uint32_t>(blocks.size());
  const uint32_t kind = random.next() & 3;
  const int size = random.size();
  void* block;
  if (kind == 0) {
    block = allocator.reallocate(blocks[index], size);
  } else {
    allocator.release(blocks[index]);
    block = allocator.allocate(size);
  }
  blocks[index] = block;
  benchmark::DoNotOptimize(block);
  return block != nullptr;
}

// Every side is warmed before it is timed: four steps a live block (at least 100,000) run
// untimed first, so that a heap that maps and first touches its pages lazily (the C
// library's, mimalloc's) has done so and the timed steps meet each heap in its steady state.
template <typename TAllocator>
void runSteadyState(benchmark::State& state, TAllocator& allocator) {
  const uint32_t nLive = static_cast<uint32_t>(state.range(0));
  std::vector<void*> blocks(nLive);
  SHeapBenchRandom random;
  bool bFailed = false;
  for (void*& block : blocks) {
    block = allocator.allocate(random.size());
    bFailed |= block == nullptr;
  }
  const uint32_t nWarmSteps = nLive * 4 > 100000 ? nLive * 4 : 100000;
  for (uint32_t i = 0; i < nWarmSteps && !bFailed; ++i) bFailed |= !steadyStateStep(allocator, blocks, random);
  for (auto _ : state) bFailed |= !steadyStateStep(allocator, blocks, random);
  for (void* block : blocks) allocator.release(block);
  if (bFailed) state.SkipWithError("allocation failed");
}

// The C library's own malloc, taken from it by name: with mimalloc linked in, malloc (and
// even __libc_malloc) in this program are mimalloc's.
struct SGlibcHeap {
  void* (*pMalloc)(size_t);
  void* (*pRealloc)(void*, size_t);
  void (*pFree)(void*);
  SGlibcHeap() {
    void* library = dlopen("libc.so.6", RTLD_LAZY | RTLD_NOLOAD);
    pMalloc = reinterpret_cast<void* (*)(size_t)>(dlsym(library, "malloc"));
    pRealloc = reinterpret_cast<void* (*)(void*, size_t)>(dlsym(library, "realloc"));
    pFree = reinterpret_cast<void (*)(void*)>(dlsym(library, "free"));
  }
  void* allocate(int size) { return pMalloc(static_cast<size_t>(size)); }
  void release(void* block) { pFree(block); }
  void* reallocate(void* block, int size) { return pRealloc(block, static_cast<size_t>(size)); }
};

void BM_GlibcMalloc(benchmark::State& state) {
  SGlibcHeap heap;
  runSteadyState(state, heap);
}

#if defined(GAME_BENCH_MIMALLOC)
struct SMimallocHeap {
  void* allocate(int size) { return mi_malloc(static_cast<size_t>(size)); }
  void release(void* block) { mi_free(block); }
  void* reallocate(void* block, int size) { return mi_realloc(block, static_cast<size_t>(size)); }
};

void BM_Mimalloc(benchmark::State& state) {
  SMimallocHeap heap;
  runSteadyState(state, heap);
}
#endif

// A general heap over memory of its own, mapped in before the run as the console's banks
// are there from the start (6 KB per live block leaves room for fragmentation).
struct SOwnGeneralHeap {
  SHeap heap;
  int size;
  void* memory;
  explicit SOwnGeneralHeap(int live) : size(live * 6144 + (16 << 20)) {
    memory = mmap(nullptr, static_cast<size_t>(size), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_POPULATE,
                  -1, 0);
    initHeap(&heap, size, memory);
  }
  ~SOwnGeneralHeap() { munmap(memory, static_cast<size_t>(size)); }
  void* allocate(int size) { return heapAllocAligned(&heap, size, 8); }
  void release(void* block) { heapFree(&heap, block); }
  void* reallocate(void* block, int size) { return heapRealloc(&heap, block, size); }
};

void BM_GeneralHeap(benchmark::State& state) {
  SOwnGeneralHeap heap(static_cast<int>(state.range(0)));
  runSteadyState(state, heap);
}

struct SMem2EntryPoints {
  void* allocate(int size) { return ourMalloc2(size); }
  void release(void* block) { ourFree(block); }
  void* reallocate(void* block, int size) { return ourRealloc2(block, size); }
};

void BM_Mem2EntryPoints(benchmark::State& state) {
  SMem2EntryPoints heap;
  runSteadyState(state, heap);
}

// The remote and garbage heaps take addresses in a range; a reallocation is a new block,
// then the old one freed.
template <typename THeap>
struct SRangeHeapSteps {
  THeap heap;
  void* allocate(int size) { return reinterpret_cast<void*>(heap.allocMemory(size)); }
  void release(void* block) { heap.freeMemory(reinterpret_cast<unsigned long>(block)); }
  void* reallocate(void* block, int size) {
    void* moved = allocate(size);
    release(block);
    return moved;
  }
};

void BM_RemoteHeap(benchmark::State& state) {
  SRangeHeapSteps<CRemoteHeap> steps;
  steps.heap.init(0x10000000ul, 256 << 20, 4, 32766);
  runSteadyState(state, steps);
}

void BM_GarbageHeap(benchmark::State& state) {
  SRangeHeapSteps<CGarbageHeap> steps;
  steps.heap.init(0x10000000ul, 1 << 30, 4, static_cast<int>(state.range(0)) * 4, 2);
  runSteadyState(state, steps);
}

// Interleaved by live count so that each comparison runs close together in time.
void registerHeapBenchmarks() {
  static const int kLiveCounts[] = {100, 10000, 100000};
  for (int live : kLiveCounts) {
    benchmark::RegisterBenchmark("GlibcMalloc", BM_GlibcMalloc)->Arg(live);
#if defined(GAME_BENCH_MIMALLOC)
    benchmark::RegisterBenchmark("Mimalloc", BM_Mimalloc)->Arg(live);
#endif
    benchmark::RegisterBenchmark("GeneralHeap", BM_GeneralHeap)->Arg(live);
    if (live <= 10000) benchmark::RegisterBenchmark("Mem2EntryPoints", BM_Mem2EntryPoints)->Arg(live);
    // The remote heap's table holds at most 32,766 blocks.
    if (live <= 10000) benchmark::RegisterBenchmark("RemoteHeap", BM_RemoteHeap)->Arg(live);
    benchmark::RegisterBenchmark("GarbageHeap", BM_GarbageHeap)->Arg(live);
  }
}

const int s_nHeapBenchmarksRegistered = (registerHeapBenchmarks(), 0);

}  // namespace
