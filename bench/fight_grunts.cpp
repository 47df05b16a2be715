// The frame of the hero fighting 1, 10 and 50 grunts in the sample level's courtyard, a
// frame at a time: the hero's whole frame, then every grunt's (weapons refilled, awareness,
// brains, machine, body), then the hero's look over them for a target he may counter
// (each grunt's consent, as the melee's target scan asks it), and one blow on the nearest
// down the combat character's hurt road (getHurt, the class's adjustment, the health and
// the event to the grunt's machine, whose states then run their course). The grunts stand
// round him within 30 feet on the standard machine, starting in their punch; they have no
// bodies or brains loaded, so the frame is the game's own logic. "fight_frame" is the time
// of one such frame. No peer: nothing outside the game runs this.
#include "bench/BenchCourtyard.h"
#include "core/ScratchMemory.h"
#include "core/StrList.h"
#include "effects/Lumivex.h"
#include "game/enemies/DirerEreduze.h"
#include "game/flow/Game.h"
#include "game/flow/GameView.h"
#include "game/flow/SMTables.h"
#include "game/hero/Harvik.h"
#include "game/weapons/MeleeWeapons.h"
#include "game/weapons/WeaponBase.h"
#include "sdk/dvd/DVDHost.h"
#include "tools/EffectWriter.h"
#include "world/PortalSet.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

const float kFightBenchDt = 1.0f / 30.0f;
const CVector kFightBenchSpot = kBenchCourtOrigin + CVector(-10.0f, 0.0f, 0.0f);

class CFightBenchHero : public CHarvik {
 public:
  CFightBenchHero() { m_nCreateStatus = kStateEnabled; }
};

class CFightBenchGrunt : public CDirerEreduze {
 public:
  CFightBenchGrunt() { m_nCreateStatus = kStateEnabled; }
};

// The courtyard, the hero facing the grunts round him, and their fists.
class CFightBenchScene {
 public:
  explicit CFightBenchScene(int grunts) {
    if (!gScratchMemory) initScratchMemory();
    // A scratch disc with the placeholder effect, which stands in for the fists' hit flash:
    // without it their set-up fails and they would be made again every frame.
    char pattern[] = "/tmp/fight_bench.XXXXXX";
    m_disc = mkdtemp(pattern);
    std::filesystem::create_directories(m_disc + "/fx");
    const Bytes placeholder = writeEffectFile(SLxbEffect());
    if (FILE* out = std::fopen((m_disc + "/fx/placeholder.lxb").c_str(), "wb")) {
      std::fwrite(placeholder.data(), 1, placeholder.size(), out);
      std::fclose(out);
    }
    m_previousDisc = DVDHostGetRoot();
    DVDHostSetRoot(m_disc.c_str());
    gLumivex.init();
    registerBenchActorAncestors();
    CWeaponBase::registryEntry().registerClass(gActorClassRegistry);
    CMeleeDirerEreduze::registryEntry().registerClass(gActorClassRegistry);
    CMeleeThrowBody::registryEntry().registerClass(gActorClassRegistry);
    CMeleeEnraged::registryEntry().registerClass(gActorClassRegistry);
    CMeleeEnragedFriendly::registryEntry().registerClass(gActorClassRegistry);
    m_corners = benchCourtyardCorners();
    DynamicString error;
    m_bReady = loadBenchCourtyardSeen(gPortalSet, m_corners, error);

    m_poHero.reset(new CFightBenchHero);
    m_poHero->setWorldPosition(kFightBenchSpot);
    m_poHero->m_poView = &m_oView;
    m_poHero->vSetGameActorFlag(c_mGameActorFlag_TeamHero | c_mGameActorFlag_EnemyVillain, true);
    startMachine(*m_poHero, S_IDLE);
    m_poPreviousMain = gMainView;
    gMainView = &m_oView;
    gGame.addActorToList(m_poHero.get());
    m_poPreviousHero = gHeroList[0];
    gHeroList[0] = m_poHero.get();
    for (int i = 0; i < grunts; ++i) {
      const float a = 6.2831853f * static_cast<float>(i) / static_cast<float>(grunts);
      const float r = 4.0f + static_cast<float>(i % 7) * 4.0f;
      CFightBenchGrunt* grunt = new CFightBenchGrunt;
      const CVector at = kFightBenchSpot + CVector(r * std::cos(a), 0.0f, r * std::sin(a));
      const CEulerAngles facing(0.0f, a + 3.1415927f, 0.0f);
      grunt->setPosEulerAngles(&at, &facing);
      grunt->m_vecSpawnPos = at;
      grunt->vSetGameActorFlag(c_mGameActorFlag_TeamVillain | c_mGameActorFlag_EnemyHero, true);
      grunt->m_fHealthMax = 1.0e9f;
      startMachine(*grunt, S_MELEE);
      gGame.addActorToList(grunt);
      m_grunts.emplace_back(grunt);
    }
  }
  ~CFightBenchScene() {
    for (auto& grunt : m_grunts) {
      grunt->vWeaponDestroy();
      gGame.removeActorFromList(grunt.get());
    }
    m_grunts.clear();
    gGame.removeActorFromList(m_poHero.get());
    gHeroList[0] = m_poPreviousHero;
    m_poHero->m_poView = nullptr;
    m_poHero.reset();
    gMainView = m_poPreviousMain;
    gPortalSet.unloadRooms();
    gPortalSet.resetBsp();
    gLumivex.kill();
    DVDHostSetRoot(m_previousDisc.c_str());
    std::filesystem::remove_all(m_disc);
  }
  bool ready() const { return m_bReady; }

