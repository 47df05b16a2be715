// A character's frame state: the named-range queries, aiming, the turn clamp, the
// countdown timers that never go below 0, and what spawning again resets.
#include "game/actors/Character.h"

#include "game/actors/BCCharacter.h"

#include "core/ScratchMemory.h"
#include "game/flow/GameView.h"
#include "render/DisplayList.h"
#include "tests/game/actors/GameModelFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

extern bool sGVarDebugAnimation;
extern bool sGVarDebugAnimationChannels;

namespace {

// A character that does not need the AI's initialisation event to be bound, of the plain
// kind or of the fighters' kind, which draws itself through an add of its own.
template <typename TCharacter>
class TFrameTestCharacter : public TCharacter {
 public:
  TFrameTestCharacter() {
    this->m_fCapsuleRadius = 1.0f;
    this->m_fCapsuleHeight = 6.0f;
    this->setPhysicsMode(CCharacter::ePhysicsLocked);
  }
  void castShadows(bool bCasts) { this->m_bCastShadows = bCasts; }
};
using CFrameTestCharacter = TFrameTestCharacter<CCharacter>;
using CFrameTestFighter = TFrameTestCharacter<CBCCharacter>;

// The figure with its "strike" range named as the character's turning range.
class CharacterFrameRanges : public CGameModelFixture {
 protected:
  void SetUp() override {
    CGameModelFixture::SetUp();
  }
  void setUpModel(CCharacter& c, bool bTurning) {
    if (bTurning) {
      SSkeletonFileDesc file = gameModelSkeletonFile();
      file.ranges = {{"turnAni", kGameRangeStrike}, {"sync", kGameRangeSync}};
      m_disc.write("skeletal/figure.skb", writeSkeletonFile(file));
    }
    c.m_modelInstance.setModelName("figure.bfm");
    DynamicString error;
    CStrList warnings;
    ASSERT_TRUE(c.m_modelInstance.setup(&c, error, warnings)) << static_cast<const char*>(error);
    c.findAniRanges();
  }
};

// Channel 0's frame against the turning range, with and without the range in the skeleton
// (each skeleton in a test of its own: the model cache keeps the first one loaded).
TEST_F(CharacterFrameRanges, TurningRangeByFrame) {
  CFrameTestCharacter c;
  setUpModel(c, true);
  EXPECT_GE(c.m_anAniRange[CCharacter::eRangeTurn], 0);
  EXPECT_EQ(c.m_anAniRange[CCharacter::eRangeHurt], -1);
  for (float frame : {15.0f, 5.0f}) {
    SCOPED_TRACE(frame);
    ASSERT_TRUE(c.m_modelInstance.bAnimation_PlayByIndex(kGameAnimWalk, 0, true, 0.0f, frame));
    EXPECT_EQ(c.isPlayingTurnAni(), frame == 15.0f);
    EXPECT_FALSE(c.isPlayingHurtAni());
    EXPECT_FALSE(c.isDodging());
  }
}

TEST_F(CharacterFrameRanges, NoTurningRangeInTheSkeleton) {
  CFrameTestCharacter c;
  setUpModel(c, false);
  EXPECT_EQ(c.m_anAniRange[CCharacter::eRangeTurn], -1);
  ASSERT_TRUE(c.m_modelInstance.bAnimation_PlayByIndex(kGameAnimWalk, 0, true, 0.0f, 15.0f));
  EXPECT_FALSE(c.isPlayingTurnAni()) << "whatever plays";
}

// The character's model goes on the list through the game actor's add: the opaque pass is
// a shadow caster exactly when the character casts shadows, in the list's frame and in the
// crystal pass alike.
TEST_F(CharacterFrameRanges, ACharacterThatCastsShadowsIsAShadowCasterOnTheList) {
  CFrameTestCharacter c;
  setUpModel(c, false);
  for (bool bCasts : {false, true}) {
    SCOPED_TRACE(bCasts);
    c.castShadows(bCasts);
    std::unique_ptr<CDisplayList> list(new CDisplayList);
    list->reset();
    CDisplayListNode* node = c.addToDisplayList(*list);
    ASSERT_NE(node, nullptr);
    EXPECT_NE(node->m_nFlags & kNodeOpaque, 0u);
    EXPECT_EQ((node->m_nFlags & kNodeShadowCaster) != 0, bCasts);
    EXPECT_TRUE(c.wasVisible(0)) << "drawn in this frame";
    list->reset();
    c.addCrystalPartsToDisplayList(*list);
    ASSERT_GT(list->m_nNodeCount, 0);
    EXPECT_EQ((list->m_aoNodes[0].m_nFlags & kNodeShadowCaster) != 0, bCasts);
  }
  CFrameTestCharacter bare;
  std::unique_ptr<CDisplayList> list(new CDisplayList);
  list->reset();
  EXPECT_EQ(bare.addToDisplayList(*list), nullptr) << "no model, nothing to draw";
}

// The world files a character where his pose and his collision capsule both reach, while
// his bounds (whence his aim and sight points) stay his pose's: rays are tested against the
// capsule only when the filed sphere lets them through, so a pose box above the capsule's
// foot let a shot at knee height pass through the legs.
TEST_F(CharacterFrameRanges, ItIsFiledWhereItsPoseAndItsCapsuleReach) {
  CFrameTestCharacter c;
  setUpModel(c, false);
  c.m_fCapsuleRadius = 9.0f;
  c.m_fCapsuleHeight = 40.0f;
  c.processPresentationPostPose(0.0f);
  const CBoundingBox3D& pose = *c.m_modelInstance.getGoodBoundingBox();
  EXPECT_EQ(c.getBoundingBox().max.y, pose.max.y) << "the bounds are the pose's";
  EXPECT_EQ(c.getBoundingBox().min.x, pose.min.x);
  const CBoundingBox3D& filed = c.getFilingBox();
  EXPECT_LE(filed.min.y, 0.0f);
  EXPECT_GE(filed.max.y, 40.0f);
  EXPECT_LE(filed.min.x, -9.0f);
  EXPECT_GE(filed.max.z, 9.0f);
  EXPECT_LE(filed.min.y, pose.min.y);
  EXPECT_GE(filed.max.x, pose.max.x);
  EXPECT_GT(c.getFilingRadius(), c.getBoundingSphereRadius());
  // A capsule inside the pose leaves the pose's box as it was.
  c.m_fCapsuleRadius = 0.01f;
  c.m_fCapsuleHeight = 0.01f;
  c.processPresentationPostPose(0.0f);
  EXPECT_EQ(c.getFilingBox().max.y, c.getBoundingBox().max.y);
  EXPECT_EQ(c.getFilingBox().min.x, c.getBoundingBox().min.x);
  EXPECT_EQ(c.getFilingRadius(), c.getBoundingSphereRadius());
}

// The view that looks out of a character's own eyes leaves his body off its list (from
// inside, it would fill the picture); every other camera, a cinematic one over first person,
// and another view's list still draw him.
TEST_F(CharacterFrameRanges, TheViewThroughHisEyesLeavesHisBodyOut) {
  CFrameTestCharacter plain;
  CFrameTestFighter fighter;
  CFrameTestCharacter other;
  std::unique_ptr<CGameView> view(new CGameView);
  std::unique_ptr<CGameView> elsewhere(new CGameView);
  struct SCase {
    const char* name;
    int viewMode;
    int cinematicMode;
    bool bOverride;  // the cinematic camera's control handed back to the view's own mode
    bool bHisEyes;
    bool bOwnList;
    bool bDrawn;
  };
  const SCase cases[] = {
      {"through his eyes", eViewMode_FirstPerson, eCinematicMode_None, false, true, true, false},
      {"behind him", eViewMode_Standard, eCinematicMode_None, false, true, true, true},
      {"a path camera over first person", eViewMode_FirstPerson, eCinematicMode_Path, false, true, true, true},
      {"a path camera that handed control back", eViewMode_FirstPerson, eCinematicMode_Path, true, true, true, false},
      {"through another's eyes", eViewMode_FirstPerson, eCinematicMode_None, false, false, true, true},
      {"another view's list", eViewMode_FirstPerson, eCinematicMode_None, false, true, false, true},
  };
  for (CCharacter* c : {static_cast<CCharacter*>(&plain), static_cast<CCharacter*>(&fighter)}) {
    SCOPED_TRACE(c == &plain ? "a character" : "a fighter");
    setUpModel(*c, false);
    for (const SCase& t : cases) {
      SCOPED_TRACE(t.name);
      view->m_eViewMode = t.viewMode;
      view->m_nCinematicMode = t.cinematicMode;
      view->setCinematControlOverride(t.bOverride);
      view->m_hViewTarget = CEntityHandle<CActorBase>(t.bHisEyes ? c : &other);
      c->m_poView = view.get();
      std::unique_ptr<CDisplayList> list(new CDisplayList);
      list->reset();
      list->m_poView = t.bOwnList ? view.get() : elsewhere.get();
      EXPECT_EQ(c->addToDisplayList(*list) != nullptr, t.bDrawn);
    }
    c->m_poView = nullptr;
  }
  view->m_hViewTarget = CEntityHandle<CActorBase>();
}

// The animation note is a 2D node in front of everything, added only while one of its
// tweaks is on and the character has a posed skeleton.
TEST_F(CharacterFrameRanges, TheAnimationNoteIsAddedOnlyWithItsTweaks) {
  CFrameTestCharacter c;
  c.setName("Figure");
  setUpModel(c, false);
  ASSERT_TRUE(c.m_modelInstance.bAnimation_PlayByIndex(kGameAnimWalk, 0, true, 0.0f, 5.0f));
  std::unique_ptr<CDisplayList> list(new CDisplayList);
  struct SCase {
    bool bAnimations, bChannels;
    int nNodes;
  };
  for (const SCase& k : {SCase{false, false, 0}, SCase{true, false, 1}, SCase{false, true, 1}}) {
    list->reset();
    sGVarDebugAnimation = k.bAnimations;
    sGVarDebugAnimationChannels = k.bChannels;
    c.addDebugAniToDisplayList(*list);
    ASSERT_EQ(list->m_n2DNodeCount, k.nNodes);
    if (k.nNodes > 0) {
      EXPECT_EQ(list->m_ao2DNodes[0].m_nLayer, 10000);
      EXPECT_EQ(list->m_ao2DNodes[0].m_pfnCallback, &CCharacter::debugAniDisplayListCallback);
    }
  }
  list->reset();
  CFrameTestCharacter bare;
  bare.addDebugAniToDisplayList(*list);
  EXPECT_EQ(list->m_n2DNodeCount, 0) << "no model, no note";
  sGVarDebugAnimation = sGVarDebugAnimationChannels = false;
}

TEST(CharacterFrame, RangeQueriesWithoutAModelAreFalse) {
  CFrameTestCharacter c;
  for (int& range : c.m_anAniRange) range = 1;
  EXPECT_FALSE(c.isPlayingTurnAni());
  EXPECT_FALSE(c.isPlayingWeaponHandlingAni());
  EXPECT_FALSE(c.isJumping());
}

TEST(CharacterFrame, AimDirectionIsAlwaysUnit) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  CFrameTestCharacter c;
  c.setAimDir(CVector(0, 0, 2), "unused");
  EXPECT_EQ(c.getIAimDir(), CVector(0, 0, 1));
  c.setAimDir(CVector(1, 0, 0), nullptr);
  EXPECT_EQ(c.getIAimDir(), CVector(1, 0, 0));
  c.m_vecAimDir = CVector(nan, 0, 1);
  EXPECT_EQ(c.getIAimDir(), CVector(0, 0, 1));
}

