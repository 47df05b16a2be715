// The brain conditions of the AI character: each answers for the deciding character and
// the actor tested (null for a condition of the character alone). They are called for every
// candidate of a decision, so distances are compared squared and collision queries live on
// the scratch stack.
#include "game/ai/AICharacter.h"

#include "anim/SkeletalAnimation.h"
#include "collision/ScratchCollisionInfo.h"
#include "core/Fatal.h"
#include "core/ScratchMemory.h"
#include "core/math/MathUtil.h"
#include "core/math/Matrix.h"
#include "framework/GameBase.h"
#include "game/ai/AICharacterTweaks.h"
#include "game/ai/Awareness.h"
#include "game/ai/EnemyQueue.h"
#include "game/flow/SM.h"
#include "game/hero/Harvik.h"
#include "world/NavMeshPathQuery.h"
#include "world/PortalSet.h"

#include <cmath>
#include <cstring>

namespace {

// Answers yes-or-no questions, and two health weights from 0 to 1, about a deciding character and
// a tested actor. The public functions are thin: they check and cast their arguments, then compare
// distances, look at flags and queues, or pass the work to the shared helpers for side probes,
// obstacle rays, free space and paths. An owner that is not of the class a condition needs makes
// that condition false. The space check also depends on a file-level pointer, which is set just
// before its search and cleared right after, since the search's filter receives nothing but the
// candidate.
const char kConditionChannel[] = "AI";
// Collision purposes of the conditions' queries.
const int kConditionPurposeGeneral = 0;
const int kConditionPurposeMelee = 2;
const int kConditionPurposeShot = 5;
// Animations the conditions look for.
const int kAnimationEnragedReaction = 39;

// The deciding character published for the vicinity filter of the space conditions.
CAICharacter* s_poAIConditionCharacterCurrent = nullptr;

// dynamic_cast turns a null pointer into null, so the conditions that cast without checking their
// argument first still answer false for a missing actor.
CAICharacter* asAI(CActor* poActor) { return dynamic_cast<CAICharacter*>(poActor); }
CBCCharacter* asCombat(CActor* poActor) { return dynamic_cast<CBCCharacter*>(poActor); }

// Height counts in this distance. Callers square their reach instead of taking a root here: an
// offset of (3, 0, 4) gives 25, to be compared with a reach of 5 as 5 * 5.
float distanceSq(const CActor* a, const CActor* b) {
  const CVector d = a->getWorldPosition() - b->getWorldPosition();
  return d.dotProduct(d);
}

// Reports a missing argument of the named condition; true when both are there.
bool bArgumentsPresent(const char* szCondition, CActor* poActor, CActor* poTestActor, bool bNeedsTest) {
  if (poActor == nullptr) {
    REDTEXT(kConditionChannel, "CAICharacter::%s: poActor NULL\n", szCondition);
    return false;
  }
  // A condition of the character alone passes false for bNeedsTest, because a null test actor is a
  // normal call there and must not be reported.
  if (bNeedsTest && poTestActor == nullptr) {
    REDTEXT(kConditionChannel, "CAICharacter::%s: poTestActor NULL\n", szCondition);
    return false;
  }
  return true;
}

// Written so that a NaN fails the first comparison and comes out as 0.
float clamp01(float f) { return f > 0.0f ? (f < 1.0f ? f : 1.0f) : 0.0f; }

// The owner's health scaled between the page's two percentages: 0 at or below the
// minimum, 1 at or above the maximum.
float fHealthScalar(CActor* poActor) {
  // Worked through with percentages 0.2 and 0.8 and a health of 500 out of 1000: the span is 0.6,
  // the fraction 0.5, the part above the minimum 0.3, and the result 0.3 / 0.6 = 0.5.
  CBCCharacter* character = asCombat(poActor);
  if (character == nullptr) {
    REDTEXT(kConditionChannel, "CAICharacter::fAIConditionScalarMyHealth: poAICharacter NULL\n");
    return 0.0f;
  }
  const SAICharacterPage& page = CAICharacter::sGVar_oPage;
  const float span = clamp01(page.fHealthConditionMaxPercent - page.fHealthConditionMinPercent);
  // The span divides: a page whose two percentages meet or cross weighs nothing.
  if (!(span > 0.0f)) return 0.0f;
  const float maximum = character->fGetHealthMax();
  // A maximum health of zero or less counts as an empty bar, which also keeps the division away
  // from zero.
  const float fraction = maximum > 0.0f ? clamp01(character->m_fHealth / maximum) : 0.0f;
  float value = fraction - page.fHealthConditionMinPercent;
  if (!(value > 0.0f)) value = 0.0f;
  // Capping at the span holds the quotient at 1 for a health above the upper percentage.
  if (value > span) value = span;
  return value / span;
}

// A point beside the test actor on the circle through the owner, moved along it by about
// twice the distance; with no side the owner's own place.
enum ESide { eSide_Back, eSide_Left, eSide_Right };
CVector vecSideProbe(CAICharacter* owner, CActor* poTestActor, ESide eSide, float fDistance) {
  if (eSide == eSide_Back) return owner->getWorldPosition();
  CVector h = owner->getWorldPosition() - poTestActor->getWorldPosition();
  // The height is dropped before the length is taken, so r is the distance along the ground. With
  // the height left in, the probe would land outside the circle the owner stands on.
  h.y = 0.0f;
  const float r = std::sqrt(h.dotProduct(h));
  // An owner standing on the test actor has no circle to move along.
  if (!(r > 0.0f)) return owner->getWorldPosition();
  // An arc of length s on a circle of radius r spans s / r radians: at 10 from the test actor with
  // a side distance of 3, the step is 6 / 10 = 0.6 radians.
  const float step = 2.0f * fDistance / r;
  CEulerAngles heading = delta2Orient(h);
  // The sum can leave the range of a heading, so it is wrapped: 3.0 + 0.6 = 3.6 becomes about
  // -2.68.
  heading.heading = wrapPi(eSide == eSide_Left ? heading.heading + step : heading.heading - step);
  heading.pitch = 0.0f;
  return poTestActor->getWorldPosition() + orient2Delta(heading) * r;
}

float fSideDistance(CAICharacter* owner, ESide eSide) {
  return eSide == eSide_Back ? owner->fGetTweak_Stalk_DistanceMoveBack() : owner->fGetTweak_Stalk_DistanceMoveSide();
}

bool bObstacleCommon(CActor* poActor, CActor* poTestActor, ESide eSide) {
  if (!bArgumentsPresent("bAIConditionObstacleCommon", poActor, poTestActor, true)) return false;
  CAICharacter* owner = asAI(poActor);
  if (owner == nullptr) return false;
  const CVector from = owner->getBoundsCenter();
  CVector to = vecSideProbe(owner, poTestActor, eSide, fSideDistance(owner, eSide));
  // Keeps the ray level at the height of the owner's centre; otherwise it would tilt towards the
  // height of the probe point, which for a side is the test actor's.
  to.y = from.y;
  CScratchCollisionInfo query;
  query->setDefaults();
  query->setupRay(from, to);
  query->m_nPurpose = kConditionPurposeGeneral;
  query->m_bAnyHit = true;
  // The ray starts inside the owner, and the test actor is who the owner moves around, so neither
  // may count as an obstacle.
  query->ignoreActor(owner);
  query->ignoreActor(poTestActor);
  return gPortalSet.collisionDetection(*query);
}

// Accepts a candidate only when it is another living AI character; props, heroes of other classes,
// the dead and the searching character itself do not take up space. It can work only while
// bSpaceCommon has its owner published, and rejects the candidate with a report at other times.
bool bFindActorsInVicinityCallback_AISpace(CActorBase* poCandidate) {
  if (poCandidate == nullptr) {
    REDTEXT(kConditionChannel, "CAICharacter::bFindActorsInVicinityCallback_AISpace: poActor NULL\n");
    return false;
  }
  if (s_poAIConditionCharacterCurrent == nullptr) {
    REDTEXT(kConditionChannel, "CAICharacter::bFindActorsInVicinityCallback_AISpace: s_poAIConditionCharacterCurrent NULL\n");
    return false;
  }
  CAICharacter* other = dynamic_cast<CAICharacter*>(poCandidate);
  return other != nullptr && other != s_poAIConditionCharacterCurrent && other->bAlive();
}

bool bSpaceCommon(CActor* poActor, CActor* poTestActor, ESide eSide) {
  if (!bArgumentsPresent("bAIConditionSpace", poActor, poTestActor, true)) return false;
  CAICharacter* owner = asAI(poActor);
  if (owner == nullptr) return false;
  CVector probe = vecSideProbe(owner, poTestActor, eSide, fSideDistance(owner, eSide));
  // The search is centred at the test actor's height, so an owner standing higher or lower does
  // not shift it up or down.
  probe.y = poTestActor->getWorldPosition().y;
  // One slot is enough, since a single accepted character already settles the answer.
  CActorBase* found[1] = {nullptr};
  // Must be set before the search, as the filter compares each candidate with it; without it the
  // filter would reject them all and the place would look free.
  s_poAIConditionCharacterCurrent = owner;
  const int count = gPortalSet.findActorsInVicinity(probe, owner->fGetTweak_Stalk_DistanceSpaceCheck(), found, 1,
                                                    0xFFFFFFFFu, bFindActorsInVicinityCallback_AISpace);
  // Cleared at once so that no pointer to the character outlives the search.
  s_poAIConditionCharacterCurrent = nullptr;
  return count == 0;
}

// Whether a navigation-mesh path leads from the owner to the point.
bool bPathTo(CBCCharacter* owner, const CVector* end) {
  const int bytes = static_cast<int>(sizeof(SNavMeshPathQuery));
  // The query lives on the scratch stack and is built in place, so the matching destructor call
  // and pop below have to be reached on every way out; do not add an early return in between.
  SNavMeshPathQuery* query =
      new (pushScratchMemoryFunction(bytes, __FILE__, __LINE__)) SNavMeshPathQuery;
  query->setDefaults();
  // Only whether a path exists is asked: the search stops at its answer, building no points.
  query->m_bStatusOnly = true;
  query->m_vecStart = owner->getWorldPosition();
  CBCCharacter::vSetNavMeshFindInfoDefaults(query->m_oPlacement);
  if (end != nullptr)
    query->m_vecGoal = *end;
  else
    REDTEXT(kConditionChannel, "CAICharacter::bAIConditionPath: target pos not implemented\n");
  // The answer is copied to a local first, because the query's memory is given back before the
  // function returns.
  const bool bFound = CBCCharacter::bQueryNavMesh(query, owner, nullptr, nullptr);
  // Placement new has no automatic destruction: the destructor has to run before the memory is
  // popped, and the pop has to name the same byte count as the push.
  query->~SNavMeshPathQuery();
  popScratchMemoryFunction(bytes, __FILE__, __LINE__);
  return bFound;
}

// Asks whether the state the character is in now handles the event, without sending it. An actor
// that is no combat character, or has no state machine, accepts nothing.
bool bStateAccepts(CActor* poActor, EEvent eEvent) {
  CBCCharacter* character = asCombat(poActor);
  SM* machine = character != nullptr ? character->poGetSM() : nullptr;
  return machine != nullptr && machine->bStateHasEvent(eEvent);
}

}  // namespace

