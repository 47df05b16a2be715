// The rescuable prisoner: its machine from sitting to alert and back, the rescue by a live
// hero only (recorded in the progress data, with the experience it throws out), two
// prisoners of one ID reported at set-up and both still freed, a reload of a rescued
// prisoner, the fade of a freed prisoner (from its own start when the run cannot begin),
// the rescued event and no damage taken.
#include "game/enemies/POW.h"

#include "core/Address32.h"
#include "io/MemoryStream.h"
#include "tests/game/ai/AIFightFixture.h"
#include "tests/game/ai/AIWarnings.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

const float kFrame = 1.0f / 30.0f;
const ELevel kLevel = static_cast<ELevel>(2);

std::vector<std::string> s_rescued;

// Stands for the level's "Rescued Event": block prisoner, ID.
void recordRescue(void* block) {
  uint32_t words[2];
  std::memcpy(words, block, sizeof words);
  s_rescued.push_back(std::string(static_cast<CActorBase*>(address32ToPointer(words[0]))->getName()) + " " +
                      std::to_string(static_cast<int>(words[1])));
}

class POWTest : public CAIFightFixture {
 protected:
  void SetUp() override {
    CAIFightFixture::SetUp();
    CPOW::initClass(gActorClassRegistry);
    m_oSavedTweaks = CPOW::sGVar_oTweaks;
    s_rescued.clear();
    m_oData.m_eCurrentLevel = kLevel;
    // The prisoner's body: the figure with the prisoner's moves, each a second long; the
    // idles and the run loop.
    SSkeletonFileDesc skeleton = gameModelSkeletonFile();
    skeleton.animations.resize(1);
    for (const char* name : {"alerted_pow_01", "idle_sitting_pow_01", "idle_alerted_pow_01", "idle_combat_pow_01",
                             "sit_occasional_pow_01", "run_casual_pow_01", "getup_casual_pow_01"}) {
      const bool bLoops = std::strstr(name, "idle") || std::strstr(name, "run");
      skeleton.animations.push_back(gameModelNode(name, "walk.ani", bLoops ? -3 : -2));
    }
    m_disc.write("skeletal/characters/npcs/us_soldier/us_soldier.skb", writeSkeletonFile(skeleton));
    SDeformableModelDesc model = figureModelFile();
    model.skeletonName = "characters\\npcs\\us_soldier\\us_soldier.skl";
    m_disc.write("skeletal/characters/npcs/us_soldier/us_soldier.bfm", writeDeformableModel(model));
    // The hero plays his half of the get-up on the same body.
    m_poHero->m_fHealth = 100.0f;
    m_poHero->m_modelInstance.setModelName(CPOW::kModelName);
    DynamicString error;
    CStrList warnings;
    EXPECT_TRUE(m_poHero->m_modelInstance.setup(m_poHero, error, warnings)) << static_cast<const char*>(error);
  }
  void TearDown() override {
    m_poGame->unloadLevel();
    CPOW::sGVar_oTweaks = m_oSavedTweaks;
    gGVars->removeByOwner(&CPOW::sGVar_oTweaks, sizeof(CPOW::sGVar_oTweaks));
    CAIFightFixture::TearDown();
  }

  // A prisoner of the ID set up where given (its machine not yet started); the set-up's
  // warnings are kept.
  CPOW* prisoner(int nID = 1, const char* szName = "Prisoner", CVector position = CVector(0, 0, 5)) {
    CPOW* p = static_cast<CPOW*>(CPOW::CreateFunc());
    p->setName(szName);
    p->setWorldPosition(position);
    p->m_nID = nID;
    m_poGame->addActorToList(p);
    p->setCreateStatus(CActorBase::kStateEnabled);
    DynamicString error;
    bool bSetUp = false;
    m_strSetupWarnings = aiWarningsOf([&] { bSetUp = p->setup(error, m_oSetupWarnings); });
    EXPECT_TRUE(bSetUp) << static_cast<const char*>(error);
    return p;
  }
  // A prisoner whose machine runs (sitting).
  CPOW* sitting(int nID = 1, const char* szName = "Prisoner") {
    CPOW* p = prisoner(nID, szName);
    step(p);
    EXPECT_EQ(state(p), S_PASSIVE);
    return p;
  }
  static void step(CPOW* p, float dt = kFrame) {
    p->m_modelInstance.vAnimation_Process(dt);
    p->m_poSM->vUpdate(dt);
  }
  static void run(CPOW* p, float seconds) {
    for (float t = 0.0f; t < seconds - 1e-4f; t += kFrame) step(p);
  }
  static EState state(CPOW* p) { return p->m_poSM->m_eCurrentState; }
  std::vector<std::string> duplicateWarnings() const {
    std::vector<std::string> found;
    for (int i = 0; i < m_oSetupWarnings.getCount(); ++i)
      if (std::strstr(m_oSetupWarnings.get(i), "duplicate")) found.push_back(m_oSetupWarnings.get(i));
    return found;
  }
  // The hero frees the prisoner and the get-up plays to its end.
  void rescue(CPOW* p) {
    aiWarningsOf([&] { EXPECT_TRUE(p->bProcessEvent(E_RESCUE, m_poHero)); });
    EXPECT_EQ(state(p), S_GETUP);
    for (int i = 0; i < 60 && state(p) == S_GETUP; ++i) aiWarningsOf([&] { step(p); });
  }

