// The hero's platforming: the choice of the next thing to leap to (a platform, a pole, a
// wall spot for the shield, a line path), the leap as a ballistic arc that lands on the
// chosen point, chained leaps, the shield climb, the pole swing, and riding line paths as
// rail slides and zip lines.
//
// The player only presses Action: the frame refreshes the nearest line path and the
// platforming target every frame, vPrepareForJump turns the pick into the machine's event,
// and the leap states set the forward and vertical speeds that the combat character's base
// and the body placement turn into motion (the vertical speed is positive downward and
// gravity adds 32 per second).
#include "game/hero/Harvik.h"

#include "actors/WayPoint.h"
#include "anim/SkeletalAnimation.h"
#include "core/CString.h"
#include "core/String.h"
#include "core/math/MathUtil.h"
#include "entity/ActorKind.h"
#include "framework/actors/ActorGroup.h"
#include "game/actors/LinePath.h"
#include "game/ai/AICharacter.h"
#include "game/props/VexlerChallenge.h"
#include "render/ParticleFx.h"
#include "world/PortalSet.h"

#include <cmath>

namespace {

// The launch and cling sums assume this matches the gravity that the placement adds to the
// downward speed. If the two differed, leaps would miss their landing height and a clinging hero
// would drift.
const float kLeapGravity = 32.0f;
const float kLeapFramesPerSecond = 30.0f;
// The shortest time that the launch and arrival formulas divide by, so a missing animation or a
// flight's last moment cannot give a huge speed.
const float kLeapOneFrame = 1.0f / 30.0f;
const float kLeapHalfPi = 1.57079632679489661923f;
const float kLeapDegrees = 3.14159265358979323846f / 180.0f;

// The vicinity queries.
const int kLinePathCandidateMax = 100;
const float kLinePathSearchRadius = 200.0f;
const int kPlatformCandidateMax = 50;
// The probe point the line-path pick starts from, ahead of the hero.
const float kLeapProbeAhead = 20.0f;
// A path the hero is on is not a leap target unless the probe lies within this of it.
const float kLeapOwnPathReach = 14.0f;
const float kLeapPathMinDistance = 5.0f;
// The height window of a leap target above the centre (exclusive both ways).
const float kLeapRiseMax = 11.0f;
// Negative because it is compared with a signed rise: a target must stand higher than 16 below the
// centre.
const float kLeapDropMax = -16.0f;
const float kLeapWallRiseMax = 15.0f;
// Compared with squared lengths, so the nearest ordinary target is 5 units away. Wall spots get 0
// in its place in most of the tests below.
const float kLeapMinRangeSq = 25.0f;
const float kLeapCurrentPlatformHeight = 6.0f;
// A wall spot this close beside him needs no aiming.
const float kLeapShieldClimbBeside = 5.0f;
// A queued leap more than this above him is dropped.
const float kLeapQueuedRiseMax = 11.0f;
const float kLeapRollSpeed = 10.0f;
const float kLeapArrivalMax = 40.0f;
const float kPoleArrivalMax = 80.0f;
const float kPoleReverseAngle = 2.356194496154785f;  // 135°
// The stick pulled down on a wall leaps back to the old target; a leap from a wall chains
// only while the stick is pulled.
const float kWallStickDown = -0.75f;
const float kWallChainStick = -0.5f;
const float kRollChainWindow = 0.5f;
const float kWallRiseOffset = 5.577427864074707f;
const float kPoleSphereRise = 8.202099800109863f;
const int kHarvikControlCharacterZ = 13;

const char kSlideDustEffect[] = "Characters\\Harvik\\Slide\\SlideDust1.lxa";
const char kZiplineEffect[] = "Characters\\Harvik\\Zipline.lxa";
const char kShieldClimbEffect[] = "Characters\\Harvik\\ShieldClimb.lxa";

// Heading 0 points along +z and a quarter turn is +x, hence x before z. The height is ignored.
float leapHeadingOf(const CVector& v) { return std::atan2(v.x, v.z); }

float leapHorizontalDistance(const CVector& a, const CVector& b) {
  const float dx = b.x - a.x, dz = b.z - a.z;
  return std::sqrt(dx * dx + dz * dz);
}

// |wrapPi(heading toward the point - heading)|, 0 to π.
float leapAngleTo(const CVector& from, const CVector& to, float fHeading) {
  // Wrapping comes before the absolute value, so headings of 170° and -170° count as 20° apart and
  // not 340°.
  return std::fabs(wrapPi(leapHeadingOf(to - from) - fHeading));
}

bool bLeapFlag(const CActor* poActor, uint32_t nFlag) { return poActor && poActor->bGetGameActorFlag(nFlag); }

bool bIsLinePath(const CActor* poActor) { return CActorKind<CLinePath>::cast(poActor) != nullptr; }

// Whether an actor group of the level holds both actors.
bool bSameActorGroup(const CActor* a, const CActor* b) {
  // Without a game or without both actors the answer is no, which leaves a candidate in the
  // running. An actor that belongs to no group therefore has no group mates.
  if (!gGameBase || !a || !b) return false;
  for (int i = 0; i < gGameBase->getActorGroupCount(); ++i) {
    const CActorGroup& group = gGameBase->getActorGroup(i);
    if (group.find(a) >= 0 && group.find(b) >= 0) return true;
  }
  return false;
}

}  // namespace

// ---- Filters of the vicinity query ------------------------------------------------------------
// Each asks its question of every actor round the point, so the class is asked through the
// remembered answers of its kind.

bool CHarvik::findActorsInVicinityPlatformingTarget_callback(CActorBase* poActor) {
  const CActor* actor = CActorKind<CActor>::cast(poActor);
  return actor && (actor->getGameActorFlags() & kPlatformingTargetFlags) != 0;
}

bool CHarvik::findActorsInVicinityPlatformingTargetNoShield_callback(CActorBase* poActor) {
  const CActor* actor = CActorKind<CActor>::cast(poActor);
  return actor && (actor->getGameActorFlags() & kPlatformingTargetNoShieldFlags) != 0;
}

bool CHarvik::findActorsInVicinityShieldTarget_callback(CActorBase* poActor) {
  return bLeapFlag(CActorKind<CActor>::cast(poActor), c_mGameActorFlag_ShieldTarget);
}

bool CHarvik::findActorsInVicinitySecret_callback(CActorBase* poActor) {
  return bLeapFlag(CActorKind<CActor>::cast(poActor), c_mGameActorFlag_Secret);
}

bool CHarvik::bFindActorsInVicinityCallback_LinePath(CActorBase* poActor) {
  return CActorKind<CLinePath>::cast(poActor) != nullptr && poActor->isEnabled();
}

// ---- The leap's arithmetic ---------------------------------------------------------------------

