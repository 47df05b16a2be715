/*
 * Stores saves on the console's NAND in stages, so that a write cut short can be completed or
 * discarded later. A new file is written whole into the pending folder, moved into a ready
 * subfolder named after its CRC, checked, and only then put in place of the old one in the home
 * directory. Reads, writes, listings and probes start with begin, which returns to the home
 * directory and deals with leftovers of an interrupted write. They share fileHeader, so each
 * header read overwrites the previous one. Library results pass through record and become storage
 * codes in getFailureCode.
 */
#include "platform/storage/NAND.h"

#include "core/Fatal.h"
#include "core/Heap.h"
#include "platform/Startup.h"
#include "platform/storage/SaveBanner.h"
#include "platform/storage/StorageDevice.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>

CNAND nand;
NANDFileInfo info = {-1, 0};
NANDCommandBlock commandBlock;
// The header last read or being built. Aligned to 32 bytes because the NAND library transfers
// straight into it.
alignas(32) uint8_t fileHeader[kFileHeaderSize];
// 1 from just before an asynchronous read starts until its clean-up is finished. It guards info,
// commandBlock and the read members of nand.
volatile int nandReadWriteInProgress = 0;
// The storage code of the last asynchronous read, to be read once nandReadWriteInProgress is 0
// again.
volatile int callBackError = 0;

namespace {

const uint8_t kFilePermission = 0x34;
const char* const kPendingFolder = "pending";
const char* const kReadyFolder = "ready";
const int kMaxListedWithoutRecords = 127;
// A larger count is taken as damage instead of being multiplied into an allocation size.
const uint32_t kMaxNames = 0x10000;
// Staged files are checked in pieces of this size, so the memory needed does not grow with the
// save. The first piece must be able to hold a whole file header, or the form check would refuse
// every save.
const int kCheckChunkSize = 16384;
const int kMaxPattern = 128;
const char* const kCorruptDescription = "Corrupt File";

// Copies at most sourceSize characters of a text that may lack its terminator into a
// field of destinationSize, cut so that the field ends in a zero.
void copyText(char* destination, int destinationSize, const char* source, int sourceSize) {
  int length = static_cast<int>(strnlen(source, static_cast<size_t>(sourceSize)));
  if (length > destinationSize - 1) length = destinationSize - 1;
  // Clearing the whole field first leaves no old bytes behind the text, which matters where the
  // field is part of a header covered by a CRC.
  memset(destination, 0, static_cast<size_t>(destinationSize));
  memcpy(destination, source, static_cast<size_t>(length));
}

uint32_t timeNow() {
  tm calendar;
  getDateTime(&calendar);
  // The console's clock has no time zone: its calendar time is taken as it stands.
  return static_cast<uint32_t>(timegm(&calendar));
}

// For values from 0 up: 512 stays 512 and 513 becomes 1024 with a unit of 512.
int roundUp(int value, int unit) { return (value + unit - 1) / unit * unit; }

bool bIsBadLength(int length, const void* buffer) {
  // A null buffer is accepted with length 0, so a save may have no data.
  return length < 0 || length > kMaxSaveDataLength || (buffer == nullptr && length > 0);
}

std::string pathIn(const std::string& folder, const char* name) { return folder + "/" + name; }

uint32_t crcOf(const void* data, int size) {
  SConsoleSaveFileCrc crc;
  crc.begin();
  crc.update(data, size);
  crc.end();
  return crc.getCrc();
}

// The name carries the CRC across a restart: eight upper-case hex digits, exactly the form
// bReadStagingFolderName accepts.
std::string stagingFolder(uint32_t crc) {
  char name[16];
  snprintf(name, sizeof(name), "%08X", crc);
  return pathIn(kReadyFolder, name);
}

// The CRC a staging folder's name records; false for a name that records none.
bool bReadStagingFolderName(const char* name, uint32_t* pnCrc) {
  if (strlen(name) != 8) return false;
  uint32_t value = 0;
  for (int i = 0; i < 8; ++i) {
    char c = name[i];
    int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
    if (digit < 0) return false;
    // The first digit ends up highest, so 0000001F gives 31.
    value = value << 4 | static_cast<uint32_t>(digit);
  }
  *pnCrc = value;
  return true;
}

// Whether a staged file of length bytes that starts with the head bytes has the form its
// name asks: a banner's exact size, or a save header whose CRC matches, followed by all
// the data it names (or, when bHeaderAlone, by nothing, as a file created without data).
bool bIsStagedFormSound(const char* name, const uint8_t* head, uint32_t headBytes, uint32_t length,
                        bool bHeaderAlone) {
  // A banner is judged here by its length alone, as no save header is looked for in it.
  if (strcmp(name, kBannerFileName) == 0) return length == static_cast<uint32_t>(kBannerFileSize);
  if (headBytes < static_cast<uint32_t>(kFileHeaderSize) || !bIsSaveHeaderCrcValid(head)) return false;
  uint32_t dataLength = getBigEndian32(head + kSaveDataLengthOffset);
  // Tested while still unsigned, so that a huge stored length cannot turn negative in the cast
  // below.
  if (dataLength > static_cast<uint32_t>(kMaxSaveDataLength)) return false;
  return (bHeaderAlone && length == static_cast<uint32_t>(kFileHeaderSize)) ||
         length == static_cast<uint32_t>(getSaveFileLength(static_cast<int>(dataLength)));
}

// The names in folder one after another, each with its terminator, in a buffer from
// ourMemAlign2 that the caller frees (null when there are none); the library's result, or
// kNANDResultAllocFailed without memory for the names.
int32_t readNames(const char* folder, char** names, uint32_t* count) {
  *names = nullptr;
  *count = 0;
  // The first call passes no buffer and only asks for the count; the second fills a buffer of that
  // many names at their greatest length.
  int32_t result = NANDReadDir(folder, nullptr, count);
  if (result < 0 || *count == 0) return result;
  if (*count > kMaxNames) return kNANDResultCorrupt;
  *names = static_cast<char*>(ourMemAlign2(32, static_cast<int>(*count) * kNANDMaxName));
  if (*names == nullptr) return kNANDResultAllocFailed;
  result = NANDReadDir(folder, *names, count);
  if (result >= 0) return result;
  // Freed here on failure, so the caller has names to free only after a successful result.
  ourFree(*names);
  *names = nullptr;
  return result;
}

}  // namespace

