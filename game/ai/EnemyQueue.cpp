/*
 * Decides which enemy in a queue may go next at one owner, so that attacks come one at a time.
 * Each frame process drops entries that no longer belong, then waits while the owner is busy or
 * somebody holds the baton, and otherwise counts a delay down and picks an enemy by weighted
 * chance. The picked actor moves to the back and, if it is an AI character, is told to act; the
 * baton changes hands only through vBatonTake and vBatonRelease. Queue order therefore carries
 * meaning: nearer the front means a longer wait and a larger weight.
 */
#include "game/ai/EnemyQueue.h"

#include "core/Fatal.h"
#include "core/math/MathUtil.h"
#include "framework/GlobalVarTable.h"
#include "game/actors/Actor.h"
#include "game/ai/AICharacter.h"
#include "game/flow/PersistentData.h"

#include <cstdio>

namespace {

const char kQueueChannel[] = "AI";
const char kQueuePage[] = "EnemyQueue";

// Null for a null actor as well as for one of another class, so callers can test the result alone.
CAICharacter* asQueueAI(CActor* poActor) { return dynamic_cast<CAICharacter*>(poActor); }

// Stays squared to avoid a root, so callers must square their limit: a reach of 5 is compared as
// 25.
float distanceSquared(const CActor* a, const CActor* b) {
  const CVector d = a->getWorldPosition() - b->getWorldPosition();
  return d.dotProduct(d);
}

// The colour's four values (A, R, G, B) under the page's labels.
void vInsertColour(const char* szName, int32_t (&anColour)[4]) {
  static const char* const kChannels[4] = {"A", "R", "G", "B"};
  for (int i = 0; i < 4; ++i) {
    char label[48];
    // Builds labels such as "Debug_BatonColorA", one for each channel.
    snprintf(label, sizeof label, "Debug_%sColor%s", szName, kChannels[i]);
    gGVars->insertPersistentInt(kQueuePage, label, &anColour[i], 0, 255, 1);
  }
}

}  // namespace

CEnemyQueue::SPage CEnemyQueue::sGVar_oPage;

// The page is static, so one set of values serves every queue.
void CEnemyQueue::vSetUpTweakValues() {
  SPage& page = sGVar_oPage;
  gGVars->insertBool(kQueuePage, "Debug", &page.bDebug);
  vInsertColour("Baton", page.anBatonColor);
  vInsertColour("Busy", page.anBusyColor);
  vInsertColour("Queued", page.anQueuedColor);
  gGVars->insertPersistentFloat(kQueuePage, "Debug_SphereRadius", &page.fDebug_SphereRadius, 0.0f, 10.0f, 0.1f, eUnitDimensionNone);
  gGVars->insertPersistentFloat(kQueuePage, "DelayMin", &page.fDelayMin, 0.0f, 10.0f, 0.1f, eUnitDimensionNone);
  gGVars->insertPersistentFloat(kQueuePage, "DelayVariance", &page.fDelayVariance, 0.0f, 10.0f, 0.1f, eUnitDimensionNone);
}

// ---- Set-up and the frame ----------------------------------------------------------------------

bool CEnemyQueue::setup(String& /*error*/, CStrList& /*warnings*/) {
  // Owner handle is left as it is; everything else starts afresh. With the delay at zero, the
  // first free frame can pick at once.
  m_bOwnerBusy = false;
  m_nCount = 0;
  for (SEnemyQueueData& entry : m_aoEntry) entry = SEnemyQueueData();
  m_hActor_BatonHolder = CEntityHandle<CActor>();
  m_hActor_PreviousHolder = CEntityHandle<CActor>();
  m_fDelay = 0.0f;
  return true;
}

void CEnemyQueue::process(float dt) {
  // Runs backwards because removal shifts later entries down; going forwards would skip the one
  // after each removed entry.
  for (int i = m_nCount - 1; i >= 0; --i) {
    CActor* actor = m_aoEntry[i].hActor.ptr();
    // A dead AI character leaves at once (it could otherwise keep the baton until its
    // corpse is gone); other actors leave when they are gone or disabled.
    CAICharacter* ai = asQueueAI(actor);
    if (!actor || !actor->isEnabled() || (ai && !ai->bEnemyQueueable())) vUnqueue(i);
  }
  // Cleared before the pick, so that distances are judged again from this frame's positions.
  for (int i = 0; i < m_nCount; ++i) m_aoEntry[i].mFlags &= static_cast<uint16_t>(~kFlagsFrame);

  if (m_bOwnerBusy || m_hActor_BatonHolder.ptr()) {
    // Drawn anew on every blocked frame, so the full wait starts only once the owner is free and
    // the baton is down.
    vDrawDelay();
    return;
  }
  // The delay is not drawn again after a pick: when nobody takes the baton the next frame
  // picks again.
  m_fDelay -= dt;
  if (m_fDelay > 0.0f) return;
  CActor* next = poGetNextActor();
  CActor* owner = m_hOwner.ptr();
  // Only asks the character to act. The baton stays free until someone calls vBatonTake, and the
  // pick has already moved the actor to the back either way.
  if (CAICharacter* ai = asQueueAI(next)) ai->vEnemyQueueMelee(owner);
}

