// Name hash, case-blind comparison, string copies and the allocators' cost per operation.
// The heaps are measured in a steady state: N blocks live, each step frees a random one
// and allocates a new one of random size (16 to 256 bytes), so ns per step covers one
// allocation and one free. The C library's malloc/free run the same script beside them.
#include "core/CString.h"
#include "core/Heap.h"
#include "core/RemoteHeap.h"
#include "core/String.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

const char kName[] = "Characters/Enemies/Grunt/Animations/Attack_Overhead_Heavy_Left.anm";
const char kNameOtherCase[] = "characters/enemies/grunt/animations/attack_overhead_heavy_left.ANM";

void BM_NameHash(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(computeStringHashIgnoreCase(kName, 0));
  state.SetBytesProcessed(state.iterations() * (sizeof kName - 1));
}
BENCHMARK(BM_NameHash);

void BM_CaseBlindCompare(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(__qev_stricmp(kName, kNameOtherCase));
  state.SetBytesProcessed(state.iterations() * (sizeof kName - 1));
}
BENCHMARK(BM_CaseBlindCompare);

void BM_FastStringCopy(benchmark::State& state) {
  FastString source;
  source = kName;
  for (auto _ : state) {
    FastString copy(source);
    benchmark::DoNotOptimize(static_cast<const char*>(copy));
  }
}
BENCHMARK(BM_FastStringCopy);

void BM_FastStringAssignText(benchmark::State& state) {
  FastString target;
  for (auto _ : state) {
    target = kName;
    target = kNameOtherCase;
    benchmark::DoNotOptimize(static_cast<const char*>(target));
  }
  state.SetItemsProcessed(state.iterations() * 2);
}
BENCHMARK(BM_FastStringAssignText);

void BM_DynamicStringAssignText(benchmark::State& state) {
  DynamicString target;
  for (auto _ : state) {
    target = kName;
    target = "short";
    benchmark::DoNotOptimize(static_cast<const char*>(target));
  }
  state.SetItemsProcessed(state.iterations() * 2);
}
BENCHMARK(BM_DynamicStringAssignText);

void BM_DynamicStringAssignSameLength(benchmark::State& state) {
  DynamicString target;
  target = kName;
  for (auto _ : state) {
    target = kNameOtherCase;  // same length: rewritten in place
    benchmark::DoNotOptimize(static_cast<const char*>(target));
  }
}
BENCHMARK(BM_DynamicStringAssignSameLength);

// Allocators -------------------------------------------------------------------------------

struct SRandom {
  uint32_t state = 2463534242u;
  uint32_t next() {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return state;
  }
  int size() { return 16 + static_cast<int>(next() % 241); }
};

template <typename TAlloc, typename TFree>
void steadyState(benchmark::State& state, TAlloc allocate, TFree release) {
  const int live = static_cast<int>(state.range(0));
  std::vector<void*> blocks(live);
  SRandom random;
  for (void*& block : blocks) block = allocate(random.size());
  for (auto _ : state) {
    uint32_t index = random.next() % static_cast<uint32_t>(live);
    release(blocks[index]);
    blocks[index] = allocate(random.size());
    benchmark::DoNotOptimize(blocks[index]);
  }
  for (void* block : blocks) release(block);
  if (std::find(blocks.begin(), blocks.end(), nullptr) != blocks.end()) state.SkipWithError("allocation failed");
}

void BM_CMallocFree(benchmark::State& state) {
  steadyState(state, [](int size) { return std::malloc(size); }, [](void* block) { std::free(block); });
}
BENCHMARK(BM_CMallocFree)->Arg(100)->Arg(10000)->Arg(100000);

void BM_Mem1HeapAllocFree(benchmark::State& state) {
  steadyState(state, [](int size) { return ourMalloc(size); }, [](void* block) { ourFree(block); });
}
BENCHMARK(BM_Mem1HeapAllocFree)->Arg(100)->Arg(10000)->Arg(100000);

void BM_Mem2HeapAllocFree(benchmark::State& state) {
  steadyState(state, [](int size) { return ourMalloc2(size); }, [](void* block) { ourFree(block); });
}
BENCHMARK(BM_Mem2HeapAllocFree)->Arg(100)->Arg(10000)->Arg(100000);

// The remote heap's table indexes at most 32,766 blocks, free ones included, so its
// largest steady state here is 20,000 live blocks rather than 100,000 (at 30,000 the
// free fragments use up the rest of the table and allocations are refused).
void BM_RemoteHeapAllocFree(benchmark::State& state) {
  static CRemoteHeap heap;
  heap.init(0x10000000ul, 64 << 20, 4, 32766);
  steadyState(
      state, [](int size) { return reinterpret_cast<void*>(heap.allocMemory(size)); },
      [](void* block) { heap.freeMemory(reinterpret_cast<unsigned long>(block)); });
  heap.kill();
}
BENCHMARK(BM_RemoteHeapAllocFree)->Arg(100)->Arg(10000)->Arg(20000);

}  // namespace
