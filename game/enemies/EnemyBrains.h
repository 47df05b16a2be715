// The brains an enemy class gives its characters, listed by slot and by the name of a brain
// record of the brain files. A class spawns them in its constructor, in the order listed,
// and its set-up refuses a character whose brain names no record: such a character would
// stand without ever deciding anything.
#pragma once

class CAICharacter;
class String;

struct SEnemyBrain {
  int nSlot;
  const char* szName;
};

// The soldiers' brains: "Passive" in slot 2, "Alert" in slot 1, "Active" in slot 0.
extern const SEnemyBrain kSoldierBrains[3];

void vSpawnEnemyBrains(CAICharacter* poCharacter, const SEnemyBrain* paoBrains, int nCount);
// False, naming the class and the first brain without a record, when one is missing.
bool bEnemyBrainsLoaded(CAICharacter* poCharacter, const SEnemyBrain* paoBrains, int nCount, const char* szClass,
                        String& error);
