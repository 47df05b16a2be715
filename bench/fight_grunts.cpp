// The frame of the hero alone and fighting 1, 10, 50, 100 and 200 grunts in the sample
// level's courtyard, a frame at a time: the hero's whole frame (his enemy queue drawing who
// attacks next), then every grunt's (weapons refilled, awareness, brains, machine, body), then the hero's look
// over them for a target he may counter (each grunt's consent, as the melee's target scan
// asks it), and three times a second one blow on the nearest down the combat character's
// hurt road (getHurt, the class's adjustment, the health and the event to the grunt's
// machine, whose states then run their course). The grunts stand round him at the same
// density whatever their number (see gruntSpot), so that a grunt meets as many neighbours
// in a crowd of 200 as in one of 10; on the standard machine, each in the sample disc's
// active brain with the hero in his
// sight and in the hero's queue, so they take turns at him through it: the holder of the
// baton closes and punches with the sample disc's punch, opening his counter window; the
// hero is invincible, as with the pickup, so a punch that lands is refused at his door.
// They have no bodies loaded, so the frame is the game's own logic, and no grunt can offer
// the counter's paired move. "fight_frame" is the time of one such frame, "per_grunt"
// that time over the grunts; "queued" the grunts in the queue, "punching" those in their
// punch and "counterable" those open to a counter, each an average over the frames. The run
// with no grunt is the hero's frame alone: a grunt's fair share of a crowd's frame is that
// frame less the hero's alone, over the grunts, since with one grunt the hero's own frame
// is most of "per_grunt". No peer: nothing outside the game runs this.
#include "bench/BenchCourtyard.h"
#include "core/ScratchMemory.h"
#include "core/StrList.h"
#include "effects/Lumivex.h"
#include "game/ai/Awareness.h"
#include "game/ai/EnemyQueue.h"
#include "game/ai/MeridaneAIBrain.h"
#include "game/ai/MeridaneAIManager.h"
#include "game/enemies/DirerEreduze.h"
#include "game/flow/Game.h"
#include "game/flow/GameGlobals.h"
#include "game/flow/GameView.h"
#include "game/flow/SMTables.h"
#include "game/hero/Harvik.h"
#include "game/weapons/MeleeWeapons.h"
#include "game/weapons/WeaponBase.h"
#include "sdk/dvd/DVDHost.h"
#include "tools/BrainFileWriter.h"
#include "tools/EffectWriter.h"
#include "world/PortalSet.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

const float kFightBenchDt = 1.0f / 30.0f;
// The sample disc's brains a grunt holds.
const char* const kFightBenchBrains[] = {"active", "alert", "passive"};
const CVector kFightBenchSpot = kBenchCourtOrigin + CVector(-10.0f, 0.0f, 0.0f);
// The floor each grunt has to himself (square feet; some 2.3 feet between neighbours, just
// over the two collision radii of 1 foot) and the clear circle round the hero (feet): 200
// grunts fill a disc of 18.3 feet, inside the courtyard's walls, which stand 20 feet from
// the hero on either side. With more floor each, the outer grunts of a large crowd stood
// beyond the walls, fell out of the world and were timed dead.
const float kFightBenchGruntArea = 5.0f;
// Ten seconds of the fight before the timing starts.
const int kFightBenchSettleFrames = 300;
const float kFightBenchInnerRadius = 4.0f;

