// The game object: the one concrete game of the program. It brings every system up and
// takes it down in a fixed order, runs the title and level loop with its loading thread,
// the frame in its fixed order, and keeps the logical controls, the screen fade, the
// on-screen messages, the fonts and the timed dynamic lights.
#pragma once

#include "core/math/Matrix.h"
#include "core/math/Vector.h"
#include "framework/GameBase.h"
#include "platform/input/ControlInstance.h"
#include "sdk/os/OS.h"

#include <cstdint>

class CBitFont;
class CCharacter;
class CDisplayList;
class CStrList;
class CTaggedTextParser;
struct SController;

// One on-screen message slot.
struct SGameMessage {
  char m_szText[256];
  float m_fTimeLeft;  // seconds; the slot shows while above 0
  int m_eAlignX;      // 0 left, 1 centre, 2 right
  CBitFont* m_poFont;
  bool m_bBackdrop;
  uint32_t m_nColor;   // ARGB
  float m_fX, m_fY;    // virtual 640 x 480 inside the safe area; negative: default
  float m_fWrapWidth;  // pixels; 0 or less: automatic
  float m_fScale;
};

// A logical control's display name and parser tag (null for controls without one).
struct SLogicalControl {
  const char* m_szDisplayName;
  const char* m_szParserTag;
};

// Numbers of the logical controls that game actors read (the table in GameControls.cpp).
enum EGameLogicalControl {
  eControlAction3 = 0,
  eControlAction5 = 1,
  eControlCenterView = 6,
  eControlView180 = 7,
  eControlViewLeft = 8,
  eControlViewRight = 9,
  eControlStart = 10,
  eControlCharacterTurn = 11,
  eControlCharacterX = 12,
  eControlCharacterZ = 13,
  eControlCameraH = 14,
  eControlCameraP = 15,
  eControlAction = 16,
  eControlAttack = 17,
  eControlBlock = 18,
  eControlInteract = 19,
  eControlShieldFocus = 20,
  eControlThrow1 = 21,
  eControlThrow2 = 22,
  eControlDebugAnimationNext = 24,
  eControlDebugAnimationPrevious = 25,
  eControlQuickBlock = 37,
  eControlQuickThrow = 38,
};

class CGame : public CGameBase {
 public:
  static constexpr int kLogicalControlCount = 53;
  static constexpr int kPlayerCount = 4;
  static constexpr int kMessageSlots = 6;
  static constexpr int kLightSlots = 8;

  // A timed dynamic light.
  struct SLight {
    int m_nType;
    CVector m_vPosition;
    CVector m_vSize;
    CMatrix m_oOrientation;
    uint32_t m_nColor;  // 0x00RRGGBB
    float m_fIntensity;
    float m_fDuration;
    float m_fFadeIn;   // seconds; 0 none
    float m_fFadeOut;  // seconds; 0 none
    float m_fTimeLeft;  // the slot is free while 0 or less
    int m_anWords[3];   // passed on to the light description
    // One frame of the light: counts down and, while it lives, queues it for the next
    // frame at its faded intensity. The faded intensity is kept for callers.
    void process(float dt);
    float m_fCurrentIntensity;
  };

  CGame();
  ~CGame() override;

  // The start-up order; every failure on the way is fatal, so it returns true.
  bool init() override;
  // The shut-down order: the level first, the message list last.
  void kill() override;
  // Every class and script export the game registers, in the start-up's order: the
  // start-up's registration step, and all a tool needs to check a level's script against
  // the natives the game exports (the script machine started, nothing else).
  static void registerClasses();

  // ---- Title and level loop (GameLevelLoop.cpp) ----
  // The program's outer loop: the reminders and logos once, then the title's menus and
  // the levels they choose, until the game quits.
  void run() override;
  // Ends the run over a --level the disc's "world" folder does not hold, or one given while
  // the disc's command file runs (the levels it plays are its own). init() asks once, before
  // the save system starts, so run() finds them checked.
  void checkLevelOptions();
  // Loads gLevelToLoad (or restarts the current level in place) while the loading thread
  // draws, readies it, restores the save slot when asked and runs its game loop; again
  // while the results name a next level. Returns when a result ends the level loop.
  void loadStateAndRun(int slot);
  virtual void loadThreadStart();
  // Asks the loading thread to end and waits for it; harmless when it does not run.
  virtual void LoadThreadKill();
  virtual bool bLoadThreadActive();
  bool getReady(CStrList& errors, CStrList& warnings, bool bRestoring) override;
  // The hero's animations that only the level named in gLevelToLoad uses; one the disc
  // does not have is a warning.
  void cacheHeroLevelAnimations(CStrList& warnings);
  bool cache(CStrList& errors, CStrList& warnings) override;
  void createSpecialTextures() override;
  void unloadLevel() override;
  void releaseAssets() override;
  // Loads the level and readies it (or, restarting, readies the loaded one again), the
  // loading thread drawing meanwhile when asked; then starts its game loop. False, with
  // the reasons reported (and given in failure, when asked) and nothing of the level left
  // loaded, when that fails.
  bool loadAndReadyLevel(const char* name, bool bRestart = false, bool bLoadingThread = false,
                         String* failure = nullptr);

