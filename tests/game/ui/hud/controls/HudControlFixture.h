// The HUD controls of one test over the sample HUD movie, in one of two containers: the
// game's container holding the controls the test makes, in its order, and after them a
// control that records the id of every event reaching it (those the controls post from their
// own handlers included); or a plain container over the HUD movie whose controls the test
// adds itself, with helpers that read what the kit was asked. A hero of the game's class
// stands first in the hero list while a test of CHudControlTest runs.
#pragma once

#include "game/hero/Harvik.h"
#include "game/ui/hud/FlashControlBase.h"
#include "game/ui/hud/FlashHudContainerBase.h"
#include "game/ui/hud/OrvantaHudContainer.h"
#include "kits/vectorui/GFxHost.h"
#include "tests/game/ui/hud/HudFixture.h"

#include <functional>
#include <string>
#include <vector>

class CHudEventRecorder : public FlashControlBase {
 public:
  CHudEventRecorder() { vInitValues("ingame\\test", "controls\\HealthMeterControl.swf", false); }
  void vLoadControl() override {}
  void vShow() override {}
  void vHide() override {}
  void vUpdate(float) override {}
  void vHandleEvent(const FlashEvent& event) override {
    m_vecEvents.push_back(event.eType);
    m_pLastObject1 = event.pObject1;
    FlashControlBase::vHandleEvent(event);
  }
  // How many of the recorded events had the id.
  int count(int type) const {
    int n = 0;
    for (int recorded : m_vecEvents) n += recorded == type;
    return n;
  }
  std::vector<int> m_vecEvents;
  void* m_pLastObject1 = nullptr;
};

// The game's container (its movie and its callbacks) over the test's own list.
class CHudControlContainer : public OrvantaHudContainer {
 public:
  explicit CHudControlContainer(std::vector<std::function<FlashControlBase*()>> makers) : m_vecMakers(makers) {}
  void vInitializeControls() override {
    for (auto& make : m_vecMakers) vAddControl(make());
    vAddControl(m_poRecorder = new CHudEventRecorder);
  }
  template <class T>
  T* control(int index) const {
    FlashControlBase* control = m_poFirstControl;
    while (control != nullptr && index-- > 0) control = control->m_poNextControl;
    return static_cast<T*>(control);
  }
  // Sends an event of the type with nValue1 set.
  void send(EFlashEventType type, int value1 = 0) {
    FlashEvent event(type);
    event.nValue1 = value1;
    vHandleEvent(event);
  }
  std::vector<std::function<FlashControlBase*()>> m_vecMakers;
  CHudEventRecorder* m_poRecorder = nullptr;
};

// A plain container over the sample HUD movie whose controls the test adds in its make
// function, in the order it adds them.
class CControlTestContainer : public FlashHudContainerBase {
 public:
  explicit CControlTestContainer(std::function<void(CControlTestContainer&)> make) : m_fnMake(std::move(make)) {
    snprintf(m_szMovieName, sizeof m_szMovieName, "%s", "ingame\\HudContainer.swf");
  }
  ~CControlTestContainer() override { vRelease(); }
  void vInitializeControls() override { m_fnMake(*this); }
  template <class T>
  T* add(T* control) {
    vAddControl(control);
    return control;
  }
  // The kit's record lines of this container's movie that begin with the prefix.
  std::vector<std::string> records(const std::string& prefix) const {
    return GFxHostViewRecordsStartingWith(m_poMovieView, prefix.c_str());
  }
  int count(const std::string& prefix) const { return static_cast<int>(records(prefix).size()); }
  // The record lines equal to the line.
  int exact(const std::string& line) const {
    int n = 0;
    for (const std::string& record : records(line)) n += record == line;
    return n;
  }

  std::function<void(CControlTestContainer&)> m_fnMake;
};

// A number member of a clip (0 when it has none).
inline double hudNumber(const GFxValue& clip, const char* name) {
  GFxValue value;
  clip.GetMember(name, &value);
  return value.GetNumber();
}
inline double hudFrame(const GFxValue& clip) { return hudNumber(clip, "_currentframe"); }
inline bool hudVisible(const GFxValue& clip) {
  GFxValue value;
  clip.GetMember("_visible", &value);
  return value.GetBool();
}

// The text of a text field.
inline std::string hudText(const GFxValue& field) {
  GFxValue value;
  field.GetText(&value);
  return value.GetString();
}

class CHudControlTest : public CHudTest {
 protected:
  void SetUp() override {
    CHudTest::SetUp();
    m_poPreviousHero = gHeroList[0];
    m_poHero = new CHarvik;
    gHeroList[0] = m_poHero;
  }
  void TearDown() override {
    gHeroList[0] = m_poPreviousHero;
    delete m_poHero;
    CHudTest::TearDown();
  }
  CActor* m_poPreviousHero = nullptr;
  CHarvik* m_poHero = nullptr;
};
