// The mountable gun: its machine's tables, mounting and dismounting, the rate of fire, the
// aim cone and the hero's paired use.
#include "game/props/MountableActor.h"

#include "tests/game/props/PropFixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Bones root, base and d_muzzle (a foot up, facing along -x); the three animations the
// gun plays and its "Aim" variable.
SSkeletonFileDesc gunSkeletonFile() {
  SSkeletonFileDesc file = skeletonOfBones({"root", "base", "d_muzzle"}, {-1, 0, 1});
  // The limits -1 and 1 are what the clamp test below sees through the gun: an aim of 3 arrives as
  // 1.
  file.variables = {{"Aim", 0.0f, -1.0f, 1.0f}};
  file.animations.push_back(hierarchyNode("rest", {rawNode("rest", "none.ani")}, 0));
  for (const char* name : {"idle_middle_50cal", "idle_blended_50cal", "shooting_blended_50cal"})
    file.animations.push_back(gameModelNode(name, "walk.ani", -3));
  return file;
}

// Starts from the general figure model and replaces what depends on the skeleton: one offset per
// bone, and parts that name their bone by index. The two half-foot offsets add up along base and
// d_muzzle, which puts the muzzle at (0, 1, 0), the point the aim cases reckon from.
SDeformableModelDesc gunModelFile() {
  SDeformableModelDesc model = figureDeformableModelFile();
  model.skeletonName = "gun.skl";
  model.boneOffsets = {{{0, 0, 0}}, {{0, 0.5f, 0}}, {{0, 0.5f, 0}}};
  model.parts = {{"base_col", 1, {{-0.5f, 0, -0.5f, 0.5f, 0.5f, 0.5f}}},
                 {"barrel", 2, {{-1.0f, -0.1f, -0.1f, 0, 0.1f, 0.1f}}}};
  model.tags.clear();
  model.palettes = {{0, 1, 2}};
  model.lods[0].packets[0].parts = {0, 1};
  return model;
}

class MountableActorTest : public CPropFixture {
 protected:
  void SetUp() override {
    CPropFixture::SetUp();
    m_disc.write("skeletal/gun.skb", writeSkeletonFile(gunSkeletonFile()));
    m_disc.write("skeletal/gun.bfm", writeDeformableModel(gunModelFile()));
  }
  // These two are statics shared by the whole test program. A test that changes one, as the shot
  // speed test does, would otherwise pass its value on to later tests.
  void TearDown() override {
    CMountableActor::s_fFireRate = 3.0f;
    CMountableActor::s_fShotSpeed = 20.0f;
    CPropFixture::TearDown();
  }

  // The model name and the place in the game's list come before setup. The one frame afterwards
  // lets the state machine leave its start state, so callers get a gun in S_INACTIVE that
  // vActivate can mount.
  CMountableActor* makeGun() {
    CMountableActor* gun = new CMountableActor;
    gun->setName("Gun");
    gun->modelFileName = "gun.bfm";
    m_poGame->addActorToList(gun);
    DynamicString error;
    CStrList warnings;
    EXPECT_TRUE(gun->setup(error, warnings)) << static_cast<const char*>(error);
    gun->process(kFrame);
    return gun;
  }
  // One frame with the buttons as given: held now, and whether they were held before.
  void frame(CMountableActor* gun, bool bAttack, bool bBlock, bool bBlockBefore = false) {
    // The attack button's previous value is carried over from the last call, so a held button
    // looks newly pressed in its first frame alone. The block button's previous value comes from
    // the argument and is up by default, which makes a block frame a fresh press.
    gController[0].m_nPrevButtons[kButtonB] = gController[0].m_nButtons[kButtonB];
    gController[0].m_nButtons[kButtonB] = bAttack ? 1 : 0;
    gController[0].m_nPrevButtons[kButtonZ] = bBlockBefore ? 1 : 0;
    gController[0].m_nButtons[kButtonZ] = bBlock ? 1 : 0;
    gun->process(kFrame);
  }
  // The shots flying now.
  std::vector<CMountableActorShot*> shots() const {
    // Walks the game's whole actor list, where the shots are kept. Those in the list but not
    // enabled are left out.
    std::vector<CMountableActorShot*> out;
    for (CActor* a = m_poGame->m_pFirstActor; a; a = a->getNextActor())
      if (CMountableActorShot* shot = dynamic_cast<CMountableActorShot*>(a))
        if (shot->isEnabled()) out.push_back(shot);
    return out;
  }

};