  SPOWTweaks m_oSavedTweaks;
  CStrList m_oSetupWarnings;
  std::string m_strSetupWarnings;
};

TEST_F(POWTest, ItSitsUntilItNoticesTheHeroThenWaitsAlertAndFidgets) {
  CPOW::sGVar_oTweaks.fOccasional_TimeMin = 0.5f;
  CPOW::sGVar_oTweaks.fOccasional_TimeVariance = 0.0f;
  CPOW* p = sitting();
  EXPECT_STREQ(p->m_modelInstance.szAnimation_GetAnimationCurrent(0), "idle_sitting_pow_01");
  EXPECT_TRUE(p->bRescuable());
  run(p, 0.5f);
  EXPECT_EQ(state(p), S_PASSIVE) << "nothing noticed";

  // It hears the hero far away: an alert awareness of where he was.
  placeHero(CVector(500, 0, 500));
  ASSERT_TRUE(p->poGetAwareness()->bTrackPosition(m_poHero->getWorldPosition(), CAwareness::eSense_Hearing));
  p->poGetAwareness()->process(kFrame);
  step(p);
  EXPECT_EQ(state(p), S_ALERTED);
  EXPECT_STREQ(p->m_modelInstance.szAnimation_GetAnimationCurrent(0), "alerted_pow_01");
  run(p, 1.1f);
  EXPECT_EQ(state(p), S_ALERT) << "the start ends";
  EXPECT_STREQ(p->m_modelInstance.szAnimation_GetAnimationCurrent(0), "idle_alerted_pow_01");
  run(p, 0.5f);
  EXPECT_EQ(state(p), S_OCCASIONAL) << "the wait runs out";
  EXPECT_TRUE(p->bRescuable());
  run(p, 1.1f);
  EXPECT_EQ(state(p), S_ALERT);

  // The heard position is forgotten after the page's alert time.
  for (int i = 0; i < 30 * 10 && state(p) != S_PASSIVE; ++i) {
    p->poGetAwareness()->process(kFrame);
    step(p);
  }
  EXPECT_EQ(state(p), S_PASSIVE) << "the hero forgotten";
}

TEST_F(POWTest, ALiveHeroFreesItAndTheRescueIsRecordedWithTheExperienceThrownOut) {
  const struct {
    int nExperience;
    int nID;
  } cases[] = {{1, 0}, {3, 2}, {0, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.nExperience);
    CPOW::sGVar_oTweaks.nExperience = c.nExperience;
    const int before = pickupsOf(c_ePickup_Experience);
    CPOW* p = sitting(c.nID, "Freed");
    EXPECT_FALSE(m_oData.bPOWRescued(kLevel, c.nID));
    rescue(p);
    EXPECT_EQ(state(p), S_GOTO);
    EXPECT_FALSE(p->bRescuable());
    EXPECT_TRUE(m_oData.bPOWRescued(kLevel, c.nID));
    EXPECT_EQ(pickupsOf(c_ePickup_Experience) - before, c.nExperience);
    EXPECT_FALSE(p->m_modelInstance.bSync_IsSyncing()) << "the pair ends with the get-up";
  }
  EXPECT_EQ(m_oData.getPOWRescued(kLevel), 3);
}

TEST_F(POWTest, OnlyALiveHeroCanFreeIt) {
  CPOW* p = sitting();
  CAIFightGrunt* g = grunt();
  m_poHero->m_fHealth = 0.0f;
  for (CActor* sender : {static_cast<CActor*>(nullptr), static_cast<CActor*>(g), static_cast<CActor*>(m_poHero)}) {
    std::string said = aiWarningsOf([&] { EXPECT_FALSE(p->bProcessEvent(E_RESCUE, sender)); });
    EXPECT_NE(said.find("E_RESCUE needs a live hero"), std::string::npos) << said;
    EXPECT_EQ(state(p), S_PASSIVE);
  }
  EXPECT_FALSE(m_oData.bPOWRescued(kLevel, 1));
  m_poHero->m_fHealth = 100.0f;
  rescue(p);
  EXPECT_TRUE(m_oData.bPOWRescued(kLevel, 1));
}

TEST_F(POWTest, TwoPrisonersOfOneIDAreReportedAtSetUpAndBothStillGoFree) {
  CPOW* first = prisoner(1, "First");
  EXPECT_EQ(duplicateWarnings(), std::vector<std::string>{}) << "alone so far";
  CPOW* second = prisoner(1, "Second");
  EXPECT_EQ(duplicateWarnings(), std::vector<std::string>{"CPOW: duplicate ID: 1 (Second and First)"});
  EXPECT_NE(m_strSetupWarnings.find("CPOW: duplicate ID: 1"), std::string::npos);
  EXPECT_EQ(second->poDuplicate(), first);
  prisoner(2, "Third");
  EXPECT_EQ(duplicateWarnings().size(), 1u) << "another ID is no duplicate";

  for (CPOW* p : {first, second}) {
    step(p);
    rescue(p);
    EXPECT_EQ(state(p), S_GOTO) << p->getName();
  }
  EXPECT_TRUE(m_oData.bPOWRescued(kLevel, 1));
  EXPECT_EQ(m_oData.getPOWRescued(kLevel), 1);
}