TEST(CharacterFrame, TurnsAreClampedToTheAllowance) {
  CFrameTestCharacter c;
  // No allowance: no turn, false.
  c.m_fDeltaHeading = 0.25f;
  EXPECT_FALSE(c.rotateToFace(CVector(10, 0, 0), 0.1f));
  EXPECT_FLOAT_EQ(c.m_fDeltaHeading, 0.25f);
  // A target a quarter turn to the right with 0.5 allowed: 0.5 now, not there yet.
  c.m_fTurnAllowance = 0.5f;
  EXPECT_FALSE(c.rotateToFace(CVector(10, 0, 0), 0.1f));
  EXPECT_FLOAT_EQ(c.m_fDeltaHeading, 0.5f);
  EXPECT_EQ(c.m_fTurnAllowance, 0.0f) << "one frame's allowance";
  // Straight ahead: faced.
  c.m_fTurnAllowance = 0.5f;
  EXPECT_TRUE(c.rotateToFace(CVector(0, 0, 10), 0.1f));
  // Aligning with a heading 3 radians away: 0.5 and a full turn request.
  c.rotateToAlign(CEulerAngles(0, 3.0f, 0), 0.5f);
  EXPECT_FLOAT_EQ(c.m_fDeltaHeading, 0.5f);
  EXPECT_FLOAT_EQ(c.m_vecMoveRequest.x, 1.0f);
  c.rotateToAlign(CEulerAngles(0, -0.1f, 0), 0.5f);
  EXPECT_FLOAT_EQ(c.m_fDeltaHeading, -0.1f);
  EXPECT_FLOAT_EQ(c.m_vecMoveRequest.x, -0.2f);
}