// Where grunt i of a crowd stands, relative to the hero, and the angle at which he stands:
// the grunts fill a disc whose area grows with their number, each the next step of a
// sunflower's spiral (the golden angle round, the radius enclosing his share of the area),
// so the crowd is as dense at the hero's side as at its edge and in a small crowd as in a
// large one. Packing a larger crowd into the same ring would give each grunt more
// neighbours to meet in his movement and floor queries, and the per-grunt cost would grow
// with the density rather than with the count.
CVector gruntSpot(int i, float* angle) {
  const float kGoldenAngle = 2.3999632f;
  const float area = kFightBenchGruntArea * (static_cast<float>(i) + 0.5f);
  const float r = std::sqrt(kFightBenchInnerRadius * kFightBenchInnerRadius + area / 3.1415927f);
  *angle = kGoldenAngle * static_cast<float>(i);
  return CVector(r * std::cos(*angle), 0.0f, r * std::sin(*angle));
}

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
    writeSampleBrains();
    m_previousDisc = DVDHostGetRoot();
    DVDHostSetRoot(m_disc.c_str());
    // The game's brains, read from the disc by name as the game reads them at start-up (a
    // manager given no names lists the packed files, and a scratch disc has none: the
    // grunts would have brains without data).
    m_poPreviousManager = gMeridaneAIManager;
    gMeridaneAIManager = new CMeridaneAIManager(s_aoAIConditionDef, s_nAIConditionDefCount);
    CStrList brains;
    for (const char* name : kFightBenchBrains) brains.add(name);
    gMeridaneAIManager->init(&brains);
    gLumivex.init();
    registerBenchActorAncestors();
    CWeaponBase::registryEntry().registerClass(gActorClassRegistry);
    CMeleeDirerEreduze::registryEntry().registerClass(gActorClassRegistry);
    CMeleeThrowBody::registryEntry().registerClass(gActorClassRegistry);
    CMeleeEnraged::registryEntry().registerClass(gActorClassRegistry);
    CMeleeEnragedFriendly::registryEntry().registerClass(gActorClassRegistry);
    // The grunt's punch as the sample disc tunes it.
    CWeaponBase::STweaks& punch = CWeaponBase::sGVar_aoTweaks[eWeaponTweakPage_MeleeDirerEreduze];
    m_oPreviousPunch = punch;
    punch.m_bMelee = true;
    punch.m_fMelee_Damage = 40.0f;
    punch.m_fMelee_Radius = 1.5f;
    m_corners = benchCourtyardCorners();
    DynamicString error;
    m_bReady = loadBenchCourtyardSeen(gPortalSet, m_corners, error);

    m_poHero.reset(new CFightBenchHero);
    m_poHero->setWorldPosition(kFightBenchSpot);
    m_poHero->m_poView = &m_oView;
    m_poHero->vSetGameActorFlag(c_mGameActorFlag_TeamHero | c_mGameActorFlag_EnemyVillain, true);
    startMachine(*m_poHero, S_IDLE);
    DynamicString queueError;
    CStrList queueWarnings;
    m_poHero->m_poEnemyQueue->setup(queueError, queueWarnings);
    // Invincible, as with the pickup: the punches that land are refused at his door, so no
    // hurt he could not play out (he has no body) keeps him busy and stops the turns.
    m_poHero->m_bInvincible = true;
    // The player's pad is the hero's: no grunt takes it over.
    m_poHero->m_nLocalPlayerIndex = 0;
    m_poHero->bGamepadTakeControl();
    m_poPreviousMain = gMainView;
    gMainView = &m_oView;
    // The level is in play: the controls are live, so the grunts may fight.
    m_poPreviousGame = gGameBase;
    gGameBase = &gGame;
    m_bPreviousAllow = gGame.m_bAllowHeroControls;
    gGame.m_bAllowHeroControls = true;
    gGame.addActorToList(m_poHero.get());
    m_poPreviousHero = gHeroList[0];
    gHeroList[0] = m_poHero.get();
    for (int i = 0; i < grunts; ++i) {
      float a = 0.0f;
      const CVector at = kFightBenchSpot + gruntSpot(i, &a);
      CFightBenchGrunt* grunt = new CFightBenchGrunt;
      const CEulerAngles facing(0.0f, a + 3.1415927f, 0.0f);
      grunt->setPosEulerAngles(&at, &facing);
      grunt->m_vecSpawnPos = at;
      grunt->vSetGameActorFlag(c_mGameActorFlag_TeamVillain | c_mGameActorFlag_EnemyHero, true);
      grunt->m_fHealthMax = 1.0e9f;
      startMachine(*grunt, S_AI_IDLE);
      gGame.addActorToList(grunt);
      makeActive(*grunt);
      m_grunts.emplace_back(grunt);
    }
  }
  ~CFightBenchScene() {
    for (auto& grunt : m_grunts) {
      grunt->vWeaponDestroy();
      gGame.removeActorFromList(grunt.get());
    }
    m_grunts.clear();
    delete gMeridaneAIManager;
    gMeridaneAIManager = m_poPreviousManager;
    CWeaponBase::sGVar_aoTweaks[eWeaponTweakPage_MeleeDirerEreduze] = m_oPreviousPunch;
    CMeridaneAIBrain::vDeallocateStaticData();
    gGame.removeActorFromList(m_poHero.get());
    gHeroList[0] = m_poPreviousHero;
    m_poHero->m_poView = nullptr;
    m_poHero.reset();
    gMainView = m_poPreviousMain;
    gGame.m_bAllowHeroControls = m_bPreviousAllow;
    gGameBase = m_poPreviousGame;
    gPortalSet.unloadRooms();
    gPortalSet.resetBsp();
    gLumivex.kill();
    DVDHostSetRoot(m_previousDisc.c_str());
    std::filesystem::remove_all(m_disc);
  }
  bool ready() const { return m_bReady; }
  int queued() const { return m_poHero->m_poEnemyQueue->nGetCount(); }
  // The grunts that have fallen out of the world (none should: they all stand on the paving).
  int fallen() const {
    int count = 0;
    for (const auto& grunt : m_grunts) count += grunt->bAlive() ? 0 : 1;
    return count;
  }
  int punching() const {
    int count = 0;
    for (const auto& grunt : m_grunts) count += grunt->bInState(S_MELEE) ? 1 : 0;
    return count;
  }

  [[gnu::noinline]] void settle() {
    for (int i = 0; i < kFightBenchSettleFrames; ++i) frame();
  }
  // A timed frame: the same frame, in a function the settling frames do not pass through,
  // so that a profile can count the steady fight apart from the walk-up.
  [[gnu::noinline]] int timedFrame() { return frame(); }

  // One frame of the fight; the number of grunts open to a counter. Functions of their
  // own, so that a profile counts the instructions of a frame and of the grunts' part.
  [[gnu::noinline]] int frame() {
    m_poHero->process(kFightBenchDt);
    CFightBenchGrunt* nearest = nullptr;
    const auto start = std::chrono::steady_clock::now();
    const int counterable = gruntsFrame(&nearest);
    m_fGruntSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() - clockReadSeconds();
    // Three blows a second, as the sample run's player lands them.
    if (nearest && ++m_nFrame % 10 == 0) {
      SDamageInfo blow;
      blow.damageType = eDamageBlunt;
      blow.strength = 10.0f;
      blow.setWhoFired(m_poHero.get());
      nearest->m_fHealth = 1.0e9f;
      nearest->getHurt(blow);
    }
    return counterable;
  }
  // What the clock's reads round the grunts' loop add to the time they measure: about one
  // read (the end of the first and the start of the second), the least of a few batches'
  // averages. Counted in, it would be charged whole to a lone grunt and a tenth to each of
  // ten.
  static double clockReadSeconds() {
    static const double seconds = [] {
      const int kReads = 10000;
      double least = 1.0;
      for (int batch = 0; batch < 5; ++batch) {
        const auto first = std::chrono::steady_clock::now();
        auto last = first;
        for (int i = 1; i < kReads; ++i) last = std::chrono::steady_clock::now();
        least = std::min(least, std::chrono::duration<double>(last - first).count() / (kReads - 1));
      }
      return least;
    }();
    return seconds;
  }
  // The time spent in the grunts' own frames so far, and starting it again.
  double takeGruntSeconds() {
    const double seconds = m_fGruntSeconds;
    m_fGruntSeconds = 0.0;
    return seconds;
  }

 private:
  // Every grunt's frame, the number open to a counter and the nearest to the hero.
  [[gnu::noinline]] int gruntsFrame(CFightBenchGrunt** nearest) {
    float nearestSq = 0.0f;
    int counterable = 0;
    for (auto& grunt : m_grunts) {
      grunt->process(kFightBenchDt);
      counterable += grunt->bCounterable(m_poHero.get()) ? 1 : 0;
      const float d = (grunt->getWorldPosition() - m_poHero->getWorldPosition()).lengthSq();
      if (!*nearest || d < nearestSq) {
        *nearest = grunt.get();
        nearestSq = d;
      }
    }
    return counterable;
  }

  // The sample disc's brains, written from their readable sources.
  void writeSampleBrains() {
    const std::filesystem::path sources = std::filesystem::path(GAME_BENCH_SOURCE_DIR) / "sample/disc/data/Ai/Meridane";
    const std::filesystem::path folder = std::filesystem::path(m_disc) / "data/Ai/Meridane";
    std::filesystem::create_directories(folder);
    for (const char* name : kFightBenchBrains) {
      SBrainFileDesc brain;
      if (!readBrainDescription(sources / (std::string(name) + ".aib.txt"), brain)) continue;
      const Bytes bytes = writeBrainFile(brain);
      if (FILE* out = std::fopen((folder / (std::string(name) + ".aib")).c_str(), "wb")) {
        std::fwrite(bytes.data(), 1, bytes.size(), out);
        std::fclose(out);
      }
    }
  }
  // In his active brain, the hero in his sight and himself in the hero's queue, as a grunt
  // who has seen the hero is.
  void makeActive(CFightBenchGrunt& grunt) {
    DynamicString error;
    CStrList warnings;
    grunt.CMeridaneAIBrainOwner::setup(error, warnings);
    grunt.m_poAwareness = new CAwareness;
    grunt.m_poAwareness->init(&grunt, c_eAwarenessTweakPage_AI, false, nullptr, nullptr, nullptr, nullptr, nullptr,
                              nullptr, nullptr, nullptr, nullptr);
    grunt.m_poAwareness->setup(error, warnings);
    grunt.m_poAwareness->bForceTrack(m_poHero.get(), CAwareness::eSense_Sight);
    grunt.vBrainSet(CAICharacter::kBrainActive);
    // Armed first: the queue learns from the grunt whether he can punch.
    grunt.vWeaponSetup();
    grunt.vEnemyQueueAdd(m_poHero.get());
  }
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
  CMeridaneAIManager* m_poPreviousManager = nullptr;
  CGameBase* m_poPreviousGame = nullptr;
  bool m_bPreviousAllow = false;
  int m_nFrame = 0;
  double m_fGruntSeconds = 0.0;
  CWeaponBase::STweaks m_oPreviousPunch;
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
  // Timed from the crowd's steady fight, not its first seconds, in which every grunt
  // walks up at once: otherwise a large crowd, run for fewer frames, is timed mostly then.
  scene.settle();
  scene.takeGruntSeconds();
  double queued = 0.0, punching = 0.0, counterable = 0.0;
  for (auto _ : state) {
    const int open = scene.timedFrame();
    benchmark::DoNotOptimize(open);
    counterable += open;
    queued += scene.queued();
    punching += scene.punching();
  }
  if (scene.fallen() > 0) {
    state.SkipWithError("grunts fell out of the courtyard: the crowd timed was not all there");
    return;
  }
  state.counters["fight_frame"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  // The frame's time shared among its grunts: flat while a grunt's frame does not grow
  // with the crowd round him.
  if (state.range(0) > 0)
    state.counters["per_grunt"] = benchmark::Counter(static_cast<double>(state.iterations()) * static_cast<double>(state.range(0)),
                                                     benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  // The grunts' own frames (each grunt's process and the hero's look at him), by the
  // clock round them less the clock's own reads ("clock_read"), over the grunts and
  // frames: the hero's frame and the blow are left out, so that one grunt is not charged
  // with the hero's work.
  if (state.range(0) > 0)
    state.counters["grunt_own"] = benchmark::Counter(
        scene.takeGruntSeconds() / (static_cast<double>(state.iterations()) * static_cast<double>(state.range(0))));
  state.counters["clock_read"] = benchmark::Counter(CFightBenchScene::clockReadSeconds());
  state.counters["queued"] = benchmark::Counter(queued, benchmark::Counter::kAvgIterations);
  state.counters["punching"] = benchmark::Counter(punching, benchmark::Counter::kAvgIterations);
  state.counters["counterable"] = benchmark::Counter(counterable, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_FightFrame)->Arg(0)->Arg(1)->Arg(10)->Arg(50)->Arg(100)->Arg(200);

}  // namespace
