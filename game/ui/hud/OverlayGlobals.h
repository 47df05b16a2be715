// The overlay's script API: the enumerations and global native functions through which
// level scripts drive the HUD. Almost every function sends one HUD event through the
// overlay's HUD wrapper (even while the overlay is disabled); a few act on the HUD model
// element, the menus or the level flow. Three plain functions give native code the
// subtitle events.
#pragma once

#include "game/ui/hud/FlashEvent.h"

class CActor;
class CDialogDatabaseEntry;

class OverlayGlobals {
 public:
  // Forward-declares the dialogue entry class, then exports the enumerations and the 28
  // functions. Called once during the game's init.
  static void initClass();
  static void initClass_IMPL();
  // Stores the HUD model element's window when 0 ≤ x1 < x2 ≤ 1 and 0 ≤ y1 < y2 ≤ 1;
  // false, with nothing changed, otherwise.
  static bool setHudModelWindowPosition(float x1, float y1, float x2, float y2);
};

// Event 23: the subtitle queue is emptied.
void clearSubtitles();
// Event 25, voiced form, without a native callback.
void addSubtitleWithAudio(int icon, const CDialogDatabaseEntry* entry, CActor* speaker, bool bSubtitledAlways,
                          float outroDelay, int scriptCallback);
// The same with a native completion callback and its data.
void addSubtitleWithAudioCallback(int icon, const CDialogDatabaseEntry* entry, CActor* speaker, bool bSubtitledAlways,
                                  float outroDelay, PFNFlashSubtitleCallback callback, void* callbackData,
                                  int scriptCallback);
