// The game object and the game's entry from the platform.
#pragma once

#include "framework/GameBase.h"

#include <cstdint>

class CGame : public CGameBase {
 public:
  // The revision line, the low-level systems with the render device, then the controllers.
  // False when the render device cannot be brought up.
  bool init() override;
  // Presents frames until gQuitFlag is set, then reports how many frames it presented and
  // how many controller polls they made.
  void run() override;
  // Everything init brought up, in reverse.
  void kill() override;
  // One frame of the simulation: the stages around the physics step.
  void simulate() override;
  // The queued debug drawing of the frame before.
  void simBeginFrame() override;
  // Fatal when a script error was kept; the script tick, then the process list.
  void simStepPrePhysics() override;
  // The collision notifications of the step, then the active set.
  void simStepPostPhysics() override;
  // Beside no rendering: the geometry set's queued room-part switches.
  void simStuffThatCannotRunParallelWithRendering() override;
  // Loads the sample level, readies it and simulates a frame per presented frame.
  void gameLoop() override;
  // The base's frame time, then game time: the time factor's master advances by the
  // unscaled step and the simulation step m_fDt is scaled by the world's factor, in whole
  // 1/65536 s. deltaT and the visual and video steps stay unscaled, so that local time
  // factors scale the unscaled step once.
  void computeFrameTime(float maxRate) override;
  // Loads and readies a level; false with the reasons reported. A failed level is unloaded.
  // The menus leave the front end for the in-game budget first, and end once the level
  // is ready.
  bool loadAndReadyLevel(const char* name);
  // The front end: its menus cached, the screen prepared and the menus started.
  void startFrontEnd(int screen);
  // The loading screen over whole frames of its own before a level the menus chose loads:
  // its intro and its first hint. (The loading thread will draw it while the level loads.)
  void showLoadingScreen();
  // While the menus run: one frame of them, and what the action they answer asks of the
  // run (a level to load, the title, quitting). The action is kept in m_eGameLoopResult.
  void processGameMenu();
  // The base's level assets, then the overlay's; an overlay error joins the errors.
  bool cache(CStrList& errors, CStrList& warnings) override;
  // The base's game-loop steps, each followed by the overlay's.
  bool gameLoopStart(bool bFlag, String& error) override;
  void gameLoopGo(bool bFlag1, bool bFlag2) override;
  void gameLoopPause(bool bFlag1, bool bFlag2) override;
  void gameLoopStop(bool bFlag) override;
  // The logical controls (GameControls.cpp): every player's instance with the default
  // bindings; the alternative scheme swaps Action and Attack (scheme 0 standard, 1
  // alternative; another value is only stored).
  void defaultControls() override;
  void setDefaultControlMapping(SControlInstance& instance);
  void setControlMapping(int player, int scheme);
  int getControlScheme(int player) const;
  // The player's control instance; null outside players 0 to 3.
  SControlInstance* getControlInstance(int player) override;
  // Stores the flag for the overlay.
  void setOverlayEnable(bool bEnable) override { m_bOverlayEnable = bEnable; }

  // A level change the scripts asked for, toward gLevelToLoad (empty: none named); the
  // run takes it up after the frame.
  bool m_bLevelChangeRequested = false;
  // The last menu action.
  int m_eGameLoopResult = 0;
  // The overlay's enable flag, as the menus and scripts set it.
  bool m_bOverlayEnable = true;
  // The main menu asks for the saved slot's level state to be restored with its level.
  bool m_bRestoreSlotRequested = false;
  // One automation step and what it asks of the loop; false when the run is to end.
  bool stepAutorun();

  // The frame's display lists: each game view builds its own, then they are rendered,
  // with the screen fade over them.
  void createDisplayList();
  void renderDisplayList();
  // Set from the start of building the frame's display list until it has been drawn:
  // what the list may still draw must not be freed meanwhile.
  bool m_bRenderingDisplayList = false;
  // The special render textures the views draw into: the first two 256 by 256, the first
  // holding actor shadows.
  void createSpecialTextures() override;

  // The screen fade: the colour drawn over the frame (0xAARRGGBB) moves toward the target
  // over the time left (seconds).
  uint32_t m_nScreenFadeColor = 0;
  uint32_t m_nScreenFadeTarget = 0;
  float m_fScreenFadeTime = 0.0f;
  // One step of the frame time m_fDt: the target is reached when the time left is not
  // above it. (GameScreenFade.cpp)
  void processScreenFade();
  void resetScreenFade();
  // A flat polygon over the device's window in the current colour, while its alpha is
  // not 0.
  void renderScreenFade() override;
};

extern CGame gGame;

class CBitFont;
// The menu font and the debug font.
extern CBitFont* gMenuFont;
extern CBitFont* gDebugFont;

// The renderer's motion-blur switch ("Render motion blur" under "Rendering"); scripts set it.
extern uint8_t gUseMotionBlur;

// Set non-zero when the game is to quit; long readers (packages) stop once it is set.
extern int gQuitFlag;

// Runs the whole game: initialises the game object, runs it and shuts it down.
int mainProgram(int argc, char** argv);
