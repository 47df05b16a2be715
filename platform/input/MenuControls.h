// Menu input: while the menu control mode is on, each frame's d-pad directions and the
// Plus, A and B buttons become key presses in keyset (held directions repeat), and the
// vector-UI glue receives the controllers' input. Also the keyboard and mouse state that
// the controller records' key and mouse banks stand beside; this console has neither, so
// nothing but the menu translation writes them.
#pragma once

#include <cstdint>

const int kKeysetSize = 600;  // scan codes, +0x100 extended, from 0x200 virtual keys

// Scan codes (set 1) and the program's virtual key for Plus.
enum {
  kKeyEscape = 0x01,
  kKeyEnter = 0x1C,
  kKeyUp = 0x48,
  kKeyLeft = 0x4B,
  kKeyRight = 0x4D,
  kKeyDown = 0x50,
  kKeyPlusButton = 0x20C,
};

extern uint8_t keyset[kKeysetSize];  // 1 while a key counts as down
extern int keyBufferHead;
extern int keyBufferTail;
extern int mouseB;
extern int mouseWheel;
extern int mouseMickiesX;
extern int mouseMickiesY;

extern int menuControlMode;  // 0 off
extern int menuX[];
extern int menuY[];
extern float menuRepeatTimer[];

int getMenuControlMode();
// A change of mode forgets every slot's menu directions and repeat timers.
void setMenuControlMode(int mode);

// Once a poll: translates every slot while menu mode is on, remembers the last slot that
// pressed something, and hands the input to the vector-UI glue unless the disc is in an
// error state.
void processMenuControls();
// One slot with time step dt (seconds); true when a menu key was newly pressed.
bool processMenuControls(int slot, float dt);

// Clears every slot's button latches, and keyset too while menu mode is on.
void debounceAllControls();
void unbufferKeyboard();
// Forgets all pending input: mouse, keys, typed keys, every latch, and the glue's input.
void clearInput();
