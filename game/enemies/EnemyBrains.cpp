/*
 * Gives a character the brains of a table and checks afterwards, row by row, that they came with
 * data; spawning reports nothing itself, so the check is where a wrong name shows.
 */
#include "game/enemies/EnemyBrains.h"

#include "core/String.h"
#include "game/ai/AICharacter.h"
#include "game/ai/MeridaneAIBrain.h"

const SEnemyBrain kSoldierBrains[3] = {
    {CAICharacter::kBrainPassive, "Passive"},
    {CAICharacter::kBrainAlert, "Alert"},
    {CAICharacter::kBrainActive, "Active"},
};

void vSpawnEnemyBrains(CAICharacter* poCharacter, const SEnemyBrain* paoBrains, int nCount) {
  for (int i = 0; i < nCount; ++i) poCharacter->vBrainSpawn(poCharacter, paoBrains[i].nSlot, paoBrains[i].szName);
}

bool bEnemyBrainsLoaded(CAICharacter* poCharacter, const SEnemyBrain* paoBrains, int nCount, const char* szClass,
                        String& error) {
  for (int i = 0; i < nCount; ++i) {
    const CMeridaneAIBrain* brain = poCharacter->poGetBrain(paoBrains[i].nSlot);
    // A slot without a brain and a brain without data count alike as missing; the first such row
    // ends the check.
    if (brain && brain->poGetBrainData()) continue;
    error.printf("%s::setup - %s: no brain \"%s\" in the brain files", szClass, poCharacter->getName(),
                 paoBrains[i].szName);
    return false;
  }
  return true;
}