// Sorts library results into storage codes. The first group of errors maps to kStorageOk, so this
// result alone does not prove success: a missing file gives kStorageOk here but
// kStorageErrorUnknown from getFailureCode. An unlisted code ends in GTFO, which must not return
// because no value follows it.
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

// The library takes a plain function, so the result is passed on to the one global object that
// started the read.
void nandCallback(int32_t result, NANDCommandBlock*) { nand.readDone(result); }

CNAND::CNAND()
    : m_nLastNANDResult(0),
      m_nBlocksNeeded(0),
      m_poReadBuffer(nullptr),
      m_nReadLength(0),
      m_nReadOffset(0),
      m_poDestination(nullptr) {}

int32_t CNAND::record(int32_t result) {
  // Only errors are kept. A read of 512 bytes records 0 but still returns 512, so callers can
  // check the byte count of a recorded call.
  m_nLastNANDResult = result < 0 ? result : 0;
  return result;
}

void CNAND::changeToHomeDir() {
  char home[kNANDMaxPath];
  char current[kNANDMaxPath];
  if (NANDGetHomeDir(home) != kNANDResultOk) return;
  // The folder names, file names and "." used here are relative and mean the right place only from
  // the home directory. When the current directory cannot be read, the change is made anyway.
  if (NANDGetCurrentDir(current) != kNANDResultOk || strcmp(home, current) != 0) NANDChangeDir(home);
}

void CNAND::begin(const char* name) {
  // Comes before the repair, which works with relative paths. A null name passes as length 0;
  // callers that need a name test for null afterwards.
  changeToHomeDir();
  int length = name ? static_cast<int>(strlen(name)) : 0;
  if (length >= kMaxNANDPath)
    GTFO("Filename too long %d characters.\nMust be < %d characters.", length, kMaxNANDPath);
  finishInterruptedSaves();
}

void CNAND::finishInterruptedSaves() {
  // Without memory for the names the repair waits for the next operation; nothing is lost
  // meanwhile.
  for (bool bReady : {true, false}) {
    // Files in the ready folder were written completely and are finished; files in the pending
    // folder may be partial and are deleted.
    const char* folder = bReady ? kReadyFolder : kPendingFolder;
    char* names = nullptr;
    uint32_t count = 0;
    if (readNames(folder, &names, &count) < 0) continue;
    const char* name = names;
    // The names lie packed one behind another, so each step skips a name and its terminator.
    for (uint32_t i = 0; i < count; ++i, name += strlen(name) + 1) {
      if (bReady) finishInterruptedSave(name);
      else NANDDelete(pathIn(kPendingFolder, name).c_str());
    }
    ourFree(names);
  }
}

