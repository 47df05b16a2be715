// The storage-device calls the save game makes, in a shape that does not depend on the
// console: one device (the flash memory), sizes in blocks, synchronous saves, loads that
// may run in the background, and the texts of the error codes.
#pragma once

#include "platform/storage/NAND.h"

const int kMaxStorageDevices = 4;
const int kFSBlockSize = 16384;        // the file system's blocks
const int kUserBlockSize = 131072;     // the blocks the data management screen shows
const int kStorageMessageSize = 384;

struct SStorageDevice {
  int m_nDeviceId;
};

extern int gStorageDeviceCount;
extern SStorageDevice gStorageDeviceList[kMaxStorageDevices];

// One device, always there: the count becomes 1 and the first record device 0. Returns 0.
int pollStorageDevices(bool bForce);
// The flash space a save of dataSize bytes takes, in bytes (whole file-system blocks).
int getStorageDeviceFileSize(int device, int dataSize, const SConsoleFileIcon& icon);
// Bytes rounded up to blocks; a count of 0 or less is 0 blocks.
int bytes2FSBlocks(int bytes);
int bytes2UserBlocks(int bytes);
bool bCanCreateFileInBlocks(int fsBlocks, int files);
// True when the file opens, and when it fails to open with a result that has an error
// code (so the caller meets the error); false when it is missing.
bool doesStorageDeviceFileExist(const char* name);
// Creates the save file when it is missing (a record without a name gets a random one),
// with the data (record's size bytes) when there is any, else writes the data into the
// file there; then makes the banner when there was none. With data, the room for all of
// it is checked before anything is written. Returns 0 or an error code; a file or banner
// made by a failed call is removed.
int createStorageDeviceFileBegin(int device, SConsoleFileInfo& fileInfo, const SConsoleFileIcon& icon,
                                 const void* data);
// Offset 0: reads at once and returns the result (which storageDeviceFileProcess then
// reports). Any other offset: starts a background read.
int loadStorageDeviceFileBegin(int device, const char* name, void* destination, int offset, int length);
// 0 while a read runs (0 also stored through pnProgress); then the error code, or 1.
int storageDeviceFileProcess(int* pnProgress);
// The text to show for an error code, given the bytes the save needs; valid until the
// next call. For no room it names at least the blocks the last refused room check needed.
const char* getStorageDeviceErrorMessageString(int code, int bytesNeeded);
int nGetLastNANDErrorCode();
bool createBannerFile(bool bAnew);
// A name from pattern with each '?' a random character, unlike every name in the home
// directory (up to 100 tries). output holds at least 32 bytes.
void generateRandomName(int device, const char* pattern, char* output);