float CHarvik::fLeapLaunchSpeed(float fRise, float fTime) {
  // With speed positive downward, the rise after t is -(v·t + 16·t²), solved here for v. A rise of
  // 4 in 0.5 s gives -(8 + 8) = -16: 8 up from the launch less 4 lost to gravity leaves the wanted
  // 4.
  const float t = std::fmax(fTime, kLeapOneFrame);
  return -(fRise / t + 0.5f * kLeapGravity * t);
}

float CHarvik::fFrameRateRiseBonus(float fAverageFrameRate) {
  // Slow frames get extra height so that the leap still clears the edge. The bonus runs without a
  // jump from 4 at 20 frames a second to 0 at 30; at 25 it is 4 × 5 / 10 = 2.
  if (fAverageFrameRate < 20.0f) return 4.0f;
  if (fAverageFrameRate < 30.0f) return 4.0f * (30.0f - fAverageFrameRate) / 10.0f;
  return 0.0f;
}

float CHarvik::fArrivalSpeed(float fDistance, float fTimeLeft, float fMax) {
  // Written as a negated comparison so that zero, negative and NaN times all give no speed.
  if (!(fTimeLeft > 0.0f)) return 0.0f;
  // Covering 10 units in 0.5 s takes speed 20. With 5 units left and 1/60 s to go, the floor of
  // one frame gives 150, which the leap's limit of 40 then cuts.
  return std::fmin(fDistance / std::fmax(fTimeLeft, kLeapOneFrame), fMax);
}

// The tests run from the most special case to the general one and the first match wins: coming off
// a pole, a deep drop, a leap to the side or back, then the distance and height table. The caller
// turns the frames and rise offset into a launch speed.
CHarvik::SLeapChoice CHarvik::oChooseLeap(const SLeapQuery& q) {
  SLeapChoice c;
  c.fExtraFrames = 1.0f;
  c.fRiseOffset = 1.2f;
  const float dy = q.fRise, h = q.fHorizontal;
  // Tested first because after a pole swing the animation depends on the kind of target alone;
  // height, distance and heading play no part.
  if (q.ePreviousState == S_POLESWING) {
    c.szAnimation = q.bTargetShieldClimb ? "poleswing_to_poleswing" : "poleswing_to_land";
    // The swing animation is entered at frame 7. The caller takes the start frame off the flight
    // time, otherwise the arc would last longer than what is shown.
    if (q.bTargetShieldClimb) c.fStartFrame = 7.0f;
    return c;
  }
  if (dy <= -4.5f) {
    c.szAnimation = q.ePreviousState == S_RAILSLIDE ? "jump_f3u0" : "jump_f2u0_02";
    c.fExtraFrames = 0.0f;
    c.fRiseOffset = 0.0f;
    return c;
  }
  // A target in front falls through to the distance rows.
  if (dy < 0.5f && q.nHeading >= eHeading_Left && q.nHeading <= eHeading_Right) {
    // Both tables are indexed by the heading value itself, so their order must follow the enum
    // from eHeading_Left to eHeading_Right. The first entry is padding that the range test above
    // keeps from being read.
    static const char* const kSideways[] = {nullptr, "jump_l3u0", "jump_b3u0", "jump_r3u0"};
    static const float kLunge[] = {0.0f, kLeapHalfPi, 2.0f * kLeapHalfPi, -kLeapHalfPi};
    const int side = q.nHeading;
    c.szAnimation = kSideways[side];
    c.fExtraFrames = 0.0f;
    c.fRiseOffset = 0.0f;
    c.fLungeOffset = kLunge[side];
    return c;
  }
  // By distance, then by how high the target stands: a level leap, one storey, two.
  struct SRow {
    const char* szLevel;
    const char* szEven;
    const char* szOne;
    const char* szTwo;
  };
  static const SRow kNear = {"jump_f0u0", nullptr, "jump_f0u2", "jump_f0u2"};
  static const SRow kMiddle = {"jump_f1u0", "jump_f2u0", "jump_f1u1", "jump_f1u2"};
  static const SRow kFar = {"jump_f3u0", nullptr, "jump_f4u1", "jump_f3u2"};
  // Distances below 5 are near, 5 up to but not including 15.5 are middle, the rest far. A target
  // 10 away and 6 up takes the middle row's jump_f1u1 with a rise offset of -3.8, so the arc is
  // launched for a rise of 2.2.
  const SRow& row = h < 5.0f ? kNear : (h < 15.5f ? kMiddle : kFar);
  if (dy <= 4.5f) {
    c.szAnimation = row.szLevel;
    // Null in the near and far rows. The caller tosses between the two animations only when this
    // one is set.
    c.szEvenAnimation = row.szEven;
  } else if (dy <= 9.5f && h >= 5.0f) {
    c.szAnimation = row.szOne;
    c.fRiseOffset = -3.8f;
  } else {
    c.szAnimation = row.szTwo;
    c.fRiseOffset = -8.8f;
    // A steep leap from close by is launched for one unit more than the same animation height from
    // farther off: the offset is -7.8 in place of -8.8.
    if (h < 5.0f) c.fRiseOffset = -7.8f;
  }
  return c;
}

// Picks the animation for a leap from one wall spot to another. The choice is reset before the
// switch, so a false return leaves it blank and the caller must not use it.
bool CHarvik::bChooseWallLeap(int nDirection, float fDistance, SLeapChoice& c) {
  c = SLeapChoice();
  switch (nDirection) {
    case eHeading_Up:
      // A spot less than 3 units up gets a short leap with no rise offset. A longer one takes the
      // climbing animation, and the launch aims lower by kWallRiseOffset.
      c.szAnimation = fDistance < 3.0f ? "jump_f3u0" : "climbwall_up_01";
      c.fRiseOffset = fDistance < 3.0f ? 0.0f : -kWallRiseOffset;
      c.fLungeOffset = 2.0f * kLeapHalfPi;
      // Asks the caller to time the flight by the animation's SLIDE range and not by its full
      // length.
      c.bSlideRange = true;
      return true;
    case eHeading_Down:
      c.szAnimation = "climbwall_down_01";
      c.fRiseOffset = kWallRiseOffset;
      c.fLungeOffset = -kLeapHalfPi;
      c.bSlideRange = true;
      return true;
    case eHeading_Left:
    case eHeading_Right:
      c.szAnimation = nDirection == eHeading_Left ? "climbwall_left_01" : "climbwall_right_01";
      c.fLungeOffset = kLeapHalfPi;
      return true;
    default:
      return false;
  }
}

bool CHarvik::bPoleSwingReverses(float fStickHeading, float fFacing) {
  // The limit itself does not count. Facing 0, a stick at 150° reverses the swing and one at 120°
  // does not.
  return std::fabs(wrapPi(fStickHeading - fFacing)) > kPoleReverseAngle;
}

