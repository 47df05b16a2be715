// The save game's files in the console's flash memory: each save file is a header (see
// SaveFileHeader.h) in front of the saved data, in the game's home directory.
//
// Every operation first makes the home directory current. A name must be shorter than 64
// characters (a longer one is fatal). Operations return 0 or an error code of the save
// game's (checkNandErrors, below); no two may overlap, since they share one header buffer
// and one read.
//
// A save is never written over the file it replaces: the new file is written whole in
// the folder "pending" below the home directory and closed (which commits it to the
// memory), then moved into a folder below "ready" named by the CRC of its bytes (eight
// upper-case hexadecimal digits). That move is the point after which the new file counts.
// Before it takes the old file's place it is read back and checked: a banner must have
// its exact size, a save a header whose CRC matches and a length that is what the header
// promises, and the whole file the CRC its folder names. A file that fails is deleted and
// the old one stays. The first operation after an interruption finishes the work the same
// way: a staged file that passes replaces its old file, one that fails is deleted, a file
// in "pending" is dropped. A file straight in "ready" (no CRC recorded) only takes a place
// no file holds. So whatever happens, the old save or the whole new one is there.
#pragma once

#include "platform/storage/SaveFileHeader.h"
#include "sdk/nand/NAND.h"

#include <cstdint>

// The save game's error codes.
enum {
  kStorageOk = 0,
  kStorageErrorUnknown = -1,      // a failure the table below gives no code of its own
  kStorageErrorNoSpace = -3,
  kStorageErrorBusy = -6,
  kStorageErrorCorrupt = -7,
  kStorageErrorDamaged = -8,
  kStorageErrorTooManyFiles = -11,
};

const int kMaxNANDPath = 64;
const int kFileIconSize = 2048;

// Names and describes one save file.
struct SConsoleFileInfo {
  char m_szFileName[32];
  char m_szDescription[128];
  char m_szTitle[32];
  char m_szSecondTitle[32];
  uint8_t m_abExtra[4];  // cleared in a listing, otherwise left alone
  int m_nSize;           // creating: the data length; in a listing: header plus data
  int m_nTime;           // seconds
};

// The icon given when a save file is created; its bytes go into the header.
struct SConsoleFileIcon {
  uint8_t m_abData[kFileIconSize];

  SConsoleFileIcon() {}
  ~SConsoleFileIcon() {}
  void freeMemory() {}
};

// A NAND library result as a save-game code: 0 for success and for the results the save
// game takes as nothing to report (a missing file among them), a code otherwise. A result
// outside the library's set is fatal ("Unknown NAND error code %d\n").
int checkNandErrors(int32_t result);
// A failed call's code: like checkNandErrors, but never 0 for a failure.
int getFailureCode(int32_t result);

class CNAND {
 public:
  CNAND();
  virtual ~CNAND() {}

  // Creates the file with a header from the record (size is the data length) and the
  // icon, and no data yet. An existing file of that name is left untouched (0).
  virtual int createFile(const SConsoleFileInfo& info, const SConsoleFileIcon& icon);
  // The same with the record's size bytes of data, written with the header in one step:
  // no file holding a header alone is ever in place. An existing file keeps its header
  // and gets the data (writeFile).
  virtual int createFile(const SConsoleFileInfo& info, const SConsoleFileIcon& icon, const void* data);
  // Writes length bytes of data behind the file's header. A file with a valid header keeps
  // its title, description and icon; the time and CRC are renewed. The room is checked
  // before anything is written.
  virtual int writeFile(const char* name, const void* data, int length);
  // Reads the first length bytes of the file's data; kStorageErrorCorrupt when the header
  // is not valid or the file does not hold that much data.
  virtual int readFile(const char* name, void* destination, int length);
  // Starts reading length bytes of the data from offset; 0 when under way (see
  // storageDeviceFileProcess), kStorageErrorCorrupt for a file that cannot serve them,
  // kStorageErrorBusy while another read runs.
  virtual int readFileAsync(const char* name, void* destination, int offset, int length);
  // Lists the files whose names contain pattern (cut at its last '*'; empty or null
  // matches all) into up to maximum records (127 names counted when records is null).
  // Folders are not listed. A file whose header is not valid is described "Corrupt File".
  // Returns the number listed or an error code.
  virtual int listFiles(const char* pattern, SConsoleFileInfo* records, int maximum);
  // Makes "banner.bin" (anew when bAnew); true when it is there afterwards.
  virtual bool createBanner(bool bAnew);

