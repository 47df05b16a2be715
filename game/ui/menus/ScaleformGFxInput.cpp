// Pad input as the movies' keyboard and mouse: each controller slot's buttons become key
// events through its key mappings, the stick can drive the cross, held keys repeat, and
// the pointer moves and presses the mouse of every view in the pointer list.
#include "game/ui/menus/ScaleformGFx.h"

#include "kits/vectorui/GFxMovieView.h"
#include "platform/input/Controller.h"

namespace {

// Seconds a key must be held before it repeats, and below it the gap between later repeats: a key
// held from time 0 repeats at about 0.5, 0.6 and 0.7.
const float kScaleformFirstRepeat = 0.5f;
const float kScaleformNextRepeat = 0.1f;
// A push past 0.7 starts a direction and only a return inside 0.3 ends it. At 0.5 the last
// direction stands: 1 stays 1 and 0 stays 0, so a stick trembling around one threshold does not
// send a stream of keys.
const float kScaleformStickRest = 0.3f;
const float kScaleformStickPush = 0.7f;

// Between the two thresholds the stick keeps the direction it had (hysteresis).
int stickDirection(float value, int last) {
  if (value > -kScaleformStickRest && value < kScaleformStickRest) return 0;
  if (value > kScaleformStickPush) return 1;
  if (value < -kScaleformStickPush) return -1;
  return last;
}

// The cast turns a negative slot into a huge number, so one comparison checks both ends: 7 passes,
// while 8 and -1 fail.
bool slotInRange(int slot) { return static_cast<unsigned>(slot) < static_cast<unsigned>(CScaleformGFx::kControllerSlots); }
// The controller record has kControllerButtons buttons (0 to 47): a mapping of any other
// index would read past its bank.
bool controlInRange(int control) { return static_cast<unsigned>(control) < static_cast<unsigned>(kControllerButtons); }

}  // namespace

// SScaleformController --------------------------------------------------------------------

CScaleformGFx::SScaleformController::SScaleformController()
    : m_bMapAnalogToDPad(true), m_poView(nullptr), m_nStickX(0), m_nStickY(0), m_fRepeatTimer(0.0f) {}

// Gives back the reference that setView took.
CScaleformGFx::SScaleformController::~SScaleformController() { setView(nullptr); }

void CScaleformGFx::SScaleformController::setView(GFxMovieView* view) {
  // The new view is referenced before the old one is released. When both are the same view, the
  // other order could destroy it in between.
  if (view != nullptr) view->AddRef();
  if (m_poView != nullptr) m_poView->Release();
  m_poView = view;
}

CScaleformGFx::SScaleformController::SKeyMapping* CScaleformGFx::SScaleformController::findMapping(int control) {
  for (int i = 0; i < m_aoKeyMappings.n(); ++i)
    if (m_aoKeyMappings[i].m_nControl == control) return &m_aoKeyMappings[i];
  // Null is a normal answer: a direction whose button has no mapping sends no key.
  return nullptr;
}

void CScaleformGFx::SScaleformController::sendKey(bool bDown, unsigned key) {
  // The check matters in mid-frame too, because a key's callback may have taken the view out of
  // the slot.
  if (m_poView != nullptr) m_poView->HandleEvent(GFxKeyEvent(bDown ? GFxEvent::KeyDown : GFxEvent::KeyUp, key));
}

void CScaleformGFx::SScaleformController::changeDirection(int oldDirection, int newDirection, int negativeButton,
                                                          int positiveButton) {
  // The old side goes up before the new side goes down. A jump from -1 to 1 on the X axis sends
  // key-up for left, then key-down for right.
  if (oldDirection != 0) {
    SKeyMapping* mapping = findMapping(oldDirection < 0 ? negativeButton : positiveButton);
    if (mapping != nullptr) {
      sendKey(false, mapping->m_nKey);
      mapping->m_bHeld = false;
    }
  }
  if (newDirection != 0) {
    SKeyMapping* mapping = findMapping(newDirection < 0 ? negativeButton : positiveButton);
    if (mapping != nullptr) {
      sendKey(true, mapping->m_nKey);
      mapping->m_bHeld = true;
    }
    // Only a new direction restarts the delay; a return to 0 leaves the timer alone.
    m_fRepeatTimer = kScaleformFirstRepeat;
  }
}

