/*
 * Picks an action and a target for one character by weighted chance. A decision clears the shared
 * scratch, scores each candidate against each enabled action, keeps the best few targets per
 * action, draws one of these for each action and then draws one action among the results. The
 * chosen action's weight is spent and vProcess lets it grow back, so a choice just made becomes
 * less likely for a while. vAllocateStaticData must run before the first decision, or decisions
 * end at the default action.
 */
#include "game/ai/MeridaneAIBrain.h"

#include "core/Fatal.h"
#include "core/math/MathUtil.h"
#include "framework/GameBase.h"
#include "game/actors/Actor.h"
#include "game/ai/MeridaneAIManager.h"

#include <new>

int CMeridaneAIBrain::s_nConditionRows = 0;
int* CMeridaneAIBrain::s_paeIndependentConditionStatus = nullptr;
int* CMeridaneAIBrain::s_paeTargetConditionStatus = nullptr;
float* CMeridaneAIBrain::s_pafIndependentConditionScalar = nullptr;
float* CMeridaneAIBrain::s_pafTargetConditionScalar = nullptr;
// Indexed by action, not by condition row, and sized for the largest brain, so it fits whichever
// brain is deciding.
SAIActionBestData* CMeridaneAIBrain::s_paoActionBestData = nullptr;

namespace {

const char kBrainChannel[] = "AI";

// A condition's status in the decision under way.
enum EConditionStatus { eStatus_Unknown = 0, eStatus_True = 1, eStatus_False = 2 };

// A scalar into [0, 1]; a value that is no number counts as 0.
float clampScalar(float f) { return f > 0.0f ? (f < 1.0f ? f : 1.0f) : 0.0f; }

// An existing array is kept whatever its length, so a caller that needs another size must free it
// first. A failed allocation leaves null, which the decision tests for.
template <typename T>
void allocateIfAbsent(T*& array, int count) {
  if (array == nullptr && count > 0) array = new (std::nothrow) T[count];
}

}  // namespace

CMeridaneAIBrain::CMeridaneAIBrain(CActor* poOwner, const char* szBrain) : m_hOwner(poOwner) {
  if (poOwner == nullptr)
    REDTEXT(kBrainChannel, "CMeridaneAIBrain::CMeridaneAIBrain(%s): poOwner NULL\n", szBrain != nullptr ? szBrain : "");
  // Must come before the loop, since bValidAction reads the bound data. Slots past the brain's
  // actions get weight 0, so no slot is left uninitialised if vSetBrain later binds a longer
  // brain.
  vSetBrain(szBrain);
  for (int i = 0; i < MERIDANEAI_MAXACTIONSPERBRAIN; ++i) {
    m_abEnabled[i] = true;
    m_afWeight[i] = bValidAction(i) ? m_poBrainData->m_paoAction[i].m_fWeightInitial : 0.0f;
  }
}

CMeridaneAIBrain::~CMeridaneAIBrain() {}

void CMeridaneAIBrain::vSetBrain(const char* szBrain) {
  m_poBrainData = gMeridaneAIManager != nullptr ? gMeridaneAIManager->poGetBrainData(szBrain) : nullptr;
  m_oMissing.empty();
  if (m_poBrainData != nullptr) return;
  // A file that exists but could not be read gives the more useful reason, so it is preferred to
  // the plain unknown name.
  const char* unread = gMeridaneAIManager != nullptr ? gMeridaneAIManager->szUnreadReason(szBrain) : nullptr;
  if (unread != nullptr) m_oMissing = unread;
  else m_oMissing.printf("no brain is named '%s'", szBrain != nullptr ? szBrain : "");
}

// The old action and target are dropped even when there is no data, so nothing stale stays
// readable.
void CMeridaneAIBrain::vSetup() {
  m_nCurrentAction = -1;
  m_hCurrentTarget = CEntityHandle<CActor>();
  if (m_poBrainData == nullptr) {
    REDTEXT(kBrainChannel, "CMeridaneAIBrain::vSetup: m_poBrainData NULL\n");
    return;
  }
  for (int i = 0; i < MERIDANEAI_MAXACTIONSPERBRAIN; ++i) {
    m_abEnabled[i] = true;
    m_afWeight[i] = bValidAction(i) ? m_poBrainData->m_paoAction[i].m_fWeightInitial : 0.0f;
  }
}

