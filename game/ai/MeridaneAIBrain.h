// One character's utility brain: it binds the character to a brain file's data by name
// and, when asked, draws an action and a target by weight over the conditions of every
// action for every candidate actor. Weights fall when an action is chosen and regrow every
// frame.
//
// Decisions share one set of scratch arrays (allocated once after the brain files are
// read), so a decision allocates nothing and only one brain decides at a time.
#pragma once

#include "core/String.h"
#include "entity/EntityHandle.h"
#include "game/actors/Actor.h"
#include "game/ai/MeridaneAIBrainData.h"

class CActor;

// The best targets of one action in the decision under way.
struct SAIActionBestData {
  static constexpr int kMaxTargets = 3;
  int m_nCount = 0;
  CEntityHandle<CActor> m_ahTarget[kMaxTargets];
  float m_afWeight[kMaxTargets] = {0.0f, 0.0f, 0.0f};  // descending
  int m_nDrawn = -1;                                   // the entry drawn, -1 for none
};

class CMeridaneAIBrain {
 public:
  // Binds the owner and the brain data of that name (none, with a warning, when the
  // manager has no such brain), no action, no target, every action enabled at its
  // initial weight.
  CMeridaneAIBrain(CActor* poOwner, const char* szBrain);
  virtual ~CMeridaneAIBrain();
  CMeridaneAIBrain(const CMeridaneAIBrain&) = delete;
  CMeridaneAIBrain& operator=(const CMeridaneAIBrain&) = delete;

  // Rebinds to other brain data; the weights and enabled flags stay until vSetup.
  void vSetBrain(const char* szBrain);
  // No action, no target, every action enabled at its initial weight.
  void vSetup();
  // Regrowth: each weight gains regrowth x dt, never above its maximum.
  void vProcess(float dt);
  // A name that matches no action changes nothing.
  void vSetActionEnabled(const char* szAction, bool bEnabled);
  // The decision: with a target only that actor is a candidate, with null every enabled
  // actor of the level. Sets m_nCurrentAction (the default action when nothing is drawn)
  // and the current target, and spends the chosen action's weight.
  void vDetermineActionAndTargetActor(CActor* poTarget);

  // The action's name; "" without data or for an index outside the actions.
  const char* szGetAction(int nAction) const;
  CActor* poGetCurrentTargetActor() const { return m_hCurrentTarget.ptr(); }
  CActor* poGetOwner() const { return m_hOwner.ptr(); }
  const SAIBrainData* poGetBrainData() const { return m_poBrainData; }
  // Why the brain has no data (its file could not be read, or no brain has that name),
  // naming the file where there is one; empty while it has data.
  const char* szMissingReason() const { return m_oMissing; }
  // The brain data's default action; -1 without data.
  int nGetDefaultAction() const { return m_poBrainData ? m_poBrainData->m_nDefaultAction : -1; }
  int nGetActionCount() const { return m_poBrainData ? m_poBrainData->m_nActions : 0; }
  // The current weight and enabled flag of an action; 0 and false outside the actions.
  float fGetWeight(int nAction) const;
  bool bGetActionEnabled(int nAction) const;

  // The shared decision scratch, sized by the manager's condition table (the manager makes
  // it after reading its files). Each array is made only while absent; deallocation frees
  // them all.
  static void vAllocateStaticData(int nConditionRows);
  static void vDeallocateStaticData();

  // Chosen by the last decision, the default action, or -1; the AI character reads it.
  int m_nCurrentAction = -1;

 private:
  bool bValidAction(int nAction) const { return m_poBrainData && nAction >= 0 && nAction < m_poBrainData->m_nActions; }
  // Statuses unknown, scalars 1; false (with a warning) without the scratch.
  bool bResetConditionStatus(int* paeStatus, float* pafScalar);
  // Evaluates the row at most once per decision (independent rows) or per candidate.
  bool bConditionSatisfied(const SAICondition& condition, CActor* poCandidate);
  // The row's scalar for the candidate in [0, 1], 1 without a scalar function.
  float fConditionScalar(int row, CActor* poCandidate);
  void vConsiderCandidate(CActor* poCandidate);
  bool bDrawTargets(float& fTotal);

  CEntityHandle<CActor> m_hOwner;
  const SAIBrainData* m_poBrainData = nullptr;
  DynamicString m_oMissing;
  bool m_abEnabled[MERIDANEAI_MAXACTIONSPERBRAIN];
  float m_afWeight[MERIDANEAI_MAXACTIONSPERBRAIN];
  CEntityHandle<CActor> m_hCurrentTarget;

  static int s_nConditionRows;
  static int* s_paeIndependentConditionStatus;
  static int* s_paeTargetConditionStatus;
  static float* s_pafIndependentConditionScalar;
  static float* s_pafTargetConditionScalar;
  static SAIActionBestData* s_paoActionBestData;
};
