/*
 * Chooses what a character looks at and passes the point, in the owner's body space, to the base
 * look-at controller. On a timer process first tries a point from the AI, then the owner's look-at
 * target, and otherwise has buildObjectList rank the visible characters. A small state machine
 * then moves between the best candidate, short glances, the forced targets and nothing. setState
 * picks m_oCurrent for the candidate states and starts or releases the blend, while
 * updateLookatData follows the chosen object on every call.
 */
#include "game/actors/CharacterLookatController.h"

#include "anim/Skeleton.h"
#include "core/math/MathUtil.h"
#include "framework/GameBase.h"
#include "game/actors/Character.h"
#include "game/actors/CharacterSight.h"
#include "game/ai/AiControllerBase.h"
#include "game/flow/GameView.h"

#include <algorithm>
#include <cmath>

namespace {

// Candidates farther than this are not looked at.
const float kLookatRange = 70.0f;
// The half angle of the cone a character notices others in.
const float kLookatConeDegrees = 80.0f;
// Plain scores reach at most 1, so a talking character scoring above a third outranks any silent
// one.
const float kTalkingScoreScale = 3.0f;
// Seconds between choices while nothing particular is looked at: a base and a random part.
const float kLookatChoiceInterval = 0.25f;
const float kLookatChoiceJitter = 0.099999994f;
const float kLookatBlendTime = 0.75f;
const float kLookatNewcomerBlendTime = 0.5f;
const float kLookatReleaseTime = 1.0f;

// Null when the handle holds no actor or the actor is not a CCharacter.
CCharacter* lookatCharacter(const SLookatObject& object) { return dynamic_cast<CCharacter*>(object.hActor.ptr()); }

// Points and scores are left out, since they change from one list to the next for the same actor.
bool sameLookatTarget(const SLookatObject& a, const SLookatObject& b) {
  return a.eKind == b.eKind && a.hActor.ptr() == b.hActor.ptr();
}

}  // namespace

// True when the point is in range and the sight ray is clear, even with a score of 0 outside the
// cone. Beyond the range the score is left untouched, so callers start it at 0; it is already
// written when the ray decides the result.
bool testLookatObjectHelper(CCharacter* character, const CVector& point, float& score) {
  const CVector& position = character->getWorldPosition();
  const CVector origin(position.x, character->getEyeWPos().y, position.z);
  const CVector d = point - origin;
  if (d.lengthSq() > kLookatRange * kLookatRange) return false;
  CVector facing = character->getOrientationMatrix().xformB2I(CVector(0.0f, 0.0f, 1.0f));
  // A character with a view is judged by where the view points, not by its body.
  if (CGameView* view = character->m_poView) facing = orient2Delta(view->m_oAngles);
  score = 0.0f;
  const float a = facing * d;
  // With a the distance along the facing and p the offset from it, the score falls from 1 on the
  // axis to 0 at the edge of the cone, and a little more with the offset itself. For a = p = 10
  // the cone is about 56.7 wide there, giving 0.824 * 0.975, or about 0.80.
  const float tanCone = std::tan(kLookatConeDegrees * kPi / 180.0f);
  if (a > 0.0f) {
    const float p = (d - facing * a).length();
    if (p < a * tanCone) score = (1.0f - p / (a * tanCone)) * (1.0f - p / (kLookatRange * tanCone));
  }
  SSightRay ray;
  ray.nPurpose = kSightQueryLineOfSight;
  // Actors are ignored so that the body of the one looked at does not block the ray.
  ray.bIgnoreAllActors = true;
  return !castSightRay(ray, origin, point, nullptr);
}

// Without a skeleton or a head bone m_poOwner is not set, and process does nothing while it is
// null.
void CCharacterLookatController::init(CCharacter* owner) {
  if (!owner || !owner->m_modelInstance.hasSkeleton()) return;
  if (owner->m_modelInstance.getSkeletonPtr()->getHeadBone() < 0) return;
  m_poOwner = owner;
  CLookatController::init(owner->m_modelInstance);
}

