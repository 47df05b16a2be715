// The hero's weaponize states with an enemy who offers their paired moves: the swing and
// the throw start with the hero leading the pair and his shield on his back, the swing
// announcing itself and mounting the camera on him; each Interact pressed inside the
// beating repeats it; the move ends with its animation, or once the player leaves its
// recovery, and the pair and the camera are given back.
#include "game/ai/AICharacter.h"
#include "game/flow/GameView.h"
#include "game/flow/SMTables.h"
#include "game/hero/Harvik.h"
#include "game/hero/Shield.h"
#include "game/ui/hud/controls/AttackDescriptionControl.h"
#include "tests/game/actors/GameModelFixture.h"
#include "tests/game/actors/GamepadSetup.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

const int kWeaponizeRangeBeating = 5;
const int kWeaponizeRangeRecovery = 6;
const int kWeaponizePadInteract = 3;
const float kWeaponizeDt = 1.0f / 30.0f;

// The figure with the two paired moves, each 31 frames: the swing beats from frame 5 to 12
// (range "m") and recovers from 20 (range "d"); the throw has no recovery to leave early.
SSkeletonFileDesc weaponizeSkeletonFile() {
  SSkeletonFileDesc file = gameModelSkeletonFile();
  file.ranges.push_back({"m", kWeaponizeRangeBeating});
  file.ranges.push_back({"d", kWeaponizeRangeRecovery});
  SAnimNodeDesc swing = gameModelNode("ak_weaponize_2hgun_01", "walk.ani", -2);
  swing.ranges = {{kWeaponizeRangeBeating, 5.0f, 12.0f, {}}, {kWeaponizeRangeRecovery, 20.0f, 30.0f, {}}};
  file.animations.push_back(swing);
  file.animations.push_back(gameModelNode("ak_weaponize_grunt_01", "walk.ani", -2));
  return file;
}

// Grabbed as a weapon (126) and grabbed and thrown (127); the hero's half of each pair
// bears the same name.
const CGameModelInstance::SAnimationLookup kWeaponizeLookup[] = {
    {0, "hold"}, {126, "ak_weaponize_2hgun_01"}, {127, "ak_weaponize_grunt_01"}};

class CWeaponizeTestEnemy : public CAICharacter {
 public:
  CWeaponizeTestEnemy() {
    m_poSM = new SM_Character;
    m_paoAnimationLookup = kWeaponizeLookup;
    m_nAnimationLookupCount = static_cast<int>(sizeof(kWeaponizeLookup) / sizeof(kWeaponizeLookup[0]));
  }
};

class HarvikWeaponize : public CGameModelFixture, protected SGamepadSetup {
 protected:
  void SetUp() override {
    CGameModelFixture::SetUp();
    m_disc.write("skeletal/figure.skb", writeSkeletonFile(weaponizeSkeletonFile()));
    begin();
    mapButton(eControlInteract, kWeaponizePadInteract);
    m_poPreviousView = gMainView;
    gMainView = &m_oView;
    DynamicString error;
    CStrList warnings;
    m_poHero.reset(new CHarvik);
    m_poHero->setName("Harvik");
    m_poHero->m_modelInstance.setModelName("figure.bfm");
    ASSERT_TRUE(m_poHero->m_modelInstance.setup(m_poHero.get(), error, warnings)) << static_cast<const char*>(error);
    m_poHero->m_poSM->setup(error, warnings);
    m_poHero->m_poSM->m_pOwner = m_poHero.get();
    m_poHero->m_poSM->vUpdate(0.0f);
    m_poHero->m_poSM->s(S_IDLE);
    m_poHero->m_nLocalPlayerIndex = 0;
    ASSERT_TRUE(m_poHero->bGamepadTakeControl());
    // He stands on the ground: only the player's input leaves a recovery early.
    m_poHero->m_bTouchingFloor = true;
    m_poShield.reset(new CShield);
    m_poShield->bSetAttachMode(CShield::c_eAttachMode_LeftArm);
    m_poHero->m_hShield = CEntityHandle<CShield>(m_poShield.get());
    m_poEnemy.reset(new CWeaponizeTestEnemy);
    m_poEnemy->setName("Grunt");
    const CVector ahead(0.0f, 0.0f, 3.0f);
    m_poEnemy->setWorldPosition(ahead);
    m_poEnemy->m_modelInstance.setModelName("figure.bfm");
    ASSERT_TRUE(m_poEnemy->m_modelInstance.setup(m_poEnemy.get(), error, warnings)) << static_cast<const char*>(error);
    m_poEnemy->m_modelInstance.vAnimation_SetLookupArray(m_poEnemy->m_paoAnimationLookup,
                                                          m_poEnemy->m_nAnimationLookupCount);
    m_poHero->m_hWeaponizeTarget = CEntityHandle<CActor>(m_poEnemy.get());
  }
  void TearDown() override {
    m_poHero->m_modelInstance.vSync_Stop();
    m_poHero->m_hWeaponizeTarget = CEntityHandle<CActor>();
    m_poHero->m_hShield = CEntityHandle<CShield>();
    m_poHero.reset();
    m_poEnemy.reset();
    m_poShield.reset();
    gMainView = m_poPreviousView;
    end();
    CGameModelFixture::TearDown();
  }
  EState state() const { return m_poHero->m_poSM->m_eCurrentState; }
  float animationFrame() const {
    const CBlendChannel* channel = m_poHero->m_modelInstance.poAnimation_GetBlendChannel(0);
    return channel ? channel->m_frame : -1.0f;
  }
  // One frame of the hero's pose and machine, with Interact held or not (its press is the
  // frame it goes down).
  void frame(bool bInteract = false) {
    SController& pad = gController[0];
    pad.m_nPrevButtons[kWeaponizePadInteract] = pad.m_nButtons[kWeaponizePadInteract];
    pad.m_nButtons[kWeaponizePadInteract] = bInteract ? 1 : 0;
    m_poHero->m_modelInstance.vAnimation_Process(kWeaponizeDt);
    m_poHero->m_poSM->vUpdate(kWeaponizeDt);
  }
  // Frames (at most two seconds) while the hero stays in the state; how many he stayed.
  int framesIn(EState eState) {
    int n = 0;
    while (n < 60 && state() == eState) {
      frame();
      ++n;
    }
    return n;
  }

