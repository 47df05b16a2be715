/*
 * Replaces a remote's freshly read buttons with random ones while the monkey is active. The tweak
 * variables are plain flags and rates that process looks at on each call: a request to restore or
 * silence the controls is carried out first, then the stop chord is tested, and only then are the
 * presses made. The presses go through setButtonState, so they reach game code by the same latches
 * and histories as real ones. The control table is shared by all remotes.
 */
#include "platform/input/ControllerMonkey.h"

#include "core/math/MathUtil.h"
#include "framework/GlobalVarTable.h"
#include "platform/input/Controller.h"
#include "platform/input/Stick.h"

namespace {

const char kCategory[] = "CControllerMonkey";
const float kAxesOff = -0.1f;

// The rate fills both the default and the current value, so setAll can restore it after a tweak.
constexpr SMonkeyControl button(const char* name, int index, int rate) {
  return SMonkeyControl{name, SMonkeyControl::eKindButton, index, 0, rate, rate, 0.0f, 0.0f, 0.0f};
}

// The d-pad axis of two opposite buttons, from their latches as the reader would set it.
int dpadAxis(const SController& controller, int negative, int positive) {
  // Tested first, so left beats right and up beats down when both latches are set.
  if (controller.m_nButtonLatch[negative] == 1) return -1;
  if (controller.m_nButtonLatch[positive] == 1) return 1;
  return 0;
}

}  // namespace

// The labels start at 03 because the three switches take 00 to 02. The rate of 0 keeps Home up,
// and the row count must match kMonkeyControls.
SMonkeyControl controlInfo[kMonkeyControls] = {
    button("03: A", kButtonA, 10),
    button("04: B", kButtonB, 10),
    button("05: 1", kButtonOne, 10),
    button("06: 2", kButtonTwo, 10),
    button("07: +", kButtonPlus, 10),
    button("08: -", kButtonMinus, 10),
    button("09: Home", kButtonHome, 0),
    button("10: C", kButtonC, 10),
    button("11: Z", kButtonZ, 10),
    button("12: DPAD Left", kButtonDPadLeft, 10),
    button("13: DPAD Right", kButtonDPadRight, 10),
    button("14: DPAD Up", kButtonDPadUp, 10),
    button("15: DPAD Down", kButtonDPadDown, 10),
};

const int deactivateButtons[2] = {kButtonPlus, kButtonMinus};

CControllerMonkey theControllerMonkey;
CControllerMonkey* gControllerMonkey = &theControllerMonkey;

CControllerMonkey::CControllerMonkey() : m_bActive(false), m_bDefaultAll(false), m_bZeroAll(false) {
  m_oTimeFactor.setObjType(eTimeFactorObjectWorld);
  m_oTimeFactor.reset();
  // Needs controlInfo, which is defined above the monkey object and so is ready when this runs.
  setAll(true);
}

void CControllerMonkey::init() {
  registerTweaks();
  m_oTimeFactor.reset();
  m_oTimeFactor.setObjType(eTimeFactorObjectWorld);
}

void CControllerMonkey::registerTweaks() {
  gGVars->insertBool(kCategory, "00: Active", &m_bActive);
  gGVars->insertBool(kCategory, "01: Default All", &m_bDefaultAll);
  gGVars->insertBool(kCategory, "02: Zero All", &m_bZeroAll);
  for (SMonkeyControl& control : controlInfo) {
    if (control.nKind == SMonkeyControl::eKindButton)
      gGVars->insertPersistentInt(kCategory, control.szName, &control.nRate, 0, 100, 1);
    else
      gGVars->insertPersistentFloat(kCategory, control.szName, &control.fInterval, kAxesOff, 2.0f, 0.1f,
                                    eUnitDimensionNone);
  }
}

// Every control back to its defaults, or every one silenced; the switches all clear.
void CControllerMonkey::setAll(bool bDefaults) {
  // Clearing the requests makes each run once. The monkey stops as well and has to be switched on
  // again.
  m_bActive = m_bDefaultAll = m_bZeroAll = false;
  for (SMonkeyControl& control : controlInfo) {
    control.nRate = bDefaults ? control.nDefaultRate : 0;
    control.fInterval = bDefaults ? control.fDefaultInterval : kAxesOff;
    control.fAccumulator = 0.0f;
  }
}

void CControllerMonkey::driveAxes(SMonkeyControl& control, SController& controller) {
  if (!(control.fInterval > kAxesOff)) {
    control.fAccumulator = 0.0f;
    return;
  }
  control.fAccumulator += m_oTimeFactor.getDt();
  if (control.fAccumulator < control.fInterval) return;
  float x = 2.0f * fRandUnit() - 1.0f;
  float y = 2.0f * fRandUnit() - 1.0f;
  circleToSquare(x, y);
  controller.m_fAxes[control.nFirst] = x;
  controller.m_fAxes[control.nSecond] = y;
  control.fAccumulator = 0.0f;
}

void CControllerMonkey::process(SController& controller) {
  // With both requests set the defaults win, since setAll clears the second flag before it is
  // tested.
  if (m_bDefaultAll) {
    setAll(true);
    registerTweaks();
  }
  if (m_bZeroAll) {
    setAll(false);
    registerTweaks();
  }
  if (!m_bActive) return;
  // Tested before the monkey writes anything, so these are the remote's own buttons and not random
  // presses.
  if (controller.m_nButtons[deactivateButtons[0]] && controller.m_nButtons[deactivateButtons[1]]) {
    m_bActive = false;
    registerTweaks();
    return;
  }
  for (SMonkeyControl& control : controlInfo) {
    // A rate of 10 accepts the draws 0 to 9 out of 101, about one call in ten. A draw that fails
    // writes 0, so the player's own press of that button is overwritten.
    if (control.nKind == SMonkeyControl::eKindButton)
      controller.setButtonState(control.nFirst, iRand(0, 100) < control.nRate ? 1 : 0);
    else
      driveAxes(control, controller);
  }
  int x = dpadAxis(controller, kButtonDPadLeft, kButtonDPadRight);
  int y = dpadAxis(controller, kButtonDPadUp, kButtonDPadDown);
  controller.m_nDPadX = x;
  controller.m_nDPadY = y;
  // Compared with the value the reader saved at the start of this read, so the latch changes only
  // when the direction does.
  if (x != controller.m_nDPadXPrev) controller.m_nDPadXLatch = x;
  if (y != controller.m_nDPadYPrev) controller.m_nDPadYLatch = y;
}