// Disabled actions regrow too, so one that is enabled again may return at full weight. With weight
// 0.9, regrowth 0.5, dt 0.4 and maximum 1, the sum 1.1 is cut to 1.
void CMeridaneAIBrain::vProcess(float dt) {
  if (m_poBrainData == nullptr) return;
  for (int i = 0; i < m_poBrainData->m_nActions; ++i) {
    const SAIAction& action = m_poBrainData->m_paoAction[i];
    const float grown = m_afWeight[i] + action.m_fRegrowth * dt;
    m_afWeight[i] = grown < action.m_fWeightMax ? grown : action.m_fWeightMax;
  }
}

void CMeridaneAIBrain::vSetActionEnabled(const char* szAction, bool bEnabled) {
  if (m_poBrainData == nullptr) return;
  const int action = m_poBrainData->nGetAction(szAction);
  if (action >= 0) m_abEnabled[action] = bEnabled;
}

const char* CMeridaneAIBrain::szGetAction(int nAction) const {
  if (!bValidAction(nAction) || m_poBrainData->m_paoAction[nAction].m_pszAction == nullptr) return "";
  return m_poBrainData->m_paoAction[nAction].m_pszAction;
}

float CMeridaneAIBrain::fGetWeight(int nAction) const { return bValidAction(nAction) ? m_afWeight[nAction] : 0.0f; }

bool CMeridaneAIBrain::bGetActionEnabled(int nAction) const { return bValidAction(nAction) && m_abEnabled[nAction]; }

void CMeridaneAIBrain::vAllocateStaticData(int nConditionRows) {
  // Arrays of another length are freed first because allocateIfAbsent would keep them. A repeated
  // call with the same positive count changes nothing. With 0 rows the condition arrays stay null
  // and bResetConditionStatus then refuses each decision.
  if (s_nConditionRows != nConditionRows) vDeallocateStaticData();
  s_nConditionRows = nConditionRows > 0 ? nConditionRows : 0;
  allocateIfAbsent(s_paeIndependentConditionStatus, s_nConditionRows);
  allocateIfAbsent(s_paeTargetConditionStatus, s_nConditionRows);
  allocateIfAbsent(s_pafIndependentConditionScalar, s_nConditionRows);
  allocateIfAbsent(s_pafTargetConditionScalar, s_nConditionRows);
  allocateIfAbsent(s_paoActionBestData, MERIDANEAI_MAXACTIONSPERBRAIN);
}

void CMeridaneAIBrain::vDeallocateStaticData() {
  delete[] s_paeIndependentConditionStatus;
  delete[] s_paeTargetConditionStatus;
  delete[] s_pafIndependentConditionScalar;
  delete[] s_pafTargetConditionScalar;
  delete[] s_paoActionBestData;
  // Null pointers let the next allocation create the arrays again and make a second deallocation
  // harmless.
  s_paeIndependentConditionStatus = nullptr;
  s_paeTargetConditionStatus = nullptr;
  s_pafIndependentConditionScalar = nullptr;
  s_pafTargetConditionScalar = nullptr;
  s_paoActionBestData = nullptr;
  s_nConditionRows = 0;
}

bool CMeridaneAIBrain::bResetConditionStatus(int* paeStatus, float* pafScalar) {
  if (paeStatus == nullptr) {
    REDTEXT(kBrainChannel, "CMeridaneAIBrain::vResetConditionStatus: paeConditionStatus NULL\n");
    return false;
  }
  if (pafScalar == nullptr) {
    REDTEXT(kBrainChannel, "CMeridaneAIBrain::vResetConditionScalar: paeConditionStatus NULL\n");
    return false;
  }
  for (int i = 0; i < s_nConditionRows; ++i) {
    paeStatus[i] = eStatus_Unknown;
    pafScalar[i] = 1.0f;
  }
  return true;
}

bool CMeridaneAIBrain::bConditionSatisfied(const SAICondition& condition, CActor* poCandidate) {
  const int row = condition.m_nCondition;
  // A condition the file named wrongly is never satisfied.
  if (row < 0 || row >= s_nConditionRows) return false;
  // Rows that do not depend on the target keep their status for the whole decision, while the
  // others are forgotten between candidates.
  const bool bTargeted = gMeridaneAIManager->bConditionTargetActorDependent(row);
  int* paeStatus = bTargeted ? s_paeTargetConditionStatus : s_paeIndependentConditionStatus;
  if (paeStatus[row] == eStatus_Unknown) {
    AIConditionFunction pfbCondition = gMeridaneAIManager->pfbGetConditionFunction(row);
    if (pfbCondition == nullptr) {
      REDTEXT(kBrainChannel, "CMeridaneAIBrain::bConditionSatisfied(%s): function pointer NULL\n",
              gMeridaneAIManager->szGetCondition(row));
      // The status stays unknown and the condition fails even where false was expected.
      return false;
    }
    // An independent condition is given null, so its stored result cannot depend on which
    // candidate happened to come first.
    const bool bResult = pfbCondition(m_hOwner.ptr(), bTargeted ? poCandidate : nullptr);
    s_paeTargetConditionStatus[row] = bResult ? eStatus_True : eStatus_False;
    if (!bTargeted) s_paeIndependentConditionStatus[row] = s_paeTargetConditionStatus[row];
  }
  // A condition expected to be false is satisfied by a false result.
  return (paeStatus[row] == eStatus_True) == condition.m_bExpected;
}

