// What the awareness asks of a combat character (where it is seen, heard and touched from,
// where its sounds come from), and the chase: walking to a target actor or a point along a
// path solved on the navigation mesh, with re-planning, the start and goal fallbacks, the
// obstacle avoidance, an arrival radius and a time-out.
#include "game/actors/BCCharacter.h"

#include "anim/Skeleton.h"
#include "core/Fatal.h"
#include "anim/BlendChannel.h"
#include "core/UserDataList.h"
#include "framework/GameBase.h"
#include "game/ai/Awareness.h"
#include "world/NavMesh.h"
#include "world/NavMeshPathQuery.h"

#include <cstring>
#include <strings.h>

namespace {

const char kChaseAIChannel[] = "AI";
const char kChaseCharacterChannel[] = "character";
const char kChaseGeneralChannel[] = "general";
// The squared reach of every path point but the last.
const float kChasePointReachSq = 10.0f;
// Used when the solver could not place the start. The wider search pairs with the nine-bit terrain
// mask below, so a character standing on terrain outside the usual mask of 5 can still be brought
// onto the mesh.
const float kChaseStartSearchDistance = 50.0f;
const int kChaseAnyTerrain = 0x1FF;

// The world position of the named bone when the actor is a combat character with a model
// that has it; else null is returned through found.
bool bChaseBonePos(CActor* actor, const char* bone, CVector& out) {
  // The actor is dereferenced on the next line, so callers must pass a non-null one. The out
  // vector is written just before the true return; after false the caller must use its own
  // fallback position.
  CBCCharacter* character = dynamic_cast<CBCCharacter*>(actor);
  CGameModelInstance* model = actor->poGetGameModelInstance();
  if (!character || !model || !bone) return false;
  const CSkeleton* skeleton = model->hasSkeleton() ? model->getSkeletonPtr() : nullptr;
  const int index = skeleton ? skeleton->findBoneByName(bone) : -1;
  if (index < 0) return false;
  out = model->vecBone_GetPos(index);
  return true;
}

}  // namespace

// ---- Awareness answers ---------------------------------------------------------------------------

CVector CBCCharacter::vecAwareness_GetSightTargetPos(CActor* poActor) {
  // A null actor gives the zero vector, which is a real world position, so callers cannot tell
  // this failure from an answer.
  if (!poActor) {
    REDTEXT(kChaseAIChannel, "CBCCharacter::vecAwareness_GetSightTargetPos: poActor NULL\n");
    return kZeroVector;
  }
  CBCCharacter* character = dynamic_cast<CBCCharacter*>(poActor);
  CVector position;
  // The bone name comes from the observed character, not from this one, so the answer depends on
  // poActor alone. Other actors, and characters whose model lacks the bone, are seen at their
  // bounds centre.
  if (character && bChaseBonePos(poActor, character->szAwareness_GetSightTargetBone(), position)) return position;
  return poActor->getBoundsCenter();
}

// Works like the sight position with the hearing bone, but an actor without a model or of another
// type is also reported. A missing bone falls back to the bounds centre without a message.
CVector CBCCharacter::vecAwareness_GetHearingPos(CActor* poActor) {
  if (!poActor) {
    REDTEXT(kChaseAIChannel, "CBCCharacter::vecAwareness_GetHearingPos: poActor NULL\n");
    return kZeroVector;
  }
  if (!poActor->poGetGameModelInstance()) {
    REDTEXT(kChaseAIChannel, "CBCCharacter::vecAwareness_GetHearingPos: poGameModelInstance NULL\n");
    return poActor->getBoundsCenter();
  }
  CBCCharacter* character = dynamic_cast<CBCCharacter*>(poActor);
  if (!character) {
    REDTEXT(kChaseAIChannel, "CBCCharacter::vecAwareness_GetHearingPos: not CBCCharacter\n");
    return poActor->getBoundsCenter();
  }
  CVector position;
  if (bChaseBonePos(poActor, character->szAwareness_GetHearingBone(), position)) return position;
  return poActor->getBoundsCenter();
}