bool CHarvik::bBetterLeapCandidate(const SLeapCandidate& candidate, const SLeapCandidate& best, bool bWithRise) {
  // The score (π + a)/(π + best a) × (25 + d)/(25 + best d) [× (15 + |dy - 2.5|)/(...)]
  // below 1, compared as products of positive factors: a strict order.
  float fMine = (kPi + candidate.fAngle) * (25.0f + candidate.fDistance);
  // The lower score wins. Straight ahead at 15 units scores π × 40 ≈ 126, while 0.5 radians off at
  // 10 units scores 3.64 × 35 ≈ 127, so the farther but better aligned target is taken.
  float fBest = (kPi + best.fAngle) * (25.0f + best.fDistance);
  // A rise of 2.5 is the ideal and adds the smallest factor, 15. A rise of 10 gives 22.5, which
  // makes the same angle and distance score one and a half times worse.
  if (bWithRise) {
    fMine *= 15.0f + std::fabs(candidate.fRise - 2.5f);
    fBest *= 15.0f + std::fabs(best.fRise - 2.5f);
  }
  // Equal scores return false, so a tie keeps the candidate that was found first.
  return fMine < fBest;
}

CVector CHarvik::vecPoleGrabPoint(const CActor* poPole) const {
  // The hero hangs beside the pole's origin, moved against its x axis by the tuned offset. The
  // pole must not be null; the callers test it first.
  return poPole->getWorldPosition() - poPole->getOrientationMatrix().getBodyXAxisInInertialSpace() * sgVar_fPoleOffset;
}

// ---- Targets kept through handles ----------------------------------------------------------------

CLinePath* CHarvik::poNearestLinePath() {
  // Refreshes both raw pointers from their handles, so code that needs the path calls this and
  // does not read m_poLinePath directly. A call also updates m_poActionTarget as a side effect.
  m_poLinePath = m_hNearestLinePath.ptr();
  m_poActionTarget = m_hJumpTarget.ptr();
  return m_poLinePath;
}

// Handle, point and raw pointer change together here so that they cannot disagree. The point is
// stored apart from the actor because on a line path the landing place is a spot along the line,
// not the actor's position.
void CHarvik::vSetJumpTarget(CActor* poTarget, const CVector& point) {
  m_hJumpTarget = CEntityHandle<CActor>(poTarget);
  m_vecJumpTargetPos = point;
  m_poActionTarget = poTarget;
}

void CHarvik::vClearQueuedJump() {
  m_hQueuedNextJump = CEntityHandle<CActor>();
  m_vecQueuedJumpPos = kZeroVector;
}

// ---- Line paths --------------------------------------------------------------------------------

CLinePath* CHarvik::poPickLinePath(const CVector& from, float& fTime, float& fDistance, CVector& point) {
  // The out values are written when a path is taken, so on a null return they still hold what the
  // caller put in.
  CActorBase* found[kLinePathCandidateMax] = {};
  const int count = gPortalSet.findActorsInVicinity(from, kLinePathSearchRadius, found, kLinePathCandidateMax,
                                                     0xFFFFFFFFu, bFindActorsInVicinityCallback_LinePath);
  CLinePath* best = nullptr;
  for (int i = 0; i < count; ++i) {
    CLinePath* path = dynamic_cast<CLinePath*>(found[i]);
    // A path without keys has no line: its "nearest point" would be wherever he stands.
    if (!path || !path->bGetGameActorFlag(c_mGameActorFlag_Targetable) || path->getKeyCount() < 1) continue;
    CVector nearest;
    float fDist = 0.0f;
    const float t = path->findClosestTimeToPoint(from, nullptr, nullptr, &nearest, &fDist);
    // fDistance doubles as the best distance so far. It is read only once there is a best path, so
    // the caller's starting value does not matter.
    if (best && !(fDist < fDistance)) continue;
    best = path;
    fTime = t;
    fDistance = fDist;
    point = nearest;
  }
  return best;
}

bool CHarvik::isOnLinePath() {
  const CLinePath* path = poNearestLinePath();
  if (!path) return false;
  // Riding a zip line takes the shield, so without it the hero does not count as being on one.
  // Rails have no such condition.
  if (path->m_bZipLine && !bShieldReady()) return false;
  const CVector position = getWorldPosition();
  // The height is tested apart from the horizontal distance and more tightly: less than 1 up or
  // down, but less than 4 sideways (16 squared). A path that passes just overhead is not taken for
  // the one under his feet.
  const float dy = m_vecLinePathPoint.y - position.y;
  if (!(dy > -1.0f && dy < 1.0f)) return false;
  const float dx = m_vecLinePathPoint.x - position.x;
  const float dz = m_vecLinePathPoint.z - position.z;
  return dx * dx + dz * dz < 16.0f;
}

// ---- The picks ---------------------------------------------------------------------------------