  // ---- The frame (GameFrame.cpp) ----
  void gameLoop() override;
  void gameLoopBegin() override;
  void gameLoopEnd() override;
  // One frame; false when the game loop is to end (the result, when asked, says why).
  bool gameLoopProcess(EGameLoopResult* result) override;
  bool gameLoopStart(bool bFlag, String& error) override;
  void gameLoopGo(bool bFlag1, bool bFlag2) override;
  // The menu control mode a game loop starts in: 1 in the title level or while the menus are
  // up, 0 otherwise.
  int nMenuControlModeForLoop() const;
  void gameLoopPause(bool bFlag1, bool bFlag2) override;
  void gameLoopStop(bool bClearLevel) override;
  void simulate() override;
  void simBeginFrame() override;
  void simStepPrePhysics() override;
  void simStepPostPhysics() override;
  void simEndFrame() override;
  void simStuffThatCannotRunParallelWithRendering() override;
  virtual void processActors(float dt);
  // Every listed character's pass after posing.
  virtual void processCharacterPresentation(float dt);
  virtual void processPlayerControls();
  virtual void processSound();
  virtual void processPointer();
  // The menu's frame while one is open; false when the game loop is to end.
  virtual bool processGameMenu(EGameLoopResult* result);
  // The frame's keys, first in every frame (GameDebugKeys.h): the debug keys, the
  // cinematic skip and the pause menu. Slew mode pauses the game, and a paused frame does
  // not simulate: while both hold, the free camera steps here.
  virtual void processKeys();
  virtual void processNetworkDebugKeys() {}
  // One step of the free camera with the main view; from processKeys while the game is
  // paused, from the simulation while it runs under the camera.
  virtual void processSlewControls();
  virtual void processCheatCodes(float dt);
  // The game base's cheats off and the cheat time factor back to 1.
  void resetCheats() override;
  // The meters from the safe area's corner while they are on, with the debug font.
  void renderPerformanceMeters() override;
  void getMemoryUsageReport(COutStream& stream, bool bDetail) override;
  // The game view's debug drawing of every character: its animation notes (their own tweaks
  // say when), its own debug and its AI controller's (each while the debug-draw word asks).
  void addCharacterAniDebugToDisplayList(CDisplayList& list);
  void addCharacterDebugToDisplayList(CDisplayList& list);
  void addCharacterAIDebugToDisplayList(CDisplayList& list);

  // ---- Display list, rendering and frame time (GameDisplay.cpp) ----
  void createDisplayList();
  void renderDisplayList();
  // Waits to the frame-rate limit (60 Hz while "Limit FPS" is on, else maxRate), clips
  // the step to 1/16 s, then scales game time by the world's time factor.
  void computeFrameTime(float maxRate) override;

  // ---- Logical controls (GameControls.cpp) ----
  void defaultControls() override;
  void setDefaultControlMapping(SControlInstance& instance);
  // Scheme 0 standard, 1 swaps Action and Attack; another value is only stored.
  void setControlMapping(int player, int scheme);
  int getControlScheme(int player) const;
  void debounceControls(bool bInstancesOnly) override;
  void resetControls() override;
  // The player's control instance; null outside players 0 to 3.
  SControlInstance* getControlInstance(int player) override;
  SController* getPlayerPhysicalController(int player);
  int getPlayerPhysicalControllerPort(int player) override;
  void setPlayerPhysicalControllerPort(int player, int port) override;
  int getPlayerControllerType(int) override { return m_nControllerType; }
  int getLogicalControlCount() override { return kLogicalControlCount; }
  const char* getLogicalControlDisplayName(int control) override;
  const char* getLogicalControlParserTag(int control) override;
  // The first control whose tag equals the tag in any case; -1 when none.
  virtual int findLogicalControlByTag(const char* tag) const;
  int getAxisMappingForLogicalControl(const char* tag, int player) override;
  int getButtonMappingForLogicalControl(const char* tag, int player) override;
  int getKeyMappingForLogicalControl(const char* tag, int player) override;
  void setLogicalControlsEnabled(bool bEnabled);