// Rebuilds m_aObjects, best first, and returns the index of the best entry that was not in the
// previous list, or -1. The old list is copied first because its slots are overwritten.
int CCharacterLookatController::buildObjectList() {
  SLookatObject previous[kMaxObjects];
  const int previousCount = m_nObjectCount;
  for (int i = 0; i < previousCount; ++i) previous[i] = m_aObjects[i];
  m_nObjectCount = 0;
  const int characters = gGameBase ? gGameBase->getCharacterCount() : 0;
  for (int i = 0; i < characters && m_nObjectCount < kMaxObjects; ++i) {
    CCharacter* other = dynamic_cast<CCharacter*>(gGameBase->getCharacter(i));
    if (!other || other == m_poOwner || other->getDeadState() != 0 || other->isHidden()) continue;
    const CVector& at = other->getWorldPosition();
    const CVector point(at.x, other->getLookAtPoint().y, at.z);
    float score = 0.0f;
    if (!testLookatObjectHelper(m_poOwner, point, score)) continue;
    SLookatObject& object = m_aObjects[m_nObjectCount++];
    object.hActor = CEntityHandle<CActor>(other);
    object.vecPoint = point;
    object.eKind = SLookatObject::eCandidate;
    // Talking multiplies the score, so it cannot bring in someone outside the cone, whose score is
    // 0.
    object.fScore = score * (other->isTalking() ? kTalkingScoreScale : 1.0f);
    object.bWasListed = false;
    for (int k = 0; k < previousCount; ++k)
      if (previous[k].hActor.ptr() == other) object.bWasListed = true;
  }
  // The trimming below needs the highest scores in front: 1.2, 0.7, 0, 0 keeps two entries. Equal
  // scores stay in the order of the game's character list.
  std::stable_sort(m_aObjects, m_aObjects + m_nObjectCount, scoreSortCmpFunc);
  int kept = 0;
  while (kept < m_nObjectCount && m_aObjects[kept].fScore > 0.0f) ++kept;
  m_nObjectCount = kept;
  for (int i = 0; i < m_nObjectCount; ++i)
    if (!m_aObjects[i].bWasListed) return i;
  return -1;
}

bool CCharacterLookatController::isTalkingCandidate(const SLookatObject& object) const {
  if (object.eKind != SLookatObject::eCandidate) return false;
  CCharacter* character = lookatCharacter(object);
  return character && character->isTalking();
}

void CCharacterLookatController::process(float dt) {
  if (!m_poOwner) return;
  CCharacter& owner = *m_poOwner;
  owner.m_fLookatTimer -= dt;
  m_fStateTime += dt;
  int newcomer = -1;
  if (owner.m_fLookatTimer < 0.0f) {
    float score = 0.0f;
    CVector point(0.0f, 0.0f, 0.0f);
    CActor* target = nullptr;
    CAiControllerBase* ai = owner.getAiController();
    // The AI's point goes before the look-at target, which is not asked for once the AI has given
    // a point. Only the score is used here, not the result of the test.
    if (ai && ai->getWLookAtPos(point)) {
      testLookatObjectHelper(&owner, point, score);
    } else if ((target = owner.getLookAtTarget()) != nullptr) {
      testLookatObjectHelper(&owner, target->getLookAtPoint(), score);
    }
    if (score > 0.0f) {
      // At 0 the timer drops below zero with the next positive dt, so a forced target is checked
      // again on each such call instead of after the choice interval.
      owner.m_fLookatTimer = 0.0f;
      if (target) {
        // Compared before m_oCurrent is overwritten. setState runs only for a change, since it
        // would restart the blend and the state time each time.
        const bool bSame = m_eState == eScriptTarget && m_oCurrent.hActor.ptr() == target;
        m_oCurrent = SLookatObject();
        m_oCurrent.hActor = CEntityHandle<CActor>(target);
        m_oCurrent.eKind = SLookatObject::eScriptTarget;
        if (!bSame) setState(eScriptTarget);
      } else {
        m_oCurrent = SLookatObject();
        m_oCurrent.vecPoint = point;
        m_oCurrent.eKind = SLookatObject::ePoint;
        if (m_eState != eAIPoint) setState(eAIPoint);
      }
    } else {
      newcomer = buildObjectList();
      // The forced target no longer scores, so the look goes back to the candidates, or to nothing
      // if the list is empty.
      if ((m_eState == eScriptTarget || m_eState == eAIPoint) && m_nObjectCount > 0) {
        setState(eBest);
      } else if (m_nObjectCount == 0 && m_eState != eNone) {
        setState(eNone);
      }
      owner.m_fLookatTimer = kLookatChoiceInterval + fRandUnit() * kLookatChoiceJitter;
    }
  }
  switch (m_eState) {
    case eNone:
      if (m_nObjectCount > 0) setState(eBest);
      break;
    case eBest:
      // A talking character keeps the look, even when a newcomer or a better score turns up.
      if (isTalkingCandidate(m_oCurrent)) break;
      // The index is valid only for the list built in this call, so the entry is copied to
      // m_oNext, which setState reads.
      if (newcomer >= 0) {
        m_oNext = m_aObjects[newcomer];
        setState(eGlanceAtNew);
      } else if (m_fStateTime > kGlanceAfter && m_nObjectCount >= 2) {
        setState(eGlance);
      } else if (m_nObjectCount > 0 && !sameLookatTarget(m_aObjects[0], m_oCurrent)) {
        setState(eBest);
      }
      break;
    case eGlance:
    case eGlanceAtNew:
      // A glance ends early when the best candidate is talking.
      if ((m_nObjectCount > 0 && isTalkingCandidate(m_aObjects[0])) || m_fStateTime > kGlanceLength) setState(eBest);
      break;
    case eScriptTarget:
      if (!owner.getLookAtTarget()) setState(m_nObjectCount > 0 ? eBest : eNone);
      break;
    case eAIPoint:
      break;
  }
  // Done on every call, not only on a new choice, because owner and target move; it comes before
  // the base step so that the step works with the current direction.
  updateLookatData(m_oCurrent);
  CLookatController::process(dt);
}