CActor* CHarvik::poPickPlatformingTarget(CVector& point) {
  CActor* jumpTarget = m_hJumpTarget.ptr();
  // On a wall, on the way to one, or while the leap target is a wall spot, directions are judged
  // in the plane of the wall, which the other pick does.
  if (bInState(S_SHIELDCLIMB) || bInState(S_JUMPTOSHIELDCLIMB) || bLeapFlag(jumpTarget, c_mGameActorFlag_ShieldClimb))
    return poPickPlatformingTargetVertical(point);
  const CVector position = getWorldPosition();
  // Reach is measured from where he will be next. In flight that is the current target, so a
  // chained leap is judged from its landing place; a roll without a target counts from its
  // take-off point.
  const CVector centre =
      jumpTarget ? jumpTarget->getWorldPosition() : (bInState(S_ROLLFORWARD) ? m_vecTakeOffPoint : position);
  CActorBase* found[kPlatformCandidateMax] = {};
  const int count = gPortalSet.findActorsInVicinity(
      centre, sGVar_fMaxPlatformDistance, found, kPlatformCandidateMax, 0xFFFFFFFFu,
      bShieldReady() ? findActorsInVicinityPlatformingTarget_callback
                     : findActorsInVicinityPlatformingTargetNoShield_callback);
  // A pushed stick aims the leap and otherwise the hero's facing does. Angles are taken from his
  // real position, while distances and rises are taken from the centre above.
  const float fAim = m_fStickMagnitude > sGVar_fControllerDeadZone ? m_fStickHeading : getOrientation().heading;
  const CVector probe = position + CVector(std::sin(fAim), 0.0f, std::cos(fAim)) * kLeapProbeAhead;
  if (sGVar_bShowPlatformingSpheres) drawDebugSphere(probe, 0.5f);

  // A line path wins only while no actor qualifies.
  CActor* best = nullptr;
  bool bBestIsPath = false;
  SLeapCandidate bestFacts;
  float fPathTime = 0.0f, fPathDistance = 0.0f;
  CVector pathPoint;
  CLinePath* path = poPickLinePath(probe, fPathTime, fPathDistance, pathPoint);
  // Zip lines are not leapt to from here. Testing against poNearestLinePath() also keeps him from
  // leaping back onto the path he is on, unless the probe is still close to it.
  if (path && (path->m_bZipLine || (path == poNearestLinePath() && fPathDistance > kLeapOwnPathReach))) path = nullptr;
  if (path) {
    const CVector offset = pathPoint - centre;
    const float d = offset.length();
    if (d < sGVar_fMaxPlatformDistance && leapAngleTo(position, pathPoint, fAim) < kLeapHalfPi &&
        d > kLeapPathMinDistance && offset.y < kLeapRiseMax && offset.y > kLeapDropMax) {
      best = path;
      bBestIsPath = true;
      point = pathPoint;
    } else {
      path = nullptr;
    }
  }
  // Remembers the path as the provisional pick, or clears the handle when none passed. An actor
  // that wins below clears it again.
  m_hPlatformLinePath = CEntityHandle<CLinePath>(path);

  // The platform he stands on: its group mates are no leap targets.
  CActor* current = nullptr;
  for (int i = 0; i < count && !current; ++i) {
    CActor* actor = dynamic_cast<CActor*>(found[i]);
    if (!actor) continue;
    // With a limit of 0 the squared distance below can never be smaller, so a wall spot is never
    // taken for the platform he stands on.
    const float fMinSq = actor->bGetGameActorFlag(c_mGameActorFlag_ShieldClimb) ? 0.0f : kLeapMinRangeSq;
    const CVector d = actor->getWorldPosition() - centre;
    if (d.lengthSq() < fMinSq && std::fabs(d.y) < kLeapCurrentPlatformHeight) current = actor;
  }

  const float fMaxAngle = sGVar_fPlatformingAutoTargetAngle * kLeapDegrees;
  for (int i = 0; i < count; ++i) {
    CActor* actor = dynamic_cast<CActor*>(found[i]);
    // Leaves out what he has just landed on, the target he already has, and line paths, which were
    // judged above by their nearest point.
    if (!actor || actor == m_poLandedOn || actor == jumpTarget || bIsLinePath(actor)) continue;
    if (current && bSameActorGroup(actor, current)) continue;
    const CVector at = actor->getWorldPosition();
    const bool bShieldClimb = actor->bGetGameActorFlag(c_mGameActorFlag_ShieldClimb);
    SLeapCandidate facts;
    facts.fAngle = leapAngleTo(position, at, fAim);
    facts.fDistance = leapHorizontalDistance(centre, at);
    facts.fRise = at.y - centre.y;
    // The minimum range keeps him from leaping to something under his feet. For a wall spot it is
    // 0, so one right beside him still counts.
    const float fMinSq = bShieldClimb ? 0.0f : kLeapMinRangeSq;
    // A wall spot less than 5 away horizontally is accepted at whatever angle. The height and
    // range tests on the next line still apply to it.
    const bool bInAngle = facts.fAngle < fMaxAngle || (bShieldClimb && facts.fDistance < kLeapShieldClimbBeside);
    if (!bInAngle || !((at - centre).lengthSq() > fMinSq) || !(facts.fRise > kLeapDropMax && facts.fRise < kLeapRiseMax))
      continue;
    // Scores are compared between actors only. While the best is still a line path, the first
    // actor that passed the tests replaces it, however near the path is.
    if (best && !bBestIsPath && !bBetterLeapCandidate(facts, bestFacts, true)) continue;
    if (bBestIsPath) m_hPlatformLinePath = CEntityHandle<CLinePath>();
    best = actor;
    bBestIsPath = false;
    bestFacts = facts;
    // Written only along with a new best, so when nothing qualifies the caller's point stays as it
    // was.
    point = at;
  }
  return best;
}

CActor* CHarvik::poPickPlatformingTargetVertical(CVector& point) {
  const CVector position = getWorldPosition();
  CActorBase* found[kPlatformCandidateMax] = {};
  const int count = gPortalSet.findActorsInVicinity(position, sGVar_fMaxPlatformDistance, found, kPlatformCandidateMax,
                                                     0xFFFFFFFFu, findActorsInVicinityPlatformingTarget_callback);
  CActor* jumpTarget = m_hJumpTarget.ptr();
  const CVector centre = jumpTarget ? jumpTarget->getWorldPosition() : position;
  // The stick's angle is used in the plane of the wall, where 0 is straight up. A stick at rest
  // therefore looks for the next spot above.
  const float fStick = m_fStickMagnitude > sGVar_fControllerDeadZone ? m_fStickAngle : 0.0f;
  const CMatrix& orientation = getOrientationMatrix();
  const bool bOnWall = bInState(S_SHIELDCLIMB) || bInState(S_JUMPTOSHIELDCLIMB);
  // Capped at a quarter turn, so even a wide tuning value cannot select a spot on the side
  // opposite to the stick.
  const float fMaxAngle = std::fmin(sGVar_fPlatformingAutoTargetAngle * kLeapDegrees, kLeapHalfPi);
  CActor* best = nullptr;
  SLeapCandidate bestFacts;
  for (int i = 0; i < count; ++i) {
    CActor* actor = dynamic_cast<CActor*>(found[i]);
    if (!actor || actor == m_poLandedOn || actor == jumpTarget) continue;
    // Where it lies on the wall as he faces it: x to his left, y up.
    const CVector d = actor->getWorldPosition() - centre;
    const float x = -orientation.getBodyXAxisInInertialSpace().dotProduct(d);
    const float y = orientation.getBodyYAxisInInertialSpace().dotProduct(d);
    SLeapCandidate facts;
    // x comes first so that the angle counts from straight up towards his left. A spot 10 up and
    // 10 to the left lies at π/4.
    facts.fAngle = std::fabs(wrapPi(std::atan2(x, y) - fStick));
    facts.fDistance = d.length();
    // On a wall the nearest 5 units are ruled out even for wall spots. From the ground a wall spot
    // may be as close as he likes.
    const float fMinSq = actor->bGetGameActorFlag(c_mGameActorFlag_ShieldClimb) && !bOnWall ? 0.0f : kLeapMinRangeSq;
    // Only the rise is limited, to 15. There is no drop limit here, so the search radius alone
    // bounds a leap down the wall.
    if (!(facts.fAngle < fMaxAngle) || !(d.lengthSq() > fMinSq) || !(d.y < kLeapWallRiseMax)) continue;
    // Scored without the rise factor, since on a wall the angle already tells up from down.
    if (best && !bBetterLeapCandidate(facts, bestFacts, false)) continue;
    best = actor;
    bestFacts = facts;
  }
  if (best) {
    point = best->getWorldPosition();
    if (sGVar_bShowPlatformingSpheres) drawDebugSphere(point, 1.3f);
  }
  return best;
}

