// Host stand-in for the console's disc library: the disc is a host directory.
#pragma once

#include <cstdint>

struct DVDCommandBlock;
typedef void (*DVDCBCallback)(int32_t result, DVDCommandBlock* block);

struct DVDCommandBlock {
  volatile int32_t state;
  DVDCBCallback callback;
  void* userData;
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
