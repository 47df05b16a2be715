/*
 * Turns requested rumble strengths into motor on or off for each controller slot. toggle decides
 * the motor state and sets the time left; updateForceFeedbackTimers counts that time down and
 * calls toggle with zeros once it drops below 0. WPADControlMotor is called for slots below
 * kRemoteSlots alone; for higher slots only m_bMotorOn changes.
 */
#include "platform/input/ForceFeedback.h"

#include "framework/GameBase.h"
#include "platform/input/Controller.h"
#include "sdk/pad/WPAD.h"

CForceFeedback ourForceFeedbackManager[kMaxControllers];
CForceFeedback* gForceFeedback = ourForceFeedbackManager;

namespace {

const float kWeakestStrength = 0.3f;
const float kStopRepeat = 0.5f;

// A strength the motor cannot give counts as none.
float usableStrength(float strength, bool* weak) {
  if (strength > 0.0f && strength < kWeakestStrength) {
    *weak = true;
    return 0.0f;
  }
  return strength;
}

bool boundToSlot(int controller) { return controller >= 0 && controller < kMaxControllers; }

}  // namespace

CForceFeedback::CForceFeedback() : m_nController(-1), m_fTimeLeft(0.0f), m_nActive(0), m_bMotorOn(0) {}

void CForceFeedback::toggle(float first, float second, float duration) {
  bool stop = first == 0.0f && second == 0.0f;
  if (!m_nActive && !stop) return;
  if (!boundToSlot(m_nController) || gController[m_nController].m_nKind == kControllerNone) return;

  bool weak = false;
  first = usableStrength(first, &weak);
  second = usableStrength(second, &weak);
  if (first > 0.0f || second > 0.0f) {
    if (m_nController < kRemoteSlots) WPADControlMotor(m_nController, 1);
    m_bMotorOn = 1;
  } else if (!weak) {
    if (m_nController < kRemoteSlots) WPADControlMotor(m_nController, 0);
    m_bMotorOn = 0;
  }
  // A weak request sets the time as well: (0.2, 0, 1) leaves the motor as it is but starts a
  // countdown of 1 second.
  m_fTimeLeft = duration;
}

void updateForceFeedbackTimers() {
  for (int i = 0; i < kMaxControllers; ++i) {
    CForceFeedback& record = gForceFeedback[i];
    if (!record.m_nActive || !boundToSlot(record.m_nController)) continue;
    // deltaT is in 1/65536 s; the console divides by 65535, which this keeps.
    record.m_fTimeLeft -= static_cast<float>(deltaT) / 65535.0f;
    if (record.m_fTimeLeft >= 0.0f) continue;
    record.toggle(0.0f, 0.0f, 0.0f);
    // Must follow toggle, which writes its duration of 0 here; left at 0, the stop would go out
    // again as soon as time advances.
    record.m_fTimeLeft = kStopRepeat;
  }
}