// Ignores both arguments, so it holds even when they are null.
bool CAICharacter::bAIConditionTrue(CActor* poActor, CActor* poTestActor) { return true; }

bool CAICharacter::bAIConditionNewAwarenessAlert(CActor* poActor, CActor* poTestActor) {
  if (!bArgumentsPresent("bAIConditionNewAwarenessAlert", poActor, poTestActor, false)) return false;
  CAICharacter* owner = asAI(poActor);
  return owner != nullptr && owner->m_bNewAlert;
}

bool CAICharacter::bAIConditionCanPerformEnrage(CActor* poActor, CActor* poTestActor) {
  if (!bArgumentsPresent("bAIConditionCanPerformEnrage", poActor, poTestActor, false)) return false;
  CAICharacter* owner = asAI(poActor);
  return owner != nullptr && owner->bCanPerformEnrage();
}

bool CAICharacter::bAIConditionModePursue(CActor* poActor, CActor* poTestActor) {
  CAICharacter* owner = asAI(poActor);
  return owner != nullptr && owner->m_eAIMode == kAIModePursue;
}

// Not the plain negation of bAIConditionModePursue: each mode other than pursue counts as
// stationary, but an actor that is no AI character answers false to both.
bool CAICharacter::bAIConditionModeStationary(CActor* poActor, CActor* poTestActor) {
  CAICharacter* owner = asAI(poActor);
  return owner != nullptr && owner->m_eAIMode != kAIModePursue;
}

