// The state of each physical controller, as the controller reader writes it once a frame,
// and the queries game code makes on it. Game code reads logical controls through
// SControlInstance; only the reader writes these records.
//
// No lock: the records are written and read by whichever thread polls (the main thread, or
// the loading thread while a level loads), one at a time.
#pragma once

#include <cstdint>

const int kMaxControllers = 8;
const int kControllerAxes = 25;
const int kControllerButtons = 48;
const int kControllerKeys = 256;
const int kControllerMouseButtons = 8;
// Controller records 0 .. 3 are the remotes, one per slot of the pad library.
const int kRemoteSlots = 4;

// Kinds of controller record.
enum {
  kControllerNone = 0,
  kControllerGame = 1,
  kControllerKeyboard = 4,
};

// Device types.
enum {
  kDeviceRemote = 5,
  kDeviceRemoteNunchuk = 6,
  kDeviceClassic = 7,
  kDeviceUnknown = 8,
};

// Orientations of the remote; they select the d-pad mapping.
enum {
  kOrientationUpright = 1,
  kOrientationClassic = 5,
};

// Axes.
enum {
  kAxisStickX = 0,
  kAxisStickY = 1,  // positive down
  kAxisAccX = 2,
  kAxisNunchukAccX = 5,
  kAxisPointerX = 8,
  kAxisPointerY = 9,
  kAxisPointerDist = 10,
  kAxisStickCopyX = 11,
  kAxisStickCopyY = 12,
  kAxisNunchukAccSpeed = 13,
  kAxisAccSpeed = 14,
  kAxisAccChangeX = 15,
  kAxisNunchukAccChangeX = 18,
  kAxisUnused = 21,
};

// Buttons of the button bank.
enum {
  kButtonA = 0,
  kButtonB = 1,
  kButtonOne = 2,
  kButtonTwo = 3,
  kButtonPlus = 4,
  kButtonMinus = 5,
  kButtonHome = 6,
  kButtonZ = 7,
  kButtonC = 8,
  kButtonDPadLeft = 9,
  kButtonDPadRight = 10,
  kButtonDPadUp = 11,
  kButtonDPadDown = 12,
  kButtonShakeX = 13,
  kButtonShakeY = 14,
  kButtonShakeZ = 15,
  kButtonAlwaysReleasedFirst = 16,
  kButtonAlwaysReleasedLast = 27,
  kButtonA2 = 28,
  kButtonOne2 = 29,
  kButtonTwo2 = 30,
  kButtonB2 = 31,
  kButtonPlusAlternative = 32,
};

// The last four state changes of one button, newest at m_nIndex; the one before at
// (m_nIndex + 1) % 4. Only the newest duration grows.
struct SControlHistory {
  int m_nState[4];
  float m_fDuration[4];
  int m_nIndex;

  void reset();
  void push(int state);
};

struct SController {
  int m_nKind;
  int m_nDeviceType;
  int m_nPresent;
  int m_nAxisValid[kControllerAxes];
  int m_nOrientation;
  float m_fAxes[kControllerAxes];
  float m_fPrevAxes[kControllerAxes];
  int m_nDPadXLatch;
  int m_nDPadYLatch;
  // A latch holds the state its control changed to last; consumers read and clear it.
  int m_nButtonLatch[kControllerButtons];
  int m_nKeyLatch[kControllerKeys];
  int m_nMouseLatch[kControllerMouseButtons];
  uint8_t m_bPointerOn;
  int m_nDPadX;  // -1 left
  int m_nDPadXPrev;
  int m_nDPadY;  // -1 up
  int m_nDPadYPrev;
  int m_nButtons[kControllerButtons];
  int m_nPrevButtons[kControllerButtons];
  SControlHistory m_oButtonHistory[kControllerButtons];
  int m_nKeys[kControllerKeys];
  int m_nPrevKeys[kControllerKeys];
  SControlHistory m_oKeyHistory[kControllerKeys];
  int m_nMouseButtons[kControllerMouseButtons];
  int m_nPrevMouseButtons[kControllerMouseButtons];
  SControlHistory m_oMouseHistory[kControllerMouseButtons];
  float m_fIdleTimer;  // seconds since this controller's last input
  int m_nPointerValid;

  SController();

  // Zeroes every field, history indices included.
  void clear();
  // Clears the axes (not the previous ones), every latch, state and history, except the
  // Home button's, so that a Home press is neither lost nor repeated by a reset.
  void resetState();
  // For buttons 0 to 47 (others are ignored): records a change in the latch and history.
  void setButtonState(int button, int state);
  // Down now, pressed two changes back, and that press began at most window seconds ago.
  bool isDoubleTapped(int button, float window) const;
  bool isPointerOn() const { return m_bPointerOn != 0; }
  // Switches the remote's pointer camera for slots 0 to 3 that hold a remote.
  void setPointerOn(bool on);
  // The pointer in logical screen pixels; false (outputs untouched) when it is off or
  // not on the screen.
  bool getPointerXY(float& x, float& y) const;
  int slot() const;
};

extern SController gController[kMaxControllers];
extern int gControllerListState;  // bumped whenever a controller comes or goes
extern int gLastControllerToPushMenuControls;
extern float gKeyboardIdleTimer;
extern float gMouseIdleTimer;
extern float gControllerChangedTimer;

void resetIdleControlTimers();
// Once a poll: ages the idle timers and the newest history entry of every button.
void updateIdleControlTimers();
// Consumes the first latch of the button found on slots 0 to 7 and names its slot. Plus
// (4) falls back to button 32, without naming a slot.
bool wasButtonPressedOnAnyController(int button, int* slot);
// The same over every button except the shakes (13 to 15).
bool wasAnyButtonPressedOnAnyController(int* slot);
