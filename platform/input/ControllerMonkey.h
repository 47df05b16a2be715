// The controller monkey: a soak-test driver that, once switched on through its tweak
// variables, presses the remote's buttons at random every frame at per-button rates, so
// the game can be left running under random input. Holding Plus and Minus together on the
// remote switches it off.
//
// Main thread only, inside the controller poll.
#pragma once

#include "framework/LocalTimeFactor.h"

struct SController;

// One control the monkey drives.
struct SMonkeyControl {
  enum EKind { eKindButton = 0, eKindAxes = 1 };
  const char* szName;  // tweak label
  int nKind;
  int nFirst;   // the button, or the first axis
  int nSecond;  // the second axis
  int nDefaultRate;
  int nRate;  // chance per frame, out of 101, that the button is down
  float fDefaultInterval;
  float fInterval;  // seconds between new axis values; -0.1 or less: axes left alone
  float fAccumulator;
};

const int kMonkeyControls = 13;
extern SMonkeyControl controlInfo[kMonkeyControls];
// Held together on the remote, they switch the monkey off: Plus and Minus.
extern const int deactivateButtons[2];

class CControllerMonkey {
 public:
  CControllerMonkey();
  virtual ~CControllerMonkey() {}

  // Publishes the tweak variables (category "CControllerMonkey") and sets the time factor
  // up. The tweak table must exist.
  void init();
  void kill() {}
  // Called by the controller reader for every record it has just filled from a remote.
  void process(SController& controller);

  bool m_bActive;
  bool m_bDefaultAll;
  bool m_bZeroAll;
  CLocalTimeFactor m_oTimeFactor;

 private:
  void registerTweaks();
  void setAll(bool bDefaults);
  void driveAxes(SMonkeyControl& control, SController& controller);
};

extern CControllerMonkey theControllerMonkey;
extern CControllerMonkey* gControllerMonkey;