bool CAICharacter::bAIConditionWeaponRanged(CActor* poActor, CActor* poTestActor) {
  if (!bArgumentsPresent("bAIConditionWeaponRanged", poActor, poTestActor, false)) return false;
  // Casts to the combat character rather than the AI character, so the test also works for combat
  // characters that are not AI characters.
  CBCCharacter* owner = asCombat(poActor);
  return owner != nullptr && owner->bHasWeapon_Shoot();
}

// Alone at the hero: his queue (or, before joining one, the first hero's) holds at most
// this one enemy; without any queue there is nobody to share him with.
bool CAICharacter::bAIConditionSolo(CActor* poActor, CActor* poTestActor) {
  if (!bArgumentsPresent("bAIConditionSolo", poActor, poTestActor, false)) return false;
  CAICharacter* owner = asAI(poActor);
  if (owner == nullptr) return false;
  CEnemyQueue* queue = owner->poGetEnemyQueue();
  if (queue == nullptr && gHeroCount > 0) {
    // Only the first hero of the list is asked; if he is not a CHarvik the queue stays null, and
    // the condition then holds.
    CHarvik* hero = dynamic_cast<CHarvik*>(gHeroList[0]);
    queue = hero ? hero->m_poEnemyQueue : nullptr;
  }
  return queue == nullptr || queue->nGetCount() <= 1;
}