CVector CBCCharacter::vecAwareness_GetTouchPos(CActor* poActor) {
  if (!poActor) {
    REDTEXT(kChaseAIChannel, "CBCCharacter::vecAwareness_GetTouchPos: poActor NULL\n");
    return kZeroVector;
  }
  return poActor->getBoundsCenter();
}

// An actor that is not a combat character has a touch radius of zero, and so does a null one.
float CBCCharacter::fAwareness_GetTouchRadius(CActor* poActor) {
  if (!poActor) {
    REDTEXT(kChaseAIChannel, "CBCCharacter::fAwareness_GetTouchRadius: poActor NULL\n");
    return 0.0f;
  }
  CBCCharacter* character = dynamic_cast<CBCCharacter*>(poActor);
  return character ? character->fGetTweak_Awareness_TouchRadius() : 0.0f;
}

// Zero is returned both for missing data and for a signal without a "radius" entry; the caller
// below broadcasts with that zero rather than dropping the sound.
float CBCCharacter::fAwareness_GetSoundBroadcastRadius(const CUserDataList* poUserDataList) {
  if (!poUserDataList) {
    REDTEXT(kChaseAIChannel, "CBCCharacter::fAwareness_GetSoundBroadcastRadius: poUserDataList NULL\n");
    return 0.0f;
  }
  float radius = 0.0f;
  if (!poUserDataList->getFloat("radius", &radius)) {
    REDTEXT(kChaseAIChannel, "CBCCharacter::fAwareness_GetSoundBroadcastRadius: %s signal data not found\n",
            "radius");
    return 0.0f;
  }
  return radius;
}

// Three steps of fallback: the bone asked for, then the character's own broadcast bone, then the
// bounds centre. A null name skips the first step, which is how a caller asks for the default
// place.
CVector CBCCharacter::vecAwareness_GetSoundBroadcastPos(const char* szBone) {
  CVector position;
  if (szBone && bChaseBonePos(this, szBone, position)) return position;
  if (bChaseBonePos(this, szAwareness_GetSoundBroadcastBone(), position)) return position;
  return getBoundsCenter();
}

CVector CBCCharacter::vecAwareness_GetSoundBroadcastPos(const CUserDataList* poUserDataList) {
  if (!poUserDataList) {
    REDTEXT(kChaseAIChannel, "CBCCharacter::vecAwareness_GetSoundBroadcastPos: poUserDataList NULL\n");
    return getBoundsCenter();
  }
  return vecAwareness_GetSoundBroadcastPos(poUserDataList->getString("bone"));
}

void CBCCharacter::vAwareness_ProcessAnimationSignal_Sound(const SAnimationEvent* poAnimationEvent) {
  if (!poAnimationEvent) {
    REDTEXT(kChaseCharacterChannel, "CBCCharacter::vAwareness_ProcessAnimationSignal_Sound: poAnimationEvent NULL\n");
    return;
  }
  const CUserDataList& data = poAnimationEvent->m_userData;
  const char* name = data.getString("name");
  const float radius = fAwareness_GetSoundBroadcastRadius(&data);
  CActor* source = nullptr;
  // The "actor" entry picks who is named as the source. "me" is compared without regard to case,
  // "hero" exactly, and other text is looked up as an actor name. Without the entry, or when the
  // lookup fails, the source stays null.
  if (const char* actor = data.getString("actor")) {
    if (strcasecmp(actor, "me") == 0)
      source = this;
    else if (strcmp(actor, "hero") == 0)
      source = gHeroCount > 0 ? gHeroList[0] : nullptr;
    else
      source = gGameBase ? gGameBase->findActorByName(actor) : nullptr;
  }
  // The position is taken from this character's bones even when the source is another actor, and
  // the broadcast goes out with a null source as well.
  CAwareness::vSoundBroadcast(name, vecAwareness_GetSoundBroadcastPos(&data), radius, source);
}

