// The shield's secret detector as a walk past a secret, one step a row: what the HUD hears
// as the hero comes within 60 and 30 feet and leaves again, with and without each upgrade
// and the shield; each change of zone is reported once.
#include "game/hero/Harvik.h"

#include "core/ScratchMemory.h"
#include "game/flow/PersistentData.h"
#include "game/ui/hud/FlashHudContainerBase.h"
#include "game/ui/hud/HudWrapper.h"
#include "game/ui/hud/Overlay.h"
#include "tests/TestGameBase.h"
#include "tests/game/ui/hud/FlashEventRecorder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

// Both constants index m_abUpgradeUnlocked. The first lets the detector announce the warm zone and
// the second the hot zone, so a step can switch either one off alone.
const int kWarmUpgrade = 3;
const int kHotUpgrade = 6;

// The detector works through globals: the game, the progress data, the overlay, the HUD and the
// hero list. The fixture saves each one, puts its own objects in place and gives the old values
// back afterwards, so tests do not see each other's hero or upgrades.
class HarvikSecrets : public ::testing::Test {
 protected:
  // Every old pointer is read before the object that may replace it is built. gGameBase and gHud
  // are never assigned here, yet TearDown restores them too.
  void SetUp() override {
    initScratchMemory();
    m_poPreviousGame = gGameBase;
    m_poGame.reset(new CTestGameBase);
    m_poPreviousData = gPersistentData;
    gPersistentData = &m_oData;
    m_poPreviousOverlay = gOverlay;
    m_poPreviousHud = gHud;
    m_poOverlay.reset(new COverlay);
    gOverlay = m_poOverlay.get();
    m_poRecorder = new CFlashEventRecorder;
    // The container takes the recorder over as one of its controls, so the test keeps a plain
    // pointer for reading events and does not delete it.
    m_poOverlay->poGetHud()->m_poContainer->vAddControl(m_poRecorder);
    m_poHero = place(new CHarvik, CVector(0, 0, 0));
    m_poPreviousHero = gHeroList[0];
    m_nPreviousHeroCount = gHeroCount;
    // Distances are measured from the first hero of the list, so the test's hero must sit in slot
    // 0, with a count of one.
    gHeroList[0] = m_poHero;
    gHeroCount = 1;
  }
  // The hero leaves the global list before unloadLevel frees him, so the list never points at a
  // dead actor. The scratch memory was set up first and goes last.
  void TearDown() override {
    gHeroList[0] = m_poPreviousHero;
    gHeroCount = m_nPreviousHeroCount;
    m_poGame->unloadLevel();
    gOverlay = m_poPreviousOverlay;
    m_poOverlay.reset();
    gHud = m_poPreviousHud;
    gPersistentData = m_poPreviousData;
    m_poGame.reset();
    gGameBase = m_poPreviousGame;
    killScratchMemory();
  }
  // Takes a freshly allocated actor, hands it to the game's list, and returns it with its own
  // type, so the caller still has a CHarvik or a CActor to work with.
  template <class T>
  T* place(T* actor, const CVector& position) {
    m_poGame->addActorToList(actor);
    const CEulerAngles level(0, 0, 0);
    actor->setPosEulerAngles(&position, &level);
    m_poGame->enableActor(actor, true);
    actor->insertIntoBsp();
    return actor;
  }
  CActor* secret(const CVector& position) {
    CActor* actor = place(new CActor, position);
    actor->vSetGameActorFlagSecret(true);
    return actor;
  }
  // Both flags are written on every call, so nothing unlocked by an earlier step lingers.
  void upgrades(bool bWarm, bool bHot) {
    m_oData.m_abUpgradeUnlocked[kWarmUpgrade] = bWarm;
    m_oData.m_abUpgradeUnlocked[kHotUpgrade] = bHot;
  }
  // The detector's events since the last call, as "show warm", "show hot" and "hide".
  std::string heard() {
    std::string text;
    for (const FlashEvent& event : m_poRecorder->m_vecEvents) {
      // The recorder hears other HUD events as well; only the indicator's showing and hiding
      // belong to the detector.
      if (event.eType != eFlashEvent_IndicatorShow && event.eType != eFlashEvent_IndicatorHide) continue;
      EXPECT_EQ(event.nValue1, 3) << "the detector's icon";
      if (!text.empty()) text += ", ";
      text += event.eType == eFlashEvent_IndicatorHide ? "hide" : (event.bFlag ? "show hot" : "show warm");
    }
    // Clearing the list makes each call report one step's changes, so an empty string means that
    // the step announced nothing.
    m_poRecorder->m_vecEvents.clear();
    return text;
  }