float CAICharacter::fAIConditionScalarMyHealth(CActor* poActor, CActor* poTestActor) {
  return fHealthScalar(poActor);
}

float CAICharacter::fAIConditionScalarMyHealthInverse(CActor* poActor, CActor* poTestActor) {
  // Mirrors the health weight, including its fallbacks: 0.3 becomes 0.7, and where fHealthScalar
  // falls back to 0 this gives 1.
  return 1.0f - fHealthScalar(poActor);
}

bool CAICharacter::bAIConditionAnyEnraged(CActor* poActor, CActor* poTestActor) {
  // Walks the whole actor list and looks at neither argument, so the deciding character's own
  // enraged flag counts as well.
  for (CActor* actor = gGameBase ? gGameBase->m_pFirstActor : nullptr; actor; actor = actor->getNextActor()) {
    CAICharacter* other = asAI(actor);
    if (other != nullptr && (other->m_mBehaviour & kBehaviourEnraged) != 0) return true;
  }
  return false;
}

// Whether the alert shout (its reach is the alert animation's signal data) reaches a
// teammate who does not know yet; nobody shouts while a teammate is shouting already. A
// teammate that is disabled or dead hears nothing.
bool CAICharacter::bAIConditionCanAlertSomeone(CActor* poActor, CActor* poTestActor) {
  if (!bArgumentsPresent("bAIConditionCanAlertSomeone", poActor, poTestActor, false)) return false;
  CAICharacter* owner = asAI(poActor);
  const SAnimationEvent* shout = owner != nullptr ? owner->poGetAlertShoutSignal() : nullptr;
  if (shout == nullptr) return false;
  const float radius = fAwareness_GetSoundBroadcastRadius(&shout->m_userData);
  // A shout without reach ends the check here, before the walk over the actor list.
  if (!(radius * radius > 0.0f)) return false;
  const CVector at = owner->vecAwareness_GetSoundBroadcastPos(&shout->m_userData);
  // A hit is only remembered, not returned at once: a teammate already shouting may come later in
  // the list, and he must still turn the answer to false.
  bool bReached = false;
  for (CActor* actor = gGameBase ? gGameBase->m_pFirstActor : nullptr; actor; actor = actor->getNextActor()) {
    CAICharacter* other = asAI(actor);
    if (other == nullptr || other == owner) continue;
    if (!other->isEnabled() || !other->bAlive() || !owner->bIsTeammate(other)) continue;
    // This test stands before the awareness and distance tests, so a shouting teammate blocks the
    // shout wherever he is and whatever he knows.
    if (other->bInState(S_AI_ALERT)) return false;
    // A teammate without an awareness object is not skipped and counts as one who does not know
    // yet.
    if (other->m_poAwareness != nullptr && other->m_poAwareness->eGetAwareness() == c_eAwareness_Active) continue;
    const CVector d = vecAwareness_GetHearingPos(other) - at;
    if (d.dotProduct(d) < radius * radius) bReached = true;
  }
  return bReached;
}