// ---- The start of a leap -----------------------------------------------------------------------

void CHarvik::vPrepareForJump(bool bPick) {
  if (m_bJumpLock || !m_poSM) return;
  CVexlerChallenge::vPostEvent(c_eCombatModifier_Jump);
  // Saved before an event below can change the state. The roll reads it later to decide whether a
  // leap that began on a wall or a pole may chain.
  m_eLeapStartState = m_poSM->m_eCurrentState;
  m_bLeapToMotion = false;
  m_vecTakeOffPoint = getWorldPosition();
  m_fSmoothedHeight = m_vecTakeOffPoint.y;
  // Without a pick the target set earlier stands, and only the event for it is sent.
  if (bPick) {
    if (CActor* queued = m_hQueuedNextJump.ptr()) {
      // Copied first because clearing the queue zeroes the stored point. The queue is emptied
      // before use so that one queued leap is not made twice.
      const CVector queuedPoint = m_vecQueuedJumpPos;
      vClearQueuedJump();
      // The hero may have dropped since the leap was queued. From height 0 a point at 12 is
      // refused (12 - 11 > 0) and a new target is picked; one at exactly 11 is still taken.
      if (queuedPoint.y - kLeapQueuedRiseMax > m_vecTakeOffPoint.y) {
        CVector picked = m_vecJumpTargetPos;
        CActor* target = poPickPlatformingTarget(picked);
        vSetJumpTarget(target, picked);
      } else {
        vSetJumpTarget(queued, queuedPoint);
      }
    } else {
      CActor* old = m_hJumpTarget.ptr();
      CVector picked = m_vecJumpTargetPos;
      CActor* target = poPickPlatformingTarget(picked);
      // Pulling the stick down on a wall with nothing new in reach leaps back to the old spot.
      const bool bKeepOld = !target && old && bInState(S_SHIELDCLIMB) && getAxisValue(kHarvikControlCharacterZ) < kWallStickDown;
      // An empty pick clears the old target as well, which turns the leap into a roll or a hop.
      if (!bKeepOld) vSetJumpTarget(target, picked);
    }
  }
  // Read again because the pick may have changed it. A wall spot comes first, given the shield,
  // then a pole. A roll already under way is reloaded to start the chained leap, and the rest is
  // an ordinary jump.
  CActor* target = m_hJumpTarget.ptr();
  if (bShieldReady() && bLeapFlag(target, c_mGameActorFlag_ShieldClimb))
    bProcessEvent(bInState(S_SHIELDCLIMB) ? E_JUMPTOSHIELDCLIMB : E_JUMP, this);
  else if (bLeapFlag(target, c_mGameActorFlag_PoleSwing))
    bProcessEvent(E_JUMPTOPOLESWING, this);
  else if (bInState(S_ROLLFORWARD))
    m_poSM->vReloadState(S_ROLLFORWARD);
  else
    bProcessEvent(E_JUMP, this);
}

// ---- The roll and the leap -----------------------------------------------------------------------

namespace {

// Plays a leap's animation at once; the end frame of what plays, 0 when it is missing.
// The leap's animation starts; its end frame, or 0 (and *pbMissing set) when the set lacks it.
float leapPlay(CGameModelInstance& model, const char* szName, float fTween, float fStartFrame,
               bool* pbMissing = nullptr) {
  const bool bPlayed = model.bAnimation_PlayByName(szName, 0, true, fTween, fStartFrame, true, 1.0f, -1);
  // A missing animation has no end to wait for. The roll keeps this flag and treats the leap as
  // finished.
  if (pbMissing) *pbMissing = !bPlayed;
  return bPlayed ? model.fAnimation_GetEndFrameCurrent(0) : 0.0f;
}

}  // namespace

// Sets the leap up in one go: the target's distance and height choose the animation, its length
// gives the flight time, and that gives the launch speed. Without a target it becomes a roll or a
// hop. The process method then steers the horizontal speed alone.
void CHarvik::setupStateRollForward() {
  m_fMoveSpeed = m_fJumpSpeed;
  m_fAnimHeadingOffset = 0.0f;
  vAttachShield(1);
  const EState previous = m_poSM ? m_poSM->m_ePreviousState : S_INVALID;
  if (previous == S_SHIELDCLIMB) ++m_oTraversalCounts.nWallLeaps;
  const CVector position = getWorldPosition();
  if (CActor* target = m_hJumpTarget.ptr()) {
    CVector aim = m_vecJumpTargetPos;
    // An ordinary platform's origin need not be at its surface, so the landing height is taken
    // from the floor at the aim point. Paths, wall spots, poles and actors that opt out keep the
    // stored height.
    const bool bOnFloor = !bIsLinePath(target) && !target->bGetGameActorFlag(c_mGameActorFlag_ShieldClimb) &&
                          !target->bGetGameActorFlag(c_mGameActorFlag_PoleSwing) &&
                          !target->bGetGameActorFlag(c_mGameActorFlag_SkipPlatformRaycast);
    if (bOnFloor) aim.y = getFloorHeight(aim, nullptr, nullptr, nullptr);
    SLeapQuery query;
    query.ePreviousState = previous;
    query.bTargetShieldClimb = target->bGetGameActorFlag(c_mGameActorFlag_ShieldClimb);
    query.fHorizontal = leapHorizontalDistance(position, aim);
    // The slow-frame bonus is part of the rise before the choice is made, so it can also move a
    // target near a limit to the next height row.
    query.fRise = aim.y - position.y + fFrameRateRiseBonus(fAverageFrameRate());
    query.nHeading = eGetHeading(aim);
    const SLeapChoice choice = oChooseLeap(query);
    const char* animation = choice.szAnimation;
    // The random draw is made only when there is a second animation to choose; the two then share
    // the leaps evenly.
    if (choice.szEvenAnimation && (randomDraw() & 1u) == 0) animation = choice.szEvenAnimation;
    const float fEnd = leapPlay(m_modelInstance, animation, 0.0f, choice.fStartFrame, &m_bStateAnimationMissing);
    // An animation ending at frame 20 with one extra frame gives 21 / 30 = 0.7 s. For a level leap
    // rising 4, the offset makes it 5.2 and the launch speed -(7.43 + 11.2), about -18.6.
    const float t = (fEnd + choice.fExtraFrames - choice.fStartFrame) / kLeapFramesPerSecond;
    m_fJumpVelocityY = fLeapLaunchSpeed(query.fRise + choice.fRiseOffset, t);
    m_fAnimHeadingOffset = choice.fLungeOffset;
    return;
  }
  // No target: a roll at a counterable enemy or out of a telegraphed area, else a hop.
  bool bRollAtEnemy = false;
  // The roll at an enemy needs a state that accepts a counter, an animation outside its "o" and
  // "i" ranges, and no synchronised move still in its range.
  const bool bMayCounter = m_poSM && m_poSM->bStateHasEvent(E_COUNTER) && !m_modelInstance.bAnimation_InRange("o", 0) &&
                           !m_modelInstance.bAnimation_InRange("i", 0) &&
                           !(m_modelInstance.bSync_IsSyncing() && !m_modelInstance.bSync_RangeOver());
  for (int i = 0; bMayCounter && i < kActionTargetCount && !bRollAtEnemy; ++i) {
    CAICharacter* enemy = dynamic_cast<CAICharacter*>(m_aoActionTarget[i].hActor.ptr());
    bRollAtEnemy = enemy && enemy->bCounterable(this);
  }
  if (bRollAtEnemy || m_bInDangerArea) {
    m_fMoveSpeed = kLeapRollSpeed;
    vPlayStateAnimation("roll_forward", 0.2f);
    // Sends him back to his normal motion at the end. Without it the roll would end in a landing,
    // or in a fall through vRollOver.
    m_bLeapToMotion = true;
    return;
  }
  const char* animation = "jump_f2u0_02";
  m_fMoveSpeed = kLeapRollSpeed;
  if (previous == S_POLESWING) {
    animation = "jump_f3u0";
  } else if (m_fStickMagnitude <= sGVar_fControllerDeadZone) {
    // With the stick at rest he hops on the spot: no forward speed, unless he comes off a pole,
    // which is tested first.
    animation = "jump_f0u0";
    m_fMoveSpeed = 0.0f;
  }
  const float t = leapPlay(m_modelInstance, animation, 0.0f, 0.0f, &m_bStateAnimationMissing) / kLeapFramesPerSecond;
  // The launch that returns to the take-off height after t: 0.8 s gives -12.8. A missing animation
  // gives 0, so he does not hop at all.
  m_fJumpVelocityY = -0.5f * kLeapGravity * t;
}

