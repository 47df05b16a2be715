// One row of the game's AI condition table: brain files name their conditions by text,
// and the brain manager addresses each by its row from then on.
#pragma once

#include "core/CString.h"
#include "sdk/os/OS.h"

class CActor;

typedef bool (*AIConditionFunction)(CActor* self, CActor* target);
typedef float (*AIConditionScalarFunction)(CActor* self, CActor* target);

struct SAIConditionDef {
  const char* szName;
  // 1 when the brain tests the condition for each candidate target, 0 when it depends on
  // the actor alone.
  unsigned char bTargetActorDependent;
  AIConditionFunction pfbCondition;
  AIConditionScalarFunction pffScalar;  // null for none
};

// The row of the first condition named so, ignoring case; -1 (with a warning) for a name
// the table lacks. The brain manager's condition lookup.
inline int nFindAICondition(const SAIConditionDef* table, int rows, const char* name) {
  for (int row = 0; name != nullptr && row < rows; ++row)
    if (__qev_stricmp(table[row].szName, name) == 0) return row;
  OSReport("CMeridaneAIManager::nGetCondition: condition invalid: %s\n", name != nullptr ? name : "");
  return -1;
}