float CMeridaneAIBrain::fConditionScalar(int row, CActor* poCandidate) {
  AIConditionScalarFunction pffScalar = gMeridaneAIManager->pffGetConditionScalarFunction(row);
  // Because of the clamp a scalar can lower a weight or leave it, never raise it; 1.7 counts as 1.
  const float scalar = pffScalar != nullptr ? clampScalar(pffScalar(m_hOwner.ptr(), poCandidate)) : 1.0f;
  if (gMeridaneAIManager->bConditionTargetActorDependent(row))
    s_pafTargetConditionScalar[row] = scalar;
  else
    s_pafIndependentConditionScalar[row] = scalar;
  return scalar;
}

void CMeridaneAIBrain::vConsiderCandidate(CActor* poCandidate) {
  for (int a = 0; a < m_poBrainData->m_nActions; ++a) {
    // A weight spent to 0 or below keeps the action out until it has regrown.
    if (!m_abEnabled[a] || !(m_afWeight[a] > 0.0f)) continue;
    const SAIAction& action = m_poBrainData->m_paoAction[a];
    SAIActionBestData& best = s_paoActionBestData[a];
    float w = m_afWeight[a];
    bool bDropped = false;
    for (int c = 0; c < action.m_nConditions && !bDropped; ++c) {
      const SAICondition& condition = action.m_paoCondition[c];
      // An unsatisfied condition leaves the weight as it is. To rule an action out, a condition
      // must be satisfied and carry a value of 0.
      if (!bConditionSatisfied(condition, poCandidate)) continue;
      w *= condition.m_fValue * fConditionScalar(condition.m_nCondition, poCandidate);
      const float weakest = best.m_nCount > 0 ? best.m_afWeight[best.m_nCount - 1] : 0.0f;
      // The product is tested after each satisfied condition, which spares the remaining condition
      // calls once the candidate has fallen to the weakest kept weight, or to 0 when none is kept.
      bDropped = !(w > weakest);
    }
    if (bDropped || !(w > 0.0f)) continue;
    if (best.m_nCount == SAIActionBestData::kMaxTargets && !(w > best.m_afWeight[best.m_nCount - 1])) continue;
    // After every equal weight: the earlier candidate keeps its place.
    int at = 0;
    while (at < best.m_nCount && !(best.m_afWeight[at] < w)) ++at;
    // The last slot to fill: a new one while there is room, otherwise the weakest entry is
    // overwritten. With 0.9, 0.5, 0.2 kept and w 0.6, at is 1, 0.5 moves to slot 2, 0.2 is lost
    // and 0.6 takes slot 1.
    const int last = best.m_nCount < SAIActionBestData::kMaxTargets ? best.m_nCount : SAIActionBestData::kMaxTargets - 1;
    for (int k = last; k > at; --k) {
      best.m_afWeight[k] = best.m_afWeight[k - 1];
      best.m_ahTarget[k] = best.m_ahTarget[k - 1];
    }
    best.m_afWeight[at] = w;
    best.m_ahTarget[at] = CEntityHandle<CActor>(poCandidate);
    if (best.m_nCount < SAIActionBestData::kMaxTargets) ++best.m_nCount;
  }
}

