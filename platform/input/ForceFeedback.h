// Rumble: one record per controller slot, bound to its slot when a remote is added there.
// The program itself only ever asks for stops; a stop repeats every half second while the
// record is active, so a motor left running is switched off again.
#pragma once

#include <cstdint>

class CForceFeedback {
 public:
  CForceFeedback();
  virtual ~CForceFeedback() {}

  // Strengths above 0 and below 0.3 count as 0; such a weak request leaves the motor as
  // it is. An inactive record accepts only stop requests (both strengths 0). Nothing
  // happens for a record bound to no slot or to an empty one. The time left becomes
  // duration (seconds).
  virtual void toggle(float first, float second, float duration);

  int m_nController;  // slot, -1 until bound
  float m_fTimeLeft;
  int m_nActive;
  uint8_t m_bMotorOn;
};

extern CForceFeedback ourForceFeedbackManager[];
extern CForceFeedback* gForceFeedback;

// Once a poll: counts down the time left of every active bound record by deltaT; an
// expired record is stopped and stops again every 0.5 s.
void updateForceFeedbackTimers();
