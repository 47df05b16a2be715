#include "platform/AsyncIO.h"

#include "core/Fatal.h"
#include "core/Heap.h"
#include "io/FileInfo.h"
#include "platform/FatalScreen.h"
#include "platform/Startup.h"
#include "sdk/dvd/DVD.h"
#include "sdk/os/OS.h"

#include <cstring>

namespace {

enum ESlotState { kSlotFree = 0, kSlotReading = 1, kSlotComplete = 3, kSlotFailed = -1 };

const int kReadPriority = 2;
// A read issued again after every disc change would never end on a disc that keeps
// being swapped: after this many it fails.
const int kMaxReissues = 4;
// Command states that are neither done nor an error the handler knows make the poll look
// again; after this many looks it answers "busy" and the caller polls on the next frame.
const int kMaxStatusLooks = 64;

struct SLoadSlot {
  volatile int32_t state;
  DVDFileInfo file;
  char physicalName[kFileNameSize];  // as the file's information holds it
  int offset;
  int32_t entryNum;
  int discOffset;
  int count;
  int readLength;
  int lead;
  unsigned char* readBuffer;
  void* destination;
  int reissues;
};

SLoadSlot loadList[kAsyncLoadSlots];
// Taking and freeing slots happens on the main and the loading thread.
OSMutex s_slotLock;
bool s_slotLockReady = false;

void lockSlots() {
  if (!s_slotLockReady) {
    OSInitMutex(&s_slotLock);
    s_slotLockReady = true;
  }
  OSLockMutex(&s_slotLock);
}

int32_t stateOf(const SLoadSlot& slot) { return __atomic_load_n(&slot.state, __ATOMIC_ACQUIRE); }
void setState(SLoadSlot& slot, int32_t state) { __atomic_store_n(&slot.state, state, __ATOMIC_RELEASE); }

bool validHandle(int handle) { return handle > 0 && handle < kAsyncLoadSlots; }

void freeBounceBuffer(SLoadSlot& slot) {
  if (slot.readBuffer && slot.readBuffer != slot.destination) ourFree(slot.readBuffer);
  slot.readBuffer = nullptr;
}

// Closes the file and frees the slot. Closing waits for a read under way, so no
// completion touches the slot afterwards.
void releaseSlot(SLoadSlot& slot) {
  DVDClose(&slot.file);
  freeBounceBuffer(slot);
  setState(slot, kSlotFree);
}

bool issueRead(SLoadSlot& slot) {
  return DVDReadAsyncPrio(&slot.file, slot.readBuffer, slot.readLength, slot.discOffset, asyncCallback,
                          kReadPriority) != 0;
}

void reissue(SLoadSlot& slot) {
  DVDClose(&slot.file);
  if (++slot.reissues > kMaxReissues) {
    setState(slot, kSlotFailed);
    return;
  }
  setState(slot, kSlotReading);
  if (!DVDFastOpen(slot.entryNum, &slot.file) || !issueRead(slot)) {
    DVDClose(&slot.file);
    freeBounceBuffer(slot);
    setState(slot, kSlotFree);
  }
}

int32_t roundUp32(int64_t value) { return static_cast<int32_t>((value + 31) & ~int64_t(31)); }

}  // namespace

void initAsyncIO() {
  lockSlots();
  for (SLoadSlot& slot : loadList) {
    setState(slot, kSlotFree);
    slot.readBuffer = nullptr;
    slot.destination = nullptr;
    slot.file.hostEntry = -1;
  }
  OSUnlockMutex(&s_slotLock);
}

void killAsyncIO() {
  lockSlots();
  for (int i = 1; i < kAsyncLoadSlots; ++i)
    if (stateOf(loadList[i]) != kSlotFree) releaseSlot(loadList[i]);
  OSUnlockMutex(&s_slotLock);
}