  // ---- Fades, messages, fonts and lights (GameScreenFade.cpp, GameMessages.cpp) ----
  // One step of the fade toward its target over the time left.
  void processScreenFade();
  // The fade step of the frame: a flash that reached its colour turns back to clear.
  void processScreenFadeAndFlash();
  void resetScreenFade();
  void renderScreenFade() override;
  // The script's fade and flash: ignored (flash: its colour only) unless every component
  // lies in 0..255 and the time is not negative.
  void fade(int alpha, int red, int green, int blue, float seconds);
  void flash(int alpha, int red, int green, int blue, float returnSeconds);
  // A slot above 5 is slot 0; a negative time shows the text for length / 20 + 1 s.
  void displayMessage(const char* text, float time, int slot, float x, float y, int alignX, bool bBackdrop,
                      uint32_t color, CBitFont* font, float scale);
  void resetMessages();
  void renderMessages() override;
  // The box drawn behind a laid-out message with a backdrop (left, top, right, bottom): its
  // elements' box grown by a pixel, then by the margins; without elements, the pixel at the
  // safe area's (left, top, width, height) far corner, with the margins.
  static void messageBackdropBox(const CTaggedTextParser& parser, float left, float top, float width, float height,
                                 float box[4]);
  // How opaque a message is with the seconds it has left: whole until its last second, then
  // fading with it.
  static float messageOpacity(float fTimeLeft);
  // The alpha of the box behind a message of the colour at that opacity: the colour's alpha,
  // held to the box's most, fading with the text so that no empty box is left as it goes.
  static uint32_t messageBackdropAlpha(uint32_t color, float fOpacity);
  virtual void initFonts();
  virtual void killFonts();
  virtual void cacheFonts();
  virtual CBitFont* loadFont(const char* name);
  virtual void scaleFontsToScreenResolution();
  // Into the first free slot; dropped when all 8 are taken.
  void addLight(const SLight& light);
  void endLights();

  // ---- Small overrides ----
  bool canReset() override;
  void postHBMFunction() override;
  void postDiskErrorFunction() override;
  bool bCinemaActive() const { return getActiveCinematCount() > 0; }
  bool skipCinematic() override;
  void setAllowEnemyAttackEnable(bool bEnable) override;
  // The menus' text database ("ui.txt"): the last place the scripts' dialogue lookups try.
  const CDialogDatabaseEntry* poFindUIDatabaseEntry(const char* tag) override;
  // The overlay's own switch: a disabled overlay draws and processes nothing.
  void setOverlayEnable(bool bEnable) override;

  // ---- Fields ----
  uint32_t m_nFadeTargetColor = 0;  // ARGB
  uint32_t m_nFadeColor = 0;
  float m_fFadeTime = 0.0f;
  float m_fFlashReturnTime = 0.0f;
  bool m_bFlashActive = false;
  // From the start of building the display list to the end of rendering it: what the
  // list may still draw must not be freed meanwhile.
  bool m_bRenderingDisplayList = false;
  bool m_bPauseAllowed = false;
  SGameMessage m_aoMessage[kMessageSlots];
  SControlInstance m_aoControlInstance[kPlayerCount];
  SLogicalControl m_aoLogicalControl[kLogicalControlCount];
  bool m_abLogicalControlEnabled[kLogicalControlCount];
  int m_nControllerType = 1;
  int m_anControlScheme[kPlayerCount] = {0, 0, 0, 0};
  SLight m_aoLight[kLightSlots];
  float m_fMaxFrameRate = 60.0f;
  bool m_bLimitFrameRate = false;
  bool m_bQuitLevelRequested = false;
  bool m_bRestartLevelRequested = false;
  bool m_bRestoreSlotAfterLoad = false;
  bool m_bInFrontEnd = false;
  int m_eGameLoopResult = 0;
  int m_nFrontEndScreenOnReturn = -1;
  // What the debug display draws (bits the scripts and the debug keys set).
  int m_nDebugDisplayFlags = 0;
  bool m_bSpatialSoundOverride = false;
  float m_fSpatialSound = 1.0f;
  // The overlay's enable flag, as the menus and scripts set it.
  // The last automation step's result, for the loop that acts on it.
  int m_nAutorunResult = 0;
  // The host's frame limit (its "frames" option), read at start-up: with no player to
  // quit, it ends the run.
  int m_nHostFrameLimit = 0;

