#include "platform/storage/NAND.h"

#include "core/Fatal.h"
#include "core/Heap.h"
#include "platform/Startup.h"
#include "platform/storage/StorageDevice.h"

#include <cstring>
#include <ctime>
#include <string>

CNAND nand;
NANDFileInfo info = {-1, 0};
NANDCommandBlock commandBlock;
alignas(32) uint8_t fileHeader[kFileHeaderSize];
volatile int nandReadWriteInProgress = 0;
volatile int callBackError = 0;

namespace {

const uint8_t kFilePermission = 0x34;
const char* const kPendingFolder = "pending";
const char* const kReadyFolder = "ready";
const int kMaxListedWithoutRecords = 127;
const int kMaxPattern = 128;
const char* const kCorruptDescription = "Corrupt File";

// Copies at most sourceSize characters of a text that may lack its terminator into a
// field of destinationSize, cut so that the field ends in a zero.
void copyText(char* destination, int destinationSize, const char* source, int sourceSize) {
  int length = static_cast<int>(strnlen(source, static_cast<size_t>(sourceSize)));
  if (length > destinationSize - 1) length = destinationSize - 1;
  memset(destination, 0, static_cast<size_t>(destinationSize));
  memcpy(destination, source, static_cast<size_t>(length));
}

uint32_t timeNow() {
  tm calendar;
  getDateTime(&calendar);
  // The console's clock has no time zone: its calendar time is taken as it stands.
  return static_cast<uint32_t>(timegm(&calendar));
}

int roundUp(int value, int unit) { return (value + unit - 1) / unit * unit; }

bool bIsBadLength(int length, const void* buffer) {
  return length < 0 || length > kMaxSaveDataLength || (buffer == nullptr && length > 0);
}

std::string pathIn(const char* folder, const char* name) { return std::string(folder) + "/" + name; }

}  // namespace

int checkNandErrors(int32_t result) {
  if (result >= 0) return kStorageOk;
  switch (result) {
    case kNANDResultAccess:
    case kNANDResultAllocFailed:
    case kNANDResultExists:
    case kNANDResultInvalid:
    case kNANDResultMaxFd:
    case kNANDResultNoExists:
    case kNANDResultNotEmpty:
    case kNANDResultOpenFd:
    case kNANDResultMaxDepth:
    case kNANDResultFatalError:
      return kStorageOk;
    case kNANDResultBusy:
      return kStorageErrorBusy;
    case kNANDResultCorrupt:
      return kStorageErrorDamaged;
    case kNANDResultEccCrit:
    case kNANDResultAuthentication:
      return kStorageErrorCorrupt;
    case kNANDResultMaxBlocks:
      return kStorageErrorNoSpace;
    case kNANDResultMaxFiles:
      return kStorageErrorTooManyFiles;
    default:
      GTFO("Unknown NAND error code %d\n", result);
  }
}

int getFailureCode(int32_t result) {
  if (result >= 0) return kStorageOk;
  int code = checkNandErrors(result);
  return code != kStorageOk ? code : kStorageErrorUnknown;
}

void nandCallback(int32_t result, NANDCommandBlock*) { nand.readDone(result); }

CNAND::CNAND()
    : m_nLastNANDResult(0), m_poReadBuffer(nullptr), m_nReadLength(0), m_nReadOffset(0), m_poDestination(nullptr) {}

int32_t CNAND::record(int32_t result) {
  m_nLastNANDResult = result < 0 ? result : 0;
  return result;
}

void CNAND::changeToHomeDir() {
  char home[kNANDMaxPath];
  char current[kNANDMaxPath];
  if (NANDGetHomeDir(home) != kNANDResultOk) return;
  if (NANDGetCurrentDir(current) != kNANDResultOk || strcmp(home, current) != 0) NANDChangeDir(home);
}

void CNAND::begin(const char* name) {
  changeToHomeDir();
  int length = name ? static_cast<int>(strlen(name)) : 0;
  if (length >= kMaxNANDPath)
    GTFO("Filename too long %d characters.\nMust be < %d characters.", length, kMaxNANDPath);
  finishInterruptedSaves();
}