void CEnemyQueue::vDrawDelay() {
  const float scale = gPersistentData ? gPersistentData->fGetTweak_DelayTimerDifficulty_Scale() : 1.0f;
  // With a minimum of 1, a variance of 2, a random value of 0.5 and a scale of 1.5, the delay is
  // (1 + 2 * 0.5) * 1.5 = 3.
  m_fDelay = (sGVar_oPage.fDelayMin + sGVar_oPage.fDelayVariance * fRandUnit()) * scale;
}

// ---- Membership -------------------------------------------------------------------------------

int CEnemyQueue::nGetQueueIndex(CActor* poActor) const {
  if (!poActor) {
    REDTEXT(kQueueChannel, "CEnemyQueue::nGetQueueIndex: poActor NULL\n");
    return -1;
  }
  // The entry whose handle names the actor's slot and serial: the one a resolve would give
  // the actor, found without resolving every entry. An actor with no slot has no handle.
  const CEntityHandleBase handle(poActor);
  if (handle.getSlot() == 0) return -1;
  for (int i = 0; i < m_nCount; ++i)
    if (m_aoEntry[i].hActor.getSlot() == handle.getSlot() && m_aoEntry[i].hActor.getSerial() == handle.getSerial())
      return i;
  return -1;
}

// True only for a newcomer to a full queue. An actor already queued is not refused, and null gives
// false although bQueue would not take it.
bool CEnemyQueue::bRefuses(CActor* poActor) const {
  return poActor && m_nCount >= c_nMaxEnemyQueueActors && nGetQueueIndex(poActor) < 0;
}

bool CEnemyQueue::bQueue(CActor* poActor, bool bCanMelee, bool bCanShoot) {
  // Tested before the capacity, so an actor already in a full queue still gets true. Its place and
  // abilities stay as they were.
  if (nGetQueueIndex(poActor) >= 0) {
    REDTEXT(kQueueChannel, "CEnemyQueue::vQueue: poActor already queued\n");
    return true;
  }
  // Null has already been reported by nGetQueueIndex.
  if (!poActor) return false;
  if (m_nCount >= c_nMaxEnemyQueueActors) {
    REDTEXT(kQueueChannel, "CEnemyQueue::vQueue: c_nMaxEnemyQueueActors exceeded\n");
    return false;
  }
  SEnemyQueueData& entry = m_aoEntry[m_nCount++];
  entry.hActor = CEntityHandle<CActor>(poActor);
  entry.mFlags = static_cast<uint16_t>((bCanMelee ? kFlagMelee : 0) | (bCanShoot ? kFlagShoot : 0));
  return true;
}

void CEnemyQueue::vUnqueue(CActor* poActor) {
  if (!poActor) return;
  // Done before the lookup because vBatonTake does not require membership: an actor outside the
  // queue may hold the baton too.
  if (m_hActor_BatonHolder.ptr() == poActor) m_hActor_BatonHolder = CEntityHandle<CActor>();
  if (m_hActor_PreviousHolder.ptr() == poActor) m_hActor_PreviousHolder = CEntityHandle<CActor>();
  const int index = nGetQueueIndex(poActor);
  if (index >= 0) vRemoveEntry(index);
}

void CEnemyQueue::vUnqueue(int nIndex) {
  if (nIndex < 0 || nIndex >= m_nCount) {
    REDTEXT(kQueueChannel, "CEnemyQueue::vUnqueue(%d): nUnqueueIndex OOB\n", nIndex);
    return;
  }
  CActor* actor = m_aoEntry[nIndex].hActor.ptr();
  // A gone actor's handles read null already: the holders it was are free.
  if (actor && m_hActor_BatonHolder.ptr() == actor) m_hActor_BatonHolder = CEntityHandle<CActor>();
  if (actor && m_hActor_PreviousHolder.ptr() == actor) m_hActor_PreviousHolder = CEntityHandle<CActor>();
  vRemoveEntry(nIndex);
}

