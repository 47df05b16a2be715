/*
 * Loads brain files into one array of records and answers look-ups by brain name and by condition
 * row. init makes as many records as there are names, then passes each file through
 * vReadFile_Binary to bReadStream_Binary, which fills the record at m_nBrainDatas and counts it
 * only on success. A file that fails to open or parse leaves its name and reason in two parallel
 * lists instead. The brain class's static data is freed before a load and made again after it.
 */
#include "game/ai/MeridaneAIManager.h"

#include "core/Fatal.h"
#include "core/StrList.h"
#include "framework/EditorTools.h"
#include "framework/GlobalVarTable.h"
#include "game/ai/MeridaneAIBrain.h"
#include "io/InStreamFile.h"
#include "io/Path.h"
#include "sdk/os/OS.h"

#include <cstdio>
#include <new>

CMeridaneAIManager* gMeridaneAIManager = nullptr;
CMeridaneAIManager::SDebugTweaks CMeridaneAIManager::sGVar_oDebug;

const char* const kMeridaneAIBrainFolder = "data\\Ai\\Meridane";
const char* const kMeridaneAIBrainExtension = ".aib";

namespace {

const char kManagerChannel[] = "AI";
const char kDebugPage[] = "AI Debug";

}  // namespace

// A null table or a row count below one gives zero rows, so each row look-up then warns and takes
// its fallback.
CMeridaneAIManager::CMeridaneAIManager(const SAIConditionDef* table, int rows)
    : m_poConditions(table),
      m_nConditions(table != nullptr && rows > 0 ? rows : 0),
      m_nMaxBrainDatas(0),
      m_nBrainDatas(0),
      m_paoBrainData(nullptr) {
  CMeridaneAIBrain::vDeallocateStaticData();
}

CMeridaneAIManager::~CMeridaneAIManager() {
  vFreeBrainData();
  CMeridaneAIBrain::vDeallocateStaticData();
}

// The counts fall to 0 together with the array, so later look-ups find nothing instead of indexing
// freed records.
void CMeridaneAIManager::vFreeBrainData() {
  delete[] m_paoBrainData;
  m_paoBrainData = nullptr;
  m_nBrainDatas = 0;
  m_nMaxBrainDatas = 0;
  m_oUnreadNames.removeAll();
  m_oUnreadReasons.removeAll();
}

void CMeridaneAIManager::init(CStrList* brainNames) {
  vFreeBrainData();
  CMeridaneAIBrain::vDeallocateStaticData();
  CStrList listed;
  CStrList* names = brainNames;
  if (names != nullptr) {
    for (int i = 0; i < names->getCount(); ++i) {
      char szBase[kMaxPath];
      splitFilename(names->get(i), nullptr, nullptr, szBase, nullptr);
      char szFile[kMaxPath + 8];
      snprintf(szFile, sizeof szFile, "%s%s", szBase, kMeridaneAIBrainExtension);
      // The caller's own list is rewritten in place: an entry "x\Guard.txt" comes back as
      // "Guard.aib".
      names->set(i, szFile);
    }
  } else {
    char szPattern[16];
    snprintf(szPattern, sizeof szPattern, "*%s", kMeridaneAIBrainExtension);
    CEditorTools::buildFileListShort(&listed, kMeridaneAIBrainFolder, szPattern);
    names = &listed;
  }
  if (names->getCount() > 0) {
    m_paoBrainData = new (std::nothrow) SAIBrainData[names->getCount()];
    if (m_paoBrainData == nullptr)
      REDTEXT(kManagerChannel, "CMeridaneAIManager::init: no memory for %d brains\n", names->getCount());
    else
      m_nMaxBrainDatas = names->getCount();
  }
  // Bounded by the capacity, not by the number of names: after a failed allocation it is 0 and no
  // file is tried.
  for (int i = 0; i < m_nMaxBrainDatas; ++i) {
    char szPath[kMaxPath * 2];
    snprintf(szPath, sizeof szPath, "%s\\%s", kMeridaneAIBrainFolder, names->get(i));
    vReadFile_Binary(szPath);
  }
  CMeridaneAIBrain::vAllocateStaticData(m_nConditions);
}

void CMeridaneAIManager::vReadFile_Binary(const char* szPath) {
  char szBase[kMaxPath];
  splitFilename(szPath != nullptr ? szPath : "", nullptr, nullptr, szBase, nullptr);
  // Duplicates and a full array are turned away before the file is opened. bReadStream_Binary
  // repeats both tests for callers that bring their own stream.
  if (m_nBrainDatas > 0 && getBrainDataIndex(szBase) >= 0) {
    REDTEXT(kManagerChannel, "CMeridaneAIManager::vReadFile_Binary(%s): already read\n", szBase);
    return;
  }
  if (m_nBrainDatas >= m_nMaxBrainDatas) {
    REDTEXT(kManagerChannel, "CMeridaneAIManager::vReadFile_Binary(%s): m_nMaxBrainDatas exceeded\n", szBase);
    return;
  }
  CInStreamFile file;
  if (!file.open(szPath, eFileModeBinary)) {
    DynamicString why;
    why.printf("CMeridaneAIManager::vReadFile_Binary(%s): unable to open %s", szBase, szPath);
    REDTEXT(kManagerChannel, "%s\n", static_cast<const char*>(why));
    // Only a file that cannot be opened or parsed is noted; a duplicate name or a full manager
    // warns without leaving an entry.
    vNoteUnread(szBase, why);
    return;
  }
  bReadStream_Binary(file, szPath);
  file.close();
}

