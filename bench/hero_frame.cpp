// The hero's frame in the sample level's courtyard, a frame at a time, with 0, 50 and 200
// characters standing round him (within 30 feet, in the level's actor list where anything
// that looks for actors finds them): his whole frame (process) with his shield on his arm,
// his controls reading a stick pushed half-way, and his camera and music choice. Beside it,
// his state machine's events per second: a walk, run, idle, block and unblock cycle through
// the machine's table, each event a change of state with its exit and set-up, and events
// his current state refuses. "hero_frame" is the time of one hero-frame.
#include "bench/BenchCourtyard.h"
#include "core/ScratchMemory.h"
#include "core/StrList.h"
#include "game/flow/Game.h"
#include "game/flow/GameView.h"
#include "game/hero/Harvik.h"
#include "platform/input/ControlInstance.h"
#include "platform/input/Controller.h"
#include "tests/game/actors/GamepadSetup.h"
#include "world/PortalSet.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

namespace {

const float kHeroBenchDt = 1.0f / 30.0f;
const CVector kHeroBenchSpot = kBenchCourtOrigin + CVector(-10.0f, 0.0f, 0.0f);

// A shield that stays on his arm: the frame then has no shield to spawn.
class CBenchShield : public CShield {
 public:
  CBenchShield() { m_nCreateStatus = kStateEnabled; }
};

class CBenchHero : public CHarvik {
 public:
  CBenchHero() { m_nCreateStatus = kStateEnabled; }
};

// The courtyard, the game with controller 0 mapped to the hero's stick, the hero and the
// characters round him.
class CHeroBenchScene {
 public:
  explicit CHeroBenchScene(int nearby) {
    if (!gScratchMemory) initScratchMemory();
    m_oPad.begin();
    m_oPad.mapAxis(eControlCharacterX, 0);
    m_oPad.mapAxis(eControlCharacterZ, 1);
    gController[0].m_fAxes[1] = -0.5f;

    m_corners = benchCourtyardCorners();
    DynamicString error;
    m_bReady = loadBenchCourtyard(gPortalSet, m_corners, error);

    m_poHero.reset(new CBenchHero);
    m_poHero->setWorldPosition(kHeroBenchSpot);
    m_poHero->m_nLocalPlayerIndex = 0;
    m_poHero->bGamepadTakeControl();
    m_poHero->m_poView = &m_oView;
    m_poShield.reset(new CBenchShield);
    m_poShield->bSetAttachMode(CShield::c_eAttachMode_LeftArm);
    m_poHero->m_hShield = CEntityHandle<CShield>(m_poShield.get());
    // His machine as his set-up leaves it, standing idle.
    SM* machine = m_poHero->poGetSM();
    CStrList warnings;
    machine->setup(error, warnings);
    machine->m_pOwner = m_poHero.get();
    m_poHero->m_fHealth = m_poHero->m_fHealthMax = 1000.0f;
    machine->vUpdate(0.0f);
    machine->s(S_IDLE);
    m_poPreviousMain = gMainView;
    gMainView = &m_oView;
    for (int i = 0; i < nearby; ++i) {
      const float a = 6.2831853f * static_cast<float>(i) / static_cast<float>(nearby);
      const float r = 4.0f + static_cast<float>(i % 7) * 4.0f;
      m_characters.push_back(
          benchCourtCharacter(kHeroBenchSpot + CVector(r * std::cos(a), 0.0f, r * std::sin(a)), a));
      gGame.addActorToList(m_characters.back().get());
    }
  }
  ~CHeroBenchScene() {
    for (auto& c : m_characters) gGame.removeActorFromList(c.get());
    m_characters.clear();
    m_poHero->m_hShield = CEntityHandle<CShield>();
    m_poHero->m_poView = nullptr;
    m_poHero.reset();
    m_poShield.reset();
    gMainView = m_poPreviousMain;
    gPortalSet.unloadRooms();
    gPortalSet.resetBsp();
    m_oPad.end();
  }
  bool ready() const { return m_bReady; }
  CBenchHero& hero() { return *m_poHero; }

 private:
  SGamepadSetup m_oPad;
  CGameView* m_poPreviousMain = nullptr;
  CGameView m_oView;
  std::vector<CVector> m_corners;
  std::unique_ptr<CBenchHero> m_poHero;
  std::unique_ptr<CBenchShield> m_poShield;
  std::vector<std::unique_ptr<CCharacter>> m_characters;
  bool m_bReady = false;
};

void BM_HeroFrame(benchmark::State& state) {
  CHeroBenchScene scene(static_cast<int>(state.range(0)));
  if (!scene.ready()) {
    state.SkipWithError("the courtyard did not load");
    return;
  }
  CBenchHero& hero = scene.hero();
  for (auto _ : state) {
    hero.process(kHeroBenchDt);
    benchmark::DoNotOptimize(hero.m_nJoystickState);
  }
  state.counters["hero_frame"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_HeroFrame)->Arg(0)->Arg(50)->Arg(200);

// Every event changes the state: S_IDLE, S_WALK, S_RUN, S_IDLE, S_IDLEBLOCK, S_IDLE.
void BM_HeroStateMachineEvents(benchmark::State& state) {
  CHeroBenchScene scene(0);
  CBenchHero& hero = scene.hero();
  SM* machine = hero.poGetSM();
  const EEvent cycle[] = {E_WALK, E_RUN, E_IDLE, E_BLOCK, E_UNBLOCK};
  int accepted = 0;
  for (auto _ : state)
    for (EEvent event : cycle) accepted += machine->bProcessEvent(event) ? 1 : 0;
  state.SetItemsProcessed(state.iterations() * 5);
  state.counters["accepted"] = static_cast<double>(accepted) / static_cast<double>(state.iterations() * 5);
}
BENCHMARK(BM_HeroStateMachineEvents);

// Events the state refuses: only the table's look-up runs.
void BM_HeroStateMachineRefusedEvents(benchmark::State& state) {
  CHeroBenchScene scene(0);
  SM* machine = scene.hero().poGetSM();
  const EEvent refused[] = {E_UNBLOCK, E_LAND, E_ANIM_OVER, E_PEAK, E_REVERSE};
  int accepted = 0;
  for (auto _ : state)
    for (EEvent event : refused) accepted += machine->bProcessEvent(event) ? 1 : 0;
  state.SetItemsProcessed(state.iterations() * 5);
  benchmark::DoNotOptimize(accepted);
}
BENCHMARK(BM_HeroStateMachineRefusedEvents);

}  // namespace