void CNAND::finishInterruptedSaves() {
  for (bool bReady : {true, false}) {
    const char* folder = bReady ? kReadyFolder : kPendingFolder;
    uint32_t count = 0;
    if (NANDReadDir(folder, nullptr, &count) != kNANDResultOk || count == 0 || count > 0x10000) continue;
    char* names = static_cast<char*>(ourMemAlign2(32, static_cast<int>(count) * kNANDMaxName));
    // Without memory the repair waits for the next operation; nothing is lost meanwhile.
    if (names == nullptr) continue;
    if (NANDReadDir(folder, names, &count) == kNANDResultOk) {
      const char* name = names;
      for (uint32_t i = 0; i < count; ++i, name += strlen(name) + 1) {
        if (bReady) finishInterruptedSave(name);
        else NANDDelete(pathIn(kPendingFolder, name).c_str());
      }
    }
    ourFree(names);
  }
}

// The ready file is complete: it takes the old file's place.
void CNAND::finishInterruptedSave(const char* name) {
  NANDDelete(name);
  NANDMove(pathIn(kReadyFolder, name).c_str(), ".");
}

int CNAND::readHeaderFrom(NANDFileInfo& file, uint32_t* pnLength) {
  memset(fileHeader, 0, sizeof(fileHeader));
  uint32_t length = 0;
  int32_t result = record(NANDGetLength(&file, &length));
  if (result < 0) return getFailureCode(result);
  if (pnLength) *pnLength = length;
  result = record(NANDRead(&file, fileHeader, kFileHeaderSize));
  if (result < 0) return getFailureCode(result);
  if (result < kFileHeaderSize) return kStorageErrorCorrupt;
  return bIsSaveHeaderUsable(fileHeader, length) ? kStorageOk : kStorageErrorCorrupt;
}

int CNAND::readHeader(const char* name) {
  NANDFileInfo file;
  int32_t result = record(NANDOpen(name, &file, kNANDAccessReadWrite));
  if (result < 0) {
    memset(fileHeader, 0, sizeof(fileHeader));
    return getFailureCode(result);
  }
  int code = readHeaderFrom(file, nullptr);
  NANDClose(&file);
  return code;
}

bool CNAND::bCheckRoom(int fsBlocks, int files) {
  uint32_t answer = 0;
  int32_t result = NANDCheck(static_cast<uint32_t>(fsBlocks), static_cast<uint32_t>(files), &answer);
  if (result == kNANDResultOk && answer == 0) {
    record(kNANDResultOk);
    return true;
  }
  if (result == kNANDResultOk && (answer & (kNANDCheckHomeBlocks | kNANDCheckSystemBlocks)) != 0)
    result = kNANDResultMaxBlocks;
  else if (result == kNANDResultOk && (answer & (kNANDCheckHomeFiles | kNANDCheckSystemFiles)) != 0)
    result = kNANDResultMaxFiles;
  record(result);
  return false;
}

int CNAND::checkRoomForFile(int fileBytes) {
  int files = 1;
  for (const char* folder : {kPendingFolder, kReadyFolder}) {
    uint8_t type = 0;
    if (NANDGetType(folder, &type) != kNANDResultOk) ++files;
  }
  if (bCheckRoom(bytes2FSBlocks(fileBytes), files)) return kStorageOk;
  int code = checkNandErrors(m_nLastNANDResult);
  return code != kStorageOk ? code : kStorageErrorNoSpace;
}

int CNAND::writeNewFile(const char* path, const void* buffer, int size) {
  int32_t result = record(NANDCreate(path, kFilePermission, 0));
  if (result < 0) return getFailureCode(result);
  NANDFileInfo file;
  result = record(NANDOpen(path, &file, kNANDAccessReadWrite));
  if (result >= 0) {
    result = record(NANDWrite(&file, buffer, static_cast<uint32_t>(size)));
    // A write that stored fewer bytes than asked is a failure, whatever it answered.
    if (result >= 0 && result != size) result = record(kNANDResultCorrupt);
    int32_t closed = NANDClose(&file);
    if (result >= 0) result = record(closed);
  }
  if (result >= 0) return kStorageOk;
  int code = getFailureCode(result);
  NANDDelete(path);
  return code;
}