  CGameView m_oView;
  CGameView* m_poPreviousView = nullptr;
  std::unique_ptr<CHarvik> m_poHero;
  std::unique_ptr<CShield> m_poShield;
  std::unique_ptr<CWeaponizeTestEnemy> m_poEnemy;
};

TEST_F(HarvikWeaponize, TheSwingLeadsThePairBeatsAgainOnInteractAndEndsWhenThePlayerLeavesItsRecovery) {
  m_poHero->m_ePendingMoveDescription = -1;
  m_poHero->m_poSM->s(S_WEAPONIZE);
  ASSERT_EQ(state(), S_WEAPONIZE);
  // The hero leads the pair, each on his half of the swing.
  EXPECT_TRUE(m_poHero->m_modelInstance.bSync_IsSyncingAsMaster());
  EXPECT_TRUE(m_poEnemy->m_modelInstance.bSync_IsSyncingAsSlave());
  EXPECT_EQ(m_poHero->m_modelInstance.poSync_GetOtherActor(), m_poEnemy.get());
  EXPECT_STREQ(m_poHero->m_modelInstance.szAnimation_GetAnimationCurrent(0), "ak_weaponize_2hgun_01");
  EXPECT_STREQ(m_poEnemy->m_modelInstance.szAnimation_GetAnimationCurrent(0), "ak_weaponize_2hgun_01");
  EXPECT_EQ(m_poHero->m_ePendingMoveDescription, eAttackDescriptions_Weaponize);
  EXPECT_EQ(m_poShield->nGetAttachMode(), CShield::c_eAttachMode_Back);
  EXPECT_EQ(m_oView.m_eCurrentOverride, eGameViewOverride_Mounted);

  // Inside the beating, a press of Interact plays it again from its start.
  while (animationFrame() < 8.0f && state() == S_WEAPONIZE) frame();
  ASSERT_EQ(state(), S_WEAPONIZE);
  frame(true);
  EXPECT_LT(animationFrame(), 7.0f) << "back to the beating's start";
  frame(true);
  EXPECT_GE(animationFrame(), 5.0f) << "a held button is one press";

  // Into the recovery: the move goes on until the player leaves it.
  while (animationFrame() < 22.0f && state() == S_WEAPONIZE) frame();
  ASSERT_EQ(state(), S_WEAPONIZE);
  m_poHero->m_bLeaveInput = true;
  frame();
  EXPECT_NE(state(), S_WEAPONIZE);
  EXPECT_FALSE(m_poHero->m_modelInstance.bSync_IsSyncing()) << "the pair is given back";
  EXPECT_FALSE(m_poEnemy->m_modelInstance.bSync_IsSyncing());
  EXPECT_EQ(m_oView.m_eCurrentOverride, eGameViewOverride_None);
}

TEST_F(HarvikWeaponize, EachMoveRunsToItsAnimationsEndWhenThePlayerDoesNotLeave) {
  const struct {
    const char* szName;
    EState eState;
    const char* szAnimation;
    int nDescription;
  } cases[] = {
      {"the swing", S_WEAPONIZE, "ak_weaponize_2hgun_01", eAttackDescriptions_Weaponize},
      {"the throw", S_WEAPONIZE_THROW, "ak_weaponize_grunt_01", -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.szName);
    m_poHero->m_poSM->s(S_IDLE);
    m_poHero->m_ePendingMoveDescription = -1;
    m_poShield->bSetAttachMode(CShield::c_eAttachMode_LeftArm);
    m_poHero->m_poSM->s(c.eState);
    ASSERT_EQ(state(), c.eState);
    EXPECT_TRUE(m_poHero->m_modelInstance.bSync_IsSyncingAsMaster());
    EXPECT_STREQ(m_poEnemy->m_modelInstance.szAnimation_GetAnimationCurrent(0), c.szAnimation);
    EXPECT_EQ(m_poHero->m_ePendingMoveDescription, c.nDescription) << "only the swing announces itself";
    EXPECT_EQ(m_poShield->nGetAttachMode(), CShield::c_eAttachMode_Back);
    // 31 frames: it ends with its animation, not before.
    const int frames = framesIn(c.eState);
    EXPECT_GE(frames, 29);
    EXPECT_LE(frames, 32);
    EXPECT_FALSE(m_poHero->m_modelInstance.bSync_IsSyncing());
    EXPECT_EQ(m_oView.m_eCurrentOverride, eGameViewOverride_None);
  }
}

}  // namespace