bool CAICharacter::bAIConditionEnemy(CActor* poActor, CActor* poTestActor) {
  if (!bArgumentsPresent("bAIConditionEnemy", poActor, poTestActor, true)) return false;
  return poActor->bIsEnemy(poTestActor);
}

bool CAICharacter::bAIConditionSelf(CActor* poActor, CActor* poTestActor) {
  if (!bArgumentsPresent("bAIConditionSelf", poActor, poTestActor, true)) return false;
  return poActor == poTestActor;
}

bool CAICharacter::bAIConditionHero(CActor* poActor, CActor* poTestActor) {
  if (poTestActor == nullptr) {
    REDTEXT(kConditionChannel, "CAICharacter::bAIConditionHero: poTestActor NULL\n");
    return false;
  }
  // Matches the first hero of the list only; a further hero is not recognised here. The count is
  // checked first so that an empty list is not read.
  return gHeroCount > 0 && poTestActor == gHeroList[0];
}

bool CAICharacter::bAIConditionCBCCharacter(CActor* poActor, CActor* poTestActor) {
  if (poTestActor == nullptr) {
    REDTEXT(kConditionChannel, "CAICharacter::bAIConditionCBCCharacter: poTestActor NULL\n");
    return false;
  }
  return poTestActor->isOfType("CBCCharacter");
}

// The hero is busy for his enemy queue (attacking, dodging, in a paired move...).
bool CAICharacter::bAIConditionBusy(CActor* poActor, CActor* poTestActor) {
  // A null test actor and one of another class end in the same report, since the cast gives null
  // for both. A hero without an enemy queue is not busy.
  CHarvik* hero = dynamic_cast<CHarvik*>(poTestActor);
  if (hero == nullptr) {
    REDTEXT(kConditionChannel, "CAICharacter::bAIConditionBusy: poTestActor not CHarvik\n");
    return false;
  }
  return hero->m_poEnemyQueue != nullptr && hero->m_poEnemyQueue->bOwnerBusy();
}

bool CAICharacter::bAIConditionGrabable(CActor* poActor, CActor* poTestActor) {
  if (!bArgumentsPresent("bAIConditionGrabable", poActor, poTestActor, true)) return false;
  const float reach = sGVar_oPage.fGrab_DistanceMax;
  // The limit is inclusive: with a maximum of 10, a hero at exactly 10 compares 100 <= 100 and can
  // be grabbed.
  return dynamic_cast<CHarvik*>(poTestActor) != nullptr && distanceSq(poActor, poTestActor) <= reach * reach;
}

// The test actor holds the attack baton of the queue it has joined.
bool CAICharacter::bAIConditionBaton(CActor* poActor, CActor* poTestActor) {
  if (poTestActor == nullptr) {
    REDTEXT(kConditionChannel, "CAICharacter::bAIConditionBaton: poTestActor NULL\n");
    return false;
  }
  CAICharacter* tested = asAI(poTestActor);
  CEnemyQueue* queue = tested ? tested->poGetEnemyQueue() : nullptr;
  return queue != nullptr && queue->bIsBatonHolder(tested);
}