void CHarvik::processStateRollForward(float dt) {
  const bool bMayChain =
      !(m_eLeapStartState == S_SHIELDCLIMB && getAxisValue(kHarvikControlCharacterZ) > kWallChainStick);
  CActor* target = m_hJumpTarget.ptr();
  const CVector position = getWorldPosition();
  if (!target) {
    CActor* next = m_hPlatformingTarget.ptr();
    // For the first half second a hop can still become a leap, if the frame's platforming target
    // turns up late. The nearest line path does not count, nor does a hop off a pole.
    if (m_poSM && m_poSM->m_fTimeInState < kRollChainWindow && bMayChain && m_eLeapStartState != S_POLESWING && next &&
        next != poNearestLinePath()) {
      m_hQueuedNextJump = CEntityHandle<CActor>(next);
      m_vecQueuedJumpPos = m_vecPlatformingPoint;
      // The chained leap is a new roll: this one's frame ends here.
      bProcessEvent(E_PREPAREFORJUMP, this);
      // The event may already have set up the new roll. Going on would judge it with this roll's
      // target and position.
      return;
    }
  } else {
    // A wall spot is followed as it moves; other targets are approached at the point fixed when
    // the leap was set up.
    const CVector aim = target->bGetGameActorFlag(c_mGameActorFlag_ShieldClimb) ? target->getWorldPosition()
                                                                               : m_vecJumpTargetPos;
    // Recomputed from the frames left, so the horizontal travel ends with the animation even if he
    // was slowed on the way. With 6 units and 9 frames to go, 6 / 0.3 gives speed 20.
    const float t = (m_modelInstance.fAnimation_GetEndFrameCurrent(0) - getCurrentFrame()) / kLeapFramesPerSecond;
    m_fMoveSpeed = fArrivalSpeed(leapHorizontalDistance(position, aim), t, kLeapArrivalMax);
    if (sGVar_bShowPlatformingSpheres) {
      drawDebugSphere(aim, 1.0f);
      drawDebugSphere(position, 0.5f);
    }
  }
  if (!(m_bStateAnimationMissing || m_modelInstance.bAnimation_Complete(0, false))) return;
  // Comes before the landing events, because a way point that leads on starts the next leap
  // without touching down.
  if (bLeapHandsOn()) return;
  target = m_hJumpTarget.ptr();
  if (bLeapFlag(target, c_mGameActorFlag_ShieldClimb))
    bProcessEvent(E_SHIELD_CLIMB, this);
  else if (isOnGround() && !m_bLeapToMotion)
    bProcessEvent(E_LAND, this);
  else
    vFinishState();
}

bool CHarvik::bLeapHandsOn() {
  const CWayPoint* waypoint = dynamic_cast<CWayPoint*>(m_hJumpTarget.ptr());
  if (!bInState(S_ROLLFORWARD) || !waypoint || !dynamic_cast<CWayPoint*>(waypoint->m_hAutojumpToWaypoint.ptr()))
    return false;
  // vRollOver finds the same next way point and sends the event. The caller must stop after a true
  // return, since the state may have changed.
  vRollOver();
  return true;
}

void CHarvik::vRollOver() {
  if (!bInState(S_ROLLFORWARD) || !m_poSM) return;
  // A way point that names another hands the hero on to it.
  CWayPoint* waypoint = dynamic_cast<CWayPoint*>(m_hJumpTarget.ptr());
  CActor* next = waypoint ? dynamic_cast<CWayPoint*>(waypoint->m_hAutojumpToWaypoint.ptr()) : nullptr;
  if (next) {
    waypoint->vNoteHandOn();
    // Queued, not set as the target directly, so vPrepareForJump applies its height limit and
    // clears the queue.
    m_hQueuedNextJump = CEntityHandle<CActor>(next);
    m_vecQueuedJumpPos = next->getWorldPosition();
    bProcessEvent(E_PREPAREFORJUMP, this);
    return;
  }
  m_poSM->s(m_bLeapToMotion ? S_RESTARTMOTION : S_FALL);
}

void CHarvik::vQueueLeap() {
  // The next leap can be queued only while the animation is in its "l" range.
  if (!m_modelInstance.bAnimation_InRange("l", 0)) return;
  CVector point = m_vecQueuedJumpPos;
  CActor* next = poPickPlatformingTarget(point);
  // A pick that finds nothing empties the queue, so the last press decides. The stored point is
  // then left alone, and m_bQueuedLeap is set either way.
  m_hQueuedNextJump = CEntityHandle<CActor>(next);
  if (next) m_vecQueuedJumpPos = point;
  m_bQueuedLeap = true;
  ++m_oTraversalCounts.nQueued;
}

// ---- The shield climb ----------------------------------------------------------------------------

