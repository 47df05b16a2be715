// The credits (screen 11): the movie frames the screen (header, help text); the credits
// themselves are drawn by the engine behind it (CCreditsRenderer). Holding accept scrolls
// three times as fast; back fades them out and leaves. Opened by the extras as their child
// or by id after the last level; without a parent the credits end on the main menu.
#pragma once

#include "game/ui/menus/FlashScreenBase.h"

class CCreditsRenderer;

class CreditsScreen : public FlashScreenBase {
 public:
  static constexpr const char* kGameAssetName = "frontend\\CreditsScreen.swf";
  static constexpr const char* kFlashAssetName = "CreditsScreen.swf";
  static constexpr int kScreenType = 11;
  // Seconds after the intro starts before input is taken.
  static constexpr float kInputDelay = 0.5f;

  // Makes the renderer (which builds the credits table).
  CreditsScreen();
  ~CreditsScreen() override;

  // After the input delay: back fades the credits out and plays the back outro; menu
  // accept held scrolls fast.
  void vHandleInput(float seconds) override;
  void vHandleEvent(const FlashEvent& event) override;
  // The renderer's frame.
  void vDraw() override;
  // At the end of the outro the screen returns to its parent (a new main menu without one).
  void vFlashCallback(GFxMovieView* movieView, const char* methodName, const GFxValue* args,
                      unsigned argCount) override;
  void vInitialize() override;
  // Deletes the renderer.
  void vRelease() override;
  void vResetValues() override;
  // The credits are over (or faded out after back): leaves as back does, once.
  virtual void vRendererFinished();

  CCreditsRenderer* m_poRenderer;  // owned
  bool m_bFast;
  float m_fInputDelay;
};