bool CAICharacter::bAIConditionAware(CActor* poActor, CActor* poTestActor) {
  if (!bArgumentsPresent("bAIConditionAware", poActor, poTestActor, true)) return false;
  CAICharacter* owner = asAI(poActor);
  if (owner == nullptr) return false;
  // A character without an awareness object has nothing to limit what it knows, so it counts as
  // aware of whichever actor is tested.
  return owner->m_poAwareness == nullptr || owner->m_poAwareness->bTracking(poTestActor);
}

bool CAICharacter::bAIConditionIsAboveMe(CActor* poActor, CActor* poTestActor) {
  if (!bArgumentsPresent("bAIConditionIsAboveMe", poActor, poTestActor, true)) return false;
  CCharacter* character = dynamic_cast<CCharacter*>(poActor);
  // The height is the capsule's for a CCharacter and the bounding box's for other actors. The test
  // compares positions, not heads: for an owner 6 high standing at 0, the other's position must
  // lie above 3.
  const float height = character != nullptr ? character->getCapsuleHeight()
                                            : poActor->getBoundingBox().max.y - poActor->getBoundingBox().min.y;
  return poTestActor->getWorldPosition().y > poActor->getWorldPosition().y + 0.5f * height;
}

bool CAICharacter::bAIConditionEnrageable(CActor* poActor, CActor* poTestActor) {
  // Null arguments and a character tested against itself are ordinary negatives here and are not
  // reported.
  if (poActor == nullptr || poTestActor == nullptr || poActor == poTestActor) return false;
  CAICharacter* owner = asAI(poActor);
  if (owner == nullptr) {
    REDTEXT(kConditionChannel, "CAICharacter::bAIConditionEnrageable: poActor not an AICharacter\n");
    return false;
  }
  CAICharacter* other = asAI(poTestActor);
  // The candidate must be open to enraging and not enraged already, so a character in that mode is
  // not picked a second time.
  if (other == nullptr || (other->m_mBehaviour & kBehaviourEnrageable) == 0 ||
      (other->m_mBehaviour & kBehaviourEnraged) != 0)
    return false;
  // Both are needed for the reaction to play out: a current state that takes the event and a model
  // that has the animation.
  if (!bStateAccepts(other, E_ENRAGED) || !other->bModelHas(kAnimationEnragedReaction)) return false;
  const float reach = owner->fGetTweak_Enrage_Distance();
  return distanceSq(owner, other) < reach * reach;
}

bool CAICharacter::bAIConditionDistanceMelee(CActor* poActor, CActor* poTestActor) {
  if (!bArgumentsPresent("bAIConditionDistanceMelee", poActor, poTestActor, true)) return false;
  CAICharacter* owner = asAI(poActor);
  if (owner == nullptr) return false;
  const float reach = owner->fGetTweak_MeleeChase_Distance();
  // The limit itself still counts as melee distance, unlike the strict comparisons in the enrage
  // and sync checks.
  return distanceSq(owner, poTestActor) <= reach * reach;
}

bool CAICharacter::bAIConditionRangeStalk(CActor* poActor, CActor* poTestActor) {
  if (!bArgumentsPresent("bAIConditionRangeStalk", poActor, poTestActor, true)) return false;
  CAICharacter* owner = asAI(poActor);
  if (owner == nullptr) return false;
  const float d = distanceSq(owner, poTestActor);
  // Both ends belong to the band, while the far and near conditions compare strictly, so the three
  // do not overlap. With limits of 8 and 16, a squared distance below 64 is near, 64 to 256 is in
  // the band, and more is far.
  return d >= owner->fGetTweak_Stalk_DistanceSquaredNear() && d <= owner->fGetTweak_Stalk_DistanceSquaredFar();
}

bool CAICharacter::bAIConditionRangeStalkFar(CActor* poActor, CActor* poTestActor) {
  if (!bArgumentsPresent("bAIConditionRangeStalkFar", poActor, poTestActor, true)) return false;
  CAICharacter* owner = asAI(poActor);
  return owner != nullptr && distanceSq(owner, poTestActor) > owner->fGetTweak_Stalk_DistanceSquaredFar();
}

