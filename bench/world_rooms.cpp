// Room lookups of the geometry set: the room of a point and the rooms of a box through the
// set's partition, over cube grids of 64 and 512 rooms, beside a scan of every room's box
// as the baseline. Points and boxes are drawn once, seeded, from a little beyond the grid.
#include "tests/world/SetLoadFixture.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <vector>

namespace {

const float kBenchCellSize = 16.0f;

struct SRoomBenchSet {
  std::unique_ptr<CPortalSet> set{new CPortalSet};
  std::vector<CVector> points;
};

SRoomBenchSet& roomBenchSet(int cells) {
  static SRoomBenchSet sets[2];
  SRoomBenchSet& bench = sets[cells == 4 ? 0 : 1];
  if (!bench.points.empty()) return bench;
  const SSetFixtureDesc desc = describeSetGrid(cells, kBenchCellSize);
  DynamicString error;
  if (!loadSetFixture(*bench.set, desc, writeSetFixture(desc), error)) return bench;
  std::mt19937 random(91);
  std::uniform_real_distribution<float> coordinate(-4.0f, cells * kBenchCellSize + 4.0f);
  for (int i = 0; i < 4096; ++i) {
    const float x = coordinate(random);
    const float y = coordinate(random);
    const float z = coordinate(random);
    bench.points.emplace_back(x, y, z);
  }
  return bench;
}

void BM_PointToRoomThroughThePartition(benchmark::State& state) {
  SRoomBenchSet& bench = roomBenchSet(static_cast<int>(state.range(0)));
  size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(bench.set->findRoomForPoint(bench.points[i]));
    i = (i + 1) & 4095;
  }
  state.SetItemsProcessed(state.iterations());
  state.counters["rooms"] = bench.set->getRoomCount();
}
BENCHMARK(BM_PointToRoomThroughThePartition)->Arg(4)->Arg(8);

void BM_PointToRoomByScanningBoxes(benchmark::State& state) {
  SRoomBenchSet& bench = roomBenchSet(static_cast<int>(state.range(0)));
  const CPortalSet& set = *bench.set;
  size_t i = 0;
  for (auto _ : state) {
    int found = -1;
    for (int r = 0; r < set.getRoomCount() && found < 0; ++r)
      if (set.getRoom(r)->m_oBoundingBox.codePoint(bench.points[i]) == 0) found = r;
    benchmark::DoNotOptimize(found);
    i = (i + 1) & 4095;
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PointToRoomByScanningBoxes)->Arg(4)->Arg(8);

void BM_BoxToRoomsThroughThePartition(benchmark::State& state) {
  SRoomBenchSet& bench = roomBenchSet(static_cast<int>(state.range(0)));
  const CVector half(6.0f, 6.0f, 6.0f);
  int rooms[64];
  size_t i = 0;
  for (auto _ : state) {
    const CBoundingBox3D box(bench.points[i] - half, bench.points[i] + half);
    benchmark::DoNotOptimize(bench.set->findRoomsForBoundingBox(box, rooms, 64));
    i = (i + 1) & 4095;
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_BoxToRoomsThroughThePartition)->Arg(4)->Arg(8);

}  // namespace
