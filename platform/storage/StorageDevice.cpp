#include "platform/storage/StorageDevice.h"

#include "core/CString.h"
#include "core/Fatal.h"
#include "core/MessageList.h"
#include "core/math/MathUtil.h"
#include "platform/Startup.h"
#include "platform/storage/SaveBanner.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

int gStorageDeviceCount = 0;
SStorageDevice gStorageDeviceList[kMaxStorageDevices];

namespace {

const char* const kRandomNameTemplate = "???????";
const char kRandomCharacters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-";
const int kRandomNameTries = 100;
const int kListedNamesForRandom = 64;
const int kRandomNameSize = 32;

char s_szMessage[kStorageMessageSize];

int blocksOf(int bytes, int blockSize) {
  if (bytes <= 0) return 0;
  return static_cast<int>((static_cast<int64_t>(bytes) + blockSize - 1) / blockSize);
}

char randomCharacter() {
  // In single precision the largest draws round up to 36: the table's last character.
  float index = static_cast<float>(randomDraw()) * 36.0f / 2147483648.0f;
  return kRandomCharacters[static_cast<int>(index)];
}

// The text of a key with the keys' "WII:" prefix dropped. A text that does not carry the
// prefix (a translation may not) is shown whole rather than cut.
const char* lookUpShown(const char* key) {
  const char* text = messageLookup(key);
  return strncmp(text, "WII:", 4) == 0 ? text + 4 : text;
}

// The text with its first occurrence of marker replaced by value. Looked-up texts are
// never used as formats: a translation holding other conversions shows them as they are.
std::string replaceFirst(const char* text, const char* marker, const std::string& value) {
  std::string result = text;
  size_t at = result.find(marker);
  if (at != std::string::npos) result.replace(at, strlen(marker), value);
  return result;
}

}  // namespace

int pollStorageDevices(bool) {
  gStorageDeviceCount = 1;
  gStorageDeviceList[0].m_nDeviceId = 0;
  return 0;
}

int getStorageDeviceFileSize(int, int dataSize, const SConsoleFileIcon&) {
  if (dataSize < 0) dataSize = 0;
  if (dataSize > kMaxSaveDataLength) dataSize = kMaxSaveDataLength;
  return bytes2FSBlocks(getSaveFileLength(dataSize)) * kFSBlockSize;
}

int bytes2FSBlocks(int bytes) { return blocksOf(bytes, kFSBlockSize); }

int bytes2UserBlocks(int bytes) { return blocksOf(bytes, kUserBlockSize); }

bool bCanCreateFileInBlocks(int fsBlocks, int files) { return nand.bCheckRoom(fsBlocks, files); }

bool doesStorageDeviceFileExist(const char* name) {
  int32_t result = nand.probeFile(name);
  return result >= 0 || checkNandErrors(result) != kStorageOk;
}

int createStorageDeviceFileBegin(int device, SConsoleFileInfo& fileInfo, const SConsoleFileIcon& icon,
                                 const void* data) {
  if (fileInfo.m_szFileName[0] == 0) generateRandomName(device, kRandomNameTemplate, fileInfo.m_szFileName);
  fileInfo.m_szFileName[sizeof(fileInfo.m_szFileName) - 1] = 0;
  const char* name = fileInfo.m_szFileName;
  bool bBannerExisted = nand.probeFile(kBannerFileName) >= 0;
  int32_t opened = nand.probeFile(name);
  bool bNew = opened == kNANDResultNoExists;
  int code = opened < 0 && !bNew ? getFailureCode(opened) : kStorageOk;
  if (code == kStorageOk && data != nullptr) {
    code = nand.checkRoomForSave(name, fileInfo.m_nSize, !bBannerExisted);
    if (code == kStorageOk) checkTheDamnResetButton();
  }
  // A new file gets its header and its data in one step, so that no file holding a header
  // alone is ever left in place.
  if (code == kStorageOk && bNew) code = nand.createFile(fileInfo, icon, data);
  else if (code == kStorageOk && data != nullptr) code = nand.writeFile(name, data, fileInfo.m_nSize);
  if (code == kStorageOk && data != nullptr && !bBannerExisted && !nand.createBanner(false)) {
    int last = nand.nGetLastNANDResult();
    code = last < 0 ? getFailureCode(last) : kStorageErrorUnknown;
  }
  // A failed call leaves what it found: a file it made goes, and so does a banner it
  // made. A banner that was there before belongs to the saves already made and stays.
  if (code != kStorageOk && bNew) nand.deleteFileQuietly(name);
  if (code != kStorageOk && !bBannerExisted) nand.deleteFileQuietly(kBannerFileName);
  return code;
}

