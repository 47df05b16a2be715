/*
 * Polls the remotes and turns each report into a controller record. initControls must run first,
 * since it gives the pad library its heap before starting it; after that each pollControls ages
 * the timers, probes the channels to add or remove controllers, reads the occupied slots, and then
 * runs the menu controls and the rumble. Within one read the old values are saved before new ones
 * are written, and latches are set after the buttons are final. Nothing is polled while the
 * library reports no status or polling is disabled.
 */
#include "platform/input/ControllerReader.h"

#include "core/Fatal.h"
#include "core/Heap.h"
#include "core/RemoteHeap.h"
#include "platform/input/Controller.h"
#include "platform/input/ControllerMonkey.h"
#include "platform/input/ForceFeedback.h"
#include "platform/input/MenuControls.h"
#include "sdk/pad/KPAD.h"
#include "sdk/pad/WPAD.h"

#include <cfloat>
#include <cmath>
#include <cstring>

// Non-zero makes pollControls return at once, so the records keep their last values.
uint8_t disableControlPolling = 0;
uint8_t wiiUsePointer = 1;
void* wpadHeapPtr = nullptr;
// Counts only the polls that got past the checks at the top of pollControls.
uint32_t controlPollCount = 0;

namespace {

const int kWPADHeapSize = 0x20000;
const int kWPADHeapAlignment = 64;
const float kIdleThreshold = 0.05f;
const float kShakeThreshold = 0.05f;
const uint32_t kButtonFreezeChord = kWPADButtonA | kWPADButtonB | kWPADButtonPlus | kWPADButtonMinus;

// Manages the block at wpadHeapPtr, and serves the pad library through allocForWPAD and
// freeForWPAD.
CRemoteHeap wpadHeap;

struct SButtonBit {
  int nButton;
  uint32_t nMask;
};

// Buttons written through setButtonState, so that they keep a history.
const SButtonBit s_historyButtons[] = {
    {kButtonPlus, kWPADButtonPlus}, {kButtonMinus, kWPADButtonMinus}, {kButtonHome, kWPADButtonHome},
    {kButtonA2, kWPADButtonA},      {kButtonOne2, kWPADButtonOne},    {kButtonTwo2, kWPADButtonTwo},
    {kButtonB2, kWPADButtonB},
};

// Written straight into the bank and latched later by latchChangedButtons, without a history. A,
// B, 1 and 2 appear in both tables under different button numbers.
const SButtonBit s_plainButtons[] = {
    {kButtonA, kWPADButtonA}, {kButtonB, kWPADButtonB}, {kButtonOne, kWPADButtonOne},
    {kButtonTwo, kWPADButtonTwo}, {kButtonZ, kWPADButtonZ}, {kButtonC, kWPADButtonC},
};

// The d-pad bits that mean left, right, up and down as the player holds the remote.
struct SDPadMap {
  uint32_t nLeft, nRight, nUp, nDown;
};

// With orientation 2 the remote's Up bit reads as left and its Right bit as up. Orientations
// without a case, 1 and 5 among them, use the bits unturned.
SDPadMap dpadMap(int orientation) {
  switch (orientation) {
    case 2: return {kWPADButtonUp, kWPADButtonDown, kWPADButtonRight, kWPADButtonLeft};
    case 3: return {kWPADButtonRight, kWPADButtonLeft, kWPADButtonDown, kWPADButtonUp};
    case 4: return {kWPADButtonDown, kWPADButtonUp, kWPADButtonLeft, kWPADButtonRight};
  }
  return {kWPADButtonLeft, kWPADButtonRight, kWPADButtonUp, kWPADButtonDown};
}

// Reduces the masked bits to 0 or 1, so that states can be compared between polls.
int held(uint32_t hold, uint32_t mask) { return (hold & mask) ? 1 : 0; }

void setAxes(float* axes, int first, float x, float y, float z) {
  axes[first] = x;
  axes[first + 1] = y;
  axes[first + 2] = z;
}

void setAxesValid(SController& controller, int first, int last, int valid) {
  for (int axis = first; axis <= last; ++axis) controller.m_nAxisValid[axis] = valid;
}

// Must run before any new value is stored: latches, d-pad changes and the just-pressed queries all
// depend on the difference.
void takePreviousValues(SController& controller) {
  controller.m_nDPadXPrev = controller.m_nDPadX;
  controller.m_nDPadYPrev = controller.m_nDPadY;
  std::memcpy(controller.m_nPrevButtons, controller.m_nButtons, sizeof controller.m_nButtons);
  std::memcpy(controller.m_fPrevAxes, controller.m_fAxes, sizeof controller.m_fAxes);
}

void readNunchuk(SController& controller, const KPADStatus& report, bool nunchuk) {
  float* axes = controller.m_fAxes;
  if (!nunchuk) {
    setAxes(axes, kAxisNunchukAccX, 0.0f, 0.0f, 0.0f);
    // Three axes from the stick copy on, so this clears the nunchuk's acceleration speed as well.
    setAxes(axes, kAxisStickCopyX, 0.0f, 0.0f, 0.0f);
    setAxes(axes, kAxisNunchukAccChangeX, 0.0f, 0.0f, 0.0f);
    return;
  }
  const KPADVec3& acc = report.nunchuk.acc;
  // The change is old minus new, so it must be taken before the next call overwrites the old
  // values: 0.2 followed by 0.5 gives -0.3.
  setAxes(axes, kAxisNunchukAccChangeX, axes[kAxisNunchukAccX] - acc.x, axes[kAxisNunchukAccX + 1] - acc.y,
          axes[kAxisNunchukAccX + 2] - acc.z);
  setAxes(axes, kAxisNunchukAccX, acc.x, acc.y, acc.z);
  axes[kAxisStickCopyX] = report.nunchuk.stick.x;
  // The sign is turned because the record's stick axis is positive downwards.
  axes[kAxisStickCopyY] = -report.nunchuk.stick.y;
  axes[kAxisNunchukAccSpeed] = report.nunchuk.accSpeed;
  axes[kAxisStickX] = report.nunchuk.stick.x;
  axes[kAxisStickY] = -report.nunchuk.stick.y;
}

void readRemoteMotion(SController& controller, const KPADStatus& report) {
  float* axes = controller.m_fAxes;
  const KPADVec3& acc = report.acc;
  // Taken before the acceleration axes are overwritten. After a slot is cleared the old values are
  // 0, so the first change is the negated reading.
  setAxes(axes, kAxisAccChangeX, axes[kAxisAccX] - acc.x, axes[kAxisAccX + 1] - acc.y, axes[kAxisAccX + 2] - acc.z);
  setAxes(axes, kAxisAccX, acc.x, acc.y, acc.z);
  axes[kAxisAccSpeed] = report.accSpeed;
}

void readPointer(SController& controller, const KPADStatus& report) {
  controller.m_nPointerValid = report.dpdValid;
  int valid = report.dpdValid ? 1 : 0;
  // Without the valid flags, the zeros stored for a lost pointer would read as the centre of the
  // screen in getPointerXY.
  setAxesValid(controller, kAxisPointerX, kAxisPointerDist, valid);
  if (valid)
    setAxes(controller.m_fAxes, kAxisPointerX, report.pos.x, report.pos.y, report.dist);
  else
    setAxes(controller.m_fAxes, kAxisPointerX, 0.0f, 0.0f, 0.0f);
}

void readHistoryButtons(SController& controller, uint32_t hold) {
  for (int button = kButtonAlwaysReleasedFirst; button <= kButtonAlwaysReleasedLast; ++button)
    controller.m_nButtons[button] = 0;
  // These latch and enter their history here, against the states saved by takePreviousValues.
  for (const SButtonBit& bit : s_historyButtons) controller.setButtonState(bit.nButton, held(hold, bit.nMask));
}

void readPlainButtons(SController& controller, const KPADStatus& report) {
  uint32_t hold = report.hold;
  for (const SButtonBit& bit : s_plainButtons) controller.m_nButtons[bit.nButton] = held(hold, bit.nMask);

  // The d-pad is turned here once, so the button bank and the d-pad axes agree on directions.
  SDPadMap map = dpadMap(controller.m_nOrientation);
  controller.m_nButtons[kButtonDPadLeft] = held(hold, map.nLeft);
  controller.m_nButtons[kButtonDPadRight] = held(hold, map.nRight);
  controller.m_nButtons[kButtonDPadUp] = held(hold, map.nUp);
  controller.m_nButtons[kButtonDPadDown] = held(hold, map.nDown);

  const KPADVec3& acc = report.acc;
  // The product keeps the sign of the component: 0.5 with an accValue of 1 counts as pressed, -0.5
  // does not.
  controller.m_nButtons[kButtonShakeX] = acc.x * report.accValue > kShakeThreshold;
  controller.m_nButtons[kButtonShakeY] = acc.y * report.accValue > kShakeThreshold;
  controller.m_nButtons[kButtonShakeZ] = acc.z * report.accValue > kShakeThreshold;
}

void readDPadAxes(SController& controller) {
  const int* buttons = controller.m_nButtons;
  // Left wins over right, and up over down, if both are held.
  int x = buttons[kButtonDPadLeft] ? -1 : (buttons[kButtonDPadRight] ? 1 : 0);
  int y = buttons[kButtonDPadUp] ? -1 : (buttons[kButtonDPadDown] ? 1 : 0);
  controller.m_nDPadX = x;
  controller.m_nDPadY = y;
  // Latched on change only, so a consumed latch is not set again while the direction is held.
  // Letting go latches 0.
  if (x != controller.m_nDPadXPrev) controller.m_nDPadXLatch = x;
  if (y != controller.m_nDPadYPrev) controller.m_nDPadYLatch = y;
}

void latchChangedButtons(SController& controller) {
  for (int button = 0; button < kControllerButtons; ++button)
    if (controller.m_nButtons[button] != controller.m_nPrevButtons[button])
      controller.m_nButtonLatch[button] = controller.m_nButtons[button];
}

bool hasInput(const SController& controller) {
  // Looks at states and not at changes, so holding a button keeps the controller from counting as
  // idle.
  if (controller.m_nDPadX || controller.m_nDPadY) return true;
  for (int state : controller.m_nButtons)
    if (state) return true;
  for (float axis : controller.m_fAxes)
    if (std::fabs(axis) > kIdleThreshold) return true;
  return false;
}

// Clears the record but keeps how the remote is held and what it is; answers whether the
// pointer was on, which the caller decides how to restore.
bool clearKeepingSetUp(SController& controller) {
  int orientation = controller.m_nOrientation;
  int deviceType = controller.m_nDeviceType;
  bool pointerOn = controller.isPointerOn();
  controller.clear();
  controller.m_nOrientation = orientation;
  controller.m_nDeviceType = deviceType;
  return pointerOn;
}

// Empties a slot whose remote went away; what describes the player's set-up survives.
void removeController(int slot) {
  SController& controller = gController[slot];
  ++gControllerListState;
  gForceFeedback[slot].toggle(0.0f, 0.0f, 0.0f);
  // Clearing would zero the timer and make the empty slot look as if it had just been used.
  float idleTimer = controller.m_fIdleTimer;
  bool pointerOn = clearKeepingSetUp(controller);
  controller.m_fIdleTimer = idleTimer;
  // The record is no longer marked present, so this stores the flag without touching the camera;
  // addController picks it up when a remote returns.
  controller.setPointerOn(pointerOn);
  KPADReset();
}

void identifyDevice(SController& controller, uint32_t deviceType) {
  if (deviceType == kWPADDevNunchuk) {
    controller.m_nDeviceType = kDeviceRemoteNunchuk;
  } else if (deviceType == kWPADDevClassic) {
    controller.m_nDeviceType = kDeviceClassic;
    // Only the two default orientations are exchanged; an orientation of 2, 3 or 4 survives a
    // change of extension.
    if (controller.m_nOrientation == kOrientationUpright) controller.m_nOrientation = kOrientationClassic;
  } else {
    controller.m_nDeviceType = kDeviceRemote;
    if (controller.m_nOrientation == kOrientationClassic) controller.m_nOrientation = kOrientationUpright;
  }
}

// Follows what is on a remote channel; answers the probe's result.
int32_t probeChannel(int slot) {
  SController& controller = gController[slot];
  uint32_t deviceType = 0;
  int32_t result = WPADProbe(slot, &deviceType);
  // Other errors leave the record as it was, and so does a device that is still being identified.
  if (result == kWPADErrNoController) {
    if (controller.m_nKind != kControllerNone) removeController(slot);
  } else if (result == kWPADErrNone && deviceType != kWPADDevIdentifying) {
    // Only channel 0 is kept for play; a remote found on another channel is disconnected.
    if (slot != 0) {
      WPADDisconnect(slot);
    } else {
      if (controller.m_nKind == kControllerNone) addController(0);
      // Repeated at each successful probe, because an extension can be plugged in or pulled out at
      // any time.
      identifyDevice(controller, deviceType);
    }
  }
  return result;
}

}  // namespace