void CScaleformGFx::SScaleformController::handleInput(SController* controller, float seconds) {
  if (controller == nullptr || !allowInputFlag || m_poView == nullptr || m_aoKeyMappings.n() == 0 ||
      controller->m_nKind == kControllerNone || controller->m_nKind == kControllerKeyboard)
    return;
  // The view may release itself from a key's callback: it stays alive for this frame.
  GFxMovieView* view = m_poView;
  view->AddRef();
  // With stick mapping off, the last direction is carried over, and only a nonzero cross value can
  // change it.
  int x = m_nStickX, y = m_nStickY;
  if (m_bMapAnalogToDPad) {
    x = stickDirection(controller->m_fAxes[kAxisStickX], m_nStickX);
    y = stickDirection(controller->m_fAxes[kAxisStickY], m_nStickY);
  }
  // The cross overrides the stick on its own axis: stick right with cross left gives -1.
  if (controller->m_nDPadX != 0) x = controller->m_nDPadX;
  if (controller->m_nDPadY != 0) y = controller->m_nDPadY;
  if (x != m_nStickX) {
    const int old = m_nStickX;
    // Stored before any key goes out, so a clear() called from a key's callback is not overwritten
    // afterwards.
    m_nStickX = x;
    changeDirection(old, x, kButtonDPadLeft, kButtonDPadRight);
  }
  if (y != m_nStickY) {
    const int old = m_nStickY;
    // On this axis negative means up and positive means down.
    m_nStickY = y;
    changeDirection(old, y, kButtonDPadUp, kButtonDPadDown);
  }
  m_fRepeatTimer -= seconds;
  for (int i = 0; i < m_aoKeyMappings.n(); ++i) {
    const int button = m_aoKeyMappings[i].m_nControl;
    const bool bDown = controller->m_nButtons[button] != 0;
    const bool bWasDown = controller->m_nPrevButtons[button] != 0;
    // Not null, since the button was just read from this list. setKeyMapping keeps one mapping per
    // button, so this is the same entry.
    SKeyMapping& first = *findMapping(button);
    // Both tests are needed. A direction held by the stick has m_bHeld set while its button is up;
    // without the comparison with the previous frame, this would send a key-up at once. A cross
    // press already sent by changeDirection has m_bHeld set, so it is not sent twice.
    if (bDown != m_aoKeyMappings[i].m_bHeld && bDown != bWasDown) {
      first.m_bHeld = bDown;
      sendKey(bDown, first.m_nKey);
      m_fRepeatTimer = kScaleformFirstRepeat;
      // Clearing the latch on the press keeps the game from also seeing it there; a release leaves
      // the latch alone.
      if (m_aoKeyMappings[i].m_bConsume && bDown) controller->m_nButtonLatch[button] = 0;
    } else if (m_aoKeyMappings[i].m_bHeld && m_fRepeatTimer <= 0.0f && m_aoKeyMappings[i].m_bRepeat) {
      // A repeat is a key-up followed by a key-down, so the movie sees a fresh press. m_bHeld
      // stays set throughout.
      sendKey(false, first.m_nKey);
      sendKey(true, first.m_nKey);
      // The slot has one timer, so this also holds back the mappings that come later in the same
      // pass.
      m_fRepeatTimer = kScaleformNextRepeat;
    }
  }
  // Ends the extra reference; the view may be destroyed here if a callback dropped the others.
  view->Release();
}

void CScaleformGFx::SScaleformController::clear() {
  m_nStickX = 0;
  m_nStickY = 0;
  m_fRepeatTimer = 0.0f;
  if (m_poView == nullptr) return;
  for (int i = 0; i < m_aoKeyMappings.n(); ++i) {
    if (!m_aoKeyMappings[i].m_bHeld) continue;
    // Cleared before the key-up goes out, so a callback already finds the key released.
    m_aoKeyMappings[i].m_bHeld = false;
    sendKey(false, m_aoKeyMappings[i].m_nKey);
  }
}

// CScaleformGFx's controller operations -------------------------------------------------------

void CScaleformGFx::handleAllControllerInput(float seconds) {
  if (!allowInputFlag) return;
  for (int slot = 0; slot < kControllerSlots; ++slot) m_aoControllers[slot].handleInput(&gController[slot], seconds);
}

void CScaleformGFx::clearControllerInput(int slot) {
  if (slotInRange(slot)) m_aoControllers[slot].clear();
}

