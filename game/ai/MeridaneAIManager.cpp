#include "game/ai/MeridaneAIManager.h"

#include "core/StrList.h"
#include "io/Path.h"
#include "sdk/os/OS.h"

#include <cstdio>

CMeridaneAIManager* gMeridaneAIManager = nullptr;

namespace {

// Brain files carry this extension whatever the list names.
const char* const kBrainFileExtension = ".aib";

}  // namespace

CMeridaneAIManager::CMeridaneAIManager(const SAIConditionDef* table, int rows)
    : m_poConditions(table), m_nConditions(table != nullptr && rows > 0 ? rows : 0), m_nMaxBrainDatas(0) {}

CMeridaneAIManager::~CMeridaneAIManager() {}

void CMeridaneAIManager::init(CStrList* brainNames) {
  m_nMaxBrainDatas = 0;
  if (brainNames == nullptr) return;
  for (int i = 0; i < brainNames->getCount(); ++i) {
    char szPath[kMaxPath];
    snprintf(szPath, sizeof szPath, "%s", brainNames->get(i));
    char szBase[kMaxPath];
    splitFilename(szPath, nullptr, nullptr, szBase, nullptr);
    char szFile[kMaxPath + 8];
    snprintf(szFile, sizeof szFile, "%s%s", szBase, kBrainFileExtension);
    brainNames->set(i, szFile);
  }
  m_nMaxBrainDatas = brainNames->getCount();
}

void CMeridaneAIManager::initDebugInfo() {}

const char* CMeridaneAIManager::szGetCondition(int row) const {
  if (bRowInTable(row)) return m_poConditions[row].szName;
  OSReport("CMeridaneAIManager::szGetCondition: nCondition OOB: %d\n", row);
  return nullptr;
}

AIConditionFunction CMeridaneAIManager::pfbGetConditionFunction(int row) const {
  if (bRowInTable(row)) return m_poConditions[row].pfbCondition;
  OSReport("CMeridaneAIManager::pfbGetConditionFunction: nCondition OOB: %d\n", row);
  return nullptr;
}

AIConditionScalarFunction CMeridaneAIManager::pffGetConditionScalarFunction(int row) const {
  if (bRowInTable(row)) return m_poConditions[row].pffScalar;
  OSReport("CMeridaneAIManager::pffGetConditionScalarFunction: nCondition OOB: %d\n", row);
  return nullptr;
}

bool CMeridaneAIManager::bConditionTargetActorDependent(int row) const {
  if (bRowInTable(row)) return m_poConditions[row].bTargetActorDependent != 0;
  OSReport("CMeridaneAIManager::bConditionTargetActorDependent: nCondition OOB: %d\n", row);
  return true;
}

int CMeridaneAIManager::nGetCondition(const char* name) const {
  if (name == nullptr || name[0] == '\0') {
    OSReport("CMeridaneAIManager::nGetCondition: szCondition NULL\n");
    return -1;
  }
  return nFindAICondition(m_poConditions, m_nConditions, name);
}
