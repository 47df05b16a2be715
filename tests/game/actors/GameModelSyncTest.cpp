// Paired animations: the master chosen by the "sync" range, the slave following the
// master's frame and drawn from where it stood onto the master's "sync" tag by the start
// of the range, the hooks both actors hear, and the stop that gives the slave back its
// process priority and stands it upright.
#include "core/math/MathUtil.h"
#include "tests/game/actors/GameModelFixture.h"

#include <cmath>

namespace {

const float kSyncTestFrame = 1.0f / 30.0f;

class GameModelSync : public CGameModelFixture {
 protected:
  void SetUp() override {
    CGameModelFixture::SetUp();
    // The thrower at the origin facing +z: its "sync" tag stands 2 feet ahead of it.
    m_poThrower = makeActor("Thrower");
    m_poVictim = makeActor("Victim", CVector(5, 0, 0), -kPi / 2.0f);
    m_poThrower->setProcessPriority(100);
    m_poVictim->setProcessPriority(70);
  }
  CGameModelInstance& master() { return m_poThrower->m_oModel; }
  CGameModelInstance& slave() { return m_poVictim->m_oModel; }
  // One frame of the pair in process order: the master steps and moves on, then the
  // slave follows.
  void frame(float frames = 1.0f) {
    master().process(kSyncTestFrame * frames);
    master().advance(kSyncTestFrame * frames);
    slave().process(kSyncTestFrame * frames);
  }
  CAnimatedTestActor* m_poThrower = nullptr;
  CAnimatedTestActor* m_poVictim = nullptr;
};

TEST_F(GameModelSync, TheMasterIsTheActorWhoseAnimationHasTheRange) {
  // Passed second, the thrower still leads: only its animation has a "sync" range.
  ASSERT_TRUE(CGameModelInstance::bSync_Start(m_poVictim, m_poThrower, "thrown", "throw", false));
  EXPECT_TRUE(master().bSync_IsSyncingAsMaster());
  EXPECT_TRUE(slave().bSync_IsSyncingAsSlave());
  EXPECT_EQ(master().poSync_GetOtherActor(), m_poVictim);
  EXPECT_EQ(slave().poSync_GetMasterActor(), m_poThrower);
  EXPECT_EQ(slave().poSync_GetSlaveActor(), m_poVictim);
  EXPECT_EQ(master().nAnimation_GetAnimationIndexCurrent(0), kGameAnimThrow);
  EXPECT_EQ(slave().nAnimation_GetAnimationIndexCurrent(0), kGameAnimThrown);
  EXPECT_EQ(m_poThrower->m_vecHooks, std::vector<std::string>({"start master"}));
  EXPECT_EQ(m_poVictim->m_vecHooks, std::vector<std::string>({"start slave"}));
  EXPECT_EQ(m_poVictim->getProcessPriority(), 101) << "the slave runs after its master";
  EXPECT_EQ(CGameModelInstance::poSync_DetermineMasterActor(m_poVictim, m_poThrower, "thrown", "throw"), m_poThrower);
  // Neither with a range: A leads and counts as locked in its first frame.
  master().vSync_Stop();
  ASSERT_TRUE(CGameModelInstance::bSync_Start(m_poVictim, m_poThrower, "thrown", "walk", false));
  EXPECT_TRUE(slave().bSync_IsSyncingAsMaster());
  frame();
  EXPECT_TRUE(slave().bSync_RangeReached());
  EXPECT_EQ(master().fSync_GetAlignPercent(), 1.0f);
}

TEST_F(GameModelSync, TheSlaveIsDrawnOntoTheTagByTheRangeStart) {
  ASSERT_TRUE(CGameModelInstance::bSync_Start(m_poThrower, m_poVictim, "throw", "thrown", false));
  // Frame 0: the lead-in has not begun; the slave stays where it stood.
  slave().process(0.0f);
  EXPECT_EQ(slave().fSync_GetAlignPercent(), 0.0f);
  EXPECT_NEAR((m_poVictim->getWorldPosition() - CVector(5, 0, 0)).length(), 0.0f, 1e-4f);
  EXPECT_NEAR(wrapPi(m_poVictim->getOrientation().heading + kPi / 2.0f), 0.0f, 1e-4f);
  // Halfway through the lead-in the slave is on its way.
  CVector tag;
  ASSERT_TRUE(master().bTag_GetWorldPos("sync", tag));
  EXPECT_NEAR(tag.x, 0.0f, 1e-4f);
  EXPECT_NEAR(tag.z, 2.0f, 1e-4f) << "2 feet ahead of the thrower";
  const float start = (CVector(5, 0, 0) - tag).length();
  frame(5.0f);
  EXPECT_NEAR(slave().fSync_GetAlignPercent(), 0.5f, 1e-4f);
  EXPECT_NEAR((m_poVictim->getWorldPosition() - tag).length(), 0.5f * start, 1e-3f);
  EXPECT_EQ(slave().getChannel(0).m_frame, master().getChannel(0).m_frame) << "the slave follows the master's frame";
  // The range's start: exactly on the master's tag, facing as it does.
  frame(5.0f);
  EXPECT_NEAR(master().getChannel(0).m_frame, 10.0f, 1e-3f);
  EXPECT_NEAR((m_poVictim->getWorldPosition() - tag).length(), 0.0f, 1e-3f);
  EXPECT_NEAR(wrapPi(m_poVictim->getOrientation().heading), 0.0f, 1e-3f);
  EXPECT_EQ(m_poVictim->m_vecSignals, std::vector<int>({3})) << "the slave's own signals still fire";
  // Locked: held on the tag while the range lasts.
  frame(5.0f);
  EXPECT_TRUE(slave().bSync_RangeReached());
  EXPECT_NEAR((m_poVictim->getWorldPosition() - tag).length(), 0.0f, 1e-3f);
  EXPECT_EQ(m_poVictim->m_vecSignals, std::vector<int>({3, 15}));
  // Past the range the slave's processing ends the pair.
  frame(6.0f);
  EXPECT_FALSE(slave().bSync_IsSyncing());
  EXPECT_FALSE(master().bSync_IsSyncing());
  EXPECT_EQ(m_poThrower->m_vecHooks, std::vector<std::string>({"start master", "stop master"}));
  EXPECT_EQ(m_poVictim->m_vecHooks, std::vector<std::string>({"start slave", "stop slave"}));
  EXPECT_EQ(m_poVictim->getProcessPriority(), 70);
}

TEST_F(GameModelSync, FacingTheSlaveTurnsTheMeetingPointTowardIt) {
  ASSERT_TRUE(CGameModelInstance::bSync_Start(m_poThrower, m_poVictim, "throw", "thrown", true));
  CVector tag;
  ASSERT_TRUE(master().bTag_GetWorldPos("sync", tag));
  const CVector meeting(tag.length(), 0.0f, 0.0f);  // the tag's distance, toward the slave
  CVector desired;
  CEulerAngles angles(0, 0, 0);
  slave().vSync_GetTagInfoDesired(desired, angles);
  EXPECT_NEAR((desired - meeting).length(), 0.0f, 1e-4f);
  EXPECT_NEAR(angles.heading, kPi / 2.0f, 1e-4f);
  frame(10.0f);
  EXPECT_NEAR((m_poVictim->getWorldPosition() - meeting).length(), 0.0f, 1e-3f);
  frame();
  EXPECT_NEAR(wrapPi(m_poThrower->getOrientation().heading - kPi / 2.0f), 0.0f, 1e-3f)
      << "by the range the master's tag points at the slave";
}

TEST_F(GameModelSync, StopRestoresPriorityAndUprightness) {
  ASSERT_TRUE(CGameModelInstance::bSync_Start(m_poThrower, m_poVictim, "throw", "thrown", false));
  frame(3.0f);
  const CEulerAngles tilted(0.4f, 1.0f, -0.3f);
  m_poVictim->setPosEulerAngles(nullptr, &tilted);
  master().vSync_Stop();  // game code ends the move early, through either instance
  EXPECT_FALSE(slave().bSync_IsSyncing());
  EXPECT_EQ(m_poVictim->getProcessPriority(), 70);
  EXPECT_EQ(m_poVictim->getOrientation().pitch, 0.0f);
  EXPECT_EQ(m_poVictim->getOrientation().bank, 0.0f);
  EXPECT_FLOAT_EQ(m_poVictim->getOrientation().heading, 1.0f) << "heading kept";
  EXPECT_EQ(slave().poSync_GetOtherActor(), nullptr);
  // A new pair on an actor still in one ends the old pair first.
  ASSERT_TRUE(CGameModelInstance::bSync_Start(m_poThrower, m_poVictim, "throw", "thrown", false));
  CAnimatedTestActor* other = makeActor("Other", CVector(-4, 0, 0));
  ASSERT_TRUE(CGameModelInstance::bSync_Start(m_poThrower, other, "throw", "thrown", false));
  EXPECT_EQ(m_poVictim->m_vecHooks.back(), "stop slave");
  EXPECT_FALSE(slave().bSync_IsSyncing());
  EXPECT_EQ(other->m_oModel.poSync_GetMasterActor(), m_poThrower);
}

TEST_F(GameModelSync, AMasterThatGoesAwayAbortsThePair) {
  ASSERT_TRUE(CGameModelInstance::bSync_Start(m_poThrower, m_poVictim, "throw", "thrown", false));
  deleteActor(m_poThrower);
  m_poThrower = nullptr;
  slave().process(kSyncTestFrame);
  EXPECT_FALSE(slave().bSync_IsSyncing());
  EXPECT_EQ(m_poVictim->m_vecHooks, std::vector<std::string>({"start slave", "aborted", "stop slave"}));
  EXPECT_EQ(m_poVictim->getProcessPriority(), 70);
}

TEST_F(GameModelSync, BadStartsAreRefusedAndLeaveBothIdle) {
  CAnimatedTestActor* statue = makeActor("Statue");
  statue->m_bHasModel = false;
  struct SCase {
    const char* name;
    CActor* a;
    CActor* b;
    const char* animA;
    const char* animB;
    const char* warning;
  };
  const SCase cases[] = {
      {"no actor A", nullptr, m_poVictim, "throw", "thrown", "CGameModelInstance::bSync_Start(throw, thrown): poActorA NULL"},
      {"no actor B", m_poThrower, nullptr, "throw", "thrown", "bSync_Start(throw, thrown): poActorB NULL"},
      {"no model", statue, m_poVictim, "throw", "thrown", "Statue:CGameModelInstance::bSync_Start(throw, thrown): actor A model NULL"},
      {"unknown animation", m_poThrower, m_poVictim, "throw", "dance", "Victim:CGameModelInstance::bSync_Start(throw, dance): invalid animation B"},
      {"null animation", m_poThrower, m_poVictim, nullptr, "thrown", "Thrower:CGameModelInstance::bSync_Start(, thrown): invalid animation A"},
      {"the master's hook says no", m_poThrower, m_poVictim, "throw", "thrown", nullptr},
  };
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.name);
    m_poThrower->m_bMayMaster = c.warning != nullptr;
    bool bStarted = true;
    const std::string said = warnings([&] { bStarted = CGameModelInstance::bSync_Start(c.a, c.b, c.animA, c.animB, false); });
    EXPECT_FALSE(bStarted);
    if (c.warning)
      EXPECT_NE(said.find(c.warning), std::string::npos) << said;
    else
      EXPECT_TRUE(said.empty()) << said;
    EXPECT_FALSE(master().bSync_IsSyncing());
    EXPECT_FALSE(slave().bSync_IsSyncing());
    EXPECT_EQ(master().poSync_GetOtherActor(), nullptr);
    EXPECT_EQ(m_poVictim->getProcessPriority(), 70);
  }
}

}  // namespace