bool CMeridaneAIBrain::bDrawTargets(float& fTotal) {
  fTotal = 0.0f;
  for (int a = 0; a < m_poBrainData->m_nActions; ++a) {
    SAIActionBestData& best = s_paoActionBestData[a];
    float sum = 0.0f;
    for (int k = 0; k < best.m_nCount; ++k) sum += best.m_afWeight[k];
    if (!(sum > 0.0f)) continue;
    // Each entry owns a stretch of the sum as long as its weight. With 0.6, 0.3, 0.1 and a random
    // 0.7, r is 0.7, which passes the first entry, becomes 0.1 and falls in the second.
    float r = sum * fRandUnit();
    for (int k = 0; k < best.m_nCount && best.m_nDrawn < 0; ++k) {
      if (r < best.m_afWeight[k])
        best.m_nDrawn = k;
      else
        r -= best.m_afWeight[k];
    }
    if (best.m_nDrawn < 0) {
      REDTEXT(kBrainChannel, "CMeridaneAIBrain::vDetermineActionAndTargetActor: failure in TargetActor rand logic\n");
      continue;
    }
    // Only the drawn target's weight counts towards the action draw, so an action gains nothing
    // there from having several good targets.
    fTotal += best.m_afWeight[best.m_nDrawn];
  }
  return fTotal > 0.0f;
}

void CMeridaneAIBrain::vDetermineActionAndTargetActor(CActor* poTarget) {
  m_hCurrentTarget = CEntityHandle<CActor>();
  m_nCurrentAction = -1;
  if (m_poBrainData == nullptr || gMeridaneAIManager == nullptr) return;
  // Set before anything can fail, so each later early return leaves the default action with no
  // target.
  m_nCurrentAction = m_poBrainData->m_nDefaultAction;
  if (s_paoActionBestData == nullptr) {
    REDTEXT(kBrainChannel, "CMeridaneAIBrain::bActionTargetGoodEnough(%s): paoActionBestData NULL\n",
            m_poBrainData->m_pszName);
    return;
  }
  // Also resets m_nDrawn to -1, which bDrawTargets needs in order to draw at all.
  for (int a = 0; a < m_poBrainData->m_nActions; ++a) s_paoActionBestData[a] = SAIActionBestData();
  if (!bResetConditionStatus(s_paeIndependentConditionStatus, s_pafIndependentConditionScalar)) return;

  if (poTarget != nullptr) {
    if (poTarget->isEnabled() && bResetConditionStatus(s_paeTargetConditionStatus, s_pafTargetConditionScalar))
      vConsiderCandidate(poTarget);
  } else if (gGameBase != nullptr) {
    // Nothing here excludes the owner, so actions not meant for itself need a condition that says
    // so.
    for (CActor* actor = gGameBase->m_pFirstActor; actor != nullptr; actor = actor->getNextActor()) {
      if (!actor->isEnabled()) continue;
      // Target statuses belong to one candidate; without this reset the next actor would inherit
      // the previous one's answers.
      if (!bResetConditionStatus(s_paeTargetConditionStatus, s_pafTargetConditionScalar)) return;
      vConsiderCandidate(actor);
    }
  }

  float fTotal = 0.0f;
  if (!bDrawTargets(fTotal)) return;
  // The same walk over the drawn weights: with 0.5 and 0.3 the total is 0.8, and a random 0.75
  // gives 0.6, which passes the first action and picks the second.
  float r = fTotal * fRandUnit();
  int chosen = -1;
  for (int a = 0; a < m_poBrainData->m_nActions && chosen < 0; ++a) {
    const SAIActionBestData& best = s_paoActionBestData[a];
    if (best.m_nDrawn < 0) continue;
    if (r < best.m_afWeight[best.m_nDrawn])
      chosen = a;
    else
      r -= best.m_afWeight[best.m_nDrawn];
  }
  if (chosen < 0) {
    REDTEXT(kBrainChannel, "CMeridaneAIBrain::vDetermineActionAndTargetActor: failure in Action rand logic\n");
    return;
  }

  const SAIAction& action = m_poBrainData->m_paoAction[chosen];
  const SAIActionBestData& best = s_paoActionBestData[chosen];
  m_nCurrentAction = chosen;
  m_hCurrentTarget = best.m_ahTarget[best.m_nDrawn];
  // There is no lower limit. A weight of 1 with a cost of 1.5 falls to -0.5, and at a regrowth of
  // 0.25 per unit of dt the action stays out for 2 units.
  m_afWeight[chosen] -= action.m_fUseCost;
  for (int i = 0; i < action.m_nWeightAdjusts; ++i) {
    const SAIWeightAdjust& adjust = action.m_paoWeightAdjust[i];
    // Skips the -1 that the file reader leaves for a dropped adjust.
    if (!bValidAction(adjust.m_nAction)) continue;
    const float adjusted = m_afWeight[adjust.m_nAction] + adjust.m_fValue;
    m_afWeight[adjust.m_nAction] = adjusted < action.m_fWeightMax ? adjusted : action.m_fWeightMax;
  }
}