void CScaleformGFx::setControllerInputView(GFxMovieView* view, int slot) {
  if (slotInRange(slot)) m_aoControllers[slot].setView(view);
}

void CScaleformGFx::removeFromInput(GFxMovieView* view) {
  // A view may serve several slots, so all are searched. The null test keeps a null argument from
  // matching slots without a view.
  for (SScaleformController& controller : m_aoControllers)
    if (controller.m_poView == view && view != nullptr) controller.setView(nullptr);
}

void CScaleformGFx::setKeyMapping(int control, unsigned key, int slot, bool bConsume, bool bRepeat) {
  if (!slotInRange(slot) || !controlInRange(control)) return;
  SScaleformController& controller = m_aoControllers[slot];
  SScaleformController::SKeyMapping* mapping = controller.findMapping(control);
  if (mapping == nullptr) {
    const int index = controller.m_aoKeyMappings.n();
    // The list grows by one first, so the entry at the old count exists when its address is taken.
    controller.m_aoKeyMappings.n(index + 1);
    mapping = &controller.m_aoKeyMappings[index];
    mapping->m_nControl = control;
  }
  mapping->m_nKey = key;
  mapping->m_bConsume = bConsume;
  mapping->m_bRepeat = bRepeat;
  // A button that is down while being remapped counts as not held; the button loop sends nothing
  // for it until it is released and pressed again.
  mapping->m_bHeld = false;
}

void CScaleformGFx::clearKeyMapping(int control, int slot) {
  if (!slotInRange(slot) || !controlInRange(control)) return;
  Array<SScaleformController::SKeyMapping>& mappings = m_aoControllers[slot].m_aoKeyMappings;
  for (int i = 0; i < mappings.n(); ++i) {
    if (mappings[i].m_nControl != control) continue;
    // Later mappings move down one place, which keeps their order. No key-up is sent here, so a
    // key that may be held needs clearControllerInput first.
    for (int j = i; j + 1 < mappings.n(); ++j) mappings[j] = mappings[j + 1];
    mappings.n(mappings.n() - 1);
    return;
  }
}

void CScaleformGFx::setMapAnalogToDPad(bool bMap, int slot) {
  if (slotInRange(slot)) m_aoControllers[slot].m_bMapAnalogToDPad = bMap;
}

// The pointer ---------------------------------------------------------------------------------

void CScaleformGFx::addWiiPointer(GFxMovieView* view) {
  if (view == nullptr) return;
  for (int i = 0; i < m_apoPointerViews.n(); ++i)
    if (m_apoPointerViews[i] == view) return;
  const int index = m_apoPointerViews.n();
  m_apoPointerViews.n(index + 1);
  // Stored without a reference, unlike a slot's view: it must leave the list through
  // removeWiiPointer before it is destroyed, or sendMouse would use a dead pointer.
  m_apoPointerViews[index] = view;
}

void CScaleformGFx::removeWiiPointer(GFxMovieView* view) {
  for (int i = 0; i < m_apoPointerViews.n(); ++i) {
    if (m_apoPointerViews[i] != view) continue;
    for (int j = i; j + 1 < m_apoPointerViews.n(); ++j) m_apoPointerViews[j] = m_apoPointerViews[j + 1];
    m_apoPointerViews.n(m_apoPointerViews.n() - 1);
    return;
  }
}

void CScaleformGFx::sendMouse(int type, float x, float y) {
  for (int i = 0; i < m_apoPointerViews.n(); ++i) {
    GFxMovieView* view = m_apoPointerViews[i];
    GViewport viewport;
    view->GetViewport(&viewport);
    // Each view gets the position relative to its own viewport: a pointer at (400, 300) over a
    // viewport at Left 100, Top 50 arrives as (300, 250). Positions outside the viewport are sent
    // too.
    view->HandleEvent(GFxMouseEvent(static_cast<GFxEvent::EventType>(type), 0, x - static_cast<float>(viewport.Left),
                                    y - static_cast<float>(viewport.Top)));
  }
}

void CScaleformGFx::updateWiiPointerPosition(float x, float y) { sendMouse(GFxEvent::MouseMove, x, y); }

void CScaleformGFx::handleMousePress(float x, float y, bool bPressed) {
  // A release goes to every view in the list, so a view that saw the press also sees its end
  // wherever the pointer is by then.
  sendMouse(bPressed ? GFxEvent::MouseDown : GFxEvent::MouseUp, x, y);
}