// ---- Navigation ----------------------------------------------------------------------------------

void CBCCharacter::vSetNavMeshFindInfoDefaults(SFindClosestPolyInfo& find) {
  // These limits go into the placement part of a chase query. The terrain mask 5 sets bits 0 and
  // 2, narrower than the mask of the start fallback in bQueryNavMesh.
  find.m_fSearchDistance = 50.0f;
  find.m_fBelowPlaneTol = 10.0f;
  find.m_fAbovePlaneTol = 10.0f;
  find.m_fAboveBandTol = 0.1f;
  find.m_fBelowBandTol = 0.1f;
  find.m_nComponent = -1;
  find.m_nTerrainMask = 5;
  find.m_bAltitudeMode = false;
}

// Gives -1 both without a mesh and when no polygon is found within 20 units. The search result
// itself is not read: poly starts null and decides alone.
int CBCCharacter::nGetMavMeshComponent(bool bAltitudeMode) {
  if (!gNavMesh) return -1;
  SNavPoly* poly = nullptr;
  gNavMesh->findClosestPoly(getWorldPosition(), 20.0f, -1, &poly, nullptr, nGetMavMeshAllowedTerrain(), bAltitudeMode,
                            nullptr, nullptr, 0.0f);
  return poly ? poly->m_nComponent : -1;
}

bool CBCCharacter::bQueryNavMesh(SNavMeshPathQuery* poQuery, CActor* poActor, SChaseInfo* poInfo,
                                 CObstacleAvoid* poAvoid) {
  if (!poQuery || !gNavMesh) return false;
  // The solver leaves its outcome in m_eStatus, and the switch turns it into bFound, trying a
  // repair for two of the failures.
  gNavMesh->solve(poQuery);
  bool bAvoid = true;
  bool bFound = false;
  switch (poQuery->m_eStatus) {
    case eSolveOk: bFound = true; break;
    case eSolveNoStart: {
      // A repaired path skips obstacle avoidance further down, because bAvoid is cleared here and
      // in the other fallback.
      bAvoid = false;
      // Saved before m_vecStart is replaced by the closest mesh point, because the finished path
      // must begin where the character really stands.
      const CVector asked = poQuery->m_vecStart;
      SNavPoly* poly = nullptr;
      CVector closest;
      if (!gNavMesh->findClosestPoly(asked, kChaseStartSearchDistance, -1, &poly, &closest, kChaseAnyTerrain, false,
                                     nullptr, nullptr, 0.0f) ||
          !poly)
        break;
      poQuery->m_vecStart = closest;
      gNavMesh->solve(poQuery);
      if (poQuery->m_eStatus != eSolveOk) break;
      if (!poQuery->m_bStatusOnly) {
        // The last free slot is kept: with room for N points, a path of N-2 still takes the extra
        // one and a path of N-1 does not. When there is no room the path is still accepted, but
        // begins at the mesh point instead of the asked start.
        if (poQuery->m_nPathCount >= kNavMaxPathPoints - 1) {
          REDTEXT(kChaseGeneralChannel,
                  "CBCCharacter::bQueryNavMesh() Out of room in path array when adding the new start pos!\n");
        } else {
          // Shifting runs from the back so that no point is overwritten before it is copied. With
          // three points, 2 goes to 3, 1 to 2 and 0 to 1; then the asked start fills slot 0 and
          // the count becomes 4.
          for (int i = poQuery->m_nPathCount; i > 0; --i) poQuery->m_avecPath[i] = poQuery->m_avecPath[i - 1];
          poQuery->m_avecPath[0] = asked;
          ++poQuery->m_nPathCount;
        }
      }
      bFound = true;
      break;
    }
    case eSolveNoStartNoGoal: {
      bAvoid = false;
      const CVector d = poQuery->m_vecGoal - poQuery->m_vecStart;
      const float radius = sGVar_fPathOffNavGoalRadius;
      // With both ends off the mesh, a straight two-point path is accepted if the goal is near.
      // The distance includes height, and the height difference has its own, separate limit.
      if (d.lengthSq() <= radius * radius && std::fabs(d.y) <= sGVar_fPathOffNavGoalHeightTol) {
        if (!poQuery->m_bStatusOnly) {
          poQuery->m_avecPath[0] = poQuery->m_vecStart;
          poQuery->m_avecPath[1] = poQuery->m_vecGoal;
          poQuery->m_nPathCount = 2;
        }
        bFound = true;
      }
      break;
    }
    default: break;
  }
  // A repaired path must read like a direct solve to later users of the query. The case with
  // neither end on the mesh needs this, since no second solve has reset its status.
  if (bFound) poQuery->m_eStatus = eSolveOk;
  // Cleared on each query before avoidance may set it, so the flag describes the latest path and
  // not an earlier one.
  if (poInfo) poInfo->bBlocked = false;
  if (bFound && poAvoid && bAvoid && sGVar_bUseObstacleAvoidance) {
    CObstacleAvoid::SObstacleAvoidInput input;
    input.poPath = poQuery;
    input.poOwner = dynamic_cast<CCharacter*>(poActor);
    input.fRadius = poInfo ? poInfo->fAvoidanceScale : 1.0f;
    input.fGoalRadius = 1.0f;
    CObstacleAvoid::SObstacleAvoidOutput output;
    poAvoid->solve(input, output);
    // bMotionProcess_Chase reads this flag when the path is used up: the end of a detour need not
    // be the goal.
    if (output.nState == CObstacleAvoid::eState_DetourWritten && poInfo) poInfo->bBlocked = true;
  }
  return bFound;
}