void CHarvik::setupStateJumpToShieldClimb() {
  CActor* target = m_hJumpTarget.ptr();
  // Applies to a leap from wall to wall; coming from elsewhere, nothing is set up here.
  if (!bLeapFlag(target, c_mGameActorFlag_ShieldClimb) || !m_poSM || m_poSM->m_ePreviousState != S_SHIELDCLIMB) return;
  const CVector at = target->getWorldPosition();
  const CVector offset = at - getWorldPosition();
  m_fAnimHeadingOffset = 0.0f;
  SLeapChoice choice;
  if (!bChooseWallLeap(eGetHeadingUpDown(at), offset.length(), choice)) return;
  const float fEnd = leapPlay(m_modelInstance, choice.szAnimation, 0.0f, 0.0f);
  float t = fEnd / kLeapFramesPerSecond;
  if (choice.bSlideRange) {
    const int range = m_modelInstance.nAnimation_GetRange("SLIDE");
    const SAnimationRange* slide =
        range >= 0 ? m_modelInstance.poAnimation_GetRangeByAnimationIndex(
                         range, m_modelInstance.nAnimation_GetAnimationIndexCurrent(0), 0)
                   : nullptr;
    // The flight ends with the slide range, not with the settling frames after it. Without such a
    // range the time stays the whole animation.
    if (slide) t = (slide->m_end - getCurrentFrame()) / kLeapFramesPerSecond;
  }
  // For a spot 10 straight up, the offset leaves 10 - 5.58 = 4.42 to rise. In 0.5 s that takes a
  // launch of about -(8.85 + 8) = -16.85.
  m_fJumpVelocityY = fLeapLaunchSpeed(offset.y + choice.fRiseOffset, t);
  m_fAnimHeadingOffset = choice.fLungeOffset;
}

void CHarvik::processStateJumpToShieldClimb(float dt) {
  CActor* target = m_hJumpTarget.ptr();
  if (bLeapFlag(target, c_mGameActorFlag_ShieldClimb)) {
    const CVector at = target->getWorldPosition();
    const float fFrame = getCurrentFrame();
    float t = (m_modelInstance.fAnimation_GetEndFrameCurrent(0) - fFrame) / kLeapFramesPerSecond;
    const SAnimationRange* flight = nullptr;
    // The "h" range is the airborne part, and its end frame sets the arrival. Outside it he is
    // taken to have reached the wall.
    if (m_modelInstance.bAnimation_InRange("h", flight, 0) && flight) {
      m_bClinging = false;
      t = (flight->m_end - fFrame) / kLeapFramesPerSecond;
    } else {
      // He clings: held on the spot against the gravity the placement adds this frame.
      m_bClinging = true;
      vWarpCharacter(at, getOrientationMatrix(), false);
      m_fJumpVelocityY -= kLeapGravity * dt;
      // Leftover velocity and displacement are cleared too, or they would carry him off the spot
      // after the warp.
      m_vecExtraVelocity = kZeroVector;
      m_vecWorldDisp = kZeroVector;
      // No time left means no forward speed, by the first test in fArrivalSpeed.
      t = 0.0f;
    }
    // No speed limit here: he must be at the spot when the range ends, or the clinging warp would
    // show as a jump.
    m_fMoveSpeed = fArrivalSpeed(leapHorizontalDistance(getWorldPosition(), at), t, INFINITY);
    if (sGVar_bShowPlatformingSpheres) {
      drawDebugSphere(at, 1.5f);
      drawDebugSphere(getWorldPosition(), 0.75f);
    }
  }
  // A wall spot deleted in flight ends the leap as a fall.
  if (!m_modelInstance.bAnimation_Complete(0, false)) return;
  if (bLeapFlag(m_hJumpTarget.ptr(), c_mGameActorFlag_ShieldClimb))
    bProcessEvent(E_SHIELD_CLIMB, this);
  else
    vFinishState();
}

void CHarvik::setupStateShieldClimb() {
  ++m_oTraversalCounts.nClimbed;
  m_ahShieldClimbSound[0].start(getWorldPosition(), this);
  vPlayStateAnimation("idle_wall_01", 0.0f);
  // Played at once after a leap along the wall. Arriving from elsewhere, the effect waits for the
  // process method's check at update count 1.
  if (m_poSM && m_poSM->m_ePreviousState == S_JUMPTOSHIELDCLIMB) {
    if (const CShield* shield = poGetShield())
      vVFXKillAndPlay(m_nShieldClimbEffect, kShieldClimbEffect, shield->getWorldPosition(), shield->getOrientation());
  }
}

void CHarvik::processStateShieldClimb(float dt) {
  if (m_poSM && m_poSM->m_nUpdatesInState == 1 && !gFx.isEffectActive(m_nShieldClimbEffect)) {
    if (const CShield* shield = poGetShield())
      vVFXPlay(m_nShieldClimbEffect, kShieldClimbEffect, shield->getWorldPosition(), shield->getOrientation());
  }
  // A leap queued in flight starts as soon as he clings. Returning at once keeps the lines below
  // from pulling him back and zeroing the new launch speed.
  if (bHasQueuedJump()) {
    vPrepareForJump(true);
    return;
  }
  // Warped again while he hangs, so he stays with a wall spot that moves.
  if (CActor* target = m_hJumpTarget.ptr())
    if (target->bGetGameActorFlag(c_mGameActorFlag_ShieldClimb))
      vWarpCharacter(target->getWorldPosition(), getOrientationMatrix(), false);
  // Zeroed on these updates, or gravity would build up while he hangs.
  m_fJumpVelocityY = 0.0f;
}

// ---- The pole swing ------------------------------------------------------------------------------

void CHarvik::setupStateJumpToPoleSwing() {
  const bool bFromPole = m_poSM && m_poSM->m_ePreviousState == S_POLESWING;
  // From pole to pole the swing is entered at frame 7 with a short blend; otherwise the leap has
  // its own start animation.
  const float fEnd = bFromPole ? leapPlay(m_modelInstance, "poleswing_to_poleswing", 0.07f, 7.0f)
                               : leapPlay(m_modelInstance, "jump_poleswing_start", 0.0f, 0.0f);
  const CActor* pole = m_hJumpTarget.ptr();
  const float fRise = pole ? vecPoleGrabPoint(pole).y - getWorldPosition().y : 0.0f;
  // The current frame is taken off because the swing does not start at 0. With the end at 31 and
  // the current frame at 7, adding 6 gives 30 frames, a flight of one second.
  m_fJumpVelocityY = fLeapLaunchSpeed(fRise, (fEnd - getCurrentFrame() + 6.0f) / kLeapFramesPerSecond);
}

