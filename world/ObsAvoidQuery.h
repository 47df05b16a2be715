// One request for a steering answer: a character (the owner) at its start wants to go to
// its goal and would steer to the desired point now; the obstacle avoidance answers with
// the point to steer toward instead, and leaves its result bits and the actor in the way
// here. The caller owns the record: it resets it, then sets the owner, start, goal, desired
// point, avoidance distance and request flag before each solve.
#pragma once

#include "core/math/Vector.h"
#include "world/OABase.h"

#include <cstdint>

class CActor;

class CObsAvoidQuery {
 public:
  // Request and result bits of the flags.
  static constexpr int32_t kFlagSeekGoal = 0x20;  // search toward the goal's cell
  static constexpr int32_t kFlagStartMoved = 0x4000;  // set by setStart; never part of a result
  static constexpr int32_t kResultActors = 0x20000000;  // actors block the way
  static constexpr int32_t kResultSubstituteTarget = 0x40000000;  // another cell than the goal's was used
  static constexpr int32_t kResultFailed = INT32_MIN;  // 0x80000000: the answer's point must not be used

  CObsAvoidQuery() { reset(); }

  void reset();
  // The start becomes the point when it differs from it in x or z (the old start is kept
  // as the previous one); a change of height alone is ignored. True, with the start-moved
  // bit set, when the point lies beyond the tolerances (horizontal in x and z, vertical in
  // y) of the start the answer was computed for.
  bool setStart(const CVector& point, float horizontal, float vertical);
  // The goal becomes the point. True, with every flag cleared, when it lies beyond the
  // tolerances of the goal the answer was computed for.
  bool setGoal(const CVector& point, float horizontal, float vertical);
  // Whether the character stands at the point (within 0.5 feet across, 1.5 feet in height)
  // and is on it or has passed it along its last move.
  bool haveReached(const CVector& point) const;
  CVector getStart() const { return m_vecStart; }
  CVector getGoal() const { return m_vecGoal; }
  // The flags without the start-moved bit, as their low 16 bits.
  int getPFResult() const { return (m_nFlags & ~kFlagStartMoved) & 0xFFFF; }
  bool isSeekingGoal() const { return getPFResult() == kFlagSeekGoal; }

  CActor* m_poOwner;  // the character asking; the key of its cached answer
  float m_fAvoidanceDistance;  // widens the radius in which obstacles are gathered
  CVector m_vecStart;
  CVector m_vecGoal;
  CVector m_vecDesiredPoint;  // where the caller would steer without avoidance
  CVector m_vecPreviousStart;
  CVector m_vecSolvedStart;  // the start the current answer was computed for
  CVector m_vecSolvedGoal;
  int32_t m_nFlags;
  CActor* m_poBlocker;  // the actor found in the way
};
