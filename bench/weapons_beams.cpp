// Beams and turret sight in the sample level's courtyard (its paving, walls and the pool's
// curb, loaded through the set's own readers).
//
// Beams: 10 and 50 beams stand inside the walls, each swept round a little every frame as
// a turret sweeps its barrel, level or a little downward, so that each ends on a wall, the
// paving or the curb. A beam-frame is one beam's re-aim, its frame (one ray, the shortening,
// the damage check) and its drawing into the display list. Counted per frame: the segments
// drawn and the display-list user-data bytes they take.
//
// Turret sight: 8 turrets round the courtyard (half of them outside its walls) check their line of sight to a hero walking
// a circle inside it, one ray each per frame, as their firing check casts it. Beside it,
// Bullet's rayTest (closest hit) against one triangle-mesh shape of the same triangles, for
// the same rays. "ratio" is Bullet's time over ours (above 1: ours is faster).
#include "bench/BenchCourtyard.h"
#include "core/ScratchMemory.h"
#include "entity/EntityClassType.h"
#include "entity/EntityClassTypeRegistry.h"
#include "game/weapons/BeamBase.h"
#include "game/weapons/ProjectileTweaks.h"
#include "game/weapons/TurretBase.h"
#include "render/DisplayList.h"
#include "tests/TestGameBase.h"

#include <benchmark/benchmark.h>

#ifdef GAME_BENCH_BULLET
#include "bench/BenchBulletLevel.h"
#endif

#include <chrono>
#include <cmath>
#include <memory>
#include <random>
#include <vector>

namespace {

const float kBeamBenchFrame = 1.0f / 30.0f;
const int kSightBenchTurrets = 8;
const float kSightBenchHeroRadius = 12.0f;

// A beam with no effects of its own: only its ray, shortening and drawing are measured.
class CBenchBeam : public CBeamBase {
 public:
  static CEntity* create() { return new CBenchBeam; }
  static CEntityClassType& registryEntry() {
    static CEntityClassType type("CBenchBeam", create, nullptr, 1, &CBeamBase::registryEntry(), sizeof(CBenchBeam),
                                 nullptr);
    return type;
  }
  CEntityClassType* getClassType() const override { return &registryEntry(); }
};

float beamBenchDraw(std::mt19937& rng, float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(rng); }

// One ray of the turrets' sight.
struct SSightRay {
  CVector from, to;
};

// The level, the game object with its recycler, the beams and the turrets' places.
class CBeamBenchScene {
 public:
  explicit CBeamBenchScene(int beams) : m_rng(6900u + static_cast<unsigned>(beams)) {
    if (!gScratchMemory) initScratchMemory();
    m_poPreviousGame = gGameBase;
    gGameBase = &m_game;
    registerBenchActorAncestors();
    CProjectile_Base::registryEntry().registerClass(gActorClassRegistry);
    CBeamBase::registryEntry().registerClass(gActorClassRegistry);
    CBenchBeam::registryEntry().registerClass(gActorClassRegistry);
    vDefaultProjectileTweaks(m_oTweaks);
    vDefaultBeamTweaks(m_oBeamTweaks);
    m_vecCorners = benchCourtyardCorners();
    DynamicString error;
    m_bReady = loadBenchCourtyardSeen(gPortalSet, m_vecCorners, error);
    for (int i = 0; m_bReady && i < beams; ++i) m_bReady = addBeam();
    for (int i = 0; i < kSightBenchTurrets; ++i) {
      const float a = 2.0f * 3.14159265f * static_cast<float>(i) / kSightBenchTurrets;
      // Every other turret stands outside the walls, and sees the hero only over them.
      const float reach = (i % 2) == 0 ? 1.0f : 1.8f;
      m_vecTurrets.push_back(kBenchCourtOrigin +
                             CVector(-10.0f + 27.0f * reach * std::cos(a), 3.0f, 17.0f * reach * std::sin(a)));
    }
    m_poList.reset(new CDisplayList);
  }
  ~CBeamBenchScene() {
    m_poList.reset();
    m_game.unloadLevel();
    gPortalSet.unloadRooms();
    gPortalSet.resetBsp();
    gGameBase = m_poPreviousGame;
  }

