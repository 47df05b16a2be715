// The queue through which the enemies engaging one actor (the hero) take turns at it.
// Least form: the owner's side only (set-up, frame, busy flag and the entries it counts);
// enemies join it once the AI's turn-taking is built.
#pragma once

#include "entity/EntityHandle.h"

class CActor;
class CStrList;
class String;

class CEnemyQueue {
 public:
  static const int c_nMaxEnemyQueueActors = 16;

  explicit CEnemyQueue(CActor* poOwner) : m_hOwner(poOwner) {}
  virtual ~CEnemyQueue() {}

  // Owner free, queue emptied; called by the owner at level set-up.
  bool setup(String& error, CStrList& warnings);
  void process(float dt) {}
  // Only the owner may mark itself busy; while busy nobody is chosen.
  void vSetOwnerBusy(CActor* poActor, bool bBusy);
  bool bOwnerBusy() const { return m_bOwnerBusy; }
  int nGetCount() const { return m_nCount; }
  // The queued actor at the index, or null.
  CActor* poGetActor(int nIndex) const;

 private:
  CEntityHandle<CActor> m_hOwner;
  bool m_bOwnerBusy = false;
  int m_nCount = 0;
  CEntityHandle<CActor> m_ahActor[c_nMaxEnemyQueueActors];
};