// ---- The chase -----------------------------------------------------------------------------------

bool CBCCharacter::bMotionSetup_Chase(SChaseInfo& info) {
  // The settings are copied first, and everything after reads the copy. A false return therefore
  // still leaves the new settings in the member.
  m_oChaseInfo = info;
  CVector goal;
  if (CActor* target = m_oChaseInfo.hTarget.ptr()) {
    goal = target->getWorldPosition();
    CBCCharacter* hero = gHeroCount > 0 ? dynamic_cast<CBCCharacter*>(gHeroList[0]) : nullptr;
    // A hero in the air has a position above the floor, so the goal is lowered to the floor under
    // him. If the probe hits nothing, it answers with a height 10 units below him.
    if (hero && target == hero && !hero->isOnGround()) goal.y = getFloorHeight(goal, nullptr, nullptr, nullptr);
  } else if (m_oChaseInfo.bUseGoal) {
    goal = m_oChaseInfo.vecGoal;
  } else {
    return false;
  }
  m_fStateTimer = m_oChaseInfo.fTimeout;
  // A negative interval turns re-planning off, because the process step counts the timer down only
  // from zero or above. An interval of zero re-plans on each step with a positive dt.
  m_oChaseInfo.fRepathTimer = m_oChaseInfo.fRepathInterval;
  m_oChaseInfo.bBlocked = false;
  m_oChaseInfo.bArrived = false;
  m_nPathPoint = 0;
  if (!m_poPathQuery) return false;

  SNavMeshPathQuery& query = *m_poPathQuery;
  query.setDefaults();
  // The clearance is this query's own: the shared defaults stay as every other query
  // expects them.
  query.m_fMinimumRadius = m_fCapsuleRadius;
  // The preferred clearance is one unit wider than the least allowed: a capsule radius of 2 gives
  // 2 and 3.
  query.m_fDesiredRadius = m_fCapsuleRadius + 1.0f;
  query.m_vecStart = getWorldPosition();
  query.m_vecGoal = goal;
  vSetNavMeshFindInfoDefaults(query.m_oPlacement);

  // Both sides are squared, so a radius of 3 must be stored as 9. A character already that near
  // needs no solve: it gets a one-point path and counts as arrived.
  if ((goal - query.m_vecStart).lengthSq() <= m_oChaseInfo.fArrivalRadiusSq) {
    query.m_avecPath[0] = goal;
    query.m_nPathCount = 1;
    query.m_eStatus = eSolveOk;
    m_oChaseInfo.bArrived = true;
    return true;
  }
  return bQueryNavMesh(&query, this, &m_oChaseInfo, &m_oObstacleAvoid);
}

