// The save file's CRC (polynomial 0x04C11DB7, most significant bit first, from 0, no final
// XOR) over a checkpoint-sized state, beside Boost's crc_optimal with the same parameters,
// which must agree with it, and zlib's crc32 (a different, reflected CRC) as a speed
// reference, in the same run. Bytes per second is the figure.
#include "game/flow/SaveFile.h"

#include <benchmark/benchmark.h>
#include <zlib.h>

#ifdef GAME_BENCH_BOOST_CRC
#include <boost/crc.hpp>
#endif

#include <cstdint>
#include <vector>

namespace {

// A full state buffer of mixed bytes, as a checkpoint of a level with many actors fills it.
const std::vector<uint8_t>& saveCrcState() {
  static std::vector<uint8_t> s_bytes = [] {
    std::vector<uint8_t> bytes(SSlot::kStateBytes);
    uint32_t state = 7;
    for (uint8_t& byte : bytes) {
      state = state * 1664525u + 1013904223u;
      byte = static_cast<uint8_t>(state >> 24);
    }
    return bytes;
  }();
  return s_bytes;
}

void BM_SaveStateCrc(benchmark::State& state) {
  const std::vector<uint8_t>& bytes = saveCrcState();
  for (auto _ : state) benchmark::DoNotOptimize(computeSaveStateCrc(bytes.data(), static_cast<int>(bytes.size())));
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(bytes.size()));
}
BENCHMARK(BM_SaveStateCrc);

#ifdef GAME_BENCH_BOOST_CRC
void BM_BoostCrcOptimal(benchmark::State& state) {
  const std::vector<uint8_t>& bytes = saveCrcState();
  boost::crc_optimal<32, 0x04C11DB7, 0, 0, false, false> check;
  check.process_bytes(bytes.data(), bytes.size());
  if (check.checksum() != computeSaveStateCrc(bytes.data(), static_cast<int>(bytes.size()))) {
    state.SkipWithError("the CRCs differ");
    return;
  }
  for (auto _ : state) {
    boost::crc_optimal<32, 0x04C11DB7, 0, 0, false, false> crc;
    crc.process_bytes(bytes.data(), bytes.size());
    benchmark::DoNotOptimize(crc.checksum());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(bytes.size()));
}
BENCHMARK(BM_BoostCrcOptimal);
#endif

void BM_ZlibCrc32(benchmark::State& state) {
  const std::vector<uint8_t>& bytes = saveCrcState();
  for (auto _ : state)
    benchmark::DoNotOptimize(crc32(0L, bytes.data(), static_cast<uInt>(bytes.size())));
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(bytes.size()));
}
BENCHMARK(BM_ZlibCrc32);

}  // namespace
