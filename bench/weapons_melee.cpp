// Melee windows a frame at a time: a weapon opens a window and runs its first frame with 10
// to 100 actors inside its sphere (and as many again out of reach), so every actor in reach
// is tested, hurt and remembered by the window. Beside it, Bullet's sphere overlap query
// (contactTest of a sphere object in a collision world with its dynamic AABB tree) over
// the same boxes, each overlapping body counted once. "ratio" is Bullet's time over ours
// (above 1: ours is faster).
#include "core/ScratchMemory.h"
#include "core/math/EulerAngles.h"
#include "game/weapons/WeaponBase.h"
#include "world/PortalSet.h"

#include <benchmark/benchmark.h>

#ifdef GAME_BENCH_BULLET
#include <btBulletCollisionCommon.h>
#endif

#include <chrono>
#include <cmath>
#include <memory>
#include <random>
#include <vector>

namespace {

const float kMeleeBenchRadius = 3.0f;
const float kMeleeBenchHalfSize = 0.3f;

class CMeleeBenchWeapon : public CWeaponBase {
 public:
  CMeleeBenchWeapon() { vSetTweakPage(eWeaponTweakPage_MeleeHarvik); }
};

class CMeleeBenchVictim : public CActor {
 public:
  bool collideWithMe(CCollisionInfo& info) override { return collideWithMyBoundingBox(info); }
  bool getHurt(SDamageInfo&) override {
    ++m_nHurt;
    return true;
  }
  int m_nHurt = 0;
};

// The weapon at the origin, inReach boxes inside its sphere and as many beyond it, filed in
// the level's partition.
class CMeleeBenchScene {
 public:
  explicit CMeleeBenchScene(int inReach) {
    initScratchMemory();
    CWeaponBase::sGVar_aoTweaks[eWeaponTweakPage_MeleeHarvik].m_fMelee_Radius = kMeleeBenchRadius;
    std::mt19937 rng(6100u + static_cast<unsigned>(inReach));
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    const CEulerAngles level(0.0f, 0.0f, 0.0f);
    for (int i = 0; i < 2 * inReach; ++i) {
      CVector p(unit(rng), unit(rng), unit(rng));
      p.normalize();
      const float distance = i < inReach ? (kMeleeBenchRadius - 0.5f) * std::fabs(unit(rng))
                                         : kMeleeBenchRadius + 1.0f + 20.0f * std::fabs(unit(rng));
      p = p * distance;
      m_positions.push_back(p);
      m_victims.emplace_back(new CMeleeBenchVictim);
      CMeleeBenchVictim& victim = *m_victims.back();
      const float h = kMeleeBenchHalfSize;
      victim.setBoundingBox(CBoundingBox3D(CVector(-h, -h, -h), CVector(h, h, h)));
      victim.setPosEulerAngles(&p, &level);
      victim.setActorFlags(victim.getActorFlags() | CActorBase::kFlagCollides);
      victim.insertIntoBsp();
    }
    const CVector origin(0.0f, 0.0f, 0.0f);
    m_weapon.setPosEulerAngles(&origin, &level);
  }
  ~CMeleeBenchScene() {
    m_victims.clear();
    CWeaponBase::sGVar_aoTweaks[eWeaponTweakPage_MeleeHarvik].vInit();
    killScratchMemory();
  }
  // One window: opened, its first frame run. The actors hurt.
  int window() {
    m_weapon.vAnimationRangeStart_Melee();
    m_weapon.vAnimationRangeProcess_Melee(1.0f / 30.0f);
    int hurt = 0;
    for (auto& victim : m_victims) {
      hurt += victim->m_nHurt;
      victim->m_nHurt = 0;
    }
    return hurt;
  }

