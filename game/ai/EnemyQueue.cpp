#include "game/ai/EnemyQueue.h"

#include "core/Fatal.h"
#include "game/actors/Actor.h"

bool CEnemyQueue::setup(String& /*error*/, CStrList& /*warnings*/) {
  m_bOwnerBusy = false;
  m_nCount = 0;
  for (CEntityHandle<CActor>& handle : m_ahActor) handle = CEntityHandle<CActor>();
  return true;
}

void CEnemyQueue::vSetOwnerBusy(CActor* poActor, bool bBusy) {
  if (poActor != m_hOwner.ptr()) {
    REDTEXT("AI", "CEnemyQueue::vSetOwnerBusy: poActor not owner\n");
    return;
  }
  m_bOwnerBusy = bBusy;
}

CActor* CEnemyQueue::poGetActor(int nIndex) const {
  if (nIndex < 0 || nIndex >= m_nCount) return nullptr;
  return m_ahActor[nIndex].ptr();
}