void CHarvik::processStateJumpToPoleSwing(float dt) {
  if (m_modelInstance.bAnimation_Complete(0, false)) {
    bProcessEvent(E_POLESWING, this);
    return;
  }
  const CActor* pole = m_hJumpTarget.ptr();
  // If the pole is gone he keeps his last speed, and the end of the animation still ends the
  // state.
  if (!pole) return;
  const CVector grab = vecPoleGrabPoint(pole);
  const float t = (m_modelInstance.fAnimation_GetEndFrameCurrent(0) - getCurrentFrame() + 1.0f) / kLeapFramesPerSecond;
  m_fMoveSpeed = fArrivalSpeed(leapHorizontalDistance(getWorldPosition(), grab), t, kPoleArrivalMax);
  if (sGVar_bShowPlatformingSpheres) {
    drawDebugSphere(grab, 1.0f);
    drawDebugSphere(getWorldPosition(), 1.0f);
  }
}

void CHarvik::setupStatePoleSwing(const char* szAnimation) {
  vAttachShield(3);
  // A leap queued before the grab does not count for this swing; vQueueLeap sets the flag again.
  m_bQueuedLeap = false;
  m_fJumpVelocityY = 0.0f;
  vPlayStateAnimation(szAnimation, 0.0f);
}

void CHarvik::processStatePoleSwing(float dt) {
  m_fJumpVelocityY = 0.0f;
  if (const CActor* pole = m_hJumpTarget.ptr()) {
    m_fMoveSpeed = 0.0f;
    const CVector grab = vecPoleGrabPoint(pole);
    // Held at the grab point on each update, so a moving pole takes him along. The forward speed
    // is zeroed above so that it does not work against this.
    setPos(&grab, nullptr);
    setSimPos();
    if (sGVar_bShowPlatformingSpheres)
      drawDebugSphere(pole->getWorldPosition() + CVector(0.0f, kPoleSphereRise, 0.0f), 2.0f);
  }
  if (!m_modelInstance.bAnimation_Complete(0, false)) return;
  // Reached at the end of a swing. A reverse swing reports that it is over; a forward one turns
  // round if the stick points far enough behind him, and otherwise swings on with the idle
  // animation.
  if (bInState(S_POLESWINGREVERSE))
    bProcessEvent(E_ANIM_OVER, this);
  else if (bPoleSwingReverses(m_fStickHeading, getOrientation().heading))
    bProcessEvent(E_REVERSE, this);
  else
    vPlayStateAnimation("poleswing_idle", 0.0f);
}

void CHarvik::setupStateJumpFromPoleSwing() {
  vAttachShield(3);
  const float fEnd = leapPlay(m_modelInstance, "poleswing_to_land", 0.0f, 0.0f);
  // A hop that comes back to the take-off height.
  m_fJumpVelocityY = fLeapLaunchSpeed(0.0f, (fEnd + 1.0f) / kLeapFramesPerSecond);
}

// ---- Rail slides and zip lines -------------------------------------------------------------------

void CHarvik::setupStateRailSlide() {
  ++m_oTraversalCounts.nSlid;
  vAttachShield(1);
  m_fMoveSpeed = fGetTweak_Gamepad_SpeedRun();
  vPlayStateAnimation("slide_tightrope_forward", 0.2f);
  vPlayStateAnimation("RailSlide_Blend", 0.2f);
  // The old loop is stopped before its handle is overwritten; after that nothing here could stop
  // it.
  m_hRailSlideLoop.stop(true, false);
  m_hRailSlideLoop = m_hRailSlideSound.start(getWorldPosition(), this);
  if (!gFx.isEffectActive(m_nSlideDustEffect))
    vVFXPlay(m_nSlideDustEffect, kSlideDustEffect, getWorldPosition(), getOrientation());
}

void CHarvik::setupStateZipLine() {
  ++m_oTraversalCounts.nZipped;
  // The line now carries him, so an old leap target must not steer what comes next. The process
  // method repeats this on its updates, for zip lines only.
  vSetJumpTarget(nullptr, kZeroVector);
  vAttachShield(1);
  m_fMoveSpeed = fGetTweak_Gamepad_SpeedRun();
  vPlayStateAnimation("ZipLine_Blend", 0.0f);
  m_ahShieldClimbSound[0].start(getWorldPosition(), this);
  m_hZiplineLoop.stop(true, false);
  m_hZiplineLoop = m_hZiplineSound.start(getWorldPosition(), this);
  if (!gFx.isEffectActive(m_nZiplineEffect))
    vVFXPlay(m_nZiplineEffect, kZiplineEffect, getWorldPosition(), getOrientation());
}

void CHarvik::processStateLinePath(float dt) {
  const bool bZipLine = bInState(S_ZIPLINE);
  if (bZipLine) vSetJumpTarget(nullptr, kZeroVector);
  const CLinePath* path = poNearestLinePath();
  // A path may set its own speed. Zero, a negative value or no path at all falls back to the
  // running speed.
  m_fMoveSpeed = path && path->m_fSpeed > 0.0f ? path->m_fSpeed : fGetTweak_Gamepad_SpeedRun();
  // Off the path (its end, a leap, or the path gone): back to his own motion.
  if (!m_bOnTightrope) {
    bProcessEvent(E_ANIM_OVER, this);
    return;
  }
  const int effect = bZipLine ? m_nZiplineEffect : m_nSlideDustEffect;
  // Zero stands for no effect. One that has ended is skipped and not restarted here.
  if (effect != 0 && gFx.isEffectActive(effect)) {
    gFx.setEffectPosition(effect, getWorldPosition());
    gFx.setEffectOrientation(effect, getOrientationMatrix());
  }
}

void CHarvik::exitStateRailSlide() {
  m_hRailSlideLoop.stop(true, false);
  // The handle is emptied after the stop, so the stop at the next slide's start does not act on
  // this old sound.
  m_hRailSlideLoop = HSoundInstance();
  vVFXKill(m_nSlideDustEffect);
}

void CHarvik::exitStateZipLine() {
  m_hZiplineLoop.stop(true, false);
  m_hZiplineLoop = HSoundInstance();
  vVFXKill(m_nZiplineEffect);
}

void CHarvik::vRailSlideAttack() {
  // With no melee target found the slide simply goes on; an attack into the air would throw him
  // off the rail for nothing.
  if (m_poSM && poPickMeleeTarget(kPi)) m_poSM->s(S_ATTACK);
}

// ---- The closing report --------------------------------------------------------------------------

void CHarvik::vReportActs(String& line) const {
  const STraversalCounts& c = m_oTraversalCounts;
  const struct {
    const char* szWords;
    int nCount;
  } counts[] = {{"climbed", c.nClimbed}, {"leapt from wall", c.nWallLeaps}, {"slid", c.nSlid},
                {"zipped", c.nZipped}, {"queued", c.nQueued}};
  // Acts that did not happen are left out, so a quiet run adds nothing to the line. Three slides
  // and one queued leap add " slid 3 queued 1".
  for (const auto& count : counts)
    if (count.nCount != 0) line += FastString(" %s %d", count.szWords, count.nCount);
}