  std::vector<CVector> m_positions;
  std::vector<std::unique_ptr<CMeleeBenchVictim>> m_victims;
  // Allocated: damage records name the weapon by a 32-bit address, which the game's heaps
  // give and the stack does not.
  std::unique_ptr<CMeleeBenchWeapon> m_poWeapon = std::unique_ptr<CMeleeBenchWeapon>(new CMeleeBenchWeapon);
  CMeleeBenchWeapon& m_weapon = *m_poWeapon;
};

void BM_MeleeWindow(benchmark::State& state) {
  CMeleeBenchScene scene(static_cast<int>(state.range(0)));
  if (scene.window() != state.range(0)) state.SkipWithError("not every actor in reach was hurt");
  for (auto _ : state) benchmark::DoNotOptimize(scene.window());
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_MeleeWindow)->Arg(10)->Arg(25)->Arg(50)->Arg(100);

#ifdef GAME_BENCH_BULLET

// The same boxes as static objects of a collision world, and a sphere of the weapon's radius
// at the weapon's place.
class CMeleeBenchBullet {
 public:
  explicit CMeleeBenchBullet(const std::vector<CVector>& positions)
      : m_dispatcher(&m_config),
        m_world(&m_dispatcher, &m_broadphase, &m_config),
        m_box(btVector3(kMeleeBenchHalfSize, kMeleeBenchHalfSize, kMeleeBenchHalfSize)),
        m_sphere(kMeleeBenchRadius) {
    m_objects.reserve(positions.size());
    for (size_t i = 0; i < positions.size(); ++i) {
      m_objects.emplace_back(new btCollisionObject);
      btCollisionObject& object = *m_objects.back();
      object.setCollisionShape(&m_box);
      object.getWorldTransform().setOrigin(btVector3(positions[i].x, positions[i].y, positions[i].z));
      object.setUserIndex(static_cast<int>(i));
      m_world.addCollisionObject(&object);
    }
    m_query.setCollisionShape(&m_sphere);
    m_query.getWorldTransform().setIdentity();
    m_world.updateAabbs();
    m_seen.assign(positions.size(), 0);
  }
  ~CMeleeBenchBullet() {
    for (auto& object : m_objects) m_world.removeCollisionObject(object.get());
  }
  // Each body the sphere overlaps, once.
  int query() {
    struct SCollect : btCollisionWorld::ContactResultCallback {
      std::vector<char>* seen = nullptr;
      int count = 0;
      btScalar addSingleResult(btManifoldPoint& point, const btCollisionObjectWrapper* a, int, int,
                               const btCollisionObjectWrapper* b, int, int) override {
        // Points within the contact threshold but apart are no overlap.
        if (point.getDistance() > 0.0f) return 0;
        const int index = b->getCollisionObject()->getUserIndex();
        const int other = a->getCollisionObject()->getUserIndex();
        const int body = index >= 0 ? index : other;
        if (body >= 0 && !(*seen)[static_cast<size_t>(body)]) {
          (*seen)[static_cast<size_t>(body)] = 1;
          ++count;
        }
        return 0;
      }
    } collect;
    collect.seen = &m_seen;
    m_world.contactTest(&m_query, collect);
    std::fill(m_seen.begin(), m_seen.end(), 0);
    return collect.count;
  }

 private:
  btDefaultCollisionConfiguration m_config;
  btCollisionDispatcher m_dispatcher;
  btDbvtBroadphase m_broadphase;
  btCollisionWorld m_world;
  btBoxShape m_box;
  btSphereShape m_sphere;
  std::vector<std::unique_ptr<btCollisionObject>> m_objects;
  btCollisionObject m_query;
  std::vector<char> m_seen;
};

void BM_BulletSphereOverlap(benchmark::State& state) {
  CMeleeBenchScene scene(static_cast<int>(state.range(0)));
  CMeleeBenchBullet bullet(scene.m_positions);
  if (bullet.query() != state.range(0)) state.SkipWithError("Bullet does not find every actor in reach");
  for (auto _ : state) benchmark::DoNotOptimize(bullet.query());
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_BulletSphereOverlap)->Arg(10)->Arg(25)->Arg(50)->Arg(100);

// Both on every iteration; "ratio" is Bullet's time over ours.
void BM_MeleeWindow_Ratio(benchmark::State& state) {
  CMeleeBenchScene scene(static_cast<int>(state.range(0)));
  CMeleeBenchBullet bullet(scene.m_positions);
  double ours = 0.0, peer = 0.0;
  for (auto _ : state) {
    auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < 16; ++i) benchmark::DoNotOptimize(scene.window());
    auto t1 = std::chrono::steady_clock::now();
    for (int i = 0; i < 16; ++i) benchmark::DoNotOptimize(bullet.query());
    auto t2 = std::chrono::steady_clock::now();
    ours += std::chrono::duration<double>(t1 - t0).count();
    peer += std::chrono::duration<double>(t2 - t1).count();
  }
  state.counters["ratio"] = ours > 0.0 ? peer / ours : 0.0;
}
BENCHMARK(BM_MeleeWindow_Ratio)->Arg(10)->Arg(25)->Arg(50)->Arg(100);

#endif

}  // namespace
