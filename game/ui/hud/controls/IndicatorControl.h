// A row of five status icons: film, challenge clock, clock, secret and saving. Each is shown,
// hidden and switched between an idle and an active look by HUD events. The challenge
// clock shows the running challenge's remaining time in minutes and seconds and ticks over
// its last five seconds; the saving icon hides itself after 3 s and brackets its time with
// events 39 and 40.
#pragma once

#include "entity/EntityHandle.h"
#include "game/ui/hud/FlashControlBase.h"
#include "platform/sound/HSound.h"

class CVexlerChallenge;

// The icons (the script's EIndicatorIcons) and their states (EIndicatorState).
enum EIndicatorIcons : int {
  eIndicatorIcon_Film = 0,
  eIndicatorIcon_VexlerClock = 1,
  eIndicatorIcon_Clock = 2,
  eIndicatorIcon_Secret = 3,
  eIndicatorIcon_Saving = 4,
  eIndicatorIcon_Max = 5,
};
enum EIndicatorState : int { eIndicatorState_Idle = 0, eIndicatorState_Active = 1 };

// One icon slot.
struct TFlashIndicator {
  bool m_bShown = false;
  int m_eState = eIndicatorState_Idle;
  // Seconds until the icon hides itself; 0 or less: no limit.
  float m_fTimer = 0.0f;
  GFxValue m_oIndicator;
  GFxValue m_oIconContainer;
  GFxValue m_oIcon;
};

class IndicatorControl : public FlashControlBase {
 public:
  static constexpr int kIndicatorCount = eIndicatorIcon_Max;
  static constexpr float kSavingSeconds = 3.0f;
  // The clock ticks while it shows this many seconds or fewer.
  static constexpr int kTickFromSeconds = 5;

  explicit IndicatorControl(bool bShowOnLoad = false);
  ~IndicatorControl() override;

  // Attaches the five indicators on the first load; on every load the icons that are up
  // show again as they were.
  void vLoadControl() override;
  void vShow() override {}
  void vHide() override {}
  // Counts the slots' timers down and the clock along with its challenge; the control
  // goes idle when neither is running.
  void vUpdate(float seconds) override;
  void vUnloadControl() override;
  // 15 show, 16 state and 17 hide of the icon in nValue1; an icon outside 0 to 4 is
  // ignored.
  void vHandleEvent(const FlashEvent& event) override;
  void vResetValues() override;

  // The clock's digits to the seconds (below 0 counts as 0) as mm:ss, once per value, with
  // the tick sound at 5 s and below.
  virtual void vSetTimer(int seconds);

  // The challenge whose time the clock shows; null once the console is gone.
  CVexlerChallenge* poGetChallenge() const;

  TFlashIndicator m_aoIndicators[kIndicatorCount];
  // Held by handle: a console deleted while its clock is up is forgotten, never read.
  CEntityHandle<CVexlerChallenge> m_hChallenge;
  GFxValue m_oSecretIcon;
  GFxValue m_oMinutesUnits, m_oMinutesTens, m_oSecondsUnits, m_oSecondsTens;
  // The time last shown on the clock; -1 forces the next one.
  int m_nShownSeconds;
  HSound m_oTickSound;

 private:
  // The slot goes idle and plays its outro; no longer shown.
  void vTakeDown(TFlashIndicator& slot);
  void vShowIcon(int icon, const FlashEvent& event);
  void vSetState(TFlashIndicator& slot, int state);
  void vBindIndicator(int icon);
  // The clock to the challenge's remaining time, truncated toward zero.
  void vShowChallengeTime(CVexlerChallenge& challenge);
};