int loadStorageDeviceFileBegin(int, const char* name, void* destination, int offset, int length) {
  if (offset != 0) return nand.readFileAsync(name, destination, offset, length);
  // The running background read owns the progress flag and the code it will report.
  if (__atomic_load_n(&nandReadWriteInProgress, __ATOMIC_ACQUIRE)) return kStorageErrorBusy;
  int code = nand.readFile(name, destination, length);
  callBackError = code;
  __atomic_store_n(&nandReadWriteInProgress, 0, __ATOMIC_RELEASE);
  return code;
}

int storageDeviceFileProcess(int* pnProgress) {
  checkTheDamnResetButton();
  if (__atomic_load_n(&nandReadWriteInProgress, __ATOMIC_ACQUIRE)) {
    if (pnProgress) *pnProgress = 0;
    return 0;
  }
  return callBackError != 0 ? callBackError : 1;
}

const char* getStorageDeviceErrorMessageString(int code, int bytesNeeded) {
  std::string text;
  switch (code) {
    case kStorageErrorNoSpace:
    case -12: {
      // A save refused for room knows what it needed: the player is never asked for less.
      int refused = blocksOf(nand.nGetBlocksNeeded(), kUserBlockSize / kFSBlockSize);
      int blocks = std::max(bytes2UserBlocks(bytesNeeded), refused);
      std::string amount = blocks <= 1 ? lookUpShown("WII:1 block")
                                       : replaceFirst(lookUpShown("WII:%d blocks"), "%d", std::to_string(blocks));
      text = replaceFirst(lookUpShown("WII:There is not enough available space in Wii system memory. Create %s of "
                                      "free space either by moving data to an SD Card or deleting data in the Data "
                                      "Management Screen."),
                          "%s", amount);
      break;
    }
    case kStorageErrorTooManyFiles:
    case -13:
      text = lookUpShown("WII:There is not enough available space in Wii system memory. Either move data to an SD "
                         "Card or delete data on the Data Management Screen.");
      break;
    case kStorageErrorDamaged:
      text = lookUpShown("WII:The Wii system memory has been damaged. Refer to the Wii Operations Manual for further "
                         "instructions.");
      break;
    case kStorageErrorCorrupt:
    case kStorageErrorBusy:
      text = lookUpShown("WII:This file cannot be used because the data is corrupted.");
      break;
    default:
      text = lookUpShown("WII:Unknown error");
      break;
  }
  snprintf(s_szMessage, sizeof(s_szMessage), "%s", text.c_str());
  return s_szMessage;
}

int nGetLastNANDErrorCode() { return nand.nGetLastNANDResult(); }

bool createBannerFile(bool bAnew) { return nand.createBanner(bAnew); }

void generateRandomName(int, const char* pattern, char* output) {
  SConsoleFileInfo* listed = new SConsoleFileInfo[kListedNamesForRandom];
  if (listed == nullptr) GTFO("Out of memory");
  int count = nand.listFiles(nullptr, listed, kListedNamesForRandom);
  const char* from = pattern ? pattern : "";
  for (int tries = 0; tries < kRandomNameTries; ++tries) {
    int i = 0;
    for (; from[i] != 0 && i < kRandomNameSize - 1; ++i) output[i] = from[i] == '?' ? randomCharacter() : from[i];
    output[i] = 0;
    if (count < 0) break;
    bool bTaken = false;
    for (int n = 0; n < count && !bTaken; ++n) {
      if (__qev_stricmp(output, listed[n].m_szFileName) != 0) continue;
      printf("Randomness: %s = %s\n", output, listed[n].m_szFileName);
      bTaken = true;
    }
    if (!bTaken) break;
  }
  delete[] listed;
}
