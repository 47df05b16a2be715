// The vector-UI glue's asset cache and the kit's movie inflation beside their peers.
//
// getAssetCache finds a name among 200 entries by a case-blind walk, as the glue keeps it;
// the peers are std::unordered_map and Abseil's flat_hash_map keyed by the lower-cased
// name, each lookup lowering its name first (the cache's names match in any case). The
// kit inflates a compressed movie through zlib with its own heap as zlib's allocator;
// libdeflate inflates the same stream into a buffer made beforehand.
#include "game/ui/menus/ScaleformGFx.h"
#include "kits/vectorui/GSysAllocStatic.h"
#include "kits/vectorui/GSystem.h"
#include "kits/vectorui/VectorMovieReader.h"
#include "tools/VectorMovieWriter.h"

#include <benchmark/benchmark.h>

#include <cctype>
#include <string>
#include <unordered_map>
#include <vector>

#ifdef GAME_BENCH_ABSL
#include <absl/container/flat_hash_map.h>
#endif
#ifdef GAME_BENCH_LIBDEFLATE
#include <libdeflate.h>
#endif

namespace {

struct SBenchAsset {
  void* poData;
  unsigned nSize;
};

std::string benchAssetName(int i) { return "flash\\InGame\\controls\\Control" + std::to_string(i) + "_Image.gfx"; }

std::string benchLower(const std::string& name) {
  std::string lower = name;
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return lower;
}

// The cache full, as a level with every HUD control leaves it.
void fillBenchAssetCache() {
  static bool s_bFilled = false;
  if (s_bFilled) return;
  s_bFilled = true;
  for (int i = 0; i < kScaleformAssetCacheEntries; ++i) CScaleformGFx::addAssetCache(benchAssetName(i).c_str());
}

// The names looked for: entries spread over the cache (hits) or names it lacks (misses),
// written in another case as the callers may.
std::vector<std::string> benchQueries(bool bHits) {
  std::vector<std::string> names;
  for (int i = 0; i < 16; ++i) {
    const std::string name = bHits ? benchAssetName(i * 12 + 5) : benchAssetName(1000 + i);
    std::string upper = name;
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    names.push_back(upper);
  }
  return names;
}

void BM_GetAssetCache(benchmark::State& state) {
  fillBenchAssetCache();
  const std::vector<std::string> names = benchQueries(state.range(0) != 0);
  size_t next = 0;
  for (auto _ : state) {
    void* data = nullptr;
    unsigned size = 0;
    benchmark::DoNotOptimize(CScaleformGFx::getAssetCache(names[next].c_str(), &data, &size));
    next = (next + 1) % names.size();
  }
}
BENCHMARK(BM_GetAssetCache)->ArgName("hit")->Arg(1)->Arg(0);

template <class Map>
void benchMapLookup(benchmark::State& state) {
  Map map;
  for (int i = 0; i < kScaleformAssetCacheEntries; ++i) map[benchLower(benchAssetName(i))] = SBenchAsset{nullptr, 0};
  const std::vector<std::string> names = benchQueries(state.range(0) != 0);
  size_t next = 0;
  for (auto _ : state) {
    auto found = map.find(benchLower(names[next]));
    benchmark::DoNotOptimize(found != map.end());
    next = (next + 1) % names.size();
  }
}

void BM_UnorderedMap(benchmark::State& state) { benchMapLookup<std::unordered_map<std::string, SBenchAsset>>(state); }
BENCHMARK(BM_UnorderedMap)->ArgName("hit")->Arg(1)->Arg(0);

#ifdef GAME_BENCH_ABSL
void BM_FlatHashMap(benchmark::State& state) { benchMapLookup<absl::flat_hash_map<std::string, SBenchAsset>>(state); }
BENCHMARK(BM_FlatHashMap)->ArgName("hit")->Arg(1)->Arg(0);
#endif

// A compressed movie: the game's two fonts and a tree of clips (its inflated size in the
// counters).
const Bytes& benchCompressedMovie(size_t& bodySize) {
  static Bytes s_file;
  static size_t s_nBody = 0;
  if (s_file.empty()) {
    SVmMovie movie;
    movie.bCompressed = true;
    movie.oFonts = {makeVectorFont("Folio Std Bold Condensed", "folio"), makeVectorFont("Stencil", "stencil")};
    movie.oDefs.resize(2);
    movie.oDefs[1].szName = "row";
    movie.oDefs[1].oItems.resize(8);
    for (int i = 0; i < 120; ++i) {
      SVmChild child;
      child.szName = "row" + std::to_string(i);
      child.szDefinition = "row";
      child.y = static_cast<float>(i * 4);
      movie.oDefs[0].oChildren.push_back(child);
    }
    s_file = writeVectorMovie(movie);
    movie.bCompressed = false;
    s_nBody = writeVectorMovie(movie).size() - 4;
  }
  bodySize = s_nBody;
  return s_file;
}

void BM_KitInflate(benchmark::State& state) {
  static std::vector<uint8_t> s_arena(8u << 20);
  GSysAllocStatic alloc(s_arena.data(), s_arena.size());
  GSystem::Init(GMemoryHeap::HeapDesc(), &alloc);
  size_t bodySize = 0;
  const Bytes& file = benchCompressedMovie(bodySize);
  char reason[160];
  for (auto _ : state) {
    const UByte* body = nullptr;
    UPInt size = 0;
    bool bOwned = false;
    if (!vuiUnpackMovieFile(file.data(), file.size(), true, GMemory::GetGlobalHeap(), body, size, bOwned, reason,
                            sizeof reason))
      state.SkipWithError(reason);
    benchmark::DoNotOptimize(body);
    GMemoryHeap::Free(const_cast<UByte*>(body));
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bodySize));
  state.counters["body_bytes"] = static_cast<double>(bodySize);
  GSystem::Destroy();
}
BENCHMARK(BM_KitInflate);

#ifdef GAME_BENCH_LIBDEFLATE
void BM_LibdeflateInflate(benchmark::State& state) {
  size_t bodySize = 0;
  const Bytes& file = benchCompressedMovie(bodySize);
  std::vector<uint8_t> out(bodySize);
  libdeflate_decompressor* decompressor = libdeflate_alloc_decompressor();
  for (auto _ : state) {
    size_t produced = 0;
    if (libdeflate_zlib_decompress(decompressor, file.data() + 8, file.size() - 8, out.data(), out.size(),
                                   &produced) != LIBDEFLATE_SUCCESS)
      state.SkipWithError("libdeflate refused the stream");
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bodySize));
  libdeflate_free_decompressor(decompressor);
}
BENCHMARK(BM_LibdeflateInflate);
#endif

}  // namespace
