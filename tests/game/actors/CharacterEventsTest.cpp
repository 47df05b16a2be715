// A character's animation signals: footsteps only within a quarter foot of the floor, the
// physics-mode switches; and its footstep sounds by ground type, with the concrete
// footstep standing in for a ground type the banks do not define.
#include "game/actors/Character.h"

#include "anim/SkeletalAnimation.h"
#include "core/CString.h"
#include "core/ScratchMemory.h"
#include "game/flow/GameView.h"
#include "physics/Ground.h"
#include "tests/TestGameBase.h"
#include "io/FileInfo.h"
#include "kits/sound/SoundBankFormat.h"
#include "kits/sound/SoundKitHost.h"
#include "platform/sound/FileLocationResolver.h"
#include "platform/sound/SoundEngine.h"
#include "tests/sdk/dvd/TempDisc.h"
#include "tools/SoundBankWriter.h"
#include "tests/world/AvoidanceLevelFixture.h"

#include <gtest/gtest.h>

#include <memory>
#include <utility>
#include <vector>

namespace {

const float kEventsFloorY = 10.0f;

// Records the footsteps it is asked to play instead of playing them.
class CFootstepTestCharacter : public CCharacter {
 public:
  CFootstepTestCharacter() {
    m_fCapsuleRadius = 1.0f;
    m_fCapsuleHeight = 6.0f;
    setPhysicsMode(ePhysicsLocked);
  }
  bool playFootstep(int signal, int bone) override {
    m_vecSteps.push_back(std::make_pair(signal, bone));
    return true;
  }
  int getLeftFootBone() override { return 11; }
  int getRightFootBone() override { return 17; }
  std::vector<std::pair<int, int>> m_vecSteps;
};

SAnimationEvent signalEvent(int id) {
  SAnimationEvent event;
  event.m_kind = 0;
  event.m_index = id;
  return event;
}

class CharacterSignals : public ::testing::Test {
 protected:
  void SetUp() override {
    initScratchMemory();
    m_poPrevious = gGameBase;
    m_poGame.reset(new CTestGameBase);
    std::vector<SBvtTriDesc> tris;
    addAvoidanceLevelQuad(tris, CVector(0, kEventsFloorY, 0), CVector(80, kEventsFloorY, 0),
                          CVector(80, kEventsFloorY, 80), CVector(0, kEventsFloorY, 80));
    DynamicString error;
    ASSERT_TRUE(loadAvoidanceLevel(tris, error)) << static_cast<const char*>(error);
  }
  void TearDown() override {
    unloadAvoidanceLevel();
    m_poGame.reset();
    gGameBase = m_poPrevious;
    killScratchMemory();
  }
  std::unique_ptr<CTestGameBase> m_poGame;
  CGameBase* m_poPrevious = nullptr;
};

TEST_F(CharacterSignals, FootstepsOnlyWithinAQuarterFootOfTheFloor) {
  struct SCase {
    float fAbove;
    bool bPlays;
  } cases[] = {{0.0f, true}, {0.2f, true}, {-0.2f, true}, {0.3f, false}, {-0.3f, false}};
  for (const SCase& k : cases) {
    SCOPED_TRACE(::testing::Message() << k.fAbove << " feet above the floor");
    CFootstepTestCharacter c;
    const CVector p(40, kEventsFloorY + k.fAbove, 40);
    c.setPos(&p, nullptr);
    const SAnimationEvent left = signalEvent(1), right = signalEvent(7), other = signalEvent(9);
    c.animationEventHandler(&left);
    c.animationEventHandler(&right);
    c.animationEventHandler(&other);
    if (k.bPlays) {
      EXPECT_EQ(c.m_vecSteps, (std::vector<std::pair<int, int>>{{1, 11}, {7, 17}}));
    } else {
      EXPECT_TRUE(c.m_vecSteps.empty());
    }
  }
}

TEST_F(CharacterSignals, SubclassFootstepsTakeBothSignalPairs) {
  CFootstepTestCharacter c;
  const CVector p(40, kEventsFloorY, 40);
  c.setPos(&p, nullptr);
  for (int signal : {1, 31, 7, 37, 2}) c.handleFootSteps(signal, 3, 4, 5, 6);
  EXPECT_EQ(c.m_vecSteps, (std::vector<std::pair<int, int>>{{1, 3}, {31, 3}, {7, 5}, {37, 5}}));
}

TEST_F(CharacterSignals, PhysicsModeSignals) {
  CFootstepTestCharacter c;
  const struct {
    int nSignal;
    CCharacter::EPhysicsMode eMode;
  } cases[] = {{252, CCharacter::ePhysicsFree}, {251, CCharacter::ePhysicsMotor}, {250, CCharacter::ePhysicsLocked}};
  for (const auto& k : cases) {
    const SAnimationEvent event = signalEvent(k.nSignal);
    c.animationEventHandler(&event);
    EXPECT_EQ(c.m_ePhysicsMode, k.eMode) << k.nSignal;
    EXPECT_EQ(c.m_bBodyLocked, k.eMode == CCharacter::ePhysicsLocked);
  }
}

TEST_F(CharacterSignals, CameraShakeOnEveryView) {
  CGameView* saved[kMaxGameViews];
  for (int i = 0; i < kMaxGameViews; ++i) saved[i] = gGameViewList[i];
  const int savedCount = gGameViewCount;
  std::unique_ptr<CGameView> views[2] = {std::unique_ptr<CGameView>(new CGameView),
                                         std::unique_ptr<CGameView>(new CGameView)};
  gGameViewList[0] = views[0].get();
  gGameViewList[1] = views[1].get();
  gGameViewCount = 2;
  CFootstepTestCharacter c;
  SAnimationEvent plain = signalEvent(903);
  c.animationEventHandler(&plain);
  for (auto& view : views) {
    EXPECT_FLOAT_EQ(view->m_oGameShaker.m_fStrength, 0.1f);
    EXPECT_FLOAT_EQ(view->m_oGameShaker.m_fDuration, 1.0f);
    EXPECT_FLOAT_EQ(view->m_oGameShaker.m_fRampDown, 1.0f);
  }
  SAnimationEvent strong = signalEvent(903);
  strong.m_userData.n(2);
  strong.m_userData[0].m_nNameHash = computeStringHashIgnoreCase("strength", 0);
  strong.m_userData[0].setFloat(3.0f);
  strong.m_userData[1].m_nNameHash = computeStringHashIgnoreCase("duration", 0);
  strong.m_userData[1].setFloat(0.5f);
  c.animationEventHandler(&strong);
  EXPECT_FLOAT_EQ(views[1]->m_oGameShaker.m_fStrength, 1.0f) << "clamped";
  EXPECT_FLOAT_EQ(views[1]->m_oGameShaker.m_fDuration, 0.5f);
  EXPECT_FLOAT_EQ(views[1]->m_oGameShaker.m_fRampUp, 0.0f);
  for (int i = 0; i < kMaxGameViews; ++i) gGameViewList[i] = saved[i];
  gGameViewCount = savedCount;
}

// Footstep sounds through the sound engine, told apart by which the banks define: a
// footstep whose event no bank defines plays nothing, so only the sounds that really
// start are counted. (The kit's record of calls is not kept: that is for the platform's
// own tests, and it would grow through this program's long game runs.)
class CharacterFootsteps : public ::testing::Test {
 protected:
  void startSounds(const std::vector<SSoundBankEvent>& events) {
    resetGetFileInfoHooks();
    wwiseFileResolver.reset();
    m_disc.write(std::string(kFootstepBankFolder) + "Init.bnk", writeSoundBank("Init.bnk", {}));
    m_disc.write(std::string(kFootstepBankFolder) + "Global.bnk", writeSoundBank("Global.bnk", events));
    AkHostClearEventDurations();
    ASSERT_TRUE(gSound->init(nullptr, false));
  }
  void TearDown() override {
    if (gSound->isInitialized()) gSound->kill();
  }
  // Whether the character's footstep on that ground type started a sound, and its answer.
  static std::pair<bool, int> step(int groundType) {
    CCharacter c;
    for (int g = 0; g < CCharacter::kFootstepCount; ++g)
      c.m_ahFootstep[g].find((std::string("Play_footstep_") + getGroundTypeCode(g)).c_str());
    c.m_nFloorGroundType = groundType;
    AkHostWaitIdle();
    const int before = AkHostGetPlayingCount();
    const bool played = c.playFootstep(1, -1);
    AkHostWaitIdle();
    return std::make_pair(played, AkHostGetPlayingCount() - before);
  }
  static constexpr const char* kFootstepBankFolder = "sound/GeneratedSoundBanks/Wii/";
  CTempDisc m_disc;
};

TEST_F(CharacterFootsteps, ConcreteStandsInForUndefinedGroundTypes) {
  startSounds({{"Play_footstep_co", kSoundBankPlayForever}});
  EXPECT_EQ(step(2), std::make_pair(true, 1));
  EXPECT_EQ(step(0), std::make_pair(true, 1)) << "no ground type sounds as concrete";
  EXPECT_EQ(step(3), std::make_pair(true, 1)) << "no \"di\" footstep in the banks: concrete instead";
  EXPECT_EQ(step(1), std::make_pair(false, 0)) << "\"no\": silent";
}

TEST_F(CharacterFootsteps, GroundTypeZeroNeverPlaysItsOwnEvent) {
  // Only the default ground type's own event is defined: a footstep on it must ask for
  // concrete, which nothing defines here.
  startSounds({{"Play_footstep_df", kSoundBankPlayForever}});
  EXPECT_EQ(step(0), std::make_pair(true, 0));
}

}  // namespace