TEST(MountableActorTables, TheMachinesArraysAreTheDesignsRunLengthForm) {
  // An event's runs cover the five states in order, so their lengths add up to 5. E_ACTIVATE
  // starts at run 3 with lengths 2, 1, 2 and actions -1, 1, -1: S_START and S_END ignore it,
  // S_INACTIVE takes action 1, S_IDLE and S_SHOOT ignore it. That is why a mounted gun cannot be
  // mounted again.
  const SSM_Table& t = SM_MountableActor::tables();
  const EState states[] = {S_START, S_END, S_INACTIVE, S_IDLE, S_SHOOT};
  const EEvent events[] = {E_INIT, E_EXIT, E_ACTIVATE, E_DEACTIVATE, E_SHOOT, E_IDLE};
  const int16_t starts[] = {0, 2, 3, 6, 8, 11};
  const int16_t lengths[] = {1, 4, 5, 2, 1, 2, 3, 2, 3, 1, 1, 4, 1, 0};
  const int16_t actions[] = {0, -1, -1, -1, 1, -1, -1, 0, -1, 2, -1, -1, 1, 0};
  ASSERT_EQ(t.nStateCount, 5);
  ASSERT_EQ(t.nEventCount, 6);
  // The events' runs fill entries 0 to 12, so 13 is one past them. The arrays still hold a closing
  // entry there, of length 0 and action 0, which the last loop checks too.
  EXPECT_EQ(t.nLastRun, 13);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(t.aeState[i], states[i]) << i;
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(t.aeEvent[i], events[i]) << i;
    EXPECT_EQ(t.anRunStart[i], starts[i]) << i;
  }
  for (int i = 0; i < 14; ++i) {
    EXPECT_EQ(t.anRunLength[i], lengths[i]) << i;
    EXPECT_EQ(t.anRunAction[i], actions[i]) << i;
  }
}

TEST_F(MountableActorTest, SetupFindsTheMuzzleTheCollisionPartAndStartsInactive) {
  CMountableActor* gun = makeGun();
  EXPECT_EQ(gun->stateMachine().m_eCurrentState, S_INACTIVE);
  EXPECT_TRUE(gun->bCanSync());
  EXPECT_EQ(gun->getGeomCount(), 1) << "only the \"_col\" part";
  EXPECT_NE(gun->poGetGeom(0), nullptr);
  EXPECT_EQ(gun->poGetGeom(1), nullptr);
  EXPECT_STREQ(gun->poGetGameModelInstance()->szAnimation_GetAnimationCurrent(0), "idle_middle_50cal");
  EXPECT_GT(gun->getMemorySizeInBytes(), static_cast<int>(sizeof(CMountableActor)));
}

// The gun is no floor: a character beside it, under its barrel, stands on the ground below.
TEST_F(MountableActorTest, AFloorProbePassesTheGunThatMovementAndShotsHit) {
  CMountableActor* gun = makeGun();
  for (const int purpose : {0, 5, static_cast<int>(CCollisionInfo::kQueryFloorRay)}) {
    CCollisionInfo query;
    query.setDefaults();
    query.m_nPurpose = purpose;
    // The ray drops straight through the origin, where base_col reaches half a foot to each side,
    // so a miss can come from the purpose alone.
    query.setupRay(CVector(0, 20, 0), CVector(0, -20, 0));
    EXPECT_EQ(gun->collideWithMe(query), purpose != CCollisionInfo::kQueryFloorRay) << "purpose " << purpose;
  }
}

