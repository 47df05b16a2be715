// Event lookups on the hero's state machine (49 states, 49 events, 412 runs): the machine's
// run-length tables, searched as every event is posted, against a dense table of the same
// machine indexed by state and event number, which answers with one load. Both walk the
// same random sequence of (state, event) pairs drawn from the machine's own lists; compare
// the items-per-second counters.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>

#include "game/flow/SMTables.h"

namespace {

struct SLookup {
  EState state;
  EEvent event;
};

const int kLookupCount = 4096;

const std::vector<SLookup>& lookups() {
  static const std::vector<SLookup> pairs = [] {
    const SSM_Table& table = SM_Harvik::tables();
    std::mt19937 engine(53);
    std::uniform_int_distribution<int> state(0, table.nStateCount - 1), event(0, table.nEventCount - 1);
    std::vector<SLookup> drawn;
    for (int i = 0; i < kLookupCount; ++i)
      drawn.push_back({table.aeState[state(engine)], table.aeEvent[event(engine)]});
    return drawn;
  }();
  return pairs;
}

void BM_RunLengthTables(benchmark::State& state) {
  SM_Harvik machine;
  machine.vInitData();
  const std::vector<SLookup>& pairs = lookups();
  int sum = 0;
  for (auto _ : state) {
    for (const SLookup& lookup : pairs) {
      machine.m_eCurrentState = lookup.state;
      sum += machine.nGetFunctionIndex(lookup.event);
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * kLookupCount);
}

void BM_DenseTable(benchmark::State& state) {
  // Filled from the machine itself, so both answer the same.
  static int16_t dense[kStateCount][kEventCount];
  SM_Harvik machine;
  machine.vInitData();
  for (int s = 0; s < kStateCount; ++s)
    for (int e = 0; e < kEventCount; ++e) {
      machine.m_eCurrentState = static_cast<EState>(s);
      dense[s][e] = machine.nGetFunctionIndex(static_cast<EEvent>(e));
    }
  const std::vector<SLookup>& pairs = lookups();
  int sum = 0;
  for (auto _ : state) {
    for (const SLookup& lookup : pairs) sum += dense[lookup.state][lookup.event];
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * kLookupCount);
}

}  // namespace

BENCHMARK(BM_RunLengthTables);
BENCHMARK(BM_DenseTable);