  // Whether fsBlocks blocks and files files more fit; when not, the last NAND result
  // becomes -9 (blocks), -11 (files) or the check's own failure, and nGetBlocksNeeded
  // fsBlocks.
  virtual bool bCheckRoom(int fsBlocks, int files);
  // 0 when a save of dataLength bytes under name fits, everything it writes counted before
  // any of it is written: the new file beside the old one it replaces (with the staging
  // folders), then, when bWithBanner, the banner once the old file has gone. Else the
  // error code (-3 or -11, or the check's own failure).
  virtual int checkRoomForSave(const char* name, int dataLength, bool bWithBanner);
  // Opens the file for reading and writing and closes it again: the open's result.
  virtual int32_t probeFile(const char* name);
  // Deletes the file; a missing one is not a failure. The last NAND result is kept.
  virtual void deleteFileQuietly(const char* name);

  int nGetLastNANDResult() const { return m_nLastNANDResult; }
  // The file-system blocks the last room check found missing room for; 0 after one that
  // passed.
  int nGetBlocksNeeded() const { return m_nBlocksNeeded; }

  // The asynchronous read's completion (the library's thread).
  void readDone(int32_t result);

 private:
  // The home directory made current, the name's length checked, interrupted saves done.
  void begin(const char* name);
  void changeToHomeDir();
  void finishInterruptedSaves();
  // Finishes what an interruption left under "ready": a staged file, or a folder of them.
  void finishInterruptedSave(const char* entry);
  // Checks the staged file at path (see the top of this file; pnCrc is the CRC its folder
  // names, null when none was recorded): 0 when it may take the place of name,
  // kStorageErrorCorrupt when it may not, another code when it could not be read.
  int checkStagedFile(const char* path, const char* name, const uint32_t* pnCrc);
  int checkStagedBytes(NANDFileInfo& file, uint8_t* chunk, const char* name, const uint32_t* pnCrc);
  // Puts the staged file in the place of name when the check passes; one that fails is
  // deleted (kStorageErrorDamaged), one that could not be read stays for the next
  // operation.
  int finishStagedFile(const char* path, const char* name, const uint32_t* pnCrc);
  // Fills fileHeader from the start of an open file; 0 when the header is usable, else an
  // error code. The file's length goes to *pnLength when it could be had.
  int readHeaderFrom(NANDFileInfo& file, uint32_t* pnLength);
  // The same for a file by name (opened for reading and writing, then closed).
  int readHeader(const char* name);
  void listRecord(const char* name, SConsoleFileInfo& fileInfo);
  // 0 when a file of fileBytes fits beside everything there now, else an error code.
  int checkRoomForFile(int fileBytes);
  // 0 when fsBlocks blocks and files staged files fit, with the folders staging needs.
  int checkRoomForStaging(int fsBlocks, int files);
  // Writes the file whole through "pending" and "ready" into its place.
  int storeFile(const char* name, const void* buffer, int size);
  // Stores the header in fileHeader and length bytes of data as one save file.
  int storeSave(const char* name, const void* data, int length);
  int writeNewFile(const char* path, const void* buffer, int size);
  int32_t record(int32_t result);

  int m_nLastNANDResult;
  int m_nBlocksNeeded;
  uint8_t* m_poReadBuffer;
  int m_nReadLength;
  int m_nReadOffset;
  void* m_poDestination;
};

extern CNAND nand;

// Shared by every operation; one at a time.
extern NANDFileInfo info;
extern NANDCommandBlock commandBlock;
extern uint8_t fileHeader[kFileHeaderSize];
// 1 while an asynchronous read runs.
extern volatile int nandReadWriteInProgress;
// The code of the last completed read.
extern volatile int callBackError;

void nandCallback(int32_t result, NANDCommandBlock* block);
