/*
 * Answers key queries from the shared keyset table and selects the keyboard scan mask. A query
 * takes effect only if the permission flag is set and entry finds the code in range; the Ctrl and
 * Alt queries get both checks through pressed.
 */
#include "platform/input/Key.h"

#include "platform/input/MenuControls.h"

uint8_t gAllowEditorMouseAndKeyboardInput = 0;
uint8_t overrideExtendedKeysSetting = 0;
int keyScanMask = 0x7F;
CKey gKey;

namespace {

const int kScanMaskBasic = 0x7F;
const int kScanMaskExtended = 0x1FF;
const int kKeyLeftCtrl = 0x1D;
const int kKeyRightCtrl = 0x11D;
const int kKeyLeftAlt = 0x38;
const int kKeyRightAlt = 0x138;

bool editorInputAllowed() { return gAllowEditorMouseAndKeyboardInput != 0; }

uint8_t* entry(int key) { return key >= 0 && key < kKeysetSize ? &keyset[key] : nullptr; }

}  // namespace

bool CKey::pressed(int key) {
  uint8_t* state = entry(key);
  return editorInputAllowed() && state && *state != 0;
}

bool CKey::debounce(int key) {
  uint8_t* state = entry(key);
  if (!editorInputAllowed() || !state) return false;
  // Read before the clearing below, so a press is answered once and then reads as up until the
  // entry is written again.
  bool bDown = *state != 0;
  *state = 0;
  return bDown;
}

void CKey::clear() {
  if (editorInputAllowed()) unbufferKeyboard();
}

void CKey::allowExtendedKeys(bool flag) {
  if (!editorInputAllowed()) return;
  // || binds tighter than ?:, so either flag alone selects the extended mask.
  keyScanMask = flag || overrideExtendedKeysSetting ? kScanMaskExtended : kScanMaskBasic;
}

bool CKey::pressedCtrl() { return pressed(kKeyLeftCtrl) || pressed(kKeyRightCtrl); }

bool CKey::pressedAlt() { return pressed(kKeyLeftAlt) || pressed(kKeyRightAlt); }