// Actors are followed through their live look-at point, not the vecPoint stored with a candidate;
// a fixed point uses vecPoint. False for no object or an actor that is gone. m_poOwner must be
// set.
bool CCharacterLookatController::objectBodyPoint(const SLookatObject& object, CVector& out) const {
  CVector world;
  if (object.eKind == SLookatObject::eCandidate || object.eKind == SLookatObject::eScriptTarget) {
    CActor* actor = object.hActor.ptr();
    if (!actor) return false;
    world = actor->getLookAtPoint();
  } else if (object.eKind == SLookatObject::ePoint) {
    world = object.vecPoint;
  } else {
    return false;
  }
  // The offset is taken from the owner's position before it is turned into body space, so the
  // result depends on both where the owner stands and how it is turned.
  out = m_poOwner->getOrientationMatrix().xformI2B(world - m_poOwner->getWorldPosition());
  return true;
}

void CCharacterLookatController::updateLookatData(const SLookatObject& object) {
  CVector body;
  if (m_poOwner && objectBodyPoint(object, body)) updateLookat(body);
}

void CCharacterLookatController::setState(ELookatState state) {
  m_eState = state;
  m_fStateTime = 0.0f;
  float blend = kLookatBlendTime;
  switch (state) {
    case eBest:
      if (m_nObjectCount > 0) {
        m_oCurrent = m_aObjects[0];
      } else {
        m_oCurrent.eKind = SLookatObject::eNone;
      }
      break;
    // A glance leaves out index 0, the best entry; with exactly two entries it goes to index 1,
    // and with fewer there is nothing to glance at.
    case eGlance:
      if (m_nObjectCount > 2) {
        m_oNext = m_aObjects[1 + static_cast<int>(randomDraw() % static_cast<uint32_t>(m_nObjectCount - 2))];
        m_oCurrent = m_oNext;
      } else if (m_nObjectCount == 2) {
        m_oNext = m_aObjects[1];
        m_oCurrent = m_oNext;
      } else {
        m_oCurrent.eKind = SLookatObject::eNone;
      }
      break;
    case eGlanceAtNew:
      m_oCurrent = m_oNext;
      blend = kLookatNewcomerBlendTime;
      break;
    // process has already filled m_oCurrent for these two states, so it must be set before
    // setState is called.
    case eScriptTarget:
    case eAIPoint:
      break;
    default:
      m_oCurrent.eKind = SLookatObject::eNone;
      blend = kLookatReleaseTime;
      break;
  }
  CVector body;
  // An object of kind eNone and an actor that is gone both fail here, so the look is released
  // instead of starting towards a stale point.
  if (m_poOwner && objectBodyPoint(m_oCurrent, body)) {
    activateNewLookat(body, blend, 1.0f);
    updateLookat(body);
  } else {
    deactivateLookat(kLookatReleaseTime);
  }
}
