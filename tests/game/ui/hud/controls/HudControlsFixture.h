// The HUD controls over the sample disc's HUD movie: a container that holds the controls a
// test makes, in the order it makes them, and helpers that read what the kit was asked.
#pragma once

#include "game/ui/hud/FlashControlBase.h"
#include "game/ui/hud/FlashHudContainerBase.h"
#include "kits/vectorui/GFxHost.h"
#include "tests/game/ui/hud/HudFixture.h"

#include <functional>
#include <string>
#include <vector>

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

// A number member of a clip (0 when missing).
inline double hudNumber(const GFxValue& clip, const char* name) {
  GFxValue value;
  clip.GetMember(name, &value);
  return value.GetNumber();
}

// The text of a text field.
inline std::string hudText(const GFxValue& field) {
  GFxValue value;
  field.GetText(&value);
  return value.GetString();
}

inline bool hudClipShown(const GFxValue& clip) {
  GFxValue::DisplayInfo info;
  return clip.GetDisplayInfo(&info) && info.GetVisible();
}