void initControls() {
  for (SController& controller : gController) {
    controller.clear();
    controller.m_nOrientation = kOrientationUpright;
    controller.m_nDeviceType = kDeviceUnknown;
    // The longest possible idle time, so an unused slot does not look recently used.
    controller.m_fIdleTimer = FLT_MAX;
  }
  wpadHeapPtr = ourMemAlign2(kWPADHeapAlignment, kWPADHeapSize);
  if (!wpadHeapPtr) GTFO("Can't allocate memory for the wpad, there's big trouble.");
  // The heap must be ready before the library is given the allocator and started, as it may ask
  // for memory at once.
  wpadHeap.init(reinterpret_cast<unsigned long>(wpadHeapPtr), kWPADHeapSize, 32, 32);

  WPADRegisterAllocator(allocForWPAD, freeForWPAD);
  WPADInit();
  KPADInit();
  for (int channel = 0; channel < kRemoteSlots; ++channel) {
    KPADSetAccParam(channel, 0.3f, 0.85f);
    KPADSetPosParam(channel, 0.05f, 1.0f);
  }
  // Fills the records before returning if the library is already up; otherwise this call does
  // nothing.
  pollControls();
}

void killControls() {
  for (int i = 0; i < kMaxControllers; ++i) ourForceFeedbackManager[i].toggle(0.0f, 0.0f, 0.3f);
  for (SController& controller : gController) controller.clear();
  // The heap manages the block freed next, so it is shut down first.
  wpadHeap.kill();
  ourFree(wpadHeapPtr);
  wpadHeapPtr = nullptr;
}