  std::unique_ptr<CTestGameBase> m_poGame;
  CGameBase* m_poPreviousGame = nullptr;
  CPersistentData m_oData;
  CPersistentData* m_poPreviousData = nullptr;
  std::unique_ptr<COverlay> m_poOverlay;
  COverlay* m_poPreviousOverlay = nullptr;
  HudWrapper* m_poPreviousHud = nullptr;
  CFlashEventRecorder* m_poRecorder = nullptr;  // the HUD's
  CHarvik* m_poHero = nullptr;                  // listed: the level frees it
  CActor* m_poPreviousHero = nullptr;
  int m_nPreviousHeroCount = 0;
};

TEST_F(HarvikSecrets, TheZonesAsTheHeroWalksPastASecret) {
  // With the secret at z = 100 the distance is 100 - z: 40.1 gives 59.9, just inside the warm
  // zone, while 40 gives exactly 60 and stays silent.
  secret(CVector(0, 0, 100));
  const struct {
    const char* szStep;
    bool bWarm, bHot, bShield;
    float z;
    const char* szHeard;
  } steps[] = {
      {"far away", true, true, true, 0.0f, ""},
      {"60 away is not yet warm", true, true, true, 40.0f, ""},
      {"59.9 away", true, true, true, 40.1f, "show warm"},
      {"still warm", true, true, true, 60.0f, ""},
      {"30 away is still warm", true, true, true, 70.0f, ""},
      {"29.9 away", true, true, true, 70.1f, "show hot"},
      {"still hot", true, true, true, 90.0f, ""},
      {"back to warm", true, true, true, 65.0f, "show warm"},
      {"hot again", true, true, true, 75.0f, "show hot"},
      {"out of range", true, true, true, 30.0f, "hide"},
      {"and staying out", true, true, true, 20.0f, ""},
      {"only the hot upgrade: 45 away says nothing", false, true, true, 55.0f, ""},
      {"only the hot upgrade: hot", false, true, true, 80.0f, "show hot"},
      {"only the warm upgrade: hot turns warm", true, false, true, 80.0f, "show warm"},
      {"the shield disabled", true, true, false, 80.0f, "hide"},
      {"no upgrade", false, false, true, 95.0f, ""},
  };
  // One hero walks through all the rows, and the detector remembers the zone it last announced.
  // The order therefore matters: "still warm" is silent because the row before it has already
  // shown warm.
  for (const auto& s : steps) {
    SCOPED_TRACE(s.szStep);
    upgrades(s.bWarm, s.bHot);
    m_poHero->m_bShieldEnabled = s.bShield;
    const CVector at(0, 0, s.z);
    m_poHero->setPos(&at, nullptr);
    m_poHero->vProcessSecretObjects();
    EXPECT_EQ(heard(), s.szHeard);
  }
}

TEST_F(HarvikSecrets, TheNearestSecretDecidesAndCollectingTheLastOneHides) {
  upgrades(true, true);
  CActor* far = secret(CVector(0, 0, 50));
  m_poHero->vProcessSecretObjects();
  EXPECT_EQ(heard(), "show warm");
  CActor* near = secret(CVector(20, 0, 0));
  m_poHero->vProcessSecretObjects();
  EXPECT_EQ(heard(), "show hot") << "the nearer one, listed after the far one";
  // Deleting the actor stands for collecting the secret. The next pass must fall back to the one
  // 50 away, which is warm.
  delete near;
  m_poHero->vProcessSecretObjects();
  EXPECT_EQ(heard(), "show warm");
  delete far;
  m_poHero->vProcessSecretObjects();
  EXPECT_EQ(heard(), "hide") << "the last secret collected";
}

// The sort's comparison is a strict order: equal distances compare equal, and it measures
// from the first hero of the list.
TEST_F(HarvikSecrets, TheDistanceSortIsAStrictOrder) {
  CActor* a = secret(CVector(10, 0, 0));
  CActor* b = secret(CVector(0, 0, -10));
  CActor* c = secret(CVector(0, 0, 20));
  // The farthest starts in front, so the sort has to move it. Only the last place is checked,
  // because a and b are both 10 away and qsort leaves the order of equals open.
  CActor* list[] = {c, a, b};
  EXPECT_EQ(CHarvik::bSortFunction_ActorDistance(&a, &b), 0);
  EXPECT_EQ(CHarvik::bSortFunction_ActorDistance(&a, &a), 0);
  EXPECT_EQ(CHarvik::bSortFunction_ActorDistance(&c, &a), 1);
  EXPECT_EQ(CHarvik::bSortFunction_ActorDistance(&a, &c), -1);
  std::qsort(list, 3, sizeof(list[0]), CHarvik::bSortFunction_ActorDistance);
  EXPECT_EQ(list[2], c);
}

}  // namespace
