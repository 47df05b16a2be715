// Host stand-in for the console's disc library: the disc is a host directory.
//
// Paths are relative to the disc root, with either slash and in any letter case. A path
// that would leave the root (a ".." component, a leading separator, a drive letter) is
// refused: it has no entry number. Reads run on a worker thread, in 32-byte units into
// 32-byte-aligned memory; bytes past the end of the file read as zero.
#pragma once

#include <cstdint>

struct DVDCommandBlock;
typedef void (*DVDCBCallback)(int32_t result, DVDCommandBlock* block);

struct DVDCommandBlock {
  volatile int32_t state;
  DVDCBCallback callback;
  void* userData;
};

struct DVDFileInfo;
// Called on the worker thread when a read ends: the bytes read, or a negative error.
typedef void (*DVDCallback)(int32_t result, DVDFileInfo* fileInfo);

struct DVDFileInfo {
  DVDCommandBlock cb;   // first, as the console has it: the block's address is the record's
  uint32_t startAddr;   // where the file starts on the disc (its entry number here)
  uint32_t length;      // the file's length in bytes
  DVDCallback callback;
  int32_t hostEntry;    // the open entry, -1 when closed
};

void DVDInit();
// Asks whether the disc is in; the callback receives 1 when it is.
int DVDCheckDiskAsync(DVDCommandBlock* block, DVDCBCallback callback);

// States of the drive, as DVDGetDriveStatus answers them.
enum : int32_t {
  kDVDStateFatalError = -1,
  kDVDStateIdle = 0,
  kDVDStateBusy = 1,
  kDVDStateNoDisk = 4,
  kDVDStateWrongDisk = 6,
  kDVDStateRetry = 11,
};
int32_t DVDGetDriveStatus();

// States of one request, as DVDGetCommandBlockStatus answers them.
enum : int32_t {
  kDVDCommandEnd = 0,        // done (its callback may not have run yet)
  kDVDCommandBusy = 1,
  kDVDCommandWaiting = 2,
  kDVDCommandCoverClosed = 3,
  kDVDCommandNoDisk = 4,
  kDVDCommandCoverOpen = 5,
  kDVDCommandWrongDisk = 6,
  kDVDCommandMotorStopped = 7,
  kDVDCommandPaused = 8,
  kDVDCommandIgnored = 9,
  kDVDCommandCanceled = 10,
  kDVDCommandRetry = 11,
  kDVDCommandFatalError = -1,
};
int32_t DVDGetCommandBlockStatus(const DVDCommandBlock* block);

// Negative read results.
enum : int32_t { kDVDResultFatalError = -1, kDVDResultCanceled = -3 };

// The entry number of a file, or -1 when there is none (missing, a directory, refused).
int32_t DVDConvertPathToEntrynum(const char* path);
// Open a file by entry number or by path into a caller's record; nonzero on success.
int DVDFastOpen(int32_t entryNum, DVDFileInfo* fileInfo);
int DVDOpen(const char* path, DVDFileInfo* fileInfo);
// Closes the record. A read of it still waiting is cancelled without its callback; one
// under way is waited for.
int DVDClose(DVDFileInfo* fileInfo);
inline uint32_t DVDGetLength(const DVDFileInfo* fileInfo) { return fileInfo->length; }

// Queues a read of length bytes at offset of the file into address, with a priority
// (0 highest .. 3); nonzero when accepted. Refused, as on the console: a closed record,
// an address not 32-byte aligned, a length that is not a positive multiple of 32, an
// offset that is not a multiple of 4, or a range past the file's length rounded up to 32.
int DVDReadAsyncPrio(DVDFileInfo* fileInfo, void* address, int32_t length, int32_t offset,
                     DVDCallback callback, int32_t priority);
// Drops every read still waiting in the queue; each ends cancelled (its callback gets
// kDVDResultCanceled).
void DVDDumpWaitingQueue();