TEST_F(POWTest, AReloadRemovesAPrisonerTheProgressCountsAsRescued) {
  for (bool bRescued : {false, true}) {
    SCOPED_TRACE(bRescued);
    m_oData.setup();
    m_oData.m_eCurrentLevel = kLevel;
    if (bRescued) m_oData.vSetPOWRescued(kLevel, 1);
    CPOW* p = sitting(1, bRescued ? "Gone" : "Kept");
    const uint8_t record[1] = {1};
    CInStreamMemory stream(record, 1);
    DynamicString error;
    EXPECT_TRUE(p->loadState(stream, error)) << static_cast<const char*>(error);
    EXPECT_EQ(state(p), bRescued ? S_DONE : S_PASSIVE);
    EXPECT_EQ((p->getActorFlags() & CActorBase::kFlagListedForRendering) == 0, bRescued);
    EXPECT_EQ(CAwareness::poGetAwareness(p) == nullptr, bRescued) << "its awareness leaves with it";
  }
}

TEST_F(POWTest, AFreedPrisonerFadesFromItsOwnStartAndFiresItsEvent) {
  // No go-to actor: the run cannot begin, and a stale timer of a minute must not hold the
  // fade. Beside it, a prisoner already at its go-to actor fades at once; an empty event
  // fires nothing and the prisoner leaves all the same.
  const struct {
    const char* szName;
    bool bGoTo;
    bool bEvent;
    float fFadeStarts;
  } cases[] = {{"Stuck", false, true, 3.0f}, {"Near", true, true, 0.0f}, {"Quiet", false, false, 3.0f}};
  const uint32_t native = OstrelVirtualMachine::registerNative(recordRescue, 8);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.szName);
    s_rescued.clear();
    CPOW* p = sitting(1, c.szName);
    if (c.bEvent) p->m_oEventCommand_Rescued.setFunctionAddress(static_cast<int>(native));
    if (c.bGoTo) p->m_poGoToActor = CEntityHandle<CActor>(m_poHero);
    placeHero(p->getWorldPosition() + CVector(1, 0, 0));
    p->m_fStateTimer = 60.0f;
    std::string said;
    said += aiWarningsOf([&] { EXPECT_TRUE(p->bProcessEvent(E_RESCUE, m_poHero)); });
    for (int i = 0; i < 60 && state(p) == S_GETUP; ++i) said += aiWarningsOf([&] { step(p); });
    ASSERT_EQ(state(p), S_GOTO);
    EXPECT_EQ(said.find("Failed to path") != std::string::npos, !c.bGoTo) << said;
    EXPECT_NEAR(p->fGetFadeTimer(), 4.0f, 1e-4f);
    if (c.fFadeStarts > 0.0f) {
      run(p, c.fFadeStarts);
      EXPECT_FLOAT_EQ(p->fGetOpacity(), 1.0f) << "still running";
    }
    run(p, 0.5f);
    EXPECT_NEAR(p->fGetOpacity(), 0.5f, 0.05f) << "half way through the fade";
    EXPECT_TRUE(s_rescued.empty());
    run(p, 0.6f);
    EXPECT_EQ(state(p), S_DONE);
    EXPECT_EQ(s_rescued, c.bEvent ? std::vector<std::string>{std::string(c.szName) + " 1"} : std::vector<std::string>{});
    EXPECT_EQ(p->getActorFlags() & CActorBase::kFlagListedForRendering, 0u);
  }
}

TEST_F(POWTest, AFadeOfNoLengthEndsWhenItsStartRunsOut) {
  CPOW::sGVar_oTweaks.fFade_Time = 0.0f;
  CPOW* p = sitting();
  rescue(p);
  ASSERT_EQ(state(p), S_GOTO);
  run(p, 2.9f);
  EXPECT_EQ(state(p), S_GOTO);
  EXPECT_FLOAT_EQ(p->fGetOpacity(), 1.0f);
  run(p, 0.2f);
  EXPECT_EQ(state(p), S_DONE) << "gone at once, not left running for ever";
}

TEST_F(POWTest, NoDamageReachesIt) {
  CPOW* p = sitting();
  p->m_fHealth = 50.0f;
  for (EDamageType type : {eDamageBlunt, eDamageExplosion, eDamageFire}) {
    SDamageInfo damage = hit(type, 1000.0f, m_poHero);
    EXPECT_FALSE(p->getHurt(damage));
  }
  EXPECT_FLOAT_EQ(p->m_fHealth, 50.0f);
  EXPECT_EQ(state(p), S_PASSIVE);
}

}  // namespace