void* allocForWPAD(uint32_t size) {
  // A request above 0x20000 bytes could not fit anyway, and refusing it keeps the cast to int from
  // turning negative.
  if (size > static_cast<uint32_t>(kWPADHeapSize)) return nullptr;
  return reinterpret_cast<void*>(wpadHeap.allocMemory(static_cast<int>(size)));
}

int32_t freeForWPAD(void* block) {
  wpadHeap.freeMemory(reinterpret_cast<unsigned long>(block));
  return 0;
}

void pollControls() {
  if (!WPADGetStatus() || disableControlPolling) return;
  ++controlPollCount;

  KPADStatus reports[kRemoteSlots];
  std::memset(reports, 0, sizeof reports);
  // No new sample counts as a transfer error, which makes readController leave the record alone
  // for this poll.
  if (KPADRead(0, &reports[0], 1) == 0) reports[0].err = kWPADErrTransfer;

  // Ages the timers before the reads, so input found in this poll brings its idle timer back to 0.
  updateIdleControlTimers();
  for (int slot = 0; slot < kMaxControllers; ++slot) {
    if (slot < kRemoteSlots) {
      int32_t result = probeChannel(slot);
      // The probe is the later answer: if it finds the remote after all, the report is let
      // through.
      if (reports[slot].err == kWPADErrNoController) reports[slot].err = result;
    }
    // Tested after the probe, so a remote added in this poll is read at once and one just removed
    // is skipped.
    if (slot < kRemoteSlots && gController[slot].m_nKind != kControllerNone) readController(slot, &reports[slot]);
  }
  processMenuControls();
  updateForceFeedbackTimers();
}

