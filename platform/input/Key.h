// Debug keyboard queries on the key-state table. They answer only while editor keyboard
// input is allowed; otherwise every key reads as up and nothing is changed.
#pragma once

#include <cstdint>

extern uint8_t gAllowEditorMouseAndKeyboardInput;  // 0 at start
extern uint8_t overrideExtendedKeysSetting;
extern int keyScanMask;  // the keyboard reader's scan mask: 0x7F, or 0x1FF with extended keys

// Key codes index keyset (MenuControls.h); a code outside it reads as up.
class CKey {
 public:
  virtual ~CKey() {}
  bool pressed(int key);
  // Answers the key's entry and clears it.
  bool debounce(int key);
  // Empties the typed-key buffer.
  void clear();
  // Extended keys are scanned when flag or overrideExtendedKeysSetting is set.
  void allowExtendedKeys(bool flag);
  bool pressedCtrl();  // left or right Ctrl
  bool pressedAlt();   // left or right Alt
};

extern CKey gKey;