int CNAND::storeFile(const char* name, const void* buffer, int size) {
  for (const char* folder : {kPendingFolder, kReadyFolder}) {
    int32_t result = record(NANDCreateDir(folder, kFilePermission, 0));
    if (result < 0 && result != kNANDResultExists) return getFailureCode(result);
  }
  std::string pending = pathIn(kPendingFolder, name);
  int code = writeNewFile(pending.c_str(), buffer, size);
  if (code != kStorageOk) return code;
  int32_t result = record(NANDMove(pending.c_str(), kReadyFolder));
  if (result < 0) {
    NANDDelete(pending.c_str());
    return getFailureCode(result);
  }
  // From here the new file is complete: an interruption is finished by the next operation.
  result = record(NANDDelete(name));
  if (result < 0 && result != kNANDResultNoExists) return getFailureCode(result);
  return getFailureCode(record(NANDMove(pathIn(kReadyFolder, name).c_str(), ".")));
}

int CNAND::createFile(const SConsoleFileInfo& fileInfo, const SConsoleFileIcon& icon) {
  char name[sizeof(fileInfo.m_szFileName) + 1];
  copyText(name, sizeof(name), fileInfo.m_szFileName, sizeof(fileInfo.m_szFileName));
  begin(name);
  if (bIsBadLength(fileInfo.m_nSize, &icon)) return kStorageErrorUnknown;
  int code = checkRoomForFile(getSaveFileLength(fileInfo.m_nSize));
  if (code != kStorageOk) return code;
  // A file already there holds a save: it is left as it is, never replaced by an empty one.
  uint8_t type = 0;
  if (record(NANDGetType(name, &type)) == kNANDResultOk) return kStorageOk;
  memset(fileHeader, 0, sizeof(fileHeader));
  char* header = reinterpret_cast<char*>(fileHeader);
  copyText(header + kSaveTitleOffset, kSaveTitleSize, fileInfo.m_szTitle, sizeof(fileInfo.m_szTitle));
  copyText(header + kSaveDescriptionOffset, kSaveDescriptionSize, fileInfo.m_szDescription,
           sizeof(fileInfo.m_szDescription));
  copyText(header + kSaveSecondTitleOffset, kSaveTitleSize, fileInfo.m_szSecondTitle,
           sizeof(fileInfo.m_szSecondTitle));
  putBigEndian32(fileHeader + kSaveTimeOffset, timeNow());
  putBigEndian32(fileHeader + kSaveDataLengthOffset, static_cast<uint32_t>(fileInfo.m_nSize));
  memcpy(fileHeader + kSaveIconOffset, icon.m_abData, kSaveIconSize);
  sealSaveHeader(fileHeader);
  return storeFile(name, fileHeader, kFileHeaderSize);
}

int CNAND::writeFile(const char* name, const void* data, int length) {
  begin(name);
  if (name == nullptr || bIsBadLength(length, data)) return kStorageErrorUnknown;
  // Only a header whose CRC proves it is kept (the file it heads may still lack its data,
  // as one just created does); anything else starts empty.
  if (readHeader(name) != kStorageOk && !bIsSaveHeaderCrcValid(fileHeader)) memset(fileHeader, 0, sizeof(fileHeader));
  memset(fileHeader + kSaveCrcOffset, 0, sizeof(fileHeader) - kSaveCrcOffset);
  putBigEndian32(fileHeader + kSaveDataLengthOffset, static_cast<uint32_t>(length));
  putBigEndian32(fileHeader + kSaveTimeOffset, timeNow());
  sealSaveHeader(fileHeader);
  int size = getSaveFileLength(length);
  int code = checkRoomForFile(size);
  if (code != kStorageOk) return code;
  uint8_t* buffer = static_cast<uint8_t*>(ourMemAlign2(32, size));
  if (buffer == nullptr) GTFO("Out of memory trying to allocate %d-byte buffer to save %s\n", size, name);
  memset(buffer, 0, static_cast<size_t>(size));
  memcpy(buffer, fileHeader, kFileHeaderSize);
  if (length > 0) memcpy(buffer + kFileHeaderSize, data, static_cast<size_t>(length));
  code = storeFile(name, buffer, size);
  ourFree(buffer);
  return code;
}