bool CAICharacter::bAIConditionRangeStalkNear(CActor* poActor, CActor* poTestActor) {
  if (!bArgumentsPresent("bAIConditionRangeStalkNear", poActor, poTestActor, true)) return false;
  CAICharacter* owner = asAI(poActor);
  return owner != nullptr && distanceSq(owner, poTestActor) < owner->fGetTweak_Stalk_DistanceSquaredNear();
}

bool CAICharacter::bAIConditionRangeSync(CActor* poActor, CActor* poTestActor) {
  if (!bArgumentsPresent("bAIConditionRangeSync", poActor, poTestActor, true)) return false;
  CAICharacter* owner = asAI(poActor);
  // It is the test actor whose current state has to take the sync event; the owner is only asked
  // for its distance.
  if (owner == nullptr || !bStateAccepts(poTestActor, E_BOSSSYNC)) return false;
  return distanceSq(owner, poTestActor) < owner->fGetTweak_Sync_DistanceSquared();
}

bool CAICharacter::bAIConditionNearAwarenessPos(CActor* poActor, CActor* poTestActor) {
  CAICharacter* owner = asAI(poActor);
  CVector position;
  if (owner == nullptr || owner->m_poAwareness == nullptr) {
    REDTEXT(kConditionChannel, "CAICharacter::bAIConditionNearAwarenessPos: poAwareness NULL\n");
    return false;
  }
  // Without a remembered position there is nothing to be near to; the local is read only after the
  // call has reported success.
  if (!owner->m_poAwareness->bGetMostRecentPos(position)) return false;
  const CVector d = owner->getWorldPosition() - position;
  const float reach = owner->fGetTweak_Stalk_DistanceNodeSuccess();
  return d.dotProduct(d) < reach * reach;
}

bool CAICharacter::bAIConditionFacing(CActor* poActor, CActor* poTestActor) {
  if (!bArgumentsPresent("bAIConditionFacing", poActor, poTestActor, true)) return false;
  // Turns the offset to the target into the actor's own frame, where a heading of 0 is straight
  // ahead, so the heading computed from it is the angle the actor is off by.
  CVector local = poActor->getOrientationMatrix().xformI2B(poTestActor->getWorldPosition() - poActor->getWorldPosition());
  // Removing the height makes this a test of heading alone: a target far above still counts as
  // faced.
  local.y = 0.0f;
  // The page holds degrees and the heading is in radians. The absolute value applies the limit to
  // each side, so the default of 20 accepts a cone of 40 degrees in all.
  return std::fabs(delta2Orient(local).heading) <= sGVar_oPage.fAim_AngleDesired * (kPi / 180.0f);
}

bool CAICharacter::bAIConditionSpaceBack(CActor* poActor, CActor* poTestActor) {
  return bSpaceCommon(poActor, poTestActor, eSide_Back);
}

bool CAICharacter::bAIConditionSpaceLeft(CActor* poActor, CActor* poTestActor) {
  return bSpaceCommon(poActor, poTestActor, eSide_Left);
}

bool CAICharacter::bAIConditionSpaceRight(CActor* poActor, CActor* poTestActor) {
  return bSpaceCommon(poActor, poTestActor, eSide_Right);
}

bool CAICharacter::bAIConditionTeamBlocking(CActor* poActor, CActor* poTestActor) {
  if (!bArgumentsPresent("bAIConditionTeamBlocking", poActor, poTestActor, true)) return false;
  // A character tested against itself counts as blocked, and the answer comes before a cylinder
  // with both ends at the same point is set up.
  if (poActor == poTestActor) return true;
  CAICharacter* owner = asAI(poActor);
  if (owner == nullptr || asCombat(poTestActor) == nullptr) return false;
  CScratchCollisionInfo query;
  query->setDefaults();
  // The cylinder runs from centre to centre, so its radius is the clearance kept on each side of
  // the line of fire.
  query->setupCylinder(owner->getBoundsCenter(), poTestActor->getBoundsCenter(),
                       owner->fGetTweak_Shoot_SafetyCylinderRadius());
  query->m_nPurpose = kConditionPurposeMelee;
  query->m_bActorsOnly = true;
  query->ignoreActor(owner);
  // Tests the teammates one by one instead of querying the world, so scenery and strangers cannot
  // give a hit. The target is skipped too, since the cylinder ends in it.
  for (CActor* actor = gGameBase ? gGameBase->m_pFirstActor : nullptr; actor; actor = actor->getNextActor()) {
    if (actor == owner || actor == poTestActor || !owner->bIsTeammate(actor)) continue;
    if (actor->collideWithMe(*query)) return true;
  }
  return false;
}