TEST_F(MountableActorTest, MountedTheGunCannotBeMountedAgainAndDismountHandsTheHeroBack) {
  CMountableActor* gun = makeGun();
  gun->vActivate(m_poHero);
  EXPECT_EQ(gun->stateMachine().m_eCurrentState, S_IDLE);
  EXPECT_FALSE(gun->bCanSync());
  EXPECT_EQ(gun->poGetMounter(), m_poHero);
  gun->vDeactivate();
  EXPECT_EQ(gun->stateMachine().m_eCurrentState, S_INACTIVE);
  EXPECT_TRUE(gun->bCanSync());
  EXPECT_EQ(gun->poGetMounter(), nullptr);
  ASSERT_EQ(m_poHero->m_vecEvents.size(), 1u);
  EXPECT_EQ(m_poHero->m_vecEvents[0], E_ANIM_OVER);
  EXPECT_EQ(m_poHero->m_poEventActor, gun);
}

TEST_F(MountableActorTest, HoldingAttackFiresAtOnceAndThenAtTheTweakedRate) {
  CMountableActor* gun = makeGun();
  gun->vActivate(m_poHero);
  // The first frame brings the machine from S_IDLE to S_SHOOT; the shot is looked for after the
  // second.
  frame(gun, true, false);
  EXPECT_EQ(gun->stateMachine().m_eCurrentState, S_SHOOT);
  frame(gun, true, false);
  EXPECT_EQ(shots().size(), 1u) << "the first shot at once";
  // A third of a second between shots, rounded up to whole frames.
  for (int i = 1; i < 30; ++i) frame(gun, true, false);
  EXPECT_EQ(shots().size(), 3u) << "3 in the first second";
  // The fourth shot is due three waits of a third of a second after the first, so a few frames
  // past the first second bring it.
  for (int i = 0; i < 4; ++i) frame(gun, true, false);
  EXPECT_EQ(shots().size(), 4u);
  frame(gun, false, false);
  EXPECT_EQ(gun->stateMachine().m_eCurrentState, S_IDLE);
}

TEST_F(MountableActorTest, TheClosingReportCountsEachMountingAndEachShot) {
  CMountableActor* gun = makeGun();
  const auto report = [gun] {
    DynamicString state;
    EXPECT_TRUE(gun->bReportState(state));
    return std::string(static_cast<const char*>(state));
  };
  EXPECT_EQ(report(), "manned 0, shots 0") << "a gun nobody took says so";
  gun->vActivate(m_poHero);
  gun->vActivate(m_poHero);
  EXPECT_EQ(report(), "manned 1, shots 0") << "a mounted gun cannot be taken again";
  // With 30 frames to a second, 20 frames hold the first shot and one a third of a second later; a
  // third shot would need two full waits after the first.
  for (int i = 0; i < 20; ++i) frame(gun, true, false);
  EXPECT_EQ(report(), "manned 1, shots 2");
  gun->vDeactivate();
  gun->vActivate(m_poHero);
  EXPECT_EQ(report(), "manned 2, shots 2");
}

TEST_F(MountableActorTest, ShotsTakeTheGunsDescription) {
  // Differs from the usual 20, so the length checked at the end shows that the shot takes its
  // speed from this value.
  CMountableActor::s_fShotSpeed = 40.0f;
  CMountableActor* gun = makeGun();
  gun->vActivate(m_poHero);
  frame(gun, true, false);
  frame(gun, true, false);
  const std::vector<CMountableActorShot*> fired = shots();
  ASSERT_EQ(fired.size(), 1u);
  const CMountableActorShot* shot = fired[0];
  EXPECT_EQ(shot->poGetWeapon(), gun);
  EXPECT_EQ(shot->poGetShooter(), m_poHero);
  EXPECT_FLOAT_EQ(shot->m_fDamage, 900.0f);
  EXPECT_FLOAT_EQ(shot->m_fLifeTime, 3.0f);
  EXPECT_EQ(shot->m_eDamageType, eDamageBullet);
  EXPECT_EQ(shot->m_nMaxReflections, 5) << "it bounces off shields and reflecting surfaces";
  EXPECT_NEAR(shot->m_vecVelocity.length(), 40.0f, 1e-3f);
}