  // One character's line of the closing report (reportCharactersAtQuit), without the
  // line feed.
  static void formatCharacterReport(const CCharacter& character, String& line);

 private:
  // The game views and their display lists (GameDisplay.cpp).
  // The two game cameras of gameViewList in play, the first the main view.
  void buildGameViewList();
  void killGameViews();
  // The AI brain manager with the game's conditions (made once) and its brain files.
  void initAIManager();
  SControlMapping m_aaoControlMapping[kPlayerCount][kLogicalControlCount];
  // One game loop of the loaded level.
  void runLoadedLevel();
  // What the level loop does once a game loop has ended; false when the run is over.
  bool actOnGameLoopEnd();
  // Every listed character's pass once the views are known.
  void processCharacterViewDependent(float dt);
  // The closing report's line per character: "Character <name> <class> pos (<x>, <y>, <z>)",
  // and for a combat character " health <h>/<max> state <state>" (its machine's state); the
  // characters parked in the transient recycler follow, each line ending " (recycled)".
  // Any other actor with a state to tell gets "Actor <name> <class> pos (<x>, <y>, <z>) state
  // <state>", and " (recycled)" after it for one parked in the recycler. Then every actor
  // that acted, listed and recycled, and per class of the registry the actors its factory
  // made, those of them that did their job and what that job is ("Class <class> created <n>
  // acted <n> job <acts>").
  void reportCharactersAtQuit();
  static void reportActorState(CActor& actor, const char* szSuffix);
  // "Acted <name> <class> <acts>" for each actor of the list that acted (ActorActs.h).
  static void vReportActs(CActor* first, const char* szSuffix);
  // The title's menus on the screen given; back to them from a level.
  void enterFrontEnd(int screen);
  void returnToFrontEnd();
  // Loads the title level under the menus (the screen asked for on return, else the title
  // menu); the menus alone when the disc has no title level.
  void enterTitleLevel();
  // Loads gLevelToLoad, the level the run was asked for (the command file's loadLevel, the
  // plain run's level): one that cannot get ready gives way to the title, as for a player,
  // and fails the host's run with its reason.
  void loadAskedLevel();
  void recycleTransientActors();
  void drawBlankFrames(int count);
};

extern CGame gGame;
// One display list per game view.
extern CDisplayList* theDisplayList;

class CBitFont;

// The renderer's motion-blur switch ("Render motion blur" under "Rendering"); scripts set it.
extern uint8_t gUseMotionBlur;

// Set non-zero when the game is to quit; long readers (packages) stop once it is set.
extern int gQuitFlag;

// The processing switches ("Actors" and "Physics" under "Processing").
extern bool gProcessActors;
extern bool gProcessPhysics;
extern bool renderAndSimulateInParallel;
// The loading thread and its handshake (under the render device's lock).
extern OSThread* loadThread;
extern bool loadThreadActive;
extern bool loadThreadQuit;
extern bool renderPerformanceMeterFlag;
extern bool bDebugLoadMovieSkip;
extern float kSpatialSoundLerp;
extern bool sGVar_bLock30Hz;
extern float lastkGravity;
extern const char* const szStrapReminderDirectory;
extern const char* const szNunchukReminderDirectory;
// The title level, loaded under the front end's menus.
extern const char* const kTitleLevelName;

// The fonts (shared pointers to the two loaded ones) and the scale last applied.
extern CBitFont* gFolioBoldFont;
extern CBitFont* gDebugFont;
extern CBitFont* gTitleFont;
extern CBitFont* gMenuFont;
extern CBitFont* gHelptextFont;
extern CBitFont* gHudFont;
extern CBitFont* gMediumFont;
extern CBitFont* gSmallFont;
extern CBitFont* gMatrixFont;
extern CBitFont* gEdFont;
extern float gFontScale;
extern const char* const kFolioBold28FontName;
extern const char* const kDebugFontName;

// Told the name of each step of the game object's start-up and shut-down as it runs
// (null: nobody listens). Lets a check follow the order without a debugger.
extern void (*gGameLifecycleObserver)(const char* step);

// Runs the whole game: initialises the game object, and only when that succeeds runs it,
// releases the in-game menus and shuts it down.
int mainProgram(int argc, char** argv);
// The program body for the game given: 1 when it did not start, else 0. A program that plays
// the game with classes of its own registers them in pfnRegister, called once the game's
// own classes are registered and before any level loads (null: none).
int runGameProgram(CGameBase& game, void (*pfnRegister)() = nullptr);
