// The HUD for one test: a disc of the test's own holding the sample disc's movies, the
// kit started in its in-game budget, and a journaling control that records, for each call
// the container makes, the container's load state at that moment.
#pragma once

#include "game/flow/Game.h"
#include "game/ui/hud/FlashControlBase.h"
#include "game/ui/hud/FlashHudContainerBase.h"
#include "game/ui/hud/HudWrapper.h"
#include "platform/input/Controller.h"
#include "tests/game/ui/menus/ScaleformFixture.h"

#include <filesystem>
#include <string>
#include <vector>

// Journals "<name>:<call>@<container state>" into a shared list.
class CHudJournalControl : public FlashControlBase {
 public:
  CHudJournalControl(const char* name, const char* flashAsset, bool bShowOnLoad, std::vector<std::string>& journal)
      : m_szName(name), m_rJournal(journal) {
    vInitValues("ingame\\test", flashAsset, bShowOnLoad);
  }
  ~CHudJournalControl() override { ++s_nDeleted; }
  void vLoadControl() override { note("load"); }
  void vShow() override { note("show"); }
  void vHide() override { note("hide"); }
  void vUpdate(float seconds) override { note("update"); }
  void vPreFlashDraw() override { note("draw"); }
  void vHandleEvent(const FlashEvent& event) override {
    m_nLastValue1 = event.nValue1;
    note(("event" + std::to_string(event.eType)).c_str());
    FlashControlBase::vHandleEvent(event);
  }
  void note(const char* call) {
    const int state = m_poContainer != nullptr ? m_poContainer->m_eLoadState : -1;
    m_rJournal.push_back(m_szName + ":" + call + "@" + std::to_string(state));
  }
  std::string m_szName;
  std::vector<std::string>& m_rJournal;
  int m_nLastValue1 = 0;
  static int s_nDeleted;
};
inline int CHudJournalControl::s_nDeleted = 0;

// A container over the sample HUD movie whose controls the test names (each with a
// control movie of the sample disc); it journals the load state around each callback.
class CHudTestContainer : public FlashHudContainerBase {
 public:
  struct SRow {
    const char* szName;
    const char* szFlashAsset;
    bool bShowOnLoad;
  };
  CHudTestContainer(std::vector<SRow> rows, std::vector<std::string>& journal) : m_vecRows(rows), m_rJournal(journal) {
    snprintf(m_szMovieName, sizeof m_szMovieName, "%s", "ingame\\HudContainer.swf");
  }
  ~CHudTestContainer() override { vRelease(); }
  void vInitializeControls() override {
    for (const SRow& row : m_vecRows) vAddControl(new CHudJournalControl(row.szName, row.szFlashAsset, row.bShowOnLoad, m_rJournal));
  }
  void vFlashCallback(GFxMovieView* view, const char* name, const GFxValue* args, unsigned count) override {
    const int before = m_eLoadState;
    FlashHudContainerBase::vFlashCallback(view, name, args, count);
    m_rJournal.push_back(std::string("callback ") + name + " " + std::to_string(before) + "->" +
                         std::to_string(m_eLoadState));
  }
  CHudJournalControl* control(int index) const {
    FlashControlBase* control = m_poFirstControl;
    while (control != nullptr && index-- > 0) control = control->m_poNextControl;
    return static_cast<CHudJournalControl*>(control);
  }
  std::vector<SRow> m_vecRows;
  std::vector<std::string>& m_rJournal;
};

class CHudTest : public CScaleformTest {
 protected:
  void SetUp() override {
    CScaleformTest::SetUp();
    std::filesystem::copy(std::string(GAME_BINARY_DIR) + "/disc/flash", m_oDisc.root() + "/flash",
                          std::filesystem::copy_options::recursive);
    m_poPreviousGameBase = gGameBase;
    gGameBase = &gGame;
    m_poPreviousHud = gHud;
    startKit(0x480000, 0x280000);
    CHudJournalControl::s_nDeleted = 0;
  }
  void TearDown() override {
    gController[0].setPointerOn(false);
    gHud = m_poPreviousHud;
    gGameBase = m_poPreviousGameBase;
    CScaleformTest::TearDown();
  }

  CGameBase* m_poPreviousGameBase = nullptr;
  HudWrapper* m_poPreviousHud = nullptr;
  std::vector<std::string> m_vecJournal;
};
