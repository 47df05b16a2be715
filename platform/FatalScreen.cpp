#include "platform/FatalScreen.h"

#include "framework/GameBase.h"
#include "platform/Startup.h"
#include "sdk/dvd/DVD.h"
#include "sdk/os/OS.h"

#include <cstdio>

namespace {

// The disc screens draw nothing yet: the message goes to the report and the wait polls
// the drive and the reset button.
const char* const kInsertDiscText = "Please insert the \n%s disc.";
const char* const kRetryText =
    "The disc could not be read. Refer to the Wii Operations Manual for details.";
const char* const kFatalText =
    "An error has occurred.\n\nPress the EJECT Button, remove the disc, and turn off the power to the "
    "console. Please read the Wii Operations Manual for further instructions.";
const char* const kGameTitle = "Game";

// One synchronous read at a time: the result word is shared with the completion.
OSMutex s_readLock;
bool s_readLockReady = false;
volatile int bytesRead = 0;
volatile int s_readDone = 0;

void errorCheckCallback(int32_t result, DVDFileInfo*) {
  __atomic_store_n(&bytesRead, result, __ATOMIC_RELEASE);
  __atomic_store_n(&s_readDone, 1, __ATOMIC_RELEASE);
}

bool isFinalFailure(int state) {
  return state == kDVDCommandMotorStopped || state == kDVDCommandIgnored || state == kDVDCommandCanceled;
}

}  // namespace

void reportError(const char* text) {
  OSFatal(GXColor{255, 255, 255, 255}, GXColor{0, 0, 0, 255}, text);
}

int wiiDVDRetry(const char* message, int state) {
  OSReport("%s\n", message);
  int driveState;
  do {
    checkTheDamnResetButton2();
    OSSleepTicks(OSMillisecondsToTicks(16));
    driveState = DVDGetDriveStatus();
  } while (driveState == state || driveState == kDVDStateBusy);
  return driveState;
}

bool checkDVDStatusCode(int state) {
  bool bWrongDisc = false;
  for (;;) {
    checkTheDamnResetButton2();
    if (state == kDVDStateNoDisk || state == kDVDStateWrongDisk) {
      char text[128];
      snprintf(text, sizeof(text), kInsertDiscText, kGameTitle);
      if (state == kDVDStateWrongDisk) bWrongDisc = true;
      state = wiiDVDRetry(text, state);
    } else if (state == kDVDStateRetry) {
      state = wiiDVDRetry(kRetryText, state);
    } else if (state == kDVDStateFatalError) {
      reportError(kFatalText);
    } else {
      if (gGameBase) gGameBase->postDiskErrorFunction();
      return bWrongDisc;
    }
  }
}

void pollDVDStatus() {
  int state = DVDGetDriveStatus();
  if (state == kDVDStateNoDisk || state == kDVDStateWrongDisk || state == kDVDStateRetry ||
      state == kDVDStateFatalError)
    checkDVDStatusCode(state);
}

int errorCheckDVDRead(DVDFileInfo* file, void* buffer, int length, int offset) {
  if (!s_readLockReady) {
    OSInitMutex(&s_readLock);
    s_readLockReady = true;
  }
  OSLockMutex(&s_readLock);
  bytesRead = 0;
  s_readDone = 0;
  bool bFailed = false;
  length &= ~31;
  if (DVDGetDriveStatus() == kDVDStateWrongDisk) checkDVDStatusCode(kDVDStateWrongDisk);
  if (DVDGetDriveStatus() == kDVDStateNoDisk) checkDVDStatusCode(kDVDStateNoDisk);
  if (!DVDReadAsyncPrio(file, buffer, length, offset, errorCheckCallback, 2)) {
    OSUnlockMutex(&s_readLock);
    return -1;
  }
  for (;;) {
    int state = DVDGetCommandBlockStatus(&file->cb);
    int driveState = DVDGetDriveStatus();
    if (state == kDVDCommandWaiting && driveState != kDVDCommandWaiting && driveState != kDVDStateBusy &&
        driveState != kDVDStateIdle)
      state = driveState;
    if (state != kDVDCommandEnd && state != kDVDCommandBusy && state != kDVDCommandWaiting &&
        checkDVDStatusCode(state))
      bFailed = true;
    if (state == kDVDStateWrongDisk || state == kDVDStateNoDisk || state == kDVDCommandCanceled) {
      DVDDumpWaitingQueue();
      bFailed = true;
    }
    // A request that ended in failure never reaches the end state: stop at it too.
    if (isFinalFailure(state) || state == kDVDCommandFatalError) {
      bFailed = true;
      break;
    }
    if (state == kDVDCommandEnd && __atomic_load_n(&s_readDone, __ATOMIC_ACQUIRE)) break;
    OSYieldThread();
  }
  if (bytesRead != length) bFailed = true;
  int result = bFailed ? -1 : bytesRead;
  OSUnlockMutex(&s_readLock);
  return result;
}