void CEnemyQueue::vRemoveEntry(int nIndex) {
  // Closes the gap in order, since the weights depend on position. Removing index 1 of 4 moves 2
  // and 3 down to 1 and 2, then resets slot 3.
  for (int i = nIndex; i + 1 < m_nCount; ++i) m_aoEntry[i] = m_aoEntry[i + 1];
  m_aoEntry[--m_nCount] = SEnemyQueueData();
}

void CEnemyQueue::vSetEnemyBusy(CActor* poActor, bool bBusy) {
  const int index = nGetQueueIndex(poActor);
  if (index < 0) {
    // Null was already reported by the lookup, so only a real actor that is not queued is reported
    // here.
    if (poActor) REDTEXT(kQueueChannel, "CEnemyQueue::vSetEnemyBusy: poActor not queued\n");
    return;
  }
  if (bBusy)
    m_aoEntry[index].mFlags |= kFlagBusy;
  else
    m_aoEntry[index].mFlags &= static_cast<uint16_t>(~kFlagBusy);
}

CActor* CEnemyQueue::poGetActor(int nIndex) const {
  if (nIndex < 0 || nIndex >= m_nCount) return nullptr;
  // May be null even for a valid index, when the actor has gone since the last process.
  return m_aoEntry[nIndex].hActor.ptr();
}

uint16_t CEnemyQueue::nGetFlags(int nIndex) const {
  if (nIndex < 0 || nIndex >= m_nCount) return 0;
  return m_aoEntry[nIndex].mFlags;
}

// ---- The baton and the owner ------------------------------------------------------------------

void CEnemyQueue::vBatonTake(CActor* poActor) {
  if (!poActor) {
    REDTEXT(kQueueChannel, "CEnemyQueue::vBatonTake: poActor NULL\n");
    return;
  }
  // A live holder keeps the baton and the request is dropped silently. A holder that is gone reads
  // as null, so its baton can be taken.
  if (!m_hActor_BatonHolder.ptr()) m_hActor_BatonHolder = CEntityHandle<CActor>(poActor);
}

void CEnemyQueue::vBatonRelease(CActor* poActor) {
  if (!poActor) {
    REDTEXT(kQueueChannel, "CEnemyQueue::vBatonRelease: poActor NULL\n");
    return;
  }
  if (m_hActor_BatonHolder.ptr() != poActor) {
    REDTEXT(kQueueChannel, "CEnemyQueue::vBatonRelease: poActor != m_hActor_BatonHolder\n");
    return;
  }
  // Remembered so that poGetNextActor can pass over this actor while others are able to go.
  m_hActor_PreviousHolder = m_hActor_BatonHolder;
  m_hActor_BatonHolder = CEntityHandle<CActor>();
}

bool CEnemyQueue::bIsBatonHolder(CActor* poActor) const {
  // Without this test, null would compare equal to an empty baton and count as the holder.
  if (!poActor) {
    REDTEXT(kQueueChannel, "CEnemyQueue::bIsBatonHolder: poActor NULL\n");
    return false;
  }
  return m_hActor_BatonHolder.ptr() == poActor;
}

void CEnemyQueue::vSetOwnerBusy(CActor* poActor, bool bBusy) {
  // Null is refused first, because it would match an owner that is gone.
  if (!poActor || poActor != m_hOwner.ptr()) {
    REDTEXT(kQueueChannel, "CEnemyQueue::vSetOwnerBusy: poActor not owner\n");
    return;
  }
  m_bOwnerBusy = bBusy;
  if (!bBusy) return;
  // The handle is not cleared here; giving up the baton is left to the holder. One that is not an
  // AI character is not told.
  if (CAICharacter* holder = asQueueAI(m_hActor_BatonHolder.ptr())) holder->vEnemyQueueBatonRelease(true);
}

// ---- The pick ---------------------------------------------------------------------------------

void CEnemyQueue::vUpdateEnemyFlags(int nIndex) {
  if (nIndex < 0 || nIndex >= m_nCount) return;
  SEnemyQueueData& entry = m_aoEntry[nIndex];
  if (entry.mFlags & kFlagEvaluated) return;
  // Set before the early return below, so an entry is worked out at most once until the flag is
  // cleared. Without an actor or owner it gains no eligibility and cannot be picked.
  entry.mFlags |= kFlagEvaluated;
  CActor* actor = entry.hActor.ptr();
  CActor* owner = m_hOwner.ptr();
  if (!actor || !owner) return;
  const float distanceSq = distanceSquared(owner, actor);
  bool bInMelee = false;
  if (entry.mFlags & kFlagMelee) {
    if (CAICharacter* ai = asQueueAI(actor)) {
      const float reach = ai->fGetTweak_EnemyQueue_DistanceQueueMeleeMax();
      bInMelee = distanceSq <= reach * reach;
      if (bInMelee) entry.mFlags |= kFlagInMeleeDistance | kFlagEligible;
    } else {
      REDTEXT(kQueueChannel, "CEnemyQueue::bInDistance_Melee: poActor unsupported\n");
    }
  }
  if ((entry.mFlags & kFlagShoot) &&
      distanceSq <= sGVar_fDistance_QueueShootMax * sGVar_fDistance_QueueShootMax) {
    entry.mFlags |= kFlagInShootDistance;
    // Within melee reach the entry is already eligible.
    if (!bInMelee) entry.mFlags |= kFlagEligible;
  }
}

