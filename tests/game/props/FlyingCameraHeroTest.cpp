// The flying-camera hero: out of the frame's processing, its four control queries read its
// player's controls and the report counts each one's yes answers, a hero no player drives
// and a null one fail the script call (-10) and answer false, and it leaves the hero slot
// when it goes.
#include "game/props/FlyingCameraHero.h"

#include "core/Address32.h"
#include "tests/game/props/PropFixture.h"

#include <gtest/gtest.h>

#include <string>
#include <tuple>

namespace {

class FlyingCameraHeroTest : public CPropFixture {
 protected:
  void SetUp() override {
    CPropFixture::SetUp();
    CFlyingCameraHero::initClass(gActorClassRegistry);
  }
  CFlyingCameraHero* makeHero() {
    CFlyingCameraHero* hero = new CFlyingCameraHero;
    hero->setName("Flyer");
    m_poGame->addActorToList(hero);
    DynamicString error;
    CStrList warnings;
    EXPECT_TRUE(hero->setup(error, warnings)) << static_cast<const char*>(error);
    return hero;
  }
  // The query's answer, the message it reported (empty for none) and the script machine's
  // error code.
  static std::tuple<bool, std::string, int> query(const char* method, CFlyingCameraHero* hero, int control) {
    const std::string key = std::string("bool CFlyingCameraHero::") + method + "{@CFlyingCameraHero}(ELogicalControl)";
    OstrelVirtualMachine::nativeFunctionExceptionCode = 0;
    OstrelVirtualMachine::nativeFunctionExceptionMessage = "";
    const uint32_t answer = scriptCall(key.c_str(), {1, hero ? pointerToAddress32(hero) : 0u,
                                                     static_cast<uint32_t>(control)});
    const std::string message = static_cast<const char*>(OstrelVirtualMachine::nativeFunctionExceptionMessage);
    return {answer != 0, message, OstrelVirtualMachine::nativeFunctionExceptionCode};
  }
};

TEST_F(FlyingCameraHeroTest, ItIsNotProcessedAndDrawsNothing) {
  CFlyingCameraHero* hero = makeHero();
  EXPECT_EQ(hero->getActorFlags() & CActorBase::kFlagMayProcess, 0u);
  EXPECT_EQ(hero->getLocalPlayerIndex(), -1);
}

const std::tuple<bool, std::string, int> kYes{true, "", 0};
const std::tuple<bool, std::string, int> kNo{false, "", 0};

TEST_F(FlyingCameraHeroTest, TheQueriesReadThePlayersControls) {
  CFlyingCameraHero* hero = makeHero();
  hero->setLocalPlayerIndex(0);
  gController[0].m_nPrevButtons[kButtonA] = 0;
  gController[0].m_nButtons[kButtonA] = 1;
  gController[0].m_nButtonLatch[kButtonA] = 1;
  EXPECT_EQ(query("isPressed", hero, eControlAction), kYes);
  EXPECT_EQ(query("justPressed", hero, eControlAction), kYes);
  EXPECT_EQ(query("justReleased", hero, eControlAction), kNo);
  EXPECT_EQ(query("isPressed", hero, eControlAttack), kNo);
  EXPECT_EQ(query("debounce", hero, eControlAction), kYes);
  EXPECT_EQ(query("debounce", hero, eControlAction), kNo) << "the first took the press";
  gController[0].m_nPrevButtons[kButtonA] = 1;
  gController[0].m_nButtons[kButtonA] = 0;
  EXPECT_EQ(query("justReleased", hero, eControlAction), kYes);
  EXPECT_EQ(query("isPressed", hero, eControlAction), kNo);
  EXPECT_EQ(hero->nGetActs(eActTriggered), 4) << "each answer its player's control gave yes";
  // Each yes is told under its own query's name, so a level's check can see which reached it.
  DynamicString line;
  ASSERT_TRUE(hero->bActsText(line));
  EXPECT_STREQ(static_cast<const char*>(line),
               "Acted Flyer CFlyingCameraHero triggered 4 answered debounce 1 isPressed 1 justReleased 1 justPressed 1");
}

TEST_F(FlyingCameraHeroTest, ANonPlayerOrANullHeroReportsAndAnswersFalse) {
  CFlyingCameraHero* hero = makeHero();
  gController[0].m_nButtons[kButtonA] = 1;
  for (const char* method : {"debounce", "isPressed", "justReleased", "justPressed"}) {
    SCOPED_TRACE(method);
    for (int player : {-1, 3}) {
      hero->setLocalPlayerIndex(player);
      EXPECT_EQ(query(method, hero, eControlAction),
                std::make_tuple(false, std::string("CFlyingCameraHero::") + method + " - called on non-player character\n",
                                -10));
    }
    EXPECT_EQ(query(method, nullptr, eControlAction),
              std::make_tuple(false, std::string("CFlyingCameraHero::") + method + " - called on NULL object", -10));
  }
  EXPECT_FALSE(hero->bHasActed());
}

TEST_F(FlyingCameraHeroTest, ItLeavesTheHeroSlotWhenItGoes) {
  const int savedCount = gHeroCount;
  const uint32_t savedWord = gLocalHeroScriptWord;
  CFlyingCameraHero* hero = makeHero();
  gHeroList[0] = hero;
  m_poGame->removeActorFromList(hero);
  hero->deleteThis();
  EXPECT_EQ(gHeroList[0], nullptr);
  gHeroCount = savedCount;
  gLocalHeroScriptWord = savedWord;
}

}  // namespace
