// The kit's memory: the static allocator over the program's arenas, the heaps above it
// with their limits and reports, and the memory system's start and end.
#include "kits/vectorui/GFxHost.h"
#include "kits/vectorui/GSysAllocStatic.h"
#include "kits/vectorui/GSystem.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

TEST(VuiStaticAllocator, ServesBothArenasMergesWhatComesBackAndRefusesWhatIsNotItsOwn) {
  std::vector<uint8_t> first(1024 + 16), second(512 + 16);
  GSysAllocStatic alloc(first.data(), 1024, second.data(), 512);
  EXPECT_GE(alloc.GetTotalSpace(), 1024u + 512u - 64u);
  void* a = alloc.Alloc(100, 16);
  void* b = alloc.Alloc(100, 64);
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(a) % 16, 0u);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(b) % 64, 0u);
  EXPECT_EQ(alloc.GetUsedSpace(), 224u) << "blocks in 16-byte granules";
  std::memset(a, 1, 100);
  std::memset(b, 2, 100);
  // Larger than either arena's room: refused, never split across them.
  EXPECT_EQ(alloc.Alloc(1200, 16), nullptr);
  EXPECT_TRUE(alloc.ReallocInPlace(a, 100, 60, 16)) << "shrinking always works";
  EXPECT_EQ(alloc.GetUsedSpace(), 176u);
  EXPECT_TRUE(alloc.Free(a, 60, 16));
  EXPECT_FALSE(alloc.Free(a, 60, 16)) << "a block given back twice";
  int outside = 0;
  EXPECT_FALSE(alloc.Free(&outside, 16, 16)) << "not from the arenas";
  EXPECT_TRUE(alloc.Free(b, 100, 64));
  EXPECT_EQ(alloc.GetUsedSpace(), 0u);
  // Everything came back together: the first arena is one block again.
  EXPECT_GE(alloc.GetLargestFreeBlock(), 1024u - 16u);
  void* whole = alloc.Alloc(alloc.GetLargestFreeBlock(), 16);
  ASSERT_NE(whole, nullptr);
  EXPECT_TRUE(alloc.Free(whole, alloc.GetUsedSpace(), 16));
  // Growing in place takes the free space right after the block.
  void* grow = alloc.Alloc(32, 16);
  void* next = alloc.Alloc(32, 16);
  EXPECT_FALSE(alloc.ReallocInPlace(grow, 32, 64, 16)) << "its neighbour is in use";
  EXPECT_TRUE(alloc.Free(next, 32, 16));
  EXPECT_TRUE(alloc.ReallocInPlace(grow, 32, 64, 16));
  EXPECT_EQ(alloc.GetUsedSpace(), 64u);
  EXPECT_TRUE(alloc.Free(grow, 64, 16));
}

TEST(VuiHeaps, ChildHeapsKeepLimitsReportAndGoWhenTheirLastBlockDoes) {
  GFxHostClearSystemReports();
  std::vector<uint8_t> arena(64 << 10);
  GSysAllocStatic alloc(arena.data(), arena.size());
  ASSERT_TRUE(GSystem::Init(GMemoryHeap::HeapDesc(), &alloc));
  GMemoryHeap* global = GMemory::GetGlobalHeap();
  ASSERT_NE(global, nullptr);
  GMemoryHeap::HeapDesc limited;
  limited.Limit = 1024;
  GMemoryHeap* child = global->CreateHeap("Limited", limited);
  ASSERT_NE(child, nullptr);
  void* kept = child->Alloc(512, 16, "kept");
  ASSERT_NE(kept, nullptr);
  EXPECT_EQ(GMemoryHeap::GetHeapOfBlock(kept), child);
  EXPECT_EQ(child->Alloc(600, 16), nullptr) << "over the heap's limit";
  void* aligned = child->Alloc(8, 256);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(aligned) % 256, 0u);
  GMemoryHeap::Free(aligned);
  EXPECT_EQ(child->ReleaseCachedMem(), 0u);
  char report[512];
  global->MemReport(report, sizeof report, GMemoryHeap::MemReportFull);
  EXPECT_NE(std::strstr(report, "Global: 0 bytes in 0 blocks"), nullptr) << report;
  EXPECT_NE(std::strstr(report, "  Limited: "), nullptr) << report;
  EXPECT_NE(std::strstr(report, "512 bytes (kept)"), nullptr) << report;
  // Released by its owner, the heap lives while its block does.
  child->Release();
  EXPECT_GT(global->GetTotalUsedSpace(), 0u);
  GMemoryHeap::Free(kept);
  EXPECT_EQ(global->GetTotalUsedSpace(), 0u);
  // A block left at shut-down keeps the heap for its report, which is its last act.
  void* leaked = GMemory::Alloc(40, "left behind");
  ASSERT_NE(leaked, nullptr);
  GSystem::Destroy();
  EXPECT_FALSE(GSystem::IsInitialized());
  ASSERT_EQ(GMemory::GetGlobalHeap(), global);
  EXPECT_EQ(GMemory::Alloc(8), nullptr) << "nothing new after the shut-down";
  EXPECT_TRUE(global->DumpMemoryLeaks());
  EXPECT_EQ(GFxHostSystemReports(), std::vector<std::string>{"GMemoryHeap 'Global': leaked 40 bytes (left behind)"});
  EXPECT_EQ(GMemory::GetGlobalHeap(), nullptr);
  GFxHostClearSystemReports();
  // The program's arena goes back to it as a whole; a new start is clean.
  GSysAllocStatic fresh(arena.data(), arena.size());
  ASSERT_TRUE(GSystem::Init(GMemoryHeap::HeapDesc(), &fresh));
  GSystem::Destroy();
  EXPECT_EQ(fresh.GetUsedSpace(), 0u);
}

}  // namespace