// An entry in the ready folder is either a folder whose name gives the CRC for the files in it, or
// a plain file for which no CRC is known and which is therefore held to stricter rules.
void CNAND::finishInterruptedSave(const char* entry) {
  std::string path = pathIn(kReadyFolder, entry);
  uint8_t type = 0;
  if (NANDGetType(path.c_str(), &type) != kNANDResultOk) return;
  if (type == kNANDTypeFile) {
    finishStagedFile(path.c_str(), entry, nullptr);
    return;
  }
  uint32_t crc = 0;
  char* names = nullptr;
  uint32_t count = 0;
  if (bReadStagingFolderName(entry, &crc) && readNames(path.c_str(), &names, &count) >= 0) {
    const char* name = names;
    for (uint32_t i = 0; i < count; ++i, name += strlen(name) + 1)
      finishStagedFile(pathIn(path, name).c_str(), name, &crc);
    ourFree(names);
  }
  NANDDelete(path.c_str());
}

int CNAND::checkStagedFile(const char* path, const char* name, const uint32_t* pnCrc) {
  NANDFileInfo file;
  int32_t result = record(NANDOpen(path, &file, kNANDAccessRead));
  if (result < 0) return getFailureCode(result);
  uint8_t* chunk = static_cast<uint8_t*>(ourMemAlign2(32, kCheckChunkSize));
  // Lack of memory says nothing about the file, so it yields the unknown error rather than the
  // corrupt one, on which finishStagedFile would delete the file.
  int code = chunk != nullptr ? checkStagedBytes(file, chunk, name, pnCrc) : kStorageErrorUnknown;
  ourFree(chunk);
  NANDClose(&file);
  return code;
}

int CNAND::checkStagedBytes(NANDFileInfo& file, uint8_t* chunk, const char* name, const uint32_t* pnCrc) {
  uint32_t length = 0;
  int32_t result = record(NANDGetLength(&file, &length));
  if (result < 0) return getFailureCode(result);
  SConsoleSaveFileCrc crc;
  crc.begin();
  // The loop body runs at least once, so an empty file meets the form check too and is refused. A
  // 40,000-byte file is read as 16,384, 16,384 and 7,232 bytes.
  uint32_t done = 0;
  do {
    uint32_t part = std::min<uint32_t>(length - done, kCheckChunkSize);
    if (part > 0) {
      result = record(NANDRead(&file, chunk, part));
      if (result < 0) return getFailureCode(result);
      // Fewer bytes than the file's own length promises: the memory did not give them.
      if (static_cast<uint32_t>(result) != part) return kStorageErrorUnknown;
    }
    // A header alone is what createFile stages; only the staging's CRC can tell it from
    // a save cut short.
    if (done == 0 && !bIsStagedFormSound(name, chunk, part, length, pnCrc != nullptr)) return kStorageErrorCorrupt;
    crc.update(chunk, static_cast<int>(part));
    done += part;
  } while (done < length);
  crc.end();
  // Without a CRC from the folder name, the form check of the first piece has to be enough.
  return pnCrc == nullptr || crc.getCrc() == *pnCrc ? kStorageOk : kStorageErrorCorrupt;
}

int CNAND::finishStagedFile(const char* path, const char* name, const uint32_t* pnCrc) {
  int code = checkStagedFile(path, name, pnCrc);
  uint8_t type = 0;
  // Unproved by a CRC, the file may not cost a save that is there.
  if (code == kStorageOk && pnCrc == nullptr && NANDGetType(name, &type) == kNANDResultOk) code = kStorageErrorCorrupt;
  // Only this code costs the staged file. It stands for contents that fail a check, for a save
  // that must not be replaced without proof, and for the library's own ECC and authentication
  // errors.
  if (code == kStorageErrorCorrupt) {
    NANDDelete(path);
    return kStorageErrorDamaged;
  }
  if (code != kStorageOk) return code;
  // The old save is removed only now that the staged copy has been checked, which frees its name
  // for the move. Having no old save is no failure.
  int32_t result = record(NANDDelete(name));
  if (result < 0 && result != kNANDResultNoExists) return getFailureCode(result);
  // The move keeps the file's name and puts it in the current directory, which must still be the
  // home directory.
  return getFailureCode(record(NANDMove(path, ".")));
}