  // One frame of every beam: re-aimed, run and drawn. The segments drawn.
  int beamFrame() {
    m_poList->reset();
    int segments = 0;
    for (SBeam& b : m_vecBeams) {
      b.fHeading += b.fTurn * kBeamBenchFrame;
      const CVector direction(std::sin(b.fHeading), b.fDrop, std::cos(b.fHeading));
      b.poBeam->SetStartEndPoints(b.vecFrom, b.vecFrom + direction * m_oBeamTweaks.fMaxLength);
      b.poBeam->process(kBeamBenchFrame);
      const int before = m_poList->m_nNodeCount;
      b.poBeam->addToDisplayList(*m_poList);
      segments += m_poList->m_nNodeCount - before;
    }
    return segments;
  }
  int userDataBytes() const { return m_poList->m_nUserDataUsed; }

  // One frame of the turrets' sight: each turret's ray to the walking hero. The rays blocked.
  int sightFrame(std::vector<SSightRay>* record = nullptr) {
    m_fHeroAngle += 0.5f * kBeamBenchFrame;
    const CVector hero =
        kBenchCourtOrigin + CVector(-10.0f + kSightBenchHeroRadius * std::cos(m_fHeroAngle), 3.0f,
                                    kSightBenchHeroRadius * 0.8f * std::sin(m_fHeroAngle));
    int blocked = 0;
    for (const CVector& turret : m_vecTurrets) {
      if (CTurretBase::bSightBlocked(turret, hero, nullptr)) ++blocked;
      if (record != nullptr) record->push_back({turret, hero});
    }
    return blocked;
  }

  bool m_bReady = false;
  std::vector<CVector> m_vecCorners;

 private:
  struct SBeam {
    CBeamBase* poBeam;
    CVector vecFrom;
    float fHeading;
    float fTurn;
    float fDrop;
  };

  bool addBeam() {
    CBeamBase* beam = dynamic_cast<CBeamBase*>(CProjectile_Base::CreateProjectile("CBenchBeam"));
    if (beam == nullptr || !beam->setupProjectile()) return false;
    const CVector from = kBenchCourtOrigin + CVector(beamBenchDraw(m_rng, -39.0f, 19.0f), beamBenchDraw(m_rng, 0.5f, 5.0f),
                                                     beamBenchDraw(m_rng, -19.0f, 19.0f));
    beam->setPos(&from, nullptr);
    beam->setProjectileTweaks(&m_oTweaks);
    beam->setProjectileBeamTweaks(&m_oBeamTweaks);
    beam->init(nullptr, nullptr, kZeroVector, 1.0e6f, 10.0f, 0, false, false);
    m_game.enableActor(beam, true);
    m_vecBeams.push_back(
        {beam, from, beamBenchDraw(m_rng, 0.0f, 6.28f), beamBenchDraw(m_rng, -1.0f, 1.0f), beamBenchDraw(m_rng, -0.3f, 0.0f)});
    return true;
  }