void readController(int channel, const KPADStatus* report) {
  // On a failed report both current and previous values stay, so the record is exactly as the last
  // good read left it.
  if (!report || report->err != kWPADErrNone || channel < 0 || channel >= kMaxControllers) return;
  SController& controller = gController[channel];
  // Report and record must agree on the nunchuk; a record whose device is still unknown trusts the
  // report.
  bool nunchuk = report->devType == kWPADDevNunchuk &&
                 (controller.m_nDeviceType == kDeviceRemoteNunchuk || controller.m_nDeviceType == kDeviceUnknown);

  controller.m_nPresent = 1;
  takePreviousValues(controller);
  // All four bits must be set. Current and previous buttons were just made equal, so no press or
  // release shows in this poll.
  if ((report->hold & kButtonFreezeChord) == kButtonFreezeChord) {
    // The reset chord: buttons keep their state and the stick reads as centred.
    controller.m_fAxes[kAxisStickX] = 0.0f;
    controller.m_fAxes[kAxisStickY] = 0.0f;
    return;
  }

  // Centred first, because readNunchuk writes the stick only when there is a nunchuk.
  controller.m_fAxes[kAxisStickX] = 0.0f;
  controller.m_fAxes[kAxisStickY] = 0.0f;
  readNunchuk(controller, *report, nunchuk);
  for (int axis = kAxisUnused; axis < kControllerAxes; ++axis) controller.m_fAxes[axis] = 0.0f;
  readHistoryButtons(controller, report->hold);
  readRemoteMotion(controller, *report);
  readPointer(controller, *report);
  readPlainButtons(controller, *report);
  // Needs the turned d-pad buttons from the call before. The latches come after it, once the
  // reader's buttons are final.
  readDPadAxes(controller);
  latchChangedButtons(controller);
  if (hasInput(controller)) controller.m_fIdleTimer = 0.0f;
  // Runs last so its presses replace the ones just read, and after the idle test, so they do not
  // reset the idle timer.
  if (gControllerMonkey) gControllerMonkey->process(controller);
}

