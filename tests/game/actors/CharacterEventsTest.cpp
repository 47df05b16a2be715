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
#include "tests/platform/sound/SoundTestDisc.h"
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

// Footstep sounds through the sound engine.
class CharacterFootsteps : public CSoundTest {
 protected:
  void SetUp() override {
    CSoundTest::SetUp();
    writeBank("Global.bnk", {{"Play_footstep_co", 100}, {"Play_footstep_gr", 100}});
    startEngine();
  }
  std::vector<std::string> posted() { return AkHostGetCallsStartingWith("SoundEngine::PostEvent"); }
  static uint32_t eventIdOf(const char* name) { return AK::SoundEngine::GetIDFromString(name); }
  // Each ground type's own footstep event, as set-up names them.
  static void nameFootsteps(CCharacter& c) {
    for (int g = 0; g < CCharacter::kFootstepCount; ++g)
      c.m_ahFootstep[g].find((std::string("Play_footstep_") + getGroundTypeCode(g)).c_str());
  }
  static bool postedEvent(const std::string& line, const char* name) {
    return line.find(" " + std::to_string(eventIdOf(name)) + " ") != std::string::npos;
  }
};

TEST_F(CharacterFootsteps, GroundTypesZeroAndOneAndTheConcreteStandIn) {
  struct SCase {
    int nGround;
    bool bPlays;
    const char* szEvent;
  } cases[] = {
      {0, true, "Play_footstep_co"},   // no ground type sounds as concrete
      {1, false, nullptr},              // "no": silent
      {2, true, "Play_footstep_co"},
      {3, true, "Play_footstep_co"},   // no "di" footstep in the banks: concrete instead
  };
  for (const SCase& k : cases) {
    SCOPED_TRACE(k.nGround);
    CCharacter c;
    nameFootsteps(c);
    c.m_nFloorGroundType = k.nGround;
    AkHostClearCalls();
    EXPECT_EQ(c.playFootstep(1, -1), k.bPlays);
    const std::vector<std::string> calls = posted();
    if (!k.bPlays) {
      EXPECT_TRUE(calls.empty());
      continue;
    }
    ASSERT_FALSE(calls.empty());
    EXPECT_TRUE(postedEvent(calls.back(), k.szEvent)) << calls.back();
  }
}

}  // namespace
