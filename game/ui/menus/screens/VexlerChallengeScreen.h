// The challenge screen (screen 4), over the paused game after the hero struck an open
// challenge console: the challenge's name and objective, a stamp when it was won before,
// and two choices, start or decline. The end of its outro answers the console and returns
// to the game; there is no back action, so the player must choose.
//
// The console is the one pending when the screen is made (gPendingChallenge). It is used
// only while it is still the pending one: a console that went away meanwhile is no longer
// pending, and the screen then shows no objective and answers nobody.
#pragma once

#include "game/ui/menus/FlashScreenBase.h"

#include <cstdint>

class CVexlerChallenge;

class VexlerChallengeScreen : public FlashScreenBase {
 public:
  static constexpr const char* kGameAssetName = "frontend\\VexlerChallengeScreen.swf";
  static constexpr const char* kFlashAssetName = "VexlerChallengeScreen.swf";
  static constexpr int kScreenType = 4;
  static constexpr int kMenuEntryCount = 2;
  // The buffers the texts are built in (each with its terminator).
  static constexpr int kNameSize = 128;
  static constexpr int kObjectiveSize = 128;
  static constexpr int kTextSize = 256;

  struct TMenuEntry {
    char m_szLabel[128];
    bool m_bEnabled;
  };

  VexlerChallengeScreen();
  ~VexlerChallengeScreen() override;

  void vHandleInput(float seconds) override;
  void vHandleEvent(const FlashEvent& event) override;
  void vFlashCallback(GFxMovieView* movieView, const char* methodName, const GFxValue* args,
                      unsigned argCount) override;
  // The container's header, objective, list and stamp; the base's start-up runs last.
  void vInitialize() override;
  void vRelease() override;
  void vResetValues() override;
  // Labels both entries (start, decline) and lists them on the movie's list.
  virtual void vInitializeListItems();

  // A template with its "#" marks replaced: the first by the tokens, the second by the
  // seconds cut to a whole number, any further one dropped; at most size - 1 characters.
  static void vFillObjectiveTemplate(const char* templ, int tokens, float seconds, char* out, int size);
  // "- <name>\n\n- <objective>" for a console, at most kTextSize - 1 characters (before the
  // conversion to UTF-8).
  static void vBuildObjectiveText(const CVexlerChallenge& challenge, char (&out)[kTextSize]);

  CVexlerChallenge* m_poChallenge;  // not owned
  TMenuEntry m_aoMenuEntries[kMenuEntryCount];
  GFxValue m_oChallengeContainer;
  GFxValue m_oChallengeHeader;
  GFxValue m_oObjectives;
  GFxValue m_oList;
  bool m_bAccepted;

 private:
  // The console while it is still the pending one, else null.
  CVexlerChallenge* poPendingChallenge() const;
  void vAnswerChallenge();
};