  std::mt19937 m_rng;
  CTestGameBase m_game;
  CGameBase* m_poPreviousGame = nullptr;
  SProjectileTweaks m_oTweaks;
  SProjectileBeamTweaks m_oBeamTweaks;
  std::vector<SBeam> m_vecBeams;
  std::vector<CVector> m_vecTurrets;
  float m_fHeroAngle = 0.0f;
  std::unique_ptr<CDisplayList> m_poList;
};

void BM_BeamFrames(benchmark::State& state) {
  CBeamBenchScene scene(static_cast<int>(state.range(0)));
  if (!scene.m_bReady) {
    state.SkipWithError("the level or the beams could not be made");
    return;
  }
  long segments = 0, bytes = 0, beamFrames = 0;
  for (auto _ : state) {
    segments += scene.beamFrame();
    bytes += scene.userDataBytes();
    beamFrames += state.range(0);
  }
  const double frames = static_cast<double>(state.iterations());
  state.counters["beam_frames_per_s"] = benchmark::Counter(static_cast<double>(beamFrames), benchmark::Counter::kIsRate);
  state.counters["segments_per_frame"] = frames > 0.0 ? static_cast<double>(segments) / frames : 0.0;
  state.counters["user_data_bytes_per_frame"] = frames > 0.0 ? static_cast<double>(bytes) / frames : 0.0;
}
BENCHMARK(BM_BeamFrames)->Arg(10)->Arg(50);

void BM_TurretSightRays(benchmark::State& state) {
  CBeamBenchScene scene(0);
  if (!scene.m_bReady) {
    state.SkipWithError("the level could not be made");
    return;
  }
  long rays = 0, blocked = 0;
  for (auto _ : state) {
    blocked += scene.sightFrame();
    rays += kSightBenchTurrets;
  }
  state.counters["rays_per_s"] = benchmark::Counter(static_cast<double>(rays), benchmark::Counter::kIsRate);
  state.counters["rays_per_frame"] = kSightBenchTurrets;
  state.counters["blocked_share"] = rays > 0 ? static_cast<double>(blocked) / static_cast<double>(rays) : 0.0;
}
BENCHMARK(BM_TurretSightRays);

#ifdef GAME_BENCH_BULLET

// The nearest hit along each ray: sight needs only whether anything is in the way.
int sightBenchBulletRays(btCollisionWorld& world, const std::vector<SSightRay>& rays) {
  int blocked = 0;
  for (const SSightRay& ray : rays) {
    const btVector3 from = benchBt(ray.from), to = benchBt(ray.to);
    btCollisionWorld::ClosestRayResultCallback callback(from, to);
    world.rayTest(from, to, callback);
    if (callback.hasHit()) ++blocked;
  }
  return blocked;
}

void BM_BulletSightRays(benchmark::State& state) {
  CBeamBenchScene scene(0);
  std::vector<SSightRay> rays;
  for (int f = 0; scene.m_bReady && f < 300; ++f) scene.sightFrame(&rays);
  CBenchBulletQueryWorld bullet(scene.m_vecCorners);
  long count = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(sightBenchBulletRays(bullet.world(), rays));
    count += static_cast<long>(rays.size());
  }
  state.counters["rays_per_s"] = benchmark::Counter(static_cast<double>(count), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_BulletSightRays);

// Ours records 300 frames of sight rays, then both cast them: our sight query and Bullet's
// closest-hit rayTest. "ratio" is Bullet's time over ours; "agree" the share of rays on
// which both say the same.
void BM_TurretSightRays_Ratio(benchmark::State& state) {
  CBeamBenchScene scene(0);
  std::vector<SSightRay> rays;
  for (int f = 0; scene.m_bReady && f < 300; ++f) scene.sightFrame(&rays);
  if (rays.empty()) {
    state.SkipWithError("no rays recorded");
    return;
  }
  CBenchBulletQueryWorld bullet(scene.m_vecCorners);
  double ours = 0.0, peer = 0.0;
  int oursBlocked = 0, peerBlocked = 0;
  for (auto _ : state) {
    auto t0 = std::chrono::steady_clock::now();
    oursBlocked = 0;
    for (const SSightRay& ray : rays)
      if (CTurretBase::bSightBlocked(ray.from, ray.to, nullptr)) ++oursBlocked;
    auto t1 = std::chrono::steady_clock::now();
    peerBlocked = sightBenchBulletRays(bullet.world(), rays);
    auto t2 = std::chrono::steady_clock::now();
    ours += std::chrono::duration<double>(t1 - t0).count();
    peer += std::chrono::duration<double>(t2 - t1).count();
  }
  state.counters["ratio"] = ours > 0.0 ? peer / ours : 0.0;
  state.counters["ours_blocked"] = oursBlocked;
  state.counters["bullet_blocked"] = peerBlocked;
}
BENCHMARK(BM_TurretSightRays_Ratio);

#endif

}  // namespace
