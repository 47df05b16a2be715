// Projectiles: creation and reuse through the recycler, the explosion's fall-off and its
// team and object filter, the fade. Beams: shortened to what they hit, the damage
// interval, reflection chains that bend and die together, the drawn quads.
#include "core/math/MathUtil.h"
#include "game/hero/Harvik.h"
#include "game/props/DoorActor.h"
#include "actors/Barrier.h"
#include "framework/EditorTools.h"
#include "tests/StandInClasses.h"
#include "tests/game/weapons/ProjectileFixture.h"

#include <cmath>

namespace {

// A projectile that keeps the base's frame.
class CTestProjectile : public CProjectile_Base {
 public:
  static CEntity* create() { return new CTestProjectile; }
  // The entry is a function-local static, built on the first call and the same object on later
  // ones, so SetUp can hand it to the registry while getClassType returns that very entry. It
  // names CProjectile_Base's entry as its parent, which is what makes the class a projectile class
  // to the registry.
  static CEntityClassType& registryEntry() {
    static CEntityClassType type("CTestProjectile", create, nullptr, 1, &CProjectile_Base::registryEntry(),
                                 sizeof(CTestProjectile), nullptr);
    return type;
  }
  CEntityClassType* getClassType() const override { return &registryEntry(); }
};

class Projectiles : public CProjectileFixture {
 protected:
  // The base SetUp goes first: it registers CProjectile_Base, the parent this entry names.
  void SetUp() override {
    CProjectileFixture::SetUp();
    CTestProjectile::registryEntry().registerClass(gActorClassRegistry);
  }
  // Follows the order launchBeam uses: create or reuse, set up, place, hand over the tweaks,
  // enable. The projectile gets the address of the fixture's m_oTweaks, so a test may change a
  // tweak afterwards and the live projectile follows it.
  CTestProjectile* projectile(const CVector& at) {
    CTestProjectile* p = static_cast<CTestProjectile*>(CProjectile_Base::CreateProjectile("CTestProjectile"));
    EXPECT_NE(p, nullptr);
    EXPECT_TRUE(p->setupProjectile());
    p->setPos(&at, nullptr);
    p->setProjectileTweaks(&m_oTweaks);
    m_poGame->enableActor(p, true);
    return p;
  }
};

// Spawn numbers are spent on new objects and not on reuse. With the counter at 40 the first
// projectile is named 40; after its death the next request gets the same object back under its old
// name, and the request after that, finding nothing parked, builds number 41.
TEST_F(Projectiles, CreationReusesTheParkedOneThenNamesANewOne) {
  CProjectile_Base::kSpawnID = 40;
  CTestProjectile* first = projectile(CVector(0, 0, 0));
  EXPECT_STREQ(first->getName(), "CTestProjectile40");
  first->die();
  EXPECT_TRUE(recycled(first));
  // If this parked it again, the two requests below would both get the same object, and fresh
  // would carry the number 40 instead of 41.
  first->die();  // a second death parks nothing twice
  CProjectile_Base* again = CProjectile_Base::CreateProjectile("CTestProjectile");
  CProjectile_Base* fresh = CProjectile_Base::CreateProjectile("CTestProjectile");
  EXPECT_EQ(again, first);
  EXPECT_STREQ(again->getName(), "CTestProjectile40");
  ASSERT_NE(fresh, nullptr);
  EXPECT_STREQ(fresh->getName(), "CTestProjectile41");
  EXPECT_EQ(CProjectile_Base::CreateProjectile("CNoSuchProjectile"), nullptr);
  // The fixture has registered this class, so the name is found; it is refused because the class
  // descends from CActor and not from CProjectile_Base.
  EXPECT_EQ(CProjectile_Base::CreateProjectile("CBeamTestTarget"), nullptr) << "not a projectile class";
}

// The scale is one minus distance over radius, held between 0.1 and 1. With radius 10, distance 5
// gives 0.5; 9.5 would give 0.05 and is raised to 0.1; -3 would give 1.3 and is cut to 1.
TEST_F(Projectiles, FallOffIsHeldBetweenATenthAndAll) {
  const struct {
    float fDistance;
    float fScale;
  } rows[] = {{0.0f, 1.0f}, {5.0f, 0.5f}, {9.5f, 0.1f}, {10.0f, 0.1f}, {25.0f, 0.1f}, {-3.0f, 1.0f}};
  for (const auto& row : rows)
    EXPECT_FLOAT_EQ(CProjectile_Base::fExplosionFalloff(row.fDistance, 10.0f), row.fScale) << row.fDistance;
}

// Distance runs to the target's position, not to its box: at 5 of 10 the scale is 0.5 and 100
// becomes 50, where the near face at 4.75 would give 52.5. At 9.9 the scale is held at 0.1, giving
// 10; had the strength already cut for the near target been carried on, it would give 5.
TEST_F(Projectiles, ExplosionHurtsByDistanceAndNeverBelowOne) {
  m_oTweaks.fExplosionRadius = 10.0f;
  m_oTweaks.fExplosionDamage = 100.0f;
  CTestProjectile* p = projectile(CVector(0, 0, 0));
  CBeamTestTarget* near = target(CVector(5, 0, 0));
  CBeamTestTarget* edge = target(CVector(0, 0, 9.9f));
  p->damageWorld();
  ASSERT_EQ(near->m_vecStrengths.size(), 1u);
  EXPECT_NEAR(near->m_vecStrengths[0], 50.0f, 1e-3f);
  ASSERT_EQ(edge->m_vecStrengths.size(), 1u);
  EXPECT_NEAR(edge->m_vecStrengths[0], 10.0f, 1e-3f) << "each victim starts from the full strength";
  // The second blast reads the changed tweak. At the edge 5 times 0.1 is 0.5, which is raised to
  // the least damage of 1.
  m_oTweaks.fExplosionDamage = 5.0f;
  p->damageWorld();
  ASSERT_EQ(edge->m_vecStrengths.size(), 2u);
  EXPECT_FLOAT_EQ(edge->m_vecStrengths[1], 1.0f);
}

TEST_F(Projectiles, ExplosionSparesTeammatesProjectilesBarriersAndDoors) {
  // Registration lasts the whole process: register them whole, properties and all, as the
  // game would, or a later test that loads a door finds the class without its properties.
  CBarrier::initClass(gActorClassRegistry);
  CAnimatedActor::initClass(gActorClassRegistry);
  CDoorActor::initClass(gActorClassRegistry);
  CTestProjectile* p = projectile(CVector(0, 0, 0));
  p->vSetGameActorFlag(c_mGameActorFlag_TeamA, true);
  // The filter is asked directly, victim by victim, so these can live on the stack without being
  // listed in the game or filed in the partition. An actor with no team flag counts as fair game,
  // and a null victim is answered with false.
  CBeamTestTarget teammate, enemy, plain, other;
  teammate.vSetGameActorFlag(c_mGameActorFlag_TeamA, true);
  enemy.vSetGameActorFlag(c_mGameActorFlag_TeamB, true);
  other.vSetGameActorFlag(c_mGameActorFlag_Projectile, true);
  CBarrier barrier;
  CDoorActor door;
  const struct {
    const char* szName;
    CActor* poVictim;
    bool bHurt;
  } rows[] = {{"teammate", &teammate, false}, {"enemy", &enemy, true},     {"no team", &plain, true},
              {"projectile", &other, false},  {"barrier", &barrier, false}, {"door", &door, false},
              {"nobody", nullptr, false}};
  for (const auto& row : rows) EXPECT_EQ(p->bExplosionMayHurt(row.poVictim), row.bHurt) << row.szName;
}

// Life is reduced before the alpha is worked out from it: 0.6 less a frame of 0.1 leaves 0.5, and
// over a fade time of 1 that is alpha 0.5. Taken the other way round it would be 0.6.
TEST_F(Projectiles, FadesOverItsLastSecondsThenEnds) {
  m_oTweaks.fFadeOutTime = 1.0f;
  CTestProjectile* p = projectile(CVector(0, 0, 0));
  p->m_fLife = 0.6f;
  p->process(0.1f);
  EXPECT_NEAR(p->m_fAlpha, 0.5f, 1e-5f);
  // With no life left, the next frame ends the projectile and parks it in the recycler.
  p->m_fLife = 0.0f;
  p->process(0.1f);
  EXPECT_TRUE(recycled(p));
}

TEST_F(Projectiles, DebugDrawingShowsWhereItFliesAndHowFarItsBlastReaches) {
  // gEd is global and its queue outlives a test, so it is emptied here to make the counts below
  // exact, and again at the end to leave nothing for later tests.
  gEd.clearQueuedRenderCalls();
  m_oTweaks.fExplosionRadius = 7.0f;
  CTestProjectile* p = projectile(CVector(1, 2, 3));
  p->m_fLife = 5.0f;
  p->process(0.1f);
  EXPECT_EQ(gEd.getQueuedRenderCallCount(), 0) << "drawn only when asked";
  p->m_bDebugDraw = true;
  p->process(0.1f);
  EXPECT_EQ(gEd.getQueuedRenderCallCount(), 4) << "a sphere and three axes";
  p->damageWorld();
  // The blast sphere is added behind the four calls already queued, which puts it at index 4. The
  // radius comes from the tweaks and the centre from the projectile's position.
  ASSERT_EQ(gEd.getQueuedRenderCallCount(), 5);
  const auto& blast = gEd.getQueuedRenderCall(4).prim<CDisplayListPrim_Sphere>();
  EXPECT_FLOAT_EQ(blast.m_fRadius, 7.0f);
  EXPECT_FLOAT_EQ(blast.m_vCentre.y, 2.0f);
  p->m_bDebugDraw = false;
  gEd.clearQueuedRenderCalls();
}

TEST_F(Projectiles, LeavingTheWorldEndsItAtOnce) {
  CTestProjectile* p = projectile(CVector(0, 0, 0));
  p->setWorldPosition(CVector(40000.0f, 0, 0));
  // Plenty of life is left, so the end can come from the position alone.
  p->m_fLife = 5.0f;
  p->process(0.1f);
  EXPECT_TRUE(recycled(p));
}

// ---- Beams -------------------------------------------------------------------------------

class Beams : public CProjectileFixture {};

// The hero's shield is known to a beam by its class name.
class CBeamTestShield : public CBeamTestTarget {
 public:
  static CEntityClassType& registryEntry() {
    // The name given here is what a beam goes by, so it must stay "CShield" whatever the C++ class
    // is called. There is no create function; the test makes the shield with new.
    static CEntityClassType type("CShield", nullptr, nullptr, 1, &CActor::registryEntry(), sizeof(CBeamTestShield),
                                 nullptr);
    return type;
  }
  CEntityClassType* getClassType() const override { return &registryEntry(); }
};

class CBeamTestHero : public CHarvik {};

// The beam runs up z and meets the shield's near face at 10 - 0.25 = 9.75, before the hero
// standing at 12. There it ends and spawns a child owned by the hero, with the shield as its
// weapon, heading for his aim point but flattened to the horizontal.
TEST_F(Beams, TheHerosShieldSendsThemOnAsHisOwnBeam) {
  const CStandInClasses standIns{&CBeamTestShield::registryEntry()};
  CBeamTestShield::registryEntry().registerClass(gActorClassRegistry);
  CBeamTestHero* hero = new CBeamTestHero;
  m_poGame->addActorToList(hero);
  const CVector heroAt(0, 0, 12);
  hero->setPosEulerAngles(&heroAt, nullptr);
  // The aim point lies 4 above the target's centre on purpose. The target's box reaches up to
  // 0.25, so a child that kept the climb would pass over it; the level one strikes it. The valid
  // flag has to be set along with the point.
  hero->m_vecAimPoint = CVector(30, 4, 10);
  hero->m_bAimPointValid = true;
  gHeroList[0] = hero;
  CBeamTestShield* shield = new CBeamTestShield;
  m_poGame->addActorToList(shield);
  shield->setupUngracefully();
  shield->setBoundingBox(CBoundingBox3D(CVector(-1, -1, -0.25f), CVector(1, 1, 0.25f)));
  const CVector shieldAt(0, 0, 10);
  shield->setPosEulerAngles(&shieldAt, nullptr);
  shield->setActorFlags(shield->getActorFlags() | CActorBase::kFlagCollides);
  m_poGame->enableActor(shield, true);
  shield->insertIntoBsp();
  CBeamTestTarget* behind = target(CVector(30, 0, 10));
  CBeamBase* b = beam(CVector(0, 0, 0), CVector(0, 0, 1), 2);
  b->process(0.1f);
  EXPECT_TRUE(b->bIsDeflected());
  EXPECT_NEAR(b->getEnd().z, 9.75f, 1e-3f);
  EXPECT_TRUE(shield->m_vecStrengths.empty()) << "a deflected beam deals no damage";
  EXPECT_EQ(shield->nGetActs(eActBlocked), 1) << "the shield turned it";
  EXPECT_EQ(b->nGetActs(eActHit), 1) << "it struck the shield";
  CBeamBase* child = b->poGetChild();
  ASSERT_NE(child, nullptr);
  EXPECT_EQ(child->poGetOwner(), hero);
  EXPECT_EQ(child->poGetWeapon(), shield);
  EXPECT_NEAR(child->m_vecDirection.y, 0.0f, 1e-5f) << "sent on level";
  EXPECT_GT(child->m_vecDirection.x, 0.99f);
  // The first beam's frame creates the child, but the child strikes something in its own frame.
  child->process(0.1f);
  EXPECT_EQ(behind->m_vecStrengths.size(), 1u) << "the hero's beam hurts what it meets";
  EXPECT_EQ(child->nGetActs(eActHit), 1);
  EXPECT_EQ(shield->nGetActs(eActHit), 1) << "the shield that sent it on shares its hit";
  EXPECT_EQ(hero->nGetActs(eActAttacked), 1) << "as the hero's attack";
  b->die();
  // The hero list is global, so the slot is cleared before this hero goes away with the test.
  gHeroList[0] = nullptr;
}

// The end is worked out anew in each frame. The wall's near face at 9.75 cuts the beam short in
// the first, and in the second, with nothing in the way, it is back at the tweaks' full length
// instead of keeping the shortened one.
TEST_F(Beams, ShortenToWhatTheyHitAndStretchAgainWhenItGoes) {
  CBeamTestTarget* wall = target(CVector(0, 0, 10));
  CBeamBase* b = beam(CVector(0, 0, 0), CVector(0, 0, 1));
  b->process(0.1f);
  EXPECT_NEAR(b->getEnd().z, 9.75f, 1e-3f);
  EXPECT_NEAR(b->getLength(), 9.75f, 1e-3f);
  EXPECT_EQ(wall->m_vecStrengths.size(), 1u);
  // The wall is both disabled and taken out of the partition, so that the next frame's query does
  // not find it.
  m_poGame->enableActor(wall, false);
  wall->removeFromBsp();
  b->process(0.1f);
  EXPECT_NEAR(b->getLength(), m_oBeamTweaks.fMaxLength, 1e-3f);
  EXPECT_EQ(b->nGetActs(eActHit), 1) << "a frame that ends on something is a hit, one that ends on nothing is not";
}

TEST_F(Beams, ABeamThatEndsOnAWallStrikesNothing) {
  CBeamTestTarget* wall = target(CVector(0, 0, 10));
  // The target still answers with a point of impact but names no actor, so the beam has a place to
  // stop and nobody to count a hit on.
  wall->m_bWall = true;
  CBeamBase* b = beam(CVector(0, 0, 0), CVector(0, 0, 1));
  b->process(0.1f);
  EXPECT_NEAR(b->getEnd().z, 9.75f, 1e-3f) << "it stops at the wall";
  EXPECT_EQ(b->nGetActs(eActHit), 0) << "a hit is on an actor";
}

TEST_F(Beams, ABeamOfAFootOrLessKeepsItsPlacementButStoresItsEnds) {
  CBeamBase* b = beam(CVector(0, 0, 0), CVector(0, 0, 1));
  const CMatrix before = b->getOrientationMatrix();
  // The new ends point along x while the beam was placed along z, so had it been placed again its
  // matrix would differ. At length 0.5 just the ends are stored, and getLength reports them.
  b->SetStartEndPoints(CVector(5, 0, 0), CVector(5.5f, 0, 0));
  EXPECT_TRUE(b->getOrientationMatrix() == before);
  EXPECT_FLOAT_EQ(b->getLength(), 0.5f);
  EXPECT_FLOAT_EQ(b->getStart().x, 5.0f);
}

TEST_F(Beams, HurtTheTouchedActorAtTheInterval) {
  const struct {
    float fInterval;
    int nFrames;
    int eDamageType;
    size_t nHurts;
  } rows[] = {{10.0f, 5, eDamageBullet, 1}, {0.25f, 10, eDamageBullet, 4}, {0.0f, 3, eDamageBullet, 3},
              {0.0f, 3, eDamageNone, 0}};
  for (const auto& row : rows) {
    m_oBeamTweaks.fDamageInterval = row.fInterval;
    m_oBeamTweaks.nDamageType = row.eDamageType;
    CBeamTestTarget* victim = target(CVector(0, 0, 10));
    CBeamBase* b = beam(CVector(0, 0, 0), CVector(0, 0, 1));
    for (int i = 0; i < row.nFrames; ++i) b->process(0.1f);
    EXPECT_EQ(victim->m_vecStrengths.size(), row.nHurts) << row.fInterval;
    // The rows share one spot, so the victim must go before the next is placed. The dead beam is
    // parked and may be handed out again for the next row, where a damage timer left over from
    // this one would upset the count.
    b->die();
    m_poGame->enableActor(victim, false);
    victim->removeFromBsp();
  }
}

// The slanted beam climbs 9.75 while moving 9.75 along x, so it meets the mirror at x = -0.25,
// well inside its half width of 5. Its z turns round and its x stays, giving about (0.707, 0,
// -0.707). Head on, the mirrored direction would retrace the beam, so no child is made even with
// reflections left.
TEST_F(Beams, BendOffReflectingSurfacesUnlessNoneAreLeftOrItWouldGoBack) {
  const CVector slant = CVector(1, 0, 1) * (1.0f / std::sqrt(2.0f));
  const struct {
    const char* szName;
    CVector vecStart;
    CVector vecDirection;
    int nReflections;
    bool bChild;
  } rows[] = {{"slanted", CVector(-10, 0, 0), slant, 2, true},
              {"none left", CVector(-10, 0, 0), slant, 0, false},
              {"straight back", CVector(0, 0, 0), CVector(0, 0, 1), 2, false}};
  for (const auto& row : rows) {
    CBeamTestTarget* mirror = target(CVector(0, 0, 10), CVector(5, 1, 0.25f), CBeamBase::kGroundReflective);
    CBeamBase* b = beam(row.vecStart, row.vecDirection, row.nReflections);
    b->process(0.1f);
    EXPECT_EQ(b->poGetChild() != nullptr, row.bChild) << row.szName;
    EXPECT_TRUE(mirror->m_vecStrengths.empty()) << row.szName << ": a reflecting surface is not hurt";
    if (CBeamBase* child = b->poGetChild()) {
      EXPECT_EQ(child->m_nReflectionsLeft, row.nReflections - 1);
      EXPECT_NEAR(child->getStart().z, 9.75f, 1e-3f);
      EXPECT_GT(child->m_vecDirection.x, 0.7f);
      EXPECT_LT(child->m_vecDirection.z, -0.7f);
    }
    b->die();
    m_poGame->enableActor(mirror, false);
    mirror->removeFromBsp();
  }
}

// The root meets the first mirror at (-0.25, 0, 9.75). The child then drops 10 while moving 10
// along x and meets the second mirror's face at (9.75, 0, -0.25), inside its half height of 5.
// Three reflections allowed to the root leave two for the child and one for the grandchild.
TEST_F(Beams, AReflectionChainDiesTogether) {
  target(CVector(0, 0, 10), CVector(5, 1, 0.25f), CBeamBase::kGroundReflective);
  target(CVector(10, 0, 0), CVector(0.25f, 1, 5), CBeamBase::kGroundReflective);
  CBeamBase* root = beam(CVector(-10, 0, 0), CVector(1, 0, 1) * (1.0f / std::sqrt(2.0f)), 3);
  root->process(0.1f);
  CBeamBase* child = root->poGetChild();
  ASSERT_NE(child, nullptr);
  // A beam makes its child in its own frame, so the chain grows by one link for each process call.
  child->process(0.1f);
  CBeamBase* grandchild = child->poGetChild();
  ASSERT_NE(grandchild, nullptr);
  EXPECT_EQ(grandchild->m_nReflectionsLeft, 1);
  EXPECT_GT(child->getProcessPriority(), root->getProcessPriority());
  EXPECT_EQ(grandchild->poGetParent(), child);
  // Killing the root must reach down through its descendants. The pointers stay usable below
  // because the dead beams are parked in the recycler.
  root->die();
  for (CBeamBase* b : {root, child, grandchild}) {
    EXPECT_TRUE(b->bIsDead());
    EXPECT_TRUE(recycled(b));
  }
  // A dead beam ignores its owner's re-aiming.
  const float length = root->getLength();
  root->SetStartEndPoints(CVector(0, 0, 0), CVector(0, 0, 50));
  EXPECT_FLOAT_EQ(root->getLength(), length);
}

// launchBeam passes the owner as the weapon too, so one deletion must empty both. The beam
// outlives its owner here, and a plain pointer would be left dangling.
TEST_F(Beams, KeepTheirOwnerAsAHandle) {
  CBeamTestTarget* owner = target(CVector(50, 0, 50));
  CBeamBase* b = beam(CVector(0, 0, 0), CVector(0, 0, 1), 0, 0.5f, "CBeamDrevlin", owner);
  EXPECT_EQ(b->poGetOwner(), owner);
  // The owner leaves the partition and the game's list before it is deleted, so neither keeps a
  // pointer to it.
  owner->removeFromBsp();
  m_poGame->removeActorFromList(owner);
  owner->deleteThis();
  EXPECT_EQ(b->poGetOwner(), nullptr);
  EXPECT_EQ(b->poGetWeapon(), nullptr);
  b->process(0.1f);  // and the frame runs without them
}

TEST_F(Beams, SpotlightIsDrawnButNeverHurts) {
  CBeamTestTarget* victim = target(CVector(0, 0, 10));
  CBeamBase* b = beam(CVector(0, 0, 0), CVector(0, 0, 1), 0, 0.5f, "CBeamVexlerSpotlight");
  for (int i = 0; i < 3; ++i) b->process(0.1f);
  EXPECT_TRUE(victim->m_vecStrengths.empty());
  // The life reads the class's own constant after three frames, so the 0.5 seconds passed at the
  // start do not run down as for other beams.
  EXPECT_FLOAT_EQ(b->m_fLife, CBeamVexlerSpotlight::kSpotlightLife);
  EXPECT_EQ(b->nGetActs(eActHit), 0);
  EXPECT_TRUE(b->bDidJob()) << "it shone: its job";
  m_poList->reset();
  EXPECT_NE(b->addToDisplayList(*m_poList), nullptr);
}

TEST_F(Beams, DrawOneSegmentFacingTheViewer) {
  CBeamBase* b = beam(CVector(0, 0, 0), CVector(0, 0, 1));
  b->process(0.0f);  // the ramps give the layers their widths
  b->SetStartEndPoints(CVector(0, 0, 0), CVector(0, 0, 20));
  m_poList->reset();
  const int before = m_poList->m_nNodeCount;
  CDisplayListNode* node = b->addToDisplayList(*m_poList);
  ASSERT_NE(node, nullptr);
  EXPECT_EQ(m_poList->m_nNodeCount, before + 1) << "no caps without cap materials";
  // Depth is back at zero, so whatever instance was pushed for the segment has been popped again.
  EXPECT_EQ(m_poList->m_nInstanceDepth, 0);
  // The cast is unchecked: it relies on the node's user data being the segment record the beam
  // attached.
  const SBeamSegmentRecord* record = static_cast<const SBeamSegmentRecord*>(node->m_pUserData);
  EXPECT_NEAR((record->vecTo - record->vecFrom).length(), 20.0f, 1e-3f);
  EXPECT_FLOAT_EQ(record->afWidth[0], m_oBeamTweaks.afQuadWidthEnd[0]);
  EXPECT_FLOAT_EQ(record->fTexV, b->m_fTexV);
  CVector corners[4];
  // The segment runs along z and the viewer stands off along x, so the quad widens along y, square
  // to both. Width 2 puts the corners 1 to either side, and they go round the outline: two at the
  // start, then two at the end in reverse order.
  CBeamBase::vSegmentCorners(CVector(0, 0, 0), CVector(0, 0, 10), CVector(10, 0, 5), 2.0f, corners);
  const CVector expected[4] = {CVector(0, -1, 0), CVector(0, 1, 0), CVector(0, 1, 10), CVector(0, -1, 10)};
  for (int k = 0; k < 4; ++k) EXPECT_NEAR((corners[k] - expected[k]).length(), 0.0f, 1e-4f) << k;
  b->m_fAlpha = 0.0f;
  EXPECT_EQ(b->addToDisplayList(*m_poList), nullptr) << "a faded beam draws nothing";
}

TEST_F(Beams, SuccessiveBeamsStartTheTextureElsewhere) {
  // Starting at 0.9 forces a wrap: a step of at least 0.25 passes 1, yet the first beam's value
  // must still lie between 0 and 1. The fixture restores this static afterwards.
  CBeamBase::gfLastRandomMaterialV1 = 0.9f;
  CBeamBase* a = beam(CVector(0, 0, 0), CVector(0, 0, 1));
  CBeamBase* b = beam(CVector(5, 0, 0), CVector(0, 0, 1));
  EXPECT_GE(a->m_fTexV, 0.0f);
  EXPECT_LE(a->m_fTexV, 1.0f);
  // A second value below the first means the texture start wrapped past 1, so 1 is added back:
  // from 0.8 to 0.2 is a step of 0.4, not -0.6.
  const float step = b->m_fTexV - a->m_fTexV + (b->m_fTexV < a->m_fTexV ? 1.0f : 0.0f);
  EXPECT_GE(step, 0.25f);
  EXPECT_LE(step, 0.6f);
}

}  // namespace
