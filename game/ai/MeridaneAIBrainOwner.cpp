/*
 * Keeps a character's brains in numbered slots and tracks which one is active. Spawning fills a
 * slot or rebinds the brain already there; setup and process then run over the filled slots, while
 * a switch of the active slot is bracketed by the exit and setup hooks. The active slot is only a
 * number, so it may name an empty slot.
 */
#include "game/ai/MeridaneAIBrainOwner.h"

#include "core/Fatal.h"
#include "core/StrList.h"
#include "core/String.h"
#include "game/ai/MeridaneAIBrain.h"

#include <new>

namespace {

const char kOwnerChannel[] = "AI";

}  // namespace

CMeridaneAIBrainOwner::CMeridaneAIBrainOwner() : m_nActiveBrain(-1) {
  for (CMeridaneAIBrain*& brain : m_apoBrain) brain = nullptr;
}

CMeridaneAIBrainOwner::~CMeridaneAIBrainOwner() {
  for (CMeridaneAIBrain*& brain : m_apoBrain) {
    delete brain;
    brain = nullptr;
  }
}

bool CMeridaneAIBrainOwner::setup(String& error, CStrList& warnings) {
  // The exit hook is not called here. A later vBrainSet to the slot that was active counts as a
  // change again and runs both hooks.
  m_nActiveBrain = -1;
  for (CMeridaneAIBrain* brain : m_apoBrain) {
    if (brain == nullptr) continue;
    brain->vSetup();
    // An actor without its brain stands idle: the level's report says which file it lacks.
    if (brain->poGetBrainData() == nullptr) warnings.addf("its brain is missing: %s", brain->szMissingReason());
  }
  return true;
}

void CMeridaneAIBrainOwner::process(float dt, CActor* poOwner) {
  for (CMeridaneAIBrain* brain : m_apoBrain)
    if (brain != nullptr) brain->vProcess(dt);
  vBrainProcess(dt);
}

void CMeridaneAIBrainOwner::vBrainSpawn(CActor* poActor, int nBrain, const char* szBrain) {
  if (nBrain < 0 || nBrain >= kMaxBrains) {
    REDTEXT(kOwnerChannel, "CMeridaneAIBrainOwner::vBrainSpawn: nBrain OOB\n");
    return;
  }
  if (m_apoBrain[nBrain] != nullptr)
    m_apoBrain[nBrain]->vSetBrain(szBrain);
  else
    m_apoBrain[nBrain] = new (std::nothrow) CMeridaneAIBrain(poActor, szBrain);
}

void CMeridaneAIBrainOwner::vBrainSet(int nBrain) {
  if (nBrain == m_nActiveBrain) return;
  vBrainExit();
  // Cleared before the range tests, so a negative or too large slot leaves none active. vBrainExit
  // has already run and could still see the old slot.
  m_nActiveBrain = -1;
  if (nBrain < 0) return;
  if (nBrain >= kMaxBrains) {
    REDTEXT(kOwnerChannel, "CMeridaneAIBrainOwner::vBrainSet: nBrain OOB: %d\n", nBrain);
    return;
  }
  if (m_apoBrain[nBrain] == nullptr) REDTEXT(kOwnerChannel, "CMeridaneAIBrainOwner::vBrainSet: brain NULL\n");
  m_nActiveBrain = nBrain;
  vBrainSetup();
}

CMeridaneAIBrain* CMeridaneAIBrainOwner::poGetBrain(int nBrain) const {
  return nBrain >= 0 && nBrain < kMaxBrains ? m_apoBrain[nBrain] : nullptr;
}