int CNAND::readFile(const char* name, void* destination, int length) {
  begin(name);
  if (name == nullptr || bIsBadLength(length, destination)) return kStorageErrorUnknown;
  NANDFileInfo file;
  int32_t result = record(NANDOpen(name, &file, kNANDAccessReadWrite));
  if (result < 0) return getFailureCode(result);
  int code = readHeaderFrom(file, nullptr);
  if (code == kStorageOk && static_cast<uint32_t>(length) > getBigEndian32(fileHeader + kSaveDataLengthOffset))
    code = kStorageErrorCorrupt;
  if (code != kStorageOk) {
    NANDClose(&file);
    return code;
  }
  int rounded = roundUp(length > 0 ? length : 1, 512);
  uint8_t* buffer = static_cast<uint8_t*>(ourMemAlign2(32, rounded));
  if (buffer == nullptr) GTFO("Out of memory allocating read buffer");
  result = record(NANDSeek(&file, kFileHeaderSize, kNANDSeekSet));
  if (result >= 0) result = record(NANDRead(&file, buffer, static_cast<uint32_t>(rounded)));
  if (result < 0) code = getFailureCode(result);
  else if (result < length) code = kStorageErrorCorrupt;
  else memcpy(destination, buffer, static_cast<size_t>(length));
  ourFree(buffer);
  int32_t closed = record(NANDClose(&file));
  if (code == kStorageOk) code = getFailureCode(closed);
  return code;
}

int CNAND::readFileAsync(const char* name, void* destination, int offset, int length) {
  begin(name);
  if (name == nullptr || offset < 0 || offset > kMaxSaveDataLength || bIsBadLength(length, destination))
    return kStorageErrorUnknown;
  // One read at a time: the running one owns the file record and the buffer.
  if (__atomic_load_n(&nandReadWriteInProgress, __ATOMIC_ACQUIRE)) return kStorageErrorBusy;
  int32_t result = record(NANDOpen(name, &info, kNANDAccessReadWrite));
  if (result < 0) return getFailureCode(result);
  int code = readHeaderFrom(info, nullptr);
  if (code == kStorageOk &&
      static_cast<uint32_t>(offset) + length > getBigEndian32(fileHeader + kSaveDataLengthOffset))
    code = kStorageErrorCorrupt;
  if (code != kStorageOk) {
    NANDClose(&info);
    return code;
  }
  __atomic_store_n(&nandReadWriteInProgress, 1, __ATOMIC_RELEASE);
  m_nReadLength = length;
  m_poDestination = destination;
  int position = kFileHeaderSize + offset;
  m_nReadOffset = position % 512;
  int units = roundUp(m_nReadOffset + (length > 0 ? length : 1), 512);
  m_poReadBuffer = static_cast<uint8_t*>(ourMemAlign2(32, units));
  if (m_poReadBuffer == nullptr) GTFO("No memory to allocate read write buffer");
  result = record(NANDSeek(&info, position - m_nReadOffset, kNANDSeekSet));
  if (result >= 0)
    result = record(NANDReadAsync(&info, m_poReadBuffer, static_cast<uint32_t>(units), nandCallback, &commandBlock));
  if (result >= 0) return kStorageOk;
  m_poDestination = nullptr;
  ourFree(m_poReadBuffer);
  m_poReadBuffer = nullptr;
  NANDClose(&info);
  __atomic_store_n(&nandReadWriteInProgress, 0, __ATOMIC_RELEASE);
  return getFailureCode(result);
}