void CEnemyQueue::vCalculateWeights(float (&afWeight)[c_nMaxEnemyQueueActors]) {
  const uint16_t kRanged = kFlagShoot | kFlagInShootDistance | kFlagEligible;
  const uint16_t kMelee = kFlagMelee | kFlagInMeleeDistance | kFlagEligible;
  // Covers the whole array, not just the used part, because poGetNextActor sums every slot.
  for (int i = 0; i < c_nMaxEnemyQueueActors; ++i) {
    afWeight[i] = 0.0f;
    if (i >= m_nCount || !m_aoEntry[i].hActor.ptr()) continue;
    vUpdateEnemyFlags(i);
    const uint16_t flags = m_aoEntry[i].mFlags;
    if (flags & kFlagBusy) continue;
    // An enemy that can shoot from where it stands counts as ranged even within melee reach.
    float weight = 0.0f;
    // All the bits of a set are required: ability, distance and eligibility. The waiting bonus
    // added below scales with (count - index) / count, so of four entries the first gets all of it
    // and the last a quarter.
    if ((flags & kRanged) == kRanged)
      weight = sGVar_fWeight_AttackType * sGVar_fWeightMultiplier_Shoot;
    else if ((flags & kMelee) == kMelee)
      weight = sGVar_fWeight_AttackType * sGVar_fWeightMultiplier_Melee;
    // Those that waited longest (the front) weigh the most.
    if (weight > 0.0f) weight += sGVar_fWeight_LastAttacked * static_cast<float>(m_nCount - i) / static_cast<float>(m_nCount);
    afWeight[i] = weight;
  }
}

CActor* CEnemyQueue::poGetNextActor() {
  float afWeight[c_nMaxEnemyQueueActors];
  vCalculateWeights(afWeight);
  float sum = 0.0f;
  int nPositive = 0;
  for (float weight : afWeight) {
    if (weight <= 0.0f) continue;
    sum += weight;
    ++nPositive;
  }
  if (sum <= 0.0f) return nullptr;
  // The last attacker waits its turn while anybody else can go.
  const int previous = m_hActor_PreviousHolder.ptr() ? nGetQueueIndex(m_hActor_PreviousHolder.ptr()) : -1;
  // Needs two candidates, so a lone previous holder can still be picked instead of stalling the
  // queue.
  if (nPositive >= 2 && previous >= 0 && afWeight[previous] > 0.0f) {
    sum -= afWeight[previous];
    afWeight[previous] = 0.0f;
  }
  // Each weight is a slice of the sum. With weights 3 and 1, a random 0.5 gives r = 2 and picks
  // the first; 0.8 gives 3.2, leaving 0.2 after the first slice, and picks the second.
  float r = sum * fRandUnit();
  int chosen = -1;
  for (int i = 0; i < m_nCount && chosen < 0; ++i) {
    if (afWeight[i] <= 0.0f) continue;
    if (r < afWeight[i])
      chosen = i;
    else
      r -= afWeight[i];
  }
  // Reached when r outlasts every slice, as rounding can cause. The delay has already run out, so
  // process tries again next frame.
  if (chosen < 0) {
    REDTEXT(kQueueChannel, "CEnemyQueue::poGetNextActor: failed to choose an actor\n");
    return nullptr;
  }
  CActor* actor = m_aoEntry[chosen].hActor.ptr();
  // Saved before vUnqueue, which resets or shifts the entry. Queueing again puts the actor at the
  // back with only its abilities, and vUnqueue also clears it as previous holder.
  const uint16_t abilities = m_aoEntry[chosen].mFlags & kFlagsAbility;
  vUnqueue(chosen);
  if (!bQueue(actor, (abilities & kFlagMelee) != 0, (abilities & kFlagShoot) != 0))
    REDTEXT(kQueueChannel, "CEnemyQueue::poGetNextActor: logic error\n");
  return actor;
}
