// Particles: frames of a particle system of 1,000 to 20,000 live particles (emitted at the
// rate that keeps the count level, moved by gravity and drag, recoloured and resized over
// their lives, and killed at the end of their lifetimes), with and without ordered
// removal; quad vertices through the lit quad builder; and the renderer's depth sort
// beside Boost's pdqsort on the same keys.
#include "core/math/MathUtil.h"
#include "effects/LumivexEffect.h"
#include "effects/LumivexVariables.h"
#include "effects/ParticleEmitters.h"
#include "effects/ParticleInitialModules.h"
#include "effects/ParticleMotionModules.h"
#include "effects/QuadList.h"
#include "effects/QuadRenderer.h"
#include "render/Mini3D.h"
#include "tests/render/RecordingBackEnd.h"

#include <benchmark/benchmark.h>

#ifdef GAME_BENCH_PDQSORT
#include <boost/sort/pdqsort/pdqsort.hpp>
#endif

#include <vector>

namespace {

// Takes the next free slot of the effect's module table for a new module, whose index is that
// slot, and, given a system, also adds it to that system's children, which so keep the order of
// the calls. The particle system itself is made with a null parent and hung on the effect's own
// child list by the caller.
template <class T>
T* benchParticleModule(CEffect& effect, CParticleSystem* system) {
  T* module = new T;
  module->m_effect = &effect;
  module->m_index = effect.m_moduleCount;
  effect.m_modules[effect.m_moduleCount++] = module;
  if (system) {
    module->m_parent = system;
    system->m_children[system->m_childCount++] = module;
  }
  return module;
}

void benchParticleFrames(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  const bool keepOrder = state.range(1) != 0;
  // A fixed seed, so that each run starts from the same point of the random sequence.
  gRandomNumber = 777;
  CFloatRange lifetime;
  lifetime.m_min = 0.5f;
  lifetime.m_max = 1.5f;
  // Lifetimes run from 0.5 to 1.5 seconds, 1 second on average, so emitting count particles a
  // second keeps about count alive: 5,000 a second for 1 second is 5,000.
  CFloatConstant rate(static_cast<float>(count)), drag(0.5f);
  CVectorConstant gravity(CVector(0.0f, -9.8f, 0.0f));
  {
    // The modules hold the addresses of the range and constants above, so the effect lives in an
    // inner scope and goes before them.
    CEffect effect;
    CParticleSystem* system = benchParticleModule<CParticleSystem>(effect, nullptr);
    effect.m_children[effect.m_childCount++] = system;
    CEmitterModule* emitter = benchParticleModule<CEmitterModule>(effect, system);
    emitter->m_rate = &rate;
    emitter->m_velocityFromNormal = false;
    benchParticleModule<CLifetimeModule>(effect, system)->m_lifetime = &lifetime;
    benchParticleModule<CAccelerationModule>(effect, system)->m_acceleration = &gravity;
    benchParticleModule<CDragModule>(effect, system)->m_drag = &drag;
    CKeyFramedARGB::SKey keys[2] = {{0, 1, 1, 1, 1}, {1, 0, 1, 0.5f, 0}};
    benchParticleModule<CColorModule>(effect, system)->m_track.setKeys(1, keys, 2);
    benchParticleModule<CSizeMultiplierModule>(effect, system);
    // The ordered run carries one module more, whose hook mask asks for the order to be kept.
    if (keepOrder) benchParticleModule<CParticleSystemModule>(effect, system)->m_hookMask = kParticleHookKeepOrder;
    CEffectInstance instance;
    instance.m_useEffectHeap = false;
    // Called once the module table is complete; the instance then needs its effect and state
    // before it is set up.
    effect.cache();
    instance.m_effect = &effect;
    instance.m_state = INSTANCE_ACTIVE;
    effect.setupEffectInstance(&instance);
    const float dt = 1.0f / 30.0f;
    // Longer than the longest lifetime of 1.5 seconds, so the first frame's particles are gone and
    // deaths balance births before the timing starts.
    for (int i = 0; i < 60; ++i) {  // two seconds: the count settles near its level
      instance.m_age += dt;
      system->process(dt, &instance);
    }
    for (auto _ : state) {
      instance.m_age += dt;
      system->process(dt, &instance);
    }
    // The count after the last frame stands for every frame. With 5,000 alive and 0.1 ms a frame,
    // each frame adds 5 and the rate reads 50,000 per ms.
    state.counters["particles/ms"] = benchmark::Counter(static_cast<double>(state.iterations()) * system->getParticleCount(&instance) / 1000.0,
                                                        benchmark::Counter::kIsRate);
  }
}
BENCHMARK(benchParticleFrames)->ArgsProduct({{1000, 5000, 20000}, {0, 1}});

void benchQuadVertices(benchmark::State& state) {
  CMini3D::init();
  CRecordingBackEnd::install();
  CRecordingBackEnd::keep() = false;
  CMini3D::setValidStates();
  const int quads = 20000;
  for (auto _ : state) {
    // Made anew each round, so the time includes setting up the builder and finishing it as well
    // as the vertices.
    CQuadBuilder3 builder(quads);
    for (int i = 0; i < quads; ++i) {
      const float x = static_cast<float>(i);
      for (int k = 0; k < 4; ++k) {
        SD3DLVertex* v = builder.vertex(k);
        v->m_vPosition = CVector(x + k, 1.0f, 2.0f);
        v->m_fRhw = 0.0f;
        v->m_nDiffuse = 0xFFFFFFFFu;
        v->m_nSpecular = 0;
        // The corners go round the texture: (0,0), (0,1), (1,1), (1,0) for k from 0 to 3.
        v->m_fU = k < 2 ? 0.0f : 1.0f;
        v->m_fV = k == 0 || k == 3 ? 0.0f : 1.0f;
      }
      builder.end(kQuadEndKeep);
    }
    builder.allDone();
    // Keeps the draw call count bounded however many rounds are run.
    if (CMini3D::stats.m_nDrawCalls > 100000) CMini3D::stats.reset();
  }
  state.counters["vertices/ms"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * quads * 4 / 1000.0, benchmark::Counter::kIsRate);
  CRecordingBackEnd::keep() = true;
  CRecordingBackEnd::remove();
}
BENCHMARK(benchQuadVertices);

// The same 20,000 camera depths each round, back to front.
std::vector<SParticleDepth> benchDepthKeys() {
  std::vector<SParticleDepth> keys(20000);
  // Reseeded on each call, so both sorts get identical keys.
  gRandomNumber = 4242;
  for (int i = 0; i < 20000; ++i) keys[i] = {fRand(1.0f, 200.0f), i};
  return keys;
}

void benchDepthSortOurs(benchmark::State& state) {
  const std::vector<SParticleDepth> keys = benchDepthKeys();
  std::vector<SParticleDepth> work;
  for (auto _ : state) {
    // The sort works in place, so the shuffled keys are copied back each round; without this,
    // later rounds would sort sorted input. The copy is timed here and in the peer alike.
    work = keys;
    sortParticleDepths(work.data(), static_cast<int>(work.size()), true);
    benchmark::DoNotOptimize(work.data());
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(keys.size()));
}
BENCHMARK(benchDepthSortOurs);

#ifdef GAME_BENCH_PDQSORT
void benchDepthSortPdqsort(benchmark::State& state) {
  const std::vector<SParticleDepth> keys = benchDepthKeys();
  std::vector<SParticleDepth> work;
  for (auto _ : state) {
    work = keys;
    boost::sort::pdqsort(work.begin(), work.end(), [](const SParticleDepth& a, const SParticleDepth& b) {
      // Farthest first, equal depths by lower index, which leaves a single valid order though
      // pdqsort is not stable: depths and indices {5,2}, {9,0}, {5,1} become {9,0}, {5,1}, {5,2}.
      return a.m_depth > b.m_depth || (a.m_depth == b.m_depth && a.m_index < b.m_index);
    });
    benchmark::DoNotOptimize(work.data());
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(keys.size()));
}
BENCHMARK(benchDepthSortPdqsort);
#endif

}  // namespace