void CNAND::readDone(int32_t result) {
  int code = kStorageOk;
  if (result < 0) code = getFailureCode(result);
  else if (result < m_nReadOffset + m_nReadLength) code = kStorageErrorCorrupt;
  else if (m_nReadLength > 0) memcpy(m_poDestination, m_poReadBuffer + m_nReadOffset, static_cast<size_t>(m_nReadLength));
  m_poDestination = nullptr;
  ourFree(m_poReadBuffer);
  m_poReadBuffer = nullptr;
  callBackError = code;
  record(NANDClose(&info));
  // Last: the waiting side may use the data and the code as soon as it sees this.
  __atomic_store_n(&nandReadWriteInProgress, 0, __ATOMIC_RELEASE);
}

int CNAND::listFiles(const char* pattern, SConsoleFileInfo* records, int maximum) {
  begin(nullptr);
  char match[kMaxPattern] = "";
  if (pattern) copyText(match, kMaxPattern, pattern, kMaxPattern);
  if (char* star = strrchr(match, '*')) *star = 0;
  uint32_t count = 0;
  int32_t result = record(NANDReadDir("./", nullptr, &count));
  if (result < 0) return getFailureCode(result);
  if (count == 0) return 0;
  if (count > 0x10000) return kStorageErrorDamaged;
  char* names = static_cast<char*>(ourMemAlign2(32, static_cast<int>(count) * kNANDMaxName));
  if (names == nullptr) GTFO("Out of memory");
  result = record(NANDReadDir("./", names, &count));
  if (result < 0) {
    ourFree(names);
    return getFailureCode(result);
  }
  int limit = records ? maximum : kMaxListedWithoutRecords;
  int listed = 0;
  const char* name = names;
  for (uint32_t i = 0; i < count && listed < limit; ++i, name += strlen(name) + 1) {
    uint8_t type = 0;
    if (NANDGetType(name, &type) == kNANDResultOk && type == kNANDTypeDirectory) continue;
    if (strstr(name, match) == nullptr) continue;
    if (records) listRecord(name, records[listed]);
    ++listed;
  }
  ourFree(names);
  return listed;
}

void CNAND::listRecord(const char* name, SConsoleFileInfo& fileInfo) {
  memset(&fileInfo, 0, sizeof(fileInfo));
  copyText(fileInfo.m_szFileName, sizeof(fileInfo.m_szFileName), name, kNANDMaxName);
  NANDFileInfo file;
  if (record(NANDOpen(name, &file, kNANDAccessRead)) < 0) return;
  uint32_t length = 0;
  bool bUsable = readHeaderFrom(file, &length) == kStorageOk;
  record(NANDClose(&file));
  const char* header = reinterpret_cast<const char*>(fileHeader);
  copyText(fileInfo.m_szTitle, sizeof(fileInfo.m_szTitle), header + kSaveTitleOffset, kSaveTitleSize);
  fileInfo.m_nTime = static_cast<int>(getBigEndian32(fileHeader + kSaveTimeOffset));
  if (bUsable) {
    fileInfo.m_nSize = kFileHeaderSize + static_cast<int>(getBigEndian32(fileHeader + kSaveDataLengthOffset));
    copyText(fileInfo.m_szDescription, sizeof(fileInfo.m_szDescription), header + kSaveDescriptionOffset,
             kSaveDescriptionSize);
  } else {
    // The stored length is not to be trusted: the file's own stands in for it.
    fileInfo.m_nSize = length > static_cast<uint32_t>(kMaxSaveDataLength) ? kMaxSaveDataLength : static_cast<int>(length);
    copyText(fileInfo.m_szDescription, sizeof(fileInfo.m_szDescription), kCorruptDescription,
             sizeof(fileInfo.m_szDescription));
  }
}

int32_t CNAND::probeFile(const char* name) {
  begin(name);
  NANDFileInfo file;
  int32_t result = record(NANDOpen(name, &file, kNANDAccessReadWrite));
  if (result >= 0) NANDClose(&file);
  return result;
}

void CNAND::deleteFileQuietly(const char* name) {
  int kept = m_nLastNANDResult;
  changeToHomeDir();
  NANDDelete(name);
  m_nLastNANDResult = kept;
}
