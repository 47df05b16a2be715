// Room geometry streaming: the per-frame pass over a grid of 512 rooms (8 by 8 by 8 cells
// of 16 feet, each room seeing the rooms within two cells and next to its six
// neighbours) with every block it wants resident, so that a frame is the ranking, the
// distances and the choice that finds nothing to read; and the streaming heap's
// compaction in MB moved per second beside two peers doing the same relocation: a plain
// memmove of the same blocks over the same gaps, and mimalloc allocating each block anew
// and copying it. Each compaction round starts from the same heap: 256 blocks of 4 KB to
// 64 KB, every other one freed.
#include "core/GarbageHeap.h"
#include "core/Heap.h"
#include "core/String.h"
#include "game/flow/GameView.h"
#include "platform/AsyncIO.h"
#include "platform/Thread.h"
#include "sdk/dvd/DVDHost.h"
#include "tools/ModelWriter.h"
#include "tools/RoomStreamWriter.h"
#include "world/PortalSet.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <vector>

#if defined(GAME_BENCH_MIMALLOC)
#include <mimalloc.h>
#endif

namespace {

const int kStreamBenchCells = 8;
const float kStreamBenchCellSize = 16.0f;

int streamBenchRoom(int x, int y, int z) { return x + kStreamBenchCells * (y + kStreamBenchCells * z); }

struct SStreamBenchLevel {
  CGameView oView;
  bool bReady = false;
};

// The grid on the global set, its blocks in a set file on a disc of its own, streamed in
// until nothing is left to read.
SStreamBenchLevel& streamBenchLevel() {
  static SStreamBenchLevel level;
  if (level.bReady) return level;
  level.bReady = true;
  const std::string root = std::filesystem::temp_directory_path().string() + "/world_streaming_bench";
  std::filesystem::create_directories(root + "/sets");
  DVDHostSetRoot(root.c_str());
  initAsyncIO();
  DynamicString error;
  const int rooms = kStreamBenchCells * kStreamBenchCells * kStreamBenchCells;
  gPortalSet.setupRooms(rooms, 1, error);
  const Bytes packet = writePacketBlock(3);
  const Bytes block = writeRoomStreamBlock({packet}, {roomStreamTextureData(8192, 1)});
  Bytes file;
  gPortalSet.m_oBoundingBox.setToEmpty();
  for (int z = 0; z < kStreamBenchCells; ++z)
    for (int y = 0; y < kStreamBenchCells; ++y)
      for (int x = 0; x < kStreamBenchCells; ++x) {
        const int r = streamBenchRoom(x, y, z);
        CRoom& room = *gPortalSet.getRoom(r);
        std::snprintf(room.m_szName, sizeof room.m_szName, "cell%d", r);
        const CVector lo(x * kStreamBenchCellSize, y * kStreamBenchCellSize, z * kStreamBenchCellSize);
        room.m_oBoundingBox = CBoundingBox3D(lo, lo + CVector(kStreamBenchCellSize, kStreamBenchCellSize,
                                                              kStreamBenchCellSize));
        gPortalSet.m_oBoundingBox.add(room.m_oBoundingBox);
        room.m_nSimpleVisibility = 1;
        for (int dz = -2; dz <= 2; ++dz)
          for (int dy = -2; dy <= 2; ++dy)
            for (int dx = -2; dx <= 2; ++dx) {
              const int nx = x + dx, ny = y + dy, nz = z + dz;
              if ((dx | dy | dz) == 0 || nx < 0 || ny < 0 || nz < 0 || nx >= kStreamBenchCells ||
                  ny >= kStreamBenchCells || nz >= kStreamBenchCells)
                continue;
              const int other = streamBenchRoom(nx, ny, nz);
              room.addPvsLink(roomLink(other));
              if (std::abs(dx) + std::abs(dy) + std::abs(dz) == 1)
                room.m_anAdjacentRooms[room.m_nAdjacentRoomCount++] = other;
            }
        // The room owns its part: the set frees it with the room.
        room.m_aoRenderParts = new CRenderPart[1];
        CRenderPart& part = room.m_aoRenderParts[0];
        part.m_nType = kRenderPacketStatic;
        part.m_nDataLength = static_cast<int>(packet.size());
        part.m_nVertexCount = 3;
        part.m_nFaceCount = 1;
        room.m_nRenderPartCount = 1;
        room.m_oLightmap.m_oTexture.setName("stream_bench_lightmap");
        room.m_oLightmap.m_oFormat = SAPITextureFormat{17, 32, 64, 0, 0, 0.0f, 0};
        room.m_nStreamDataOffset = static_cast<int32_t>(file.size());
        room.m_nStreamDataSize = static_cast<int32_t>(block.size());
        file.insert(file.end(), block.begin(), block.end());
      }
  std::ofstream(root + "/sets/streambench.bst", std::ios::binary)
      .write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
  std::snprintf(gPortalSet.m_szSetName, sizeof gPortalSet.m_szSetName, "%s", "streambench");
  gPortalSet.initStreamingHeap(rooms * static_cast<int>(block.size()), error);
  gPortalSet.checkStreamingHeap(error);
  level.oView.reset();
  level.oView.m_afWindow[2] = 640.0f;
  level.oView.m_afWindow[3] = 480.0f;
  level.oView.m_vPosition = level.oView.m_vVisibilityPosition = CVector(60.0f, 60.0f, 60.0f);
  gGameViewList[0] = &level.oView;
  gGameViewCount = 1;
  gPortalSet.m_bStreamingRestart = true;
  for (int i = 0; i < 100000; ++i) {
    gPortalSet.processStreamingGeometry(false);
    if (gPortalSet.getCurrentStreamingRoom() < 0 && i > 0) break;
    sleepThread(0.0002);
  }
  return level;
}

void BM_StreamingPassWithEverythingResident(benchmark::State& state) {
  streamBenchLevel();
  int resident = 0;
  for (int r = 0; r < gPortalSet.getRoomCount(); ++r) resident += gPortalSet.getRoom(r)->m_bResident ? 1 : 0;
  for (auto _ : state) gPortalSet.processStreamingGeometry(false);
  state.counters["rooms"] = gPortalSet.getRoomCount();
  state.counters["resident"] = resident;
  state.counters["streaming list"] = gPortalSet.m_nStreamingListCount;
}
BENCHMARK(BM_StreamingPassWithEverythingResident)->Unit(benchmark::kMicrosecond);

// Compaction --------------------------------------------------------------------------------

const int kCompactBenchBlocks = 256;

// The same sizes every round: 4 KB to 64 KB in 64-byte steps.
std::vector<int> compactBenchSizes() {
  std::vector<int> sizes;
  uint32_t seed = 2463534242u;
  for (int i = 0; i < kCompactBenchBlocks; ++i) {
    seed ^= seed << 13;
    seed ^= seed >> 17;
    seed ^= seed << 5;
    sizes.push_back(4096 + static_cast<int>(seed % (61440 / 64)) * 64);
  }
  return sizes;
}

// The bytes a round moves: every kept block after the first gap.
int64_t compactBenchMovedBytes(const std::vector<int>& sizes) {
  int64_t moved = 0;
  for (int i = 1; i < kCompactBenchBlocks; i += 2) moved += sizes[static_cast<size_t>(i)];
  return moved;
}

void reportCompactionRate(benchmark::State& state, int64_t movedPerRound) {
  state.SetBytesProcessed(state.iterations() * movedPerRound);
  state.counters["MB moved per round"] = static_cast<double>(movedPerRound) / 1048576.0;
}

void countCompactionMove(unsigned long, unsigned long) {}

void BM_CompactionGarbageHeap(benchmark::State& state) {
  const std::vector<int> sizes = compactBenchSizes();
  int total = 0;
  for (int size : sizes) total += size;
  uint8_t* memory = static_cast<uint8_t*>(std::aligned_alloc(64, static_cast<size_t>(total) + 64));
  std::memset(memory, 1, static_cast<size_t>(total) + 64);
  CGarbageHeap heap;
  std::vector<unsigned long> blocks(kCompactBenchBlocks);
  for (auto _ : state) {
    state.PauseTiming();
    heap.init(reinterpret_cast<unsigned long>(memory), total + 64, 64, 512, 0);
    for (int i = 0; i < kCompactBenchBlocks; ++i) blocks[static_cast<size_t>(i)] = heap.allocMemory(sizes[static_cast<size_t>(i)]);
    for (int i = 0; i < kCompactBenchBlocks; i += 2) heap.freeMemory(blocks[static_cast<size_t>(i)]);
    state.ResumeTiming();
    heap.garbageCollect(countCompactionMove);
  }
  heap.kill();
  std::free(memory);
  reportCompactionRate(state, compactBenchMovedBytes(sizes));
}
BENCHMARK(BM_CompactionGarbageHeap)->Unit(benchmark::kMicrosecond);

// The peer: the same blocks slid down over the same gaps with memmove.
void BM_CompactionPlainMemmove(benchmark::State& state) {
  const std::vector<int> sizes = compactBenchSizes();
  int total = 0;
  for (int size : sizes) total += size;
  uint8_t* memory = static_cast<uint8_t*>(std::aligned_alloc(64, static_cast<size_t>(total) + 64));
  std::memset(memory, 1, static_cast<size_t>(total) + 64);
  for (auto _ : state) {
    int from = 0, to = 0;
    for (int i = 0; i < kCompactBenchBlocks; ++i) {
      const int size = sizes[static_cast<size_t>(i)];
      if (i % 2 == 1) {
        std::memmove(memory + to, memory + from, static_cast<size_t>(size));
        to += size;
      }
      from += size;
    }
    benchmark::DoNotOptimize(memory);
  }
  std::free(memory);
  reportCompactionRate(state, compactBenchMovedBytes(sizes));
}
BENCHMARK(BM_CompactionPlainMemmove)->Unit(benchmark::kMicrosecond);

#if defined(GAME_BENCH_MIMALLOC)
// The peer: each kept block moved by allocating it anew with mimalloc and copying it.
void BM_CompactionMimallocRelocate(benchmark::State& state) {
  const std::vector<int> sizes = compactBenchSizes();
  std::vector<void*> blocks(kCompactBenchBlocks, nullptr);
  for (auto _ : state) {
    state.PauseTiming();
    for (int i = 1; i < kCompactBenchBlocks; i += 2) {
      blocks[static_cast<size_t>(i)] = mi_malloc(static_cast<size_t>(sizes[static_cast<size_t>(i)]));
      std::memset(blocks[static_cast<size_t>(i)], 1, static_cast<size_t>(sizes[static_cast<size_t>(i)]));
    }
    state.ResumeTiming();
    for (int i = 1; i < kCompactBenchBlocks; i += 2) {
      void* moved = mi_malloc(static_cast<size_t>(sizes[static_cast<size_t>(i)]));
      std::memcpy(moved, blocks[static_cast<size_t>(i)], static_cast<size_t>(sizes[static_cast<size_t>(i)]));
      mi_free(blocks[static_cast<size_t>(i)]);
      blocks[static_cast<size_t>(i)] = moved;
    }
    state.PauseTiming();
    for (int i = 1; i < kCompactBenchBlocks; i += 2) mi_free(blocks[static_cast<size_t>(i)]);
    state.ResumeTiming();
  }
  reportCompactionRate(state, compactBenchMovedBytes(sizes));
}
BENCHMARK(BM_CompactionMimallocRelocate)->Unit(benchmark::kMicrosecond);
#endif

}  // namespace