void addController(int slot) {
  if (slot < 0 || slot >= kMaxControllers) return;
  SController& controller = gController[slot];
  bool pointerOn = clearKeepingSetUp(controller);
  controller.m_nKind = kControllerGame;
  controller.m_nPresent = 1;
  // Acceleration axes 2 to 7 are valid from now on, and 11 to 14 below. The pointer axes between
  // them wait for readPointer.
  setAxesValid(controller, kAxisAccX, kAxisNunchukAccX + 2, 1);
  setAxesValid(controller, kAxisStickCopyX, kAxisAccSpeed, 1);

  CForceFeedback& rumble = gForceFeedback[slot];
  rumble.toggle(0.0f, 0.0f, 0.0f);
  rumble.m_nController = slot;
  rumble.m_nActive = 1;

  if (slot < kRemoteSlots) {
    if (!wiiUsePointer && !pointerOn) {
      KPADDisableDPD(slot);
    } else {
      // The record must already be marked present for this to reach the library. It does nothing
      // if the pointer was off, as the flag is already 0, so the camera is enabled separately
      // below.
      controller.setPointerOn(pointerOn);
      KPADEnableDPD(slot);
    }
  }
  // Adding and removing both raise the count, so a caller can notice a change by comparing it with
  // a stored value.
  ++gControllerListState;
}