int CNAND::readHeaderFrom(NANDFileInfo& file, uint32_t* pnLength) {
  // Cleared first, so a failed read cannot leave another file's header behind. When the header is
  // read but judged corrupt its bytes stay, and writeFile and listRecord still use them.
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

// Asks whether the blocks and entries fit and turns a refusal into a library error for
// m_nLastNANDResult. Blocks are tested before files, so a shortage of both is reported as one of
// space. m_nBlocksNeeded then holds the whole request, not the shortfall.
bool CNAND::bCheckRoom(int fsBlocks, int files) {
  uint32_t answer = 0;
  int32_t result = NANDCheck(static_cast<uint32_t>(fsBlocks), static_cast<uint32_t>(files), &answer);
  if (result == kNANDResultOk && answer == 0) {
    record(kNANDResultOk);
    m_nBlocksNeeded = 0;
    return true;
  }
  if (result == kNANDResultOk && (answer & (kNANDCheckHomeBlocks | kNANDCheckSystemBlocks)) != 0)
    result = kNANDResultMaxBlocks;
  else if (result == kNANDResultOk && (answer & (kNANDCheckHomeFiles | kNANDCheckSystemFiles)) != 0)
    result = kNANDResultMaxFiles;
  record(result);
  m_nBlocksNeeded = fsBlocks;
  return false;
}

int CNAND::checkRoomForStaging(int fsBlocks, int files) {
  // The staged file waits in a folder of its own.
  ++files;
  for (const char* folder : {kPendingFolder, kReadyFolder}) {
    // Staging folders that do not exist yet need entries as well: one file on a fresh system asks
    // for 1 + 1 + 2 = 4.
    uint8_t type = 0;
    if (NANDGetType(folder, &type) != kNANDResultOk) ++files;
  }
  if (bCheckRoom(fsBlocks, files)) return kStorageOk;
  // A failure that maps to kStorageOk must not pass for enough room, so it is reported as a lack
  // of space.
  int code = checkNandErrors(m_nLastNANDResult);
  return code != kStorageOk ? code : kStorageErrorNoSpace;
}

int CNAND::checkRoomForFile(int fileBytes) { return checkRoomForStaging(bytes2FSBlocks(fileBytes), 1); }

int CNAND::checkRoomForSave(const char* name, int dataLength, bool bWithBanner) {
  begin(name);
  if (name == nullptr || dataLength < 0 || dataLength > kMaxSaveDataLength) return kStorageErrorUnknown;
  int blocks = bytes2FSBlocks(getSaveFileLength(dataLength));
  if (!bWithBanner) return checkRoomForStaging(blocks, 1);
  // The banner comes after the old file has made way for the new one.
  int oldBlocks = 0;
  NANDFileInfo file;
  // Opened only to learn how many blocks the old save will give back; if it cannot be opened, it
  // counts as absent.
  bool bOld = NANDOpen(name, &file, kNANDAccessRead) >= 0;
  if (bOld) {
    uint32_t length = 0;
    if (NANDGetLength(&file, &length) >= 0)
      oldBlocks = bytes2FSBlocks(static_cast<int>(std::min<uint32_t>(length, kMaxSaveDataLength)));
    NANDClose(&file);
  }
  // The larger of two peaks: the new save beside the old one, then the banner once the old one is
  // gone. With 10 blocks for the save and 3 for the banner, an old save of 10 gives max(10, 3) =
  // 10, and no old save gives 13. An old save also gives back its entry, so one file is asked for
  // instead of two.
  return checkRoomForStaging(std::max(blocks, blocks - oldBlocks + bytes2FSBlocks(kBannerFileSize)), bOld ? 1 : 2);
}

int CNAND::writeNewFile(const char* path, const void* buffer, int size) {
  // Expects the path to be unused; begin has emptied the pending folder before a write gets here.
  int32_t result = record(NANDCreate(path, kFilePermission, 0));
  if (result < 0) return getFailureCode(result);
  NANDFileInfo file;
  result = record(NANDOpen(path, &file, kNANDAccessReadWrite));
  if (result >= 0) {
    result = record(NANDWrite(&file, buffer, static_cast<uint32_t>(size)));
    // A write that stored fewer bytes than asked is a failure, whatever it answered.
    if (result >= 0 && result != size) result = record(kNANDResultCorrupt);
    // The close commits the file: only a file it has committed is ever moved on.
    int32_t closed = NANDClose(&file);
    // The result of the close counts only after a good write, so the first failure is the one
    // kept.
    if (result >= 0) result = record(closed);
  }
  if (result >= 0) return kStorageOk;
  int code = getFailureCode(result);
  // Removes the partial file, so that it takes up no room until the next operation.
  NANDDelete(path);
  return code;
}

int CNAND::storeFile(const char* name, const void* buffer, int size) {
  for (const char* folder : {kPendingFolder, kReadyFolder}) {
    int32_t result = record(NANDCreateDir(folder, kFilePermission, 0));
    // Folders left from earlier saves are reused, so their existence is no failure.
    if (result < 0 && result != kNANDResultExists) return getFailureCode(result);
  }
  std::string pending = pathIn(kPendingFolder, name);
  int code = writeNewFile(pending.c_str(), buffer, size);
  if (code != kStorageOk) return code;
  // Taken over the whole file, header included, just as checkStagedBytes will compute it from the
  // stored bytes.
  uint32_t crc = crcOf(buffer, size);
  std::string folder = stagingFolder(crc);
  int32_t result = record(NANDCreateDir(folder.c_str(), kFilePermission, 0));
  // The move is the turning point. Before it an interruption leaves a pending file that will be
  // discarded; after it, a ready file whose folder name can prove it complete.
  if (result >= 0 || result == kNANDResultExists) result = record(NANDMove(pending.c_str(), folder.c_str()));
  if (result < 0) {
    NANDDelete(pending.c_str());
    NANDDelete(folder.c_str());
    return getFailureCode(result);
  }
  // From here the new file counts: an interruption is finished by the next operation.
  code = finishStagedFile(pathIn(folder, name).c_str(), name, &crc);
  NANDDelete(folder.c_str());
  return code;
}

// Puts the header and the data into one buffer so that they are stored as a single file. The
// header is taken from fileHeader, which must be complete and sealed before the call.
int CNAND::storeSave(const char* name, const void* data, int length) {
  int size = getSaveFileLength(length);
  uint8_t* buffer = static_cast<uint8_t*>(ourMemAlign2(32, size));
  if (buffer == nullptr) GTFO("Out of memory trying to allocate %d-byte buffer to save %s\n", size, name);
  // Gives any bytes behind the data a fixed value, so they do not carry old memory into the file
  // and its CRC.
  memset(buffer, 0, static_cast<size_t>(size));
  memcpy(buffer, fileHeader, kFileHeaderSize);
  if (length > 0) memcpy(buffer + kFileHeaderSize, data, static_cast<size_t>(length));
  int code = storeFile(name, buffer, size);
  ourFree(buffer);
  return code;
}

int CNAND::createFile(const SConsoleFileInfo& fileInfo, const SConsoleFileIcon& icon) {
  return createFile(fileInfo, icon, nullptr);
}

int CNAND::createFile(const SConsoleFileInfo& fileInfo, const SConsoleFileIcon& icon, const void* data) {
  // One byte longer than the field, so a file name that fills it without a terminator is kept
  // whole.
  char name[sizeof(fileInfo.m_szFileName) + 1];
  copyText(name, sizeof(name), fileInfo.m_szFileName, sizeof(fileInfo.m_szFileName));
  begin(name);
  if (bIsBadLength(fileInfo.m_nSize, &icon)) return kStorageErrorUnknown;
  int code = checkRoomForFile(getSaveFileLength(fileInfo.m_nSize));
  if (code != kStorageOk) return code;
  // A file already there holds a save: it is never replaced by an empty one.
  uint8_t type = 0;
  // For an existing file, data goes through writeFile, which keeps the titles and icon of a valid
  // header; without data the file is left as it is and the call succeeds.
  if (record(NANDGetType(name, &type)) == kNANDResultOk)
    return data != nullptr ? writeFile(name, data, fileInfo.m_nSize) : kStorageOk;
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
  // Sealed after the last field is set, since a later change would make the header fail its CRC
  // check.
  sealSaveHeader(fileHeader);
  if (data != nullptr) return storeSave(name, data, fileInfo.m_nSize);
  // Stores the header alone although it names a data length; a staging folder's CRC lets the check
  // accept this form.
  return storeFile(name, fileHeader, kFileHeaderSize);
}

int CNAND::writeFile(const char* name, const void* data, int length) {
  begin(name);
  if (name == nullptr || bIsBadLength(length, data)) return kStorageErrorUnknown;
  // Only a header whose CRC proves it is kept (the file it heads may still lack its data,
  // as one just created does); anything else starts empty.
  if (readHeader(name) != kStorageOk && !bIsSaveHeaderCrcValid(fileHeader)) memset(fileHeader, 0, sizeof(fileHeader));
  // Clears the header from the CRC field to its end, then fills in the new length and time before
  // sealing it again.
  memset(fileHeader + kSaveCrcOffset, 0, sizeof(fileHeader) - kSaveCrcOffset);
  putBigEndian32(fileHeader + kSaveDataLengthOffset, static_cast<uint32_t>(length));
  putBigEndian32(fileHeader + kSaveTimeOffset, timeNow());
  sealSaveHeader(fileHeader);
  int code = checkRoomForFile(getSaveFileLength(length));
  if (code != kStorageOk) return code;
  return storeSave(name, data, length);
}

int CNAND::readFile(const char* name, void* destination, int length) {
  begin(name);
  if (name == nullptr || bIsBadLength(length, destination)) return kStorageErrorUnknown;
  NANDFileInfo file;
  // Reading asks for no more: a save the host will not let change still loads.
  int32_t result = record(NANDOpen(name, &file, kNANDAccessRead));
  if (result < 0) return getFailureCode(result);
  int code = readHeaderFrom(file, nullptr);
  // Asking for less than the stored length is allowed; asking for more is treated as a corrupt
  // save. The cast is sound because negative lengths were refused above.
  if (code == kStorageOk && static_cast<uint32_t>(length) > getBigEndian32(fileHeader + kSaveDataLengthOffset))
    code = kStorageErrorCorrupt;
  if (code != kStorageOk) {
    NANDClose(&file);
    return code;
  }
  // Reads go in units of 512 bytes: 600 bytes ask for 1024, and length 0 still reads one unit. The
  // larger read goes to a buffer of its own, so the destination receives only length bytes.
  int rounded = roundUp(length > 0 ? length : 1, 512);
  uint8_t* buffer = static_cast<uint8_t*>(ourMemAlign2(32, rounded));
  if (buffer == nullptr) GTFO("Out of memory allocating read buffer");
  result = record(NANDSeek(&file, kFileHeaderSize, kNANDSeekSet));
  if (result >= 0) result = record(NANDRead(&file, buffer, static_cast<uint32_t>(rounded)));
  if (result < 0) code = getFailureCode(result);
  else if (result < length) code = kStorageErrorCorrupt;
  else memcpy(destination, buffer, static_cast<size_t>(length));
  ourFree(buffer);
  // A failed close is reported only when the read itself went well, so it does not hide an earlier
  // error.
  int32_t closed = record(NANDClose(&file));
  if (code == kStorageOk) code = getFailureCode(closed);
  return code;
}

// Opens the file and checks its header at once, then leaves the data to a background read.
// kStorageOk means only that the read has started: destination must stay valid until
// nandReadWriteInProgress is 0, and callBackError then holds the outcome.
int CNAND::readFileAsync(const char* name, void* destination, int offset, int length) {
  begin(name);
  if (name == nullptr || offset < 0 || offset > kMaxSaveDataLength || bIsBadLength(length, destination))
    return kStorageErrorUnknown;
  // One read at a time: the running one owns the file record and the buffer.
  if (__atomic_load_n(&nandReadWriteInProgress, __ATOMIC_ACQUIRE)) return kStorageErrorBusy;
  int32_t result = record(NANDOpen(name, &info, kNANDAccessRead));
  if (result < 0) return getFailureCode(result);
  int code = readHeaderFrom(info, nullptr);
  if (code == kStorageOk &&
      static_cast<uint32_t>(offset) + length > getBigEndian32(fileHeader + kSaveDataLengthOffset))
    code = kStorageErrorCorrupt;
  if (code != kStorageOk) {
    NANDClose(&info);
    return code;
  }
  // Set before the read starts, because the callback may run and clear it before NANDReadAsync
  // returns.
  __atomic_store_n(&nandReadWriteInProgress, 1, __ATOMIC_RELEASE);
  m_nReadLength = length;
  m_poDestination = destination;
  int position = kFileHeaderSize + offset;
  // The read starts at the 512-byte boundary at or below the wanted position. For position 1000
  // and length 100 it seeks to 512, skips 488 bytes and reads roundUp(588, 512) = 1024.
  m_nReadOffset = position % 512;
  int units = roundUp(m_nReadOffset + (length > 0 ? length : 1), 512);
  m_poReadBuffer = static_cast<uint8_t*>(ourMemAlign2(32, units));
  if (m_poReadBuffer == nullptr) GTFO("No memory to allocate read write buffer");
  result = record(NANDSeek(&info, position - m_nReadOffset, kNANDSeekSet));
  if (result >= 0) {
    // A read that started belongs to its callback, which may be running already and
    // records what follows: only a read that did not start is recorded here.
    result = NANDReadAsync(&info, m_poReadBuffer, static_cast<uint32_t>(units), nandCallback, &commandBlock);
    if (result >= 0) return kStorageOk;
    record(result);
  }
  // No callback follows a read that did not start, so everything it would release is released
  // here, the flag last.
  m_poDestination = nullptr;
  ourFree(m_poReadBuffer);
  m_poReadBuffer = nullptr;
  NANDClose(&info);
  __atomic_store_n(&nandReadWriteInProgress, 0, __ATOMIC_RELEASE);
  return getFailureCode(result);
}

// Ends the read that readFileAsync started: copies the wanted part out, frees the buffer, closes
// the file and publishes the code. In the example of 488 skipped and 100 wanted bytes, at least
// 588 must have arrived; the end of the file may cut the read short beyond that.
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
  // Only the text before the last star counts, and it may stand anywhere in a name: "save*" also
  // lists "mysave". A null pattern leaves an empty text, which matches every name.
  if (char* star = strrchr(match, '*')) *star = 0;
  char* names = nullptr;
  uint32_t count = 0;
  int32_t result = record(readNames("./", &names, &count));
  if (result == kNANDResultAllocFailed) GTFO("Out of memory");
  if (result < 0) return getFailureCode(result);
  // Without records the call only counts, up to a fixed limit. Either way the result is the number
  // listed or a storage error code.
  int limit = records ? maximum : kMaxListedWithoutRecords;
  int listed = 0;
  const char* name = names;
  for (uint32_t i = 0; i < count && listed < limit; ++i, name += strlen(name) + 1) {
    uint8_t type = 0;
    // Leaves out directories, among them the two staging folders.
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
  // A file that cannot be opened is still listed, with its name and zeros in the other fields.
  if (record(NANDOpen(name, &file, kNANDAccessRead)) < 0) return;
  uint32_t length = 0;
  bool bUsable = readHeaderFrom(file, &length) == kStorageOk;
  record(NANDClose(&file));
  const char* header = reinterpret_cast<const char*>(fileHeader);
  // Title and time are taken even from a header that fails its checks, so a damaged save can still
  // be recognized in the list.
  copyText(fileInfo.m_szTitle, sizeof(fileInfo.m_szTitle), header + kSaveTitleOffset, kSaveTitleSize);
  fileInfo.m_nTime = static_cast<int>(getBigEndian32(fileHeader + kSaveTimeOffset));
  if (bUsable) {
    // Header plus the data length it names, which can differ from the length of the file itself.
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

// Returns the library's own result instead of a storage code, so the caller can tell a missing
// file from other failures. It asks for write access, so a file that can only be read fails here
// while readFile may still load it.
int32_t CNAND::probeFile(const char* name) {
  begin(name);
  NANDFileInfo file;
  int32_t result = record(NANDOpen(name, &file, kNANDAccessReadWrite));
  if (result >= 0) NANDClose(&file);
  return result;
}

// Goes round begin, so neither the repair nor the name length check runs. The outcome of the
// deletion is not reported, and m_nLastNANDResult still describes the operation before it.
void CNAND::deleteFileQuietly(const char* name) {
  int kept = m_nLastNANDResult;
  changeToHomeDir();
  NANDDelete(name);
  m_nLastNANDResult = kept;
}
