/*
 * Turns controller input into entries of keyset. For each slot, directions are compared with those
 * remembered in menuX and menuY, and buttons with their previous state, and only changes are
 * written. stepRepeat works through the same memory: wiping it makes a held direction look new.
 * The slots share one keyset, while directions and timers are kept per slot.
 */
#include "platform/input/MenuControls.h"

#include "framework/GameBase.h"
#include "game/ui/menus/ScaleformGFx.h"
#include "platform/input/Controller.h"
#include "sdk/dvd/DVD.h"

#include <cstring>

uint8_t keyset[kKeysetSize];
int keyBufferHead = 0;
int keyBufferTail = 0;
int mouseB = 0;
int mouseWheel = 0;
int mouseMickiesX = 0;
int mouseMickiesY = 0;

int menuControlMode = 0;
int menuX[kMaxControllers];
int menuY[kMaxControllers];
float menuRepeatTimer[kMaxControllers];

namespace {

const float kMenuFirstRepeat = 0.35f;
const float kMenuRepeat = 0.1f;

struct SMenuButton {
  int nButton;
  int nKey;
};

const SMenuButton s_menuButtons[] = {
    {kButtonPlus, kKeyPlusButton},
    {kButtonA2, kKeyEnter},
    {kButtonB2, kKeyEscape},
};

// While the drive is in trouble its own screen owns the input.
bool discInErrorState() {
  switch (DVDGetDriveStatus()) {
    case kDVDStateNoDisk:
    case kDVDStateWrongDisk:
    case kDVDStateRetry:
    case kDVDStateFatalError:
      return true;
  }
  return false;
}

void clearLatches(SController& controller) {
  for (int& latch : controller.m_nButtonLatch) latch = 0;
}

// Held directions repeat: after 0.35 s, then every 0.1 s, the remembered direction is
// forgotten so that it is sent again.
void stepRepeat(int slot, int dx, int dy, float dt) {
  if (dx == 0 && dy == 0) {
    // A centred d-pad rearms the long delay, so the next direction starts with 0.35 s.
    menuRepeatTimer[slot] = kMenuFirstRepeat;
    return;
  }
  // With steps of 0.1 s the timer runs 0.25, 0.15, 0.05, -0.05: the fourth step wipes the memory
  // and sets 0.1. The timer is shared by both axes, so a held diagonal repeats as one.
  menuRepeatTimer[slot] -= dt;
  if (menuRepeatTimer[slot] > 0.0f) return;
  menuX[slot] = 0;
  menuY[slot] = 0;
  menuRepeatTimer[slot] = kMenuRepeat;
}

}  // namespace

int getMenuControlMode() { return menuControlMode; }

void setMenuControlMode(int mode) {
  // Setting the current mode again must not wipe the memory, or a held direction would be sent
  // anew.
  if (mode == menuControlMode) return;
  menuControlMode = mode;
  for (int slot = 0; slot < kMaxControllers; ++slot) {
    menuX[slot] = 0;
    menuY[slot] = 0;
    menuRepeatTimer[slot] = 0.0f;
  }
}

bool processMenuControls(int slot, float dt) {
  if (slot < 0 || slot >= kMaxControllers) return false;
  const SController& controller = gController[slot];
  if (controller.m_nKind == kControllerNone || controller.m_nKind == kControllerKeyboard) return false;

  bool pressed = false;
  int dx = controller.m_nDPadXLatch;
  int dy = controller.m_nDPadYLatch;
  // Has to run before the comparisons below: when it zeroes menuX and menuY, a held direction
  // differs from them in this same call and is sent again.
  stepRepeat(slot, dx, dy, dt);
  if (dx != menuX[slot]) {
    menuX[slot] = dx;
    // Both keys are written on each change, so going from left straight to right releases one and
    // presses the other, and centring releases both.
    keyset[kKeyLeft] = dx < 0;
    keyset[kKeyRight] = dx > 0;
    pressed = pressed || dx != 0;
  }
  if (dy != menuY[slot]) {
    menuY[slot] = dy;
    keyset[kKeyUp] = dy < 0;
    keyset[kKeyDown] = dy > 0;
    pressed = pressed || dy != 0;
  }
  for (const SMenuButton& pair : s_menuButtons) {
    bool down = controller.m_nButtons[pair.nButton] != 0;
    bool wasDown = controller.m_nPrevButtons[pair.nButton] != 0;
    // Unchanged buttons are skipped, so an idle slot does not clear a key that another slot holds
    // down.
    if (down == wasDown) continue;
    keyset[pair.nKey] = down;
    pressed = pressed || down;
  }
  return pressed;
}

void processMenuControls() {
  if (!menuControlMode) return;
  for (int slot = 0; slot < kMaxControllers; ++slot)
    if (processMenuControls(slot, videoDeltaT)) gLastControllerToPushMenuControls = slot;
  // Only the glue is held back here; the keys were already translated above.
  if (discInErrorState() || !gScaleform) return;
  gScaleform->handleAllControllerInput(videoDeltaT);
}

void debounceAllControls() {
  for (SController& controller : gController) clearLatches(controller);
  // menuX and menuY keep their values, so a direction still held is not written again until its
  // repeat timer runs out.
  if (menuControlMode) std::memset(keyset, 0, sizeof keyset);
}

void unbufferKeyboard() { keyBufferHead = keyBufferTail = 0; }

void clearInput() {
  mouseB = mouseWheel = mouseMickiesX = mouseMickiesY = 0;
  std::memset(keyset, 0, sizeof keyset);
  unbufferKeyboard();
  for (SController& controller : gController) {
    clearLatches(controller);
    // The direction latches go too, which debounceAllControls leaves alone.
    controller.m_nDPadXLatch = controller.m_nDPadYLatch = 0;
  }
  if (!gScaleform) return;
  for (int slot = 0; slot < kMaxControllers; ++slot) gScaleform->clearControllerInput(slot);
}