bool CMeridaneAIManager::bReadStream_Binary(CInStream& stream, const char* szPath) {
  char szBase[kMaxPath];
  splitFilename(szPath != nullptr ? szPath : "", nullptr, nullptr, szBase, nullptr);
  // The first reading wins: a second file with the same base name, compared without case, leaves
  // the loaded record unchanged.
  if (getBrainDataIndex(szBase) >= 0) {
    REDTEXT(kManagerChannel, "CMeridaneAIManager::vReadFile_Binary(%s): already read\n", szBase);
    return false;
  }
  if (m_nBrainDatas >= m_nMaxBrainDatas) {
    REDTEXT(kManagerChannel, "CMeridaneAIManager::vReadFile_Binary(%s): m_nMaxBrainDatas exceeded\n", szBase);
    return false;
  }
  DynamicString why;
  // The data is read straight into the next free record. A refusal leaves that record empty and
  // the count unmoved, so the next brain takes the same place.
  if (!bReadAIBrainData(stream, szBase, szPath, *this, m_paoBrainData[m_nBrainDatas], why)) {
    vNoteUnread(szBase, why);
    return false;
  }
  ++m_nBrainDatas;
  return true;
}

// Both lists must grow together: szUnreadReason uses the index found in the names to fetch the
// reason.
void CMeridaneAIManager::vNoteUnread(const char* szBrain, const String& why) {
  m_oUnreadNames.add(szBrain);
  m_oUnreadReasons.add(why);
}

const char* CMeridaneAIManager::szUnreadReason(const char* szBrain) const {
  const int index = szBrain != nullptr ? m_oUnreadNames.find(szBrain) : -1;
  return index >= 0 ? m_oUnreadReasons.get(index) : nullptr;
}

// Unlike init, this leaves the brain class's static data alone. With a count below one or a failed
// allocation the capacity stays 0, and each read is then refused as exceeding it.
void CMeridaneAIManager::vSetCapacity(int nMaxBrainDatas) {
  vFreeBrainData();
  if (nMaxBrainDatas <= 0) return;
  m_paoBrainData = new (std::nothrow) SAIBrainData[nMaxBrainDatas];
  if (m_paoBrainData != nullptr) m_nMaxBrainDatas = nMaxBrainDatas;
}

// Searches only the records counted as read, so one left behind by a refused file is not seen. A
// null name stops the loop at once and gives -1.
int CMeridaneAIManager::getBrainDataIndex(const char* szBrain) const {
  for (int i = 0; szBrain != nullptr && i < m_nBrainDatas; ++i)
    if (m_paoBrainData[i].m_pszName != nullptr && __qev_stricmp(m_paoBrainData[i].m_pszName, szBrain) == 0) return i;
  return -1;
}

const SAIBrainData* CMeridaneAIManager::poGetBrainData(const char* szBrain) const {
  if (szBrain == nullptr || szBrain[0] == '\0') {
    REDTEXT(kManagerChannel, "CMeridaneAIManager::poGetBrainData: brain name empty\n");
    return nullptr;
  }
  const int index = getBrainDataIndex(szBrain);
  // The pointer leads into the record array, so it is dead once init, vSetCapacity or the
  // destructor frees that array.
  if (index >= 0) return &m_paoBrainData[index];
  REDTEXT(kManagerChannel, "CMeridaneAIManager::poGetBrainData: brain name invalid: %s\n", szBrain);
  return nullptr;
}

void CMeridaneAIManager::initDebugInfo() {
  // The table is handed addresses inside a static struct, which does not depend on a manager
  // existing. Display is the one value not registered through a persistent call.
  SDebugTweaks& d = sGVar_oDebug;
  gGVars->insertPersistentBool(kDebugPage, "Optimizations", &d.bOptimizations);
  gGVars->insertBool(kDebugPage, "Display", &d.bDisplay);
  gGVars->insertPersistentBool(kDebugPage, "DisplayAllActions", &d.bDisplayAllActions);
  gGVars->insertPersistentFloat(kDebugPage, "ActorMarkerRadius", &d.fActorMarkerRadius, 0.1f, 10.0f, 0.1f,
                                eUnitDimensionNone);
  gGVars->insertPersistentFloat(kDebugPage, "TextScale", &d.fTextScale, 0.1f, 10.0f, 0.1f, eUnitDimensionNone);
  gGVars->insertPersistentInt(kDebugPage, "TextLineSpacing", &d.nTextLineSpacing, 1, 50, 1);
  gGVars->insertPersistentInt(kDebugPage, "TextX", &d.nTextX, 0, 640, 10);
  gGVars->insertPersistentInt(kDebugPage, "TextY", &d.nTextY, 0, 480, 10);
}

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
