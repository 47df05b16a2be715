/*
 * Holds the controller records and idle timers and the operations that keep latches, histories and
 * timers in step. In a poll the timers age first, then the reader saves the previous states and
 * writes new ones; setButtonState turns each difference into a latch and a history entry.
 * isDoubleTapped reads that history back, while the queries over all controllers consume the
 * latches.
 */
#include "platform/input/Controller.h"

#include "framework/GameBase.h"
#include "sdk/pad/KPAD.h"

#include <cmath>
#include <cstring>

SController gController[kMaxControllers];
int gControllerListState = 1;
int gLastControllerToPushMenuControls = -1;
float gKeyboardIdleTimer = 0.0f;
float gMouseIdleTimer = 0.0f;
float gControllerChangedTimer = 0.0f;

namespace {

const float kScreenCentreX = 320.0f;  // half the logical screen, 640 x 480
const float kScreenCentreY = 240.0f;

// The four arrays run in parallel and need count entries each; keep is the one index left alone,
// or -1 for none.
void clearBank(int* latches, int* states, int* prevStates, SControlHistory* histories, int count, int keep) {
  for (int i = 0; i < count; ++i) {
    if (i == keep) continue;
    latches[i] = 0;
    states[i] = 0;
    prevStates[i] = 0;
    histories[i].reset();
  }
}

bool consumeLatch(int button, int* slot, bool reportSlot) {
  for (int i = 0; i < kMaxControllers; ++i) {
    SController& controller = gController[i];
    // The lowest occupied slot with a set latch wins, and the same button's latch on other slots
    // stays for a later call.
    if (controller.m_nKind == kControllerNone || !controller.m_nButtonLatch[button]) continue;
    controller.m_nButtonLatch[button] = 0;
    if (slot && reportSlot) *slot = i;
    return true;
  }
  return false;
}

bool isShakeButton(int button) { return button >= kButtonShakeX && button <= kButtonShakeZ; }

}  // namespace

void SControlHistory::reset() {
  for (int i = 0; i < 4; ++i) {
    m_nState[i] = 0;
    m_fDuration[i] = 0.0f;
  }
  // push steps down before it writes, so the first entry after a reset lands at 2.
  m_nIndex = 3;
}

void SControlHistory::push(int state) {
  // The ring runs 3, 2, 1, 0, 3, which puts older entries at higher indices and overwrites the
  // oldest of the four.
  m_nIndex = m_nIndex == 0 ? 3 : m_nIndex - 1;
  m_nState[m_nIndex] = state;
  m_fDuration[m_nIndex] = 0.0f;
}

SController::SController() {
  // Zeroing leaves the history indices at 0, so the resets must follow it.
  clear();
  for (SControlHistory& history : m_oButtonHistory) history.reset();
  for (SControlHistory& history : m_oKeyHistory) history.reset();
  for (SControlHistory& history : m_oMouseHistory) history.reset();
}

// Works only while the members are plain numbers and arrays of them; a member with a constructor
// or a virtual method would be corrupted.
void SController::clear() { std::memset(static_cast<void*>(this), 0, sizeof *this); }

void SController::resetState() {
  for (float& axis : m_fAxes) axis = 0.0f;
  // The previous states go to 0 too, so a button held through the reset is latched as a new press
  // by the next read. Home is kept out of this.
  clearBank(m_nButtonLatch, m_nButtons, m_nPrevButtons, m_oButtonHistory, kControllerButtons, kButtonHome);
  clearBank(m_nKeyLatch, m_nKeys, m_nPrevKeys, m_oKeyHistory, kControllerKeys, -1);
  clearBank(m_nMouseLatch, m_nMouseButtons, m_nPrevMouseButtons, m_oMouseHistory, kControllerMouseButtons, -1);
  m_nDPadXLatch = m_nDPadYLatch = 0;
  m_nDPadX = m_nDPadXPrev = m_nDPadY = m_nDPadYPrev = 0;
  m_fIdleTimer = 0.0f;
}