int asyncLoadBegin(const SFileInfo& info, int offset, int count, void* destination) {
  if (info.physical.entryNum == -1) return 0;
  if (offset < 0 || count <= 0 || !destination || info.offset < 0 || offset > info.size - count) return 0;
  lockSlots();
  int handle = 0;
  for (int i = 1; i < kAsyncLoadSlots && !handle; ++i)
    if (stateOf(loadList[i]) == kSlotFree) handle = i;
  if (handle) setState(loadList[handle], kSlotReading);  // taken
  OSUnlockMutex(&s_slotLock);
  if (!handle) return 0;

  SLoadSlot& slot = loadList[handle];
  int opened = gUseStagingArea ? DVDOpen(info.physicalName, &slot.file) : DVDFastOpen(info.physical.entryNum, &slot.file);
  if (!opened) {
    setState(slot, kSlotFree);
    return 0;
  }
  std::memcpy(slot.physicalName, info.physicalName, sizeof slot.physicalName);
  slot.physicalName[sizeof slot.physicalName - 1] = 0;
  slot.offset = offset;
  slot.count = count;
  slot.destination = destination;
  slot.entryNum = info.physical.entryNum;
  slot.reissues = 0;
  int64_t dataOffset = static_cast<int64_t>(info.offset) + offset;
  bool bDirect = (reinterpret_cast<uintptr_t>(destination) & 31) == 0 && (dataOffset & 31) == 0 && (count & 31) == 0;
  if (bDirect) {
    slot.lead = 0;
    slot.readBuffer = static_cast<unsigned char*>(destination);
    slot.readLength = count;
  } else {
    slot.lead = static_cast<int>(dataOffset & 31);
    slot.readLength = roundUp32(static_cast<int64_t>(count) + slot.lead);
    slot.readBuffer = static_cast<unsigned char*>(ourMalloc2(slot.readLength));
    if (!slot.readBuffer) GTFO("Unable to allocate async I/O buffer");
    memset(slot.readBuffer, 0, static_cast<size_t>(slot.readLength));
  }
  slot.discOffset = static_cast<int>(dataOffset - slot.lead);
  if (!issueRead(slot)) {
    // A refused request leaves nothing behind: the handle was never given out.
    DVDClose(&slot.file);
    freeBounceBuffer(slot);
    setState(slot, kSlotFree);
    return 0;
  }
  return handle;
}

void asyncCallback(int32_t result, DVDFileInfo* file) {
  for (int i = 1; i < kAsyncLoadSlots; ++i) {
    SLoadSlot& slot = loadList[i];
    if (&slot.file != file) continue;
    if (result == slot.readLength) {
      if (slot.readBuffer != slot.destination) memcpy(slot.destination, slot.readBuffer + slot.lead, static_cast<size_t>(slot.count));
      setState(slot, kSlotComplete);
    } else {
      setState(slot, kSlotFailed);
    }
    return;
  }
}

int asyncLoadGetStatus(int handle) {
  checkTheDamnResetButton();
  if (!validHandle(handle)) return eAsyncLoadFree;
  SLoadSlot& slot = loadList[handle];
  if (stateOf(slot) != kSlotReading) return stateOf(slot);
  int answer = eAsyncLoadBusy;
  for (int look = 0; look < kMaxStatusLooks; ++look) {
    int32_t status = DVDGetCommandBlockStatus(&slot.file.cb);
    bool bReissue = false;
    bool bDone = true;
    if (status == kDVDCommandEnd || status == kDVDCommandBusy) {
      answer = eAsyncLoadBusy;
    } else if (status == kDVDCommandIgnored || status == kDVDCommandCanceled || status == kDVDCommandMotorStopped) {
      answer = eAsyncLoadFailed;
    } else if (status == kDVDCommandWaiting) {
      int32_t drive = DVDGetDriveStatus();
      if (drive == kDVDStateIdle || drive == kDVDStateBusy) answer = eAsyncLoadBusy;
      else bReissue = checkDVDStatusCode(drive);
    } else {
      bReissue = checkDVDStatusCode(status);
      bDone = false;
    }
    if (bReissue) reissue(slot);
    checkTheDamnResetButton();
    if (bDone) break;
  }
  // The callback may have ended the read meanwhile; its state is the better answer.
  int32_t state = stateOf(slot);
  if (state != kSlotReading) return state;
  return answer;
}

void asyncLoadClose(int handle) {
  if (!validHandle(handle)) return;
  lockSlots();
  if (stateOf(loadList[handle]) != kSlotFree) releaseSlot(loadList[handle]);
  OSUnlockMutex(&s_slotLock);
}
