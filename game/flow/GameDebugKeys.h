// The developer functions of the debug keyboard and the remote: the debug-draw cycle, the
// cheats (god mode, unlimited health, the time factor) and the free camera (slew mode).
// They act only while the debug-keys switch is on.
//
// This holds the state and the steps that do not need the frame's controller reading;
// the game object reads the keys and the buttons and calls them, and shows the messages
// they return.
#pragma once

#include "core/math/EulerAngles.h"
#include "core/math/Vector.h"

class CActorBase;
class CGameView;

class CGameDebugKeys {
 public:
  // The debug-draw word's cycle wraps here.
  static constexpr int kDebugFlagsWrap = 0x20000;
  static constexpr float kMinCheatTimeFactor = 0.1f;
  static constexpr float kMaxCheatTimeFactor = 2.0f;

  // What the free camera's driver holds this frame.
  struct SSlewInput {
    float stickX = 0.0f;
    float stickY = 0.0f;
    bool padUp = false, padDown = false, padLeft = false, padRight = false;
    bool up = false;    // C: rise
    bool down = false;  // Z: sink
  };

  // The debug functions act only while this is on.
  bool m_bDebugKeys = false;
  bool m_bSlewMode = false;
  bool m_bGodMode = false;
  bool m_bUnlimitedHealth = false;
  // The logical controls are off while the free camera flies.
  bool m_bControlsEnabled = true;
  int m_nDebugDisplayFlags = 0;
  int m_anSlewSelection[2] = {-1, -1};  // the driving player, the orbited hero

  // Steps the debug-draw word (0 goes to 4, then one at a time, wrapping at 0x20000) and
  // names the new mode; null while the debug keys are off.
  const char* debugKeyPressed();
  // The cheat time factor after one press: right adds 0.1, else left takes 0.1 off, else
  // up restores 1; held to 0.1..2.0. The factor is set and true returned when it changed.
  bool stepCheatTimeFactor(bool right, bool left, bool up, float& factor);
  // Into slew mode: the game pauses and the logical controls go off. Out of it: the hero
  // stands 0.1 above its floor, level (pitch 0), and the game and its controls resume.
  // Returns the message to show ("Slew mode disabled" on leaving), or null.
  const char* toggleSlewMode(CActorBase* hero);
  // One frame of the free camera: turns with the pad, moves along the view with the stick
  // at 30 units a second, rises or sinks with C or Z; then the view's own frame runs.
  void flySlewCamera(CGameView& view, const SSlewInput& input, float dt);

  // The message of a debug-draw value.
  static const char* debugFlagName(int flags);
};

extern CGameDebugKeys gDebugKeys;