  // One frame of the fight; the number of grunts open to a counter.
  int frame() {
    m_poHero->process(kFightBenchDt);
    CFightBenchGrunt* nearest = nullptr;
    float nearestSq = 0.0f;
    int counterable = 0;
    for (auto& grunt : m_grunts) {
      grunt->process(kFightBenchDt);
      counterable += grunt->bCounterable(m_poHero.get()) ? 1 : 0;
      const float d = (grunt->getWorldPosition() - m_poHero->getWorldPosition()).lengthSq();
      if (!nearest || d < nearestSq) {
        nearest = grunt.get();
        nearestSq = d;
      }
    }
    if (nearest) {
      SDamageInfo blow;
      blow.damageType = eDamageBlunt;
      blow.strength = 10.0f;
      blow.setWhoFired(m_poHero.get());
      nearest->m_fHealth = 1.0e9f;
      nearest->getHurt(blow);
    }
    return counterable;
  }

 private:
  static void startMachine(CBCCharacter& c, EState eState) {
    DynamicString error;
    CStrList warnings;
    SM* machine = c.poGetSM();
    machine->setup(error, warnings);
    machine->m_pOwner = &c;
    c.m_fHealth = c.m_fHealthMax = c.m_fHealthMax > 0.0f ? c.m_fHealthMax : 1000.0f;
    machine->vUpdate(0.0f);
    machine->s(eState);
  }

  std::string m_disc;
  std::string m_previousDisc;
  CGameView* m_poPreviousMain = nullptr;
  CActor* m_poPreviousHero = nullptr;
  CGameView m_oView;
  std::vector<CVector> m_corners;
  std::unique_ptr<CFightBenchHero> m_poHero;
  std::vector<std::unique_ptr<CFightBenchGrunt>> m_grunts;
  bool m_bReady = false;
};

void BM_FightFrame(benchmark::State& state) {
  CFightBenchScene scene(static_cast<int>(state.range(0)));
  if (!scene.ready()) {
    state.SkipWithError("the courtyard did not load");
    return;
  }
  for (auto _ : state) benchmark::DoNotOptimize(scene.frame());
  state.counters["fight_frame"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_FightFrame)->Arg(1)->Arg(10)->Arg(50);

}  // namespace