bool CBCCharacter::bMotionProcess_Chase(float dt) {
  // True means the chase is over, whether by arrival, failure or time-out; bArrived tells arrival
  // from the rest. False means call again next frame.
  if (!m_poPathQuery || m_poPathQuery->m_nPathCount < 1 || m_oChaseInfo.bArrived) return true;
  SChaseInfo& info = m_oChaseInfo;
  if (info.fRepathTimer >= 0.0f) {
    info.fRepathTimer -= dt;
    if (info.fRepathTimer <= 0.0f) {
      // A re-plan starts a fresh walk; only the time-out carries over.
      const float remaining = m_fStateTimer;
      // Set-up overwrites m_oChaseInfo, which info refers to, so it is handed a separate copy. It
      // also refills the state timer, hence the saved remainder is put back after it.
      SChaseInfo again = info;
      if (!bMotionSetup_Chase(again)) return true;
      m_fStateTimer = remaining;
      if (m_oChaseInfo.bArrived) return true;
    }
  }
  const CVector position = getWorldPosition();
  CActor* target = info.hTarget.ptr();
  // Tested against the live target rather than the path, so a target that walks up to the
  // character ends the chase early.
  if (target && (target->getWorldPosition() - position).lengthSq() <= info.fArrivalRadiusSq) {
    info.bArrived = true;
    return true;
  }

  const SNavMeshPathQuery& path = *m_poPathQuery;
  // Several points can be passed in one frame. A middle point counts as reached within about 3.16
  // units, the root of 10, while the last one uses the arrival radius.
  while (m_nPathPoint < path.m_nPathCount) {
    const bool bLast = m_nPathPoint == path.m_nPathCount - 1;
    const float reach = bLast ? info.fArrivalRadiusSq : kChasePointReachSq;
    if ((path.m_avecPath[m_nPathPoint] - position).lengthSq() > reach) break;
    ++m_nPathPoint;
  }
  if (m_nPathPoint >= path.m_nPathCount) {
    const bool bGoalFar = (path.m_vecGoal - position).lengthSq() > info.fArrivalRadiusSq;
    // A target still out of reach here has moved since the path was planned. A fixed goal needs a
    // new plan only if the path was a detour that ended short of it.
    if (target || (info.bBlocked && bGoalFar)) {
      const float remaining = m_fStateTimer;
      SChaseInfo again = info;
      if (!bMotionSetup_Chase(again)) return true;
      m_fStateTimer = remaining;
      // The new path is walked from the next call on. If set-up found the character already
      // arrived, the check at the top of that call ends the chase.
      return false;
    }
    info.bArrived = true;
    return true;
  }

  vTurnTowardPos(path.m_avecPath[m_nPathPoint], info.fTurnRate * m_fTurnRateScale, dt);
  if (info.bMoveByVelocity) {
    // The push follows the direction the body faces, not the line to the path point, so the
    // character curves toward the point as it turns.
    m_vecExtraVelocity += vecGetForwardXZ() * (info.fSpeed * info.fSpeedScale);
  } else if (CBlendChannel* channel = m_modelInstance.poAnimation_GetBlendChannel(0)) {
    channel->m_speed = info.fSpeedScale;
  }
  if (info.bUseTimeout) {
    m_fStateTimer -= dt;
    // The time-out comes after this frame's turn and movement, and it leaves bArrived false.
    if (m_fStateTimer <= 0.0f) return true;
  }
  return false;
}