TEST_F(MountableActorTest, BlockDismountsOnlyAfterATenthOfASecond) {
  struct SCase {
    bool bShooting;
    int nFramesBefore;
    EState eAfter;
  };
  // With one frame before it, the block press comes too early and the state stays. With four, the
  // tenth of a second is over and the hero leaves the gun, from S_IDLE and from S_SHOOT alike.
  const SCase cases[] = {{false, 1, S_IDLE}, {false, 4, S_INACTIVE}, {true, 1, S_SHOOT}, {true, 4, S_INACTIVE}};
  for (const SCase& c : cases) {
    CMountableActor* gun = makeGun();
    gun->vActivate(m_poHero);
    for (int i = 0; i < c.nFramesBefore; ++i) frame(gun, c.bShooting, false);
    frame(gun, c.bShooting, true);
    EXPECT_EQ(gun->stateMachine().m_eCurrentState, c.eAfter) << c.bShooting << " " << c.nFramesBefore;
    // In two of the cases the gun is still mounted here, so it is given up before the next gun
    // takes the same hero.
    gun->vDeactivate();
    m_poHero->m_vecEvents.clear();
  }
}

TEST_F(MountableActorTest, OnlyATargetWithinTheMuzzlesConeIsAimedAt) {
  struct SCase {
    CVector vecTarget;
    CVector vecExpected;
  };
  // The muzzle faces -x from (0, 1, 0).
  const SCase cases[] = {
      {CVector(-10, 1, 2), CVector(-10, 0, 2)},   // about 11 degrees off: aimed at, flat
      {CVector(-10, 6, 0), CVector(-1, 0, 0)},    // above the line: the flat way is the line
      {CVector(-10, 1, 5), CVector(-1, 0, 0)},    // about 27 degrees off: along the muzzle
  };
  for (const SCase& c : cases) {
    CMountableActor* gun = makeGun();
    m_poHero->m_vecAimPoint = c.vecTarget;
    m_poHero->m_bAimPointValid = true;
    gun->vActivate(m_poHero);
    frame(gun, true, false);
    frame(gun, true, false);
    const std::vector<CMountableActorShot*> fired = shots();
    ASSERT_FALSE(fired.empty());
    // Shots of earlier cases can still be flying, so the last one in the list is taken.
    CVector direction = fired.back()->m_vecVelocity;
    direction.normalize();
    CVector expected = c.vecExpected;
    expected.normalize();
    // Both vectors have length 1, so their dot product is the cosine of the angle between them;
    // the tolerance allows a little under one degree.
    EXPECT_NEAR(direction.dotProduct(expected), 1.0f, 1e-4f) << c.vecTarget.x << " " << c.vecTarget.z;
    frame(gun, false, false);
    gun->vDeactivate();
    gun->setActorFlags(0);
    m_poGame->enableActor(gun, false);
  }
}

TEST_F(MountableActorTest, TheHerosGunAimReachesTheAimVariableClamped) {
  CMountableActor* gun = makeGun();
  gun->vActivate(m_poHero);
  const float cases[][2] = {{0.5f, 0.5f}, {3.0f, 1.0f}, {-2.0f, -1.0f}};
  for (const auto& c : cases) {
    // The gun reads the hero's aim while it is processed, so the value has to be set before the
    // frame.
    m_poHero->m_fGunAim = c[0];
    frame(gun, false, false);
    EXPECT_FLOAT_EQ(gun->poGetGameModelInstance()->fAnimation_GetValueByName("Aim"), c[1]);
  }
}

TEST_F(MountableActorTest, AGunWithoutAMuzzleNeverFires) {
  SSkeletonFileDesc skeleton = gunSkeletonFile();
  // Bone 2 stays in place but loses the name d_muzzle. The changed file must be on the disc before
  // makeGun, or the gun would load the skeleton written by SetUp.
  skeleton.bones[2].name = "barrel";
  m_disc.write("skeletal/gun.skb", writeSkeletonFile(skeleton));
  CMountableActor* gun = makeGun();
  gun->vActivate(m_poHero);
  for (int i = 0; i < 10; ++i) frame(gun, true, false);
  EXPECT_EQ(gun->stateMachine().m_eCurrentState, S_SHOOT);
  EXPECT_TRUE(shots().empty());
}

}  // namespace
