// The HUD event record and its delivery: a record starts at its defaults, and a control
// that sends an event from its own handler has it reach every control, itself too, in
// list order, before the outer delivery goes on.
#include "game/ui/hud/FlashControlBase.h"
#include "game/ui/hud/FlashEvent.h"
#include "game/ui/hud/FlashHudContainerBase.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(FlashEventTest, ARecordStartsAtItsDefaults) {
  const FlashEvent event(eFlashEvent_SubtitleAdd);
  EXPECT_EQ(event.eType, 25);
  EXPECT_FALSE(event.bFlag);
  EXPECT_EQ(event.nValue1, 0);
  EXPECT_EQ(event.nValue2, 0);
  EXPECT_EQ(event.nValue3, 0);
  EXPECT_EQ(event.fValue1, 0.0f);
  EXPECT_EQ(event.fValue2, 0.0f);
  EXPECT_EQ(event.fValue3, 0.0f);
  for (const char* text : {event.pszText1, event.pszText2, event.pszText3, event.pszText4, event.pszText5})
    EXPECT_EQ(text, nullptr);
  EXPECT_EQ(event.pObject1, nullptr);
  EXPECT_EQ(event.pObject2, nullptr);
  EXPECT_EQ(event.pfnCallback, nullptr);
  EXPECT_EQ(event.pCallbackData, nullptr);
  EXPECT_EQ(FlashEvent().eType, FlashEvent::kNoEvent) << "a record without an id names no event";
  // The ids the movies' and the game's sides agree on, spot-checked at both ends and the gaps.
  EXPECT_EQ(eFlashEvent_DialogOpen, 0);
  EXPECT_EQ(eFlashEvent_ShieldTargetAdded, 18);
  EXPECT_EQ(eFlashEvent_ShieldTargetReleased, 20);
  EXPECT_EQ(eFlashEvent_ScreenRequest, 35);
  EXPECT_EQ(eFlashEvent_LoadBackground, 44);
  EXPECT_EQ(eFlashEvent_MotionPromptHide, 52);
}

// Writes what it receives into a shared journal; on its trigger it sends another event
// through its container, as the letterbox sends 31 while it handles 26.
class CJournalControl : public FlashControlBase {
 public:
  CJournalControl(const char* name, std::vector<std::string>& journal, int trigger = -100, int sends = -100)
      : m_szName(name), m_rJournal(journal), m_nTrigger(trigger), m_nSends(sends) {}
  void vLoadControl() override {}
  void vShow() override {}
  void vHide() override {}
  void vUpdate(float) override {}
  void vHandleEvent(const FlashEvent& event) override {
    m_rJournal.push_back(m_szName + ":" + std::to_string(event.eType));
    if (event.eType == m_nTrigger) m_poContainer->vHandleEvent(FlashEvent(static_cast<EFlashEventType>(m_nSends)));
  }
  std::string m_szName;
  std::vector<std::string>& m_rJournal;
  int m_nTrigger, m_nSends;
};

TEST(FlashEventTest, ANestedSendReachesEveryControlInListOrderBeforeTheOuterGoesOn) {
  std::vector<std::string> journal;
  FlashHudContainerBase container;
  container.vAddControl(new CJournalControl("a", journal));
  container.vAddControl(new CJournalControl("letterbox", journal, eFlashEvent_LetterboxShow, eFlashEvent_HudHide));
  container.vAddControl(new CJournalControl("c", journal));
  EXPECT_EQ(container.m_nControlCount, 3);

  container.vHandleEvent(FlashEvent(eFlashEvent_LetterboxShow));
  const std::vector<std::string> expected = {"a:26", "letterbox:26", "a:31", "letterbox:31", "c:31", "c:26"};
  EXPECT_EQ(journal, expected);

  journal.clear();
  container.vHandleEvent(FlashEvent());
  EXPECT_EQ(journal, (std::vector<std::string>{"a:-1", "letterbox:-1", "c:-1"})) << "unknown ids still reach all";
}

}  // namespace
