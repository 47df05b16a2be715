// The frame cost of 200 live pickups homing on the hero: each frame every pickup turns
// toward him, speeds up, moves and tests its collect sphere, and its two effects are
// placed; the effect system's own frame runs after them. Beside it, the same homing steps
// over 200 plain points with Eigen's vectors (no actors, no effects, no sphere test): the
// floor of what the steering arithmetic alone costs. Compare "ns_per_pickup".
#include "effects/Lumivex.h"
#include "game/flow/Game.h"
#include "game/hero/Harvik.h"
#include "game/props/PickupKinds.h"
#include "game/ui/menus/MenuWrapper.h"

#include <benchmark/benchmark.h>

#ifdef GAME_BENCH_EIGEN
#include <Eigen/Core>
#endif

#include <cmath>
#include <vector>

namespace {

const int kHomingPickups = 200;
const float kHomingFrame = 1.0f / 30.0f;
const float kHomingRing = 300.0f;
// Frames between putting the pickups back on their ring, long before any arrives.
const int kHomingFramesPerLap = 1500;

bool startGameForPickupBench() {
  static const bool s_bStarted = gGame.init();
  return s_bStarted;
}

CVector ringPoint(int i) {
  const float angle = 6.2831853f * static_cast<float>(i) / static_cast<float>(kHomingPickups);
  return CVector(kHomingRing * std::sin(angle), 2.0f, kHomingRing * std::cos(angle));
}

void BM_PickupsHomingOnTheHero(benchmark::State& state) {
  if (!startGameForPickupBench()) {
    state.SkipWithError("the game did not start (build the disc target)");
    return;
  }
  gMenuController->exitMenuSystem();
  CHarvik* hero = new CHarvik;
  hero->setBoundingBox(CBoundingBox3D(CVector(-0.5f, 0.0f, -0.5f), CVector(0.5f, 2.0f, 0.5f)));
  gGame.addActorToList(hero);
  CActor* previousHero = gHeroList[0];
  gHeroList[0] = hero;
  std::vector<CPickup*> pickups;
  for (int i = 0; i < kHomingPickups; ++i) {
    CPickup* p = CPickup::poCreateOne(c_ePickup_Health, ringPoint(i), CVector(0, 0, 0), true);
    if (!p) {
      state.SkipWithError("a pickup could not be created");
      return;
    }
    p->process(kHomingFrame);
    pickups.push_back(p);
  }
  int frame = 0;
  for (auto _ : state) {
    for (CPickup* p : pickups) p->process(kHomingFrame);
    gLumivex.process(kHomingFrame, 0);
    if (++frame % kHomingFramesPerLap == 0) {
      state.PauseTiming();
      for (int i = 0; i < kHomingPickups; ++i) {
        const CVector at = ringPoint(i);
        pickups[i]->setPos(&at, nullptr);
      }
      state.ResumeTiming();
    }
  }
  int homing = 0;
  for (CPickup* p : pickups) homing += p->getPickupState() == c_ePickupState_Suck ? 1 : 0;
  state.counters["homing"] = homing;
  state.counters["ns_per_pickup"] = benchmark::Counter(static_cast<double>(state.iterations()) * kHomingPickups,
                                                       benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  for (CPickup* p : pickups) p->vStateChange(c_ePickupState_Done);
  gHeroList[0] = previousHero;
  gGame.removeActorFromList(hero);
  delete hero;
}
BENCHMARK(BM_PickupsHomingOnTheHero)->Unit(benchmark::kMicrosecond);

#ifdef GAME_BENCH_EIGEN
// The same steering: speed and turn rate grow and are capped, the direction steps toward
// the target by at most the turn, and the point moves by the speed or the distance left.
void BM_HomingStepsWithEigen(benchmark::State& state) {
  struct SPoint {
    Eigen::Vector3f position, velocity;
    float turn;
  };
  std::vector<SPoint> points(kHomingPickups);
  auto reset = [&] {
    for (int i = 0; i < kHomingPickups; ++i) {
      const CVector at = ringPoint(i);
      points[i] = {Eigen::Vector3f(at.x, at.y, at.z), Eigen::Vector3f(0, 0, 0), 5.0f};
    }
  };
  reset();
  const Eigen::Vector3f target(0.0f, 1.0f, 0.0f);
  int frame = 0;
  for (auto _ : state) {
    for (SPoint& p : points) {
      const float speed = std::fmin(std::fmax(p.velocity.norm() + 5.0f * kHomingFrame, 0.0f), 5.0f);
      p.turn = std::fmin(std::fmax(p.turn + 5.0f * kHomingFrame, 0.0f), 5.0f);
      const Eigen::Vector3f toTarget = target - p.position;
      const float distance = toTarget.norm();
      const Eigen::Vector3f want = distance > 0.0f ? Eigen::Vector3f(toTarget / distance) : Eigen::Vector3f::Zero();
      const float current = p.velocity.norm();
      const Eigen::Vector3f heading = current > 0.0f ? Eigen::Vector3f(p.velocity / current) : want;
      Eigen::Vector3f step = want - heading;
      const float stepLength = step.norm();
      const float maxStep = p.turn * kHomingFrame;
      if (stepLength > maxStep) step *= maxStep / stepLength;
      Eigen::Vector3f direction = heading + step;
      if (direction.norm() > 0.0f) direction.normalize();
      p.velocity = direction * speed;
      p.position += direction * std::fmin(speed * kHomingFrame, distance);
    }
    benchmark::DoNotOptimize(points.data());
    if (++frame % kHomingFramesPerLap == 0) {
      state.PauseTiming();
      reset();
      state.ResumeTiming();
    }
  }
  state.counters["ns_per_pickup"] = benchmark::Counter(static_cast<double>(state.iterations()) * kHomingPickups,
                                                       benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_HomingStepsWithEigen)->Unit(benchmark::kMicrosecond);
#endif

}  // namespace
