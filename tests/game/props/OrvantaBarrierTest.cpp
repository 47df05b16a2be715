// The game barrier's filters, in their order: sight queries pass, an owned barrier
// ignores box queries, energy shots pass unless blocked, beams are blocked unless let
// through, "Only Block Heroes?" lets everyone else through, and what is left goes to the
// engine barrier's test.
#include "game/props/OrvantaBarrier.h"

#include "framework/GameBase.h"
#include "physics/Body.h"
#include "physics/core/Mass.h"
#include "physics/Physics.h"
#include "physics/core/CollisionKernel.h"
#include "tests/game/props/PuzzlePropFixture.h"

namespace {

class OrvantaBarrierTest : public CPuzzlePropFixture {
 protected:
  void SetUp() override {
    CPuzzlePropFixture::SetUp();
    m_nSavedHeroCount = gHeroCount;
    gHeroCount = 1;
  }
  void TearDown() override {
    gHeroCount = m_nSavedHeroCount;
    CPuzzlePropFixture::TearDown();
  }
  // A default barrier, 5 feet a side, at the origin.
  COrvantaBarrier* barrier() {
    COrvantaBarrier* b = static_cast<COrvantaBarrier*>(COrvantaBarrier::create());
    b->setName("Barrier");
    m_poGame->addActorToList(b);
    DynamicString error;
    CStrList warnings;
    EXPECT_TRUE(b->setup(error, warnings)) << static_cast<const char*>(error);
    return b;
  }
  // A ray across the barrier a foot above its floor.
  static bool across(COrvantaBarrier* b, int purpose, CActor* source) {
    CCollisionInfo query;
    query.setupRay(CVector(-10, 1, 0), CVector(10, 1, 0));
    query.m_nPurpose = purpose;
    query.m_poSourceActor = source;
    return b->collideWithMe(query);
  }

  int m_nSavedHeroCount = 0;
};

TEST_F(OrvantaBarrierTest, ItsDefaultsLetEnergyShotsThroughAndBlockBeams) {
  COrvantaBarrier* b = barrier();
  EXPECT_FALSE(b->m_bBlockEnergyShots);
  EXPECT_FALSE(b->m_bBlockOnlyHero);
  EXPECT_TRUE(b->m_bBlockLasers);
  const struct {
    const char* name;
    int purpose;
    CActor* source;
    bool hit;
  } cases[] = {
      {"sight", 1, nullptr, false},
      {"box query of a placed barrier", 7, nullptr, true},
      {"energy shot", 5, shot(eShotType_Laser), false},
      {"plain shot", 5, shot(eShotType_Plain), true},
      {"rocket", 5, shot(eShotType_Rocket), true},
      {"beam", 5, beam(), true},
      {"the hero walking", 0, m_poHero, true},
      {"camera, no push", 4, nullptr, false},
      {"floor ray", 8, nullptr, true},
  };
  for (const auto& c : cases) EXPECT_EQ(across(b, c.purpose, c.source), c.hit) << c.name;
}

// A crate dropped onto the barrier rests on it, and each step it is held there counts as
// the barrier stopping it; one dropped beside it falls past untouched.
TEST_F(OrvantaBarrierTest, ABodyItStopsCountsAsBlocked) {
  struct SRow {
    const char* szName;
    float fX;
    bool bStopped;
  };
  const SRow rows[] = {{"dropped onto it", 0.0f, true}, {"dropped beside it", 12.0f, false}};
  for (const SRow& row : rows) {
    SCOPED_TRACE(row.szName);
    COrvantaBarrier* b = barrier();
    dxBody* body = BodyCreate(gPhysics->m_poWorld);
    Mass m;
    MassSetBoxTotal(&m, 1.0f, 1.0f, 1.0f, 1.0f);
    BodySetMass(body, &m);
    dxGeom* box = CreateBox(gPhysics->m_poSpace, 1.0f, 1.0f, 1.0f);
    GeomSetBody(box, body);
    BodySetPosition(body, row.fX, 6.0f, 0.0f);
    BodyEnable(body);
    for (int step = 0; step < 30; ++step) gPhysics->process(1.0f / 30.0f, 2);
    const float y = BodyGetPosition(body)[1];
    if (row.bStopped) {
      EXPECT_GT(y, 5.0f) << "held on the barrier's top";
      EXPECT_GT(b->nGetActs(eActBlocked), 0);
    } else {
      EXPECT_LT(y, 5.0f);
      EXPECT_FALSE(b->bHasActed());
    }
    GeomDestroy(box);
    BodyDestroy(body);
    m_poGame->enableActor(b, false);
  }
}

TEST_F(OrvantaBarrierTest, EachSwitchOpensOrClosesItsOwnKindOfQuery) {
  const struct {
    const char* name;
    void (*set)(COrvantaBarrier*);
    int purpose;
    int source;  // 0 none, 1 the hero, 2 an energy shot, 3 a beam, 4 a plain shot
    bool hit;
  } cases[] = {
      {"energy shots blocked", [](COrvantaBarrier* b) { b->m_bBlockEnergyShots = true; }, 5, 2, true},
      {"beams let through", [](COrvantaBarrier* b) { b->m_bBlockLasers = false; }, 5, 3, false},
      {"heroes only: the hero", [](COrvantaBarrier* b) { b->m_bBlockOnlyHero = true; }, 0, 1, true},
      {"heroes only: a shot", [](COrvantaBarrier* b) { b->m_bBlockOnlyHero = true; }, 5, 4, false},
      {"heroes only: nobody's box query", [](COrvantaBarrier* b) { b->m_bBlockOnlyHero = true; }, 7, 0, false},
      {"heroes only, sight of the hero", [](COrvantaBarrier* b) { b->m_bBlockOnlyHero = true; }, 1, 1, false},
      {"owned: box query", [](COrvantaBarrier* b) { b->m_poOwner = b; }, 7, 0, false},
      {"owned, box queries kept",
       [](COrvantaBarrier* b) {
         b->m_poOwner = b;
         b->m_bOwnedBoxQueries = true;
       },
       7, 0, true},
      {"owned: the hero walking", [](COrvantaBarrier* b) { b->m_poOwner = b; }, 0, 1, true},
      {"the engine's hero filter", [](COrvantaBarrier* b) { b->m_bIgnoreHeroes = true; }, 0, 1, false},
      {"the engine's class filter",
       [](COrvantaBarrier* b) { b->m_szIgnoredClasses = "CShotBase"; }, 5, 4, false},
      {"the engine's camera push", [](COrvantaBarrier* b) { b->m_nPushCamera = 1; }, 4, 0, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    COrvantaBarrier* b = barrier();
    c.set(b);
    CActor* const sources[] = {nullptr, m_poHero, shot(eShotType_Laser), beam(), shot(eShotType_Plain)};
    EXPECT_EQ(across(b, c.purpose, sources[c.source]), c.hit);
  }
}

}  // namespace
