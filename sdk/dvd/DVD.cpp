#include "sdk/dvd/DVD.h"
#include "sdk/dvd/DVDHost.h"

#include <atomic>

namespace {

std::atomic<int32_t> s_driveStatus{kDVDStateIdle};

}  // namespace

void DVDInit() {}

int DVDCheckDiskAsync(DVDCommandBlock* block, DVDCBCallback callback) {
  // The host disc is a directory that cannot be taken out: the answer is always "in".
  block->state = 0;
  block->callback = callback;
  if (callback) callback(1, block);
  return 1;
}

int32_t DVDGetDriveStatus() { return s_driveStatus.load(); }

void DVDHostSetDriveStatus(int32_t status) { s_driveStatus.store(status); }
