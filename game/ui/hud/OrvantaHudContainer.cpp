/*
 * Builds the game's Flash HUD from a fixed table of controls and turns one callback of the movie
 * into a HUD event. Each table row pairs a control's names with a factory function, and
 * vInitializeControls walks the rows in order and hands each control it makes to the base
 * container. Construction clears the state and then names the movie; loading and updating are left
 * to FlashHudContainerBase. A shard callback first goes out as an event and is then still passed
 * on to the base.
 */
#include "game/ui/hud/OrvantaHudContainer.h"

#include "game/ui/hud/HealthMeterControl.h"
#include "game/ui/hud/controls/AttackDescriptionControl.h"
#include "game/ui/hud/controls/ComboMultiplierControl.h"
#include "game/ui/hud/controls/ContextTextControl.h"
#include "game/ui/hud/controls/DamageIndicatorControl.h"
#include "game/ui/hud/controls/FocusIndicatorControl.h"
#include "game/ui/hud/controls/IndicatorControl.h"
#include "game/ui/hud/controls/LetterboxControl.h"
#include "game/ui/hud/controls/MissionAccumulatorControl.h"
#include "game/ui/hud/controls/MissionTitleBarControl.h"
#include "game/ui/hud/controls/PowerUpDisplayControl.h"
#include "game/ui/hud/controls/SerumShardsControl.h"
#include "game/ui/hud/controls/SubtitlesControl.h"
#include "game/ui/hud/controls/VexlerChallengeResultControl.h"
#include "game/ui/hud/controls/WiiMotionsControl.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

// Gives each control class a plain function of the same signature, so that the table can hold them
// all in one pointer type. TControl must derive from FlashControlBase and take the show flag in
// its constructor.
template <class TControl>
FlashControlBase* createHudControl(bool bShowOnLoad) {
  return new TControl(bShowOnLoad);
}

}  // namespace

// The array has room for exactly kControlRows rows: one too many does not compile, while a missing
// one leaves a zeroed row at the end, whose null pfnCreate makes vInitializeControls skip it. The
// instance name is no unique key, as three rows use "container".
const OrvantaHudContainer::SControlRow OrvantaHudContainer::kControlTable[kControlRows] = {
    {"FocusIndicatorControl", "controls\\FocusControl.swf", "focusIndicator", true,
     createHudControl<FocusIndicatorControl>},
    {"DamageIndicatorControl", "controls\\DamageIndicatorControl.swf", "damageIndicator", true,
     createHudControl<DamageIndicatorControl>},
    {"ExperienceBarControl", "controls\\ExperienceBarControl.swf", "ExperienceBar", true,
     createHudControl<ExperienceBarControl>},
    {"HealthMeterControl", "controls\\HealthMeterControl.swf", "HealthMeter", true,
     createHudControl<HealthMeterControl>},
    {"AttackDescriptionControl", "controls\\AttackDescriptionControl.swf", "attackDescription", false,
     createHudControl<AttackDescriptionControl>},
    {"ComboMultiplierControl", "controls\\ComboMultiplierControl.swf", "container", true,
     createHudControl<ComboMultiplierControl>},
    {"SerumShardsControl", "controls\\SerumShardsControl.swf", "serumShards", true,
     createHudControl<SerumShardsControl>},
    {"BossHealthMeterControl", "controls\\BossHealthMeterControl.swf", "BossHealthMeter", false,
     createHudControl<BossHealthMeterControl>},
    {"MissionAccumulatorControl", "controls\\MissionAccumulatorControl.swf", "missionAccumulator", false,
     createHudControl<MissionAccumulatorControl>},
    {"ContextTextControl", "controls\\ContextTextControl.swf", "contextText", false,
     createHudControl<ContextTextControl>},
    {"SubtitlesControl", "controls\\SubtitlesControl.swf", "subtitles", false,
     createHudControl<SubtitlesControl>},
    {"LetterboxControl", "controls\\LetterboxControl.swf", "letterbox", true,
     createHudControl<LetterboxControl>},
    {"IndicatorControl", "controls\\IndicatorControl.swf", "indicatorContainer", false,
     createHudControl<IndicatorControl>},
    {"WiiMotionsControl", "controls\\WiiMotionsControl.swf", "container", false,
     createHudControl<WiiMotionsControl>},
    {"VexlerChallengeResultControl", "controls\\VexlerChallengeTextControl.swf", "container", false,
     createHudControl<VexlerChallengeResultControl>},
    {"PowerUpDisplayControl", "controls\\PowerUpDisplayControl.swf", "powerUpDisplay", false,
     createHudControl<PowerUpDisplayControl>},
    {"MissionTitleBarControl", "controls\\MissionTitleBarControl.swf", "missionTitleBar", false,
     createHudControl<MissionTitleBarControl>},
};

OrvantaHudContainer::OrvantaHudContainer() {
  // The reset empties m_szMovieName, so it has to come before the name is written.
  OrvantaHudContainer::vResetValues();
  snprintf(m_szMovieName, sizeof m_szMovieName, "%s", "ingame\\HudContainer.swf");
}

// A virtual call made in a destructor does not reach a further derived class, so the base's
// release is named outright.
OrvantaHudContainer::~OrvantaHudContainer() { FlashHudContainerBase::vReleaseControls(); }

void OrvantaHudContainer::vInitializeControls() {
  for (const SControlRow& row : kControlTable)
    if (row.pfnCreate != nullptr) vAddControl(row.pfnCreate(row.bShowOnLoad));
}

void OrvantaHudContainer::vFlashCallback(GFxMovieView* movieView, const char* methodName, const GFxValue* args,
                                         unsigned argCount) {
  if (methodName != nullptr && std::strcmp(methodName, "serum_shard_spawned") == 0) {
    FlashEvent event(eFlashEvent_ShardSpawned);
    // A shard index that is no number, or none given, is shard 0.
    const double index = argCount > 0 && args != nullptr && args[0].IsNumber() ? args[0].GetNumber() : 0.0;
    // The cast truncates, so 2.9 gives shard 2. Converting a NaN, an infinity or a number too
    // large for int is undefined in C++, so those become 0 instead: 3000000000 gives shard 0.
    event.nValue1 = std::isfinite(index) && std::fabs(index) < 2147483647.0 ? static_cast<int>(index) : 0;
    vHandleEvent(event);
  }
  // The base sees every callback, the shard one and a null method name included.
  FlashHudContainerBase::vFlashCallback(movieView, methodName, args, argCount);
}

void OrvantaHudContainer::vResetValues() {
  m_szMovieName[0] = 0;
  FlashHudContainerBase::vResetValues();
}