bool CAICharacter::bAIConditionLineOfSight_Weapon(CActor* poActor, CActor* poTestActor) {
  if (poActor == nullptr || poTestActor == nullptr || poActor == poTestActor) return false;
  CAICharacter* owner = asAI(poActor);
  return owner != nullptr && owner->bHasWeaponLineOfSightToTarget(poTestActor);
}

bool CAICharacter::bHasWeaponLineOfSightToTarget(CActor* poTarget) {
  if (poTarget == nullptr) return false;
  CScratchCollisionInfo query;
  query->setDefaults();
  query->setupRay(getBoundsCenter(), poTarget->getBoundsCenter());
  query->m_nPurpose = kConditionPurposeShot;
  query->ignoreActorAndChildren(this);
  // Takes AI characters out of the ray, so one standing in between does not hide the target;
  // bAIConditionTeamBlocking answers that question separately.
  query->ignoreActorType("CAICharacter");
  // What the target carries is part of the target.
  for (CActorBase* child = poTarget->getFirstAttachedChild(); child; child = child->getNextAttachedSibling())
    query->ignoreActor(static_cast<CActor*>(child));
  // The ray has to hit something, as the target itself is expected among the results; an empty
  // result means the target was not met, not that the way is clear.
  if (!gPortalSet.collisionDetection(*query) || query->getResultCount() <= 0) return false;
  // Who was hit decides the answer, which is why this ray does not set m_bAnyHit as the obstacle
  // ray does.
  return query->getResult()->m_context.m_entity.m_poActor == poTarget;
}

bool CAICharacter::bAIConditionObstacleBack(CActor* poActor, CActor* poTestActor) {
  return bObstacleCommon(poActor, poTestActor, eSide_Back);
}

bool CAICharacter::bAIConditionObstacleLeft(CActor* poActor, CActor* poTestActor) {
  return bObstacleCommon(poActor, poTestActor, eSide_Left);
}

bool CAICharacter::bAIConditionObstacleRight(CActor* poActor, CActor* poTestActor) {
  return bObstacleCommon(poActor, poTestActor, eSide_Right);
}

bool CAICharacter::bAIConditionPath(CActor* poActor, CActor* poTestActor) {
  if (poActor == nullptr) {
    REDTEXT(kConditionChannel, "CAICharacter::bAIConditionPath: poActor NULL\n");
    return false;
  }
  CBCCharacter* owner = asCombat(poActor);
  if (owner == nullptr) return false;
  // Kept in a local so that the pointer handed to bPathTo stays valid for the whole search.
  const CVector end = poTestActor != nullptr ? poTestActor->getWorldPosition() : CVector(0.0f, 0.0f, 0.0f);
  return bPathTo(owner, poTestActor != nullptr ? &end : nullptr);
}

bool CAICharacter::bAIConditionPathAwarenessPos(CActor* poActor, CActor* poTestActor) {
  if (poActor == nullptr) {
    REDTEXT(kConditionChannel, "CAICharacter::bAIConditionPathAwarenessPos: poActor NULL\n");
    return false;
  }
  CAICharacter* owner = asAI(poActor);
  if (owner == nullptr || owner->m_poAwareness == nullptr) {
    REDTEXT(kConditionChannel, "CAICharacter::bAIConditionPathAwarenessPos: poAwareness NULL\n");
    return false;
  }
  CVector position;
  // The order matters: position is filled by the first call, and the costly path search does not
  // run when no position is remembered.
  return owner->m_poAwareness->bGetMostRecentPos(position) && bPathTo(owner, &position);
}
