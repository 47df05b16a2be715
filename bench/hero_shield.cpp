// The hero's shield in the sample level's courtyard, with 10 and 100 actors standing within
// 30 feet of him (boxes that answer the sweep and take hits): the flight's sweep, one ray of
// 20 results through the crowd, sorted nearest first and walked (hits included), as each
// flying frame makes it; and the target scan of an aimed throw, every actor offered as a
// candidate, three of them marked, and the lists' frame with the stars' places. The effect
// system is not started, so no star is drawn: the scan's own bookkeeping is measured.
// "sweep" and "scan" are the times of one frame's work.
#include "bench/BenchCourtyard.h"
#include "core/ScratchMemory.h"
#include "game/flow/GameView.h"
#include "game/hero/Harvik.h"
#include "game/hero/Shield.h"
#include "world/PortalSet.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

namespace {

const float kShieldBenchDt = 1.0f / 30.0f;
const CVector kShieldBenchSpot = kBenchCourtOrigin + CVector(-10.0f, 0.0f, 0.0f);

// A standing box that the sweep meets and that takes every hit.
class CBenchShieldVictim : public CActor {
 public:
  CBenchShieldVictim() { m_nCreateStatus = kStateEnabled; }
  bool collideWithMe(CCollisionInfo& info) override { return collideWithMyBoundingBox(info); }
  bool getHurt(SDamageInfo&) override { return true; }
};

class CBenchShieldHero : public CHarvik {
 public:
  CBenchShieldHero() { m_nCreateStatus = kStateEnabled; }
};

class CBenchThrownShield : public CShield {
 public:
  CBenchThrownShield() { m_nCreateStatus = kStateEnabled; }
};

class CShieldBenchScene {
 public:
  explicit CShieldBenchScene(int nearby) {
    if (!gScratchMemory) initScratchMemory();
    m_corners = benchCourtyardCorners();
    DynamicString error;
    m_bReady = loadBenchCourtyard(gPortalSet, m_corners, error);
    m_poHero.reset(new CBenchShieldHero);
    m_poHero->setWorldPosition(kShieldBenchSpot);
    m_poShield.reset(new CBenchThrownShield);
    m_poShield->vSetOwner(m_poHero.get());
    const CVector start = kShieldBenchSpot + CVector(0.0f, 4.0f, 0.0f);
    m_poShield->setWorldPosition(start);
    m_poPreviousMain = gMainView;
    gMainView = &m_oView;
    // The crowd stands in rings round him, a few of them on the sweep's line.
    for (int i = 0; i < nearby; ++i) {
      const float a = 6.2831853f * static_cast<float>(i) / static_cast<float>(nearby);
      const float r = 4.0f + static_cast<float>(i % 7) * 4.0f;
      CBenchShieldVictim* victim = new CBenchShieldVictim;
      victim->setBoundingBox(CBoundingBox3D(CVector(-0.5f, 0.0f, -0.5f), CVector(0.5f, 6.0f, 0.5f)));
      const CVector at = kShieldBenchSpot + CVector(r * std::cos(a), 0.0f, r * std::sin(a));
      const CEulerAngles level(0.0f, 0.0f, 0.0f);
      victim->setPosEulerAngles(&at, &level);
      victim->setActorFlags(victim->getActorFlags() | CActorBase::kFlagCollides);
      victim->vSetGameActorFlagShieldTarget(true);
      victim->insertIntoBsp();
      m_victims.emplace_back(victim);
    }
  }
  ~CShieldBenchScene() {
    for (auto& victim : m_victims) victim->removeFromBsp();
    m_victims.clear();
    m_poShield.reset();
    m_poHero.reset();
    gMainView = m_poPreviousMain;
    gPortalSet.unloadRooms();
    gPortalSet.resetBsp();
  }
  bool ready() const { return m_bReady; }
  CBenchShieldHero& hero() { return *m_poHero; }
  CBenchThrownShield& shield() { return *m_poShield; }
  std::vector<std::unique_ptr<CBenchShieldVictim>>& victims() { return m_victims; }

 private:
  CGameView* m_poPreviousMain = nullptr;
  CGameView m_oView;
  std::vector<CVector> m_corners;
  std::unique_ptr<CBenchShieldHero> m_poHero;
  std::unique_ptr<CBenchThrownShield> m_poShield;
  std::vector<std::unique_ptr<CBenchShieldVictim>> m_victims;
  bool m_bReady = false;
};

// A fresh throw's sweep each frame (its ignore list empty again), across the courtyard
// through the crowd to the far wall.
void BM_ShieldSweep(benchmark::State& state) {
  CShieldBenchScene scene(static_cast<int>(state.range(0)));
  if (!scene.ready()) {
    state.SkipWithError("the courtyard did not load");
    return;
  }
  CBenchThrownShield& shield = scene.shield();
  const CVector from = kShieldBenchSpot + CVector(-25.0f, 4.0f, 0.5f);
  const CVector to = kShieldBenchSpot + CVector(40.0f, 4.0f, 0.5f);
  for (auto _ : state) {
    shield.vPrepareSweep();
    shield.m_eShieldState = c_eShieldState_Thrown;
    shield.m_vecVelocity = CVector(80.0f, 0.0f, 0.0f);
    benchmark::DoNotOptimize(shield.bProcessCollision(from, to, kShieldBenchDt));
  }
  state.counters["sweep"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_ShieldSweep)->Arg(10)->Arg(100);

// The aimed throw's frame as it runs while the list stays open: every actor nearby offered
// again (those listed already are turned away), three marked, the lists' frame.
void BM_ShieldTargetScan(benchmark::State& state) {
  CShieldBenchScene scene(static_cast<int>(state.range(0)));
  CBenchShieldHero& hero = scene.hero();
  CBenchThrownShield& shield = scene.shield();
  hero.m_bShieldFocus = true;
  hero.m_nFocusMax = hero.m_nFocusUsable = 3;
  for (auto _ : state) {
    for (auto& victim : scene.victims()) {
      shield.vAddPossibleTarget(victim.get(), false);
      if (shield.nGetMarkedCount() < 3) shield.nAddTarget(victim.get());
    }
    shield.processShieldTargets(kShieldBenchDt);
    benchmark::DoNotOptimize(shield.nGetPossibleCount());
  }
  hero.m_bShieldFocus = false;
  shield.vClearTargets();
  shield.processShieldTargets(0.0f);
  state.counters["scan"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_ShieldTargetScan)->Arg(10)->Arg(100);

}  // namespace