void SController::setButtonState(int button, int state) {
  // The bank holds 48 buttons; the console accepts indices up to 255 and writes past the
  // bank, which is never meant: anything beyond the bank is ignored here.
  if (button < 0 || button >= kControllerButtons) return;
  m_nButtons[button] = state;
  // Compares with the previous poll's state, so the reader must have saved that before calling
  // here.
  if (state == m_nPrevButtons[button]) return;
  m_nButtonLatch[button] = state;
  m_oButtonHistory[button].push(state);
}

bool SController::isDoubleTapped(int button, float window) const {
  if (button < 0 || button >= kControllerButtons || !m_nButtons[button]) return false;
  const SControlHistory& history = m_oButtonHistory[button];
  int newest = history.m_nIndex;
  int before = (newest + 1) % 4;
  int press = (newest + 2) % 4;
  if (!history.m_nState[press]) return false;
  // The three durations are the current press, the gap and the first press: 0.05 + 0.15 + 0.1 puts
  // the first press 0.3 seconds back, inside a window of 0.35.
  return history.m_fDuration[newest] + history.m_fDuration[before] + history.m_fDuration[press] <= window;
}

void SController::setPointerOn(bool on) {
  uint8_t value = on ? 1 : 0;
  if (value == m_bPointerOn) return;
  m_bPointerOn = value;
  int index = slot();
  // The flag is stored even when the slot holds no remote; only the library call is left out.
  if (index < 0 || index >= kRemoteSlots || !m_nPresent) return;
  if (on)
    KPADEnableDPD(index);
  else
    KPADDisableDPD(index);
}

bool SController::getPointerXY(float& x, float& y) const {
  if (!m_bPointerOn || !m_nAxisValid[kAxisPointerX] || !m_nAxisValid[kAxisPointerY]) return false;
  // Maps -1 to 1 onto 0 to 640, so 0.5 gives 320 * 1.5 = 480.
  x = kScreenCentreX * (1.0f + m_fAxes[kAxisPointerX]);
  y = kScreenCentreY * (1.0f + m_fAxes[kAxisPointerY]);
  return true;
}

int SController::slot() const {
  // A copy of a record outside gController has no slot and gives -1.
  if (this < gController || this >= gController + kMaxControllers) return -1;
  return static_cast<int>(this - gController);
}

void resetIdleControlTimers() {
  gKeyboardIdleTimer = gMouseIdleTimer = gControllerChangedTimer = 0.0f;
  for (SController& controller : gController) controller.m_fIdleTimer = 0.0f;
}

void updateIdleControlTimers() {
  gKeyboardIdleTimer += videoDeltaT;
  gMouseIdleTimer += videoDeltaT;
  gControllerChangedTimer += videoDeltaT;
  for (SController& controller : gController) {
    if (controller.m_nKind == kControllerNone) continue;
    // Keyboard records share one timer; the others each count their own.
    if (controller.m_nKind == kControllerKeyboard)
      controller.m_fIdleTimer = gKeyboardIdleTimer;
    else
      controller.m_fIdleTimer += videoDeltaT;
    for (SControlHistory& history : controller.m_oButtonHistory) history.m_fDuration[history.m_nIndex] += videoDeltaT;
  }
}

bool wasButtonPressedOnAnyController(int button, int* slot) {
  if (button < 0 || button >= kControllerButtons) return false;
  if (consumeLatch(button, slot, true)) return true;
  return button == kButtonPlus && consumeLatch(kButtonPlusAlternative, slot, false);
}

bool wasAnyButtonPressedOnAnyController(int* slot) {
  // The button number is the outer loop, so button 1 on slot 3 is found before button 2 on slot 0.
  // One latch is consumed per call.
  for (int button = 0; button < kControllerButtons; ++button)
    if (!isShakeButton(button) && consumeLatch(button, slot, true)) return true;
  return false;
}
