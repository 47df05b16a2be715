// The game's HUD container: "ingame\HudContainer.swf" with the game's control list, and
// the movie's "serum_shard_spawned" callback turned into a HUD event.
#pragma once

#include "game/ui/hud/FlashHudContainerBase.h"

class FlashControlBase;

class OrvantaHudContainer : public FlashHudContainerBase {
 public:
  // One row of the control list; the list position is the control's _level.
  struct SControlRow {
    const char* szClassName;
    const char* szFlashAssetName;
    const char* szInstanceName;
    bool bShowOnLoad;
    // Makes the control with its show-on-load flag; a row without one is skipped.
    FlashControlBase* (*pfnCreate)(bool bShowOnLoad);
  };
  static constexpr int kControlRows = 17;
  static const SControlRow kControlTable[kControlRows];

  OrvantaHudContainer();
  ~OrvantaHudContainer() override;
  void vUpdate(float seconds) override { FlashHudContainerBase::vUpdate(seconds); }
  bool cache(String& error, CStrList& warnings) override { return FlashHudContainerBase::cache(error, warnings); }
  void vFlashCallback(GFxMovieView* movieView, const char* methodName, const GFxValue* args,
                      unsigned argCount) override;
  // Creates the controls of the list in order, skipping rows that make none.
  void vInitializeControls() override;
  void vReleaseControls() override { FlashHudContainerBase::vReleaseControls(); }
  void vResetValues() override;
};
