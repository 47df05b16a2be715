// The effect manager and effect variables: starts (with a kill to keep the pool level) per
// second by name among 256 cached definitions while 255 instances live, and the time of one
// value from each variable kind; the standard library's generator and distributions draw
// the same kinds of random values as the peer.
#include "core/math/MathUtil.h"
#include "effects/Lumivex.h"
#include "effects/LumivexVariables.h"
#include "io/MemoryStream.h"
#include "tools/EffectWriter.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

void benchEffectStarts(benchmark::State& state) {
  gLumivex.init();
  const Bytes bytes = writeEffectFile(SLxbEffect());
  std::vector<std::string> names;
  for (int i = 0; i < kLumivexMaxCachedEffects; ++i) {
    names.push_back("effect" + std::to_string(i));
    const std::string& name = names.back();
    CInStreamMemory stream(bytes.data(), static_cast<int>(bytes.size()));
    CLumivex::packageHandler_lxa(0, name.c_str(), stream);
    gLumivex.cacheEffectUngracefully(name.c_str());
  }
  for (int i = 0; i < kLumivexMaxInstances - 1; ++i) gLumivex.startEffect("effect0", 0, true);
  int n = 0;
  for (auto _ : state) {
    const LumivexHandle handle = gLumivex.startEffect(names[n++ & 255].c_str(), 0, true);
    benchmark::DoNotOptimize(handle);
    gLumivex.killEffect(handle);
  }
  state.SetItemsProcessed(state.iterations());
  gLumivex.kill();
}
BENCHMARK(benchEffectStarts);

// One variable of each code, with its constructor's values.
void benchVariableGet(benchmark::State& state) {
  const int type = static_cast<int>(state.range(0));
  std::unique_ptr<CLumivexVariable> variable(createLumivexVariable(type));
  gRandomNumber = 12345;
  float t = 0.0f;
  for (auto _ : state) {
    t += 0.01f;
    switch (variable->getCategory()) {
      case kLumivexCategoryFloat: benchmark::DoNotOptimize(static_cast<CFloatBase*>(variable.get())->get(t, nullptr)); break;
      case kLumivexCategoryVector: benchmark::DoNotOptimize(static_cast<CVectorBase*>(variable.get())->get(t, nullptr)); break;
      case kLumivexCategoryOrient:
        benchmark::DoNotOptimize(static_cast<COrientBase*>(variable.get())->getAsMatrix(t, nullptr));
        break;
      default: benchmark::DoNotOptimize(static_cast<CColorBase*>(variable.get())->get(t, nullptr)); break;
    }
  }
  state.SetLabel(std::to_string(type));
}
BENCHMARK(benchVariableGet)->DenseRange(2, 11)->DenseRange(13, 21)->DenseRange(23, 26)->DenseRange(28, 34);

// The peer: a uniform and a normal draw from the standard library.
void benchPeerUniform(benchmark::State& state) {
  std::minstd_rand generator(12345);
  std::uniform_real_distribution<float> uniform(2.0f, 5.0f);
  for (auto _ : state) benchmark::DoNotOptimize(uniform(generator));
}
BENCHMARK(benchPeerUniform);

void benchPeerGaussian(benchmark::State& state) {
  std::minstd_rand generator(12345);
  std::normal_distribution<float> normal(0.0f, 1.0f);
  for (auto _ : state) benchmark::DoNotOptimize(normal(generator));
}
BENCHMARK(benchPeerGaussian);

}  // namespace