TEST(CharacterFrame, LockedCharactersTurnAtOnce) {
  CFrameTestCharacter c;
  c.m_fDeltaHeading = 0.3f;
  c.m_fDeltaHeadingExtra = 0.2f;
  c.applyDeltaHeading();
  EXPECT_FLOAT_EQ(c.getOrientation().heading, 0.5f);
  EXPECT_EQ(c.m_fDeltaHeading, 0.0f);
  EXPECT_EQ(c.m_fDeltaHeadingExtra, 0.0f);
}

TEST(CharacterFrame, TimersNeverGoBelowZero) {
  CFrameTestCharacter c;
  c.m_fNavTimer = 0.1f;
  c.m_fRagdollAnimTime = 0.2f;
  c.m_fRagdollStillTimer = 0.0f;
  c.m_fRagdollHitCooldown = 0.25f;
  c.m_aVoiceSituation[3].fTimer = 0.3f;
  c.m_aVoiceSituation[21].fTimer = 2.0f;
  c.m_fFollowPathTimer = -1.0f;
  c.updateTimers(0.5f);
  EXPECT_EQ(c.m_fNavTimer, 0.0f);
  EXPECT_EQ(c.m_fRagdollAnimTime, 0.0f);
  EXPECT_EQ(c.m_fRagdollStillTimer, 0.0f);
  EXPECT_EQ(c.m_fRagdollHitCooldown, 0.0f);
  EXPECT_EQ(c.m_aVoiceSituation[3].fTimer, 0.0f);
  EXPECT_FLOAT_EQ(c.m_aVoiceSituation[21].fTimer, 1.5f);
  EXPECT_EQ(c.m_fFollowPathTimer, -1.0f) << "a stopped follow timer stays stopped";
  c.m_fFollowPathTimer = 0.2f;
  c.updateTimers(0.5f);
  EXPECT_EQ(c.m_fFollowPathTimer, 0.0f);
  c.m_fTalkTimeLeft = 0.1f;
  c.processPresentationPostPose(0.5f);
  EXPECT_EQ(c.m_fTalkTimeLeft, 0.0f);
}

TEST(CharacterFrame, SpawnResetsWhatALifeChanged) {
  initScratchMemory();
  CFrameTestCharacter c;
  c.m_fAnimSpeedScale = 0.85f;
  c.m_bLookAtEnabled = false;
  c.spawnType = 2;
  c.disableCharacterCollision(true);
  c.deathEvent.setData("onDeath");
  ASSERT_TRUE(c.canSpawn());
  c.spawn(CVector(0, 0, 0), CEulerAngles(0, 0, 0));
  EXPECT_EQ(c.m_fAnimSpeedScale, 1.0f) << "exactly 1, not drawn at random";
  EXPECT_TRUE(c.m_bLookAtEnabled);
  EXPECT_EQ(c.spawnType, 1);
  EXPECT_FALSE(c.m_bCharacterCollisionOff);
  EXPECT_TRUE(c.deathEvent.getData().isEmpty());
  c.spawnType = 0;
  EXPECT_FALSE(c.canSpawn());
  killScratchMemory();
}

}  // namespace
