/*
 * Keeps the loaded character infos in a fixed table shared by the whole program, filled from loose
 * files on request or from package chunks. Both routes look a name up first and read a stream only
 * when it is not listed, then store the info and the name it was asked for at the same index. An
 * info enters the table only after its file has loaded in full, so lookups never meet a half-read
 * one. Returned pointers belong to the table and die with kill.
 */
#include "anim/CharacterInfoManager.h"

#include "anim/CharacterInfo.h"
#include "core/CString.h"
#include "core/Fatal.h"
#include "core/String.h"
#include "io/InStreamFile.h"
#include "io/Path.h"

#include <cstdio>
#include <new>

const char* const kCharacterInfoDirectory = "data";

// Its destructor runs kill at program exit, so infos still listed are freed then; after an earlier
// kill the count is 0 and nothing happens.
CCharacterInfoManager theCharacterInfoManager;
CCharacterInfo* CCharacterInfoManager::infoList[kMaxInfos] = {};
char CCharacterInfoManager::requestedNames[kMaxInfos][80] = {};
int CCharacterInfoManager::infoCount = 0;

CCharacterInfo* CCharacterInfoManager::findByName(const char* name) {
  for (int i = 0; i < infoCount; ++i)
    if (__qev_stricmp(infoList[i]->getName(), name) == 0 || __qev_stricmp(requestedNames[i], name) == 0)
      return infoList[i];
  return nullptr;
}

CCharacterInfo* CCharacterInfoManager::newInfo() {
  CCharacterInfo* info = new (std::nothrow) CCharacterInfo;
  if (!info) GTFO("Character info manager - out of memory");
  return info;
}

CCharacterInfo* CCharacterInfoManager::getCharacterInfo(const char* name, const char** animationNames,
                                                        int animationCount, String& error, CStrList&) {
  if (!name) name = "";
  CCharacterInfo* info = findByName(name);
  if (!info) {
    if (infoCount >= kMaxInfos) {
      error.printf("Character info manager is full.  (Size is %d)", kMaxInfos);
      return nullptr;
    }
    char fileName[256];
    std::snprintf(fileName, sizeof fileName, "%s", name);
    changeExtension(fileName, ".cib");
    CInStreamFile file;
    if (!isNameInsideFolder(fileName) || !file.open(kCharacterInfoDirectory, fileName, eFileModeBinary)) {
      error.printf("Can't open %s", fileName);
      return nullptr;
    }
    info = newInfo();
    const bool bRead = info->loadBinary(file, error);
    file.close();
    if (!bRead) {
      // Not listed yet, so this is the only pointer to the info and it must be freed here.
      delete info;
      appendRefusedFileName(error, kCharacterInfoDirectory, fileName);
      return nullptr;
    }
    // Written at the index the info takes, before the count goes up, because findByName reads both
    // arrays for each index below infoCount.
    std::snprintf(requestedNames[infoCount], sizeof requestedNames[infoCount], "%s", name);
    infoList[infoCount++] = info;
  }
  // A table that cannot be built fails the request; the info stays listed and alive.
  if (animationCount > 0 && !info->setupAnimations(animationNames, animationCount, error)) return nullptr;
  return info;
}

void CCharacterInfoManager::packageHandler__cib(int, const char* name, CInStream& stream) {
  if (!name) name = "";
  if (findByName(name)) return;
  if (infoCount >= kMaxInfos) GTFO("Character info manager is full.  (Size is %d)", kMaxInfos);
  CCharacterInfo* info = newInfo();
  DynamicString error;
  if (!info->loadBinary(stream, error)) {
    delete info;
    GTFO("Character info manager - can't load %s: %s", name, static_cast<const char*>(error));
  }
  std::snprintf(requestedNames[infoCount], sizeof requestedNames[infoCount], "%s", name);
  infoList[infoCount++] = info;
}

void CCharacterInfoManager::kill() {
  for (int i = 0; i < infoCount; ++i) {
    delete infoList[i];
    infoList[i] = nullptr;
    requestedNames[i][0] = 0;
  }
  infoCount = 0;
}
