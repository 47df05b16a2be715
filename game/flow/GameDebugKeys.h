// The developer functions of the debug keyboard and the remote: pausing, the free camera
// (slew mode), sound mute, the debug-draw cycle, the cheats (god mode, unlimited health,
// killing nearby enemies, the time factor), the performance meters and memory figures,
// and the renderer's and profiler's tweaks. The debug functions act only while the game
// base's debug-keys flag is on; the cinematic skip prompt and the pause menu always work.
//
// The game object's frame calls the entry points (processKeys first in a frame,
// processCheatCodes from the start of the simulation, processSlewControls while slew mode
// is on, renderPerformanceMeters from the render sequence). The messages they raise show
// in the game's first message slot and stay in m_szMessage; the debug-draw word they
// cycle is the game object's, which scripts set too.
#pragma once

#include "core/math/EulerAngles.h"
#include "core/math/Vector.h"

#include <cstdint>

class CActorBase;
class CBitFont;
class CGameBase;
class CGameView;
class COutStream;
struct SController;

// The frame figures of the detailed performance meters.
struct SMeterStats {
  int m_nFrames;
  int m_nVertices, m_nPolygons;  // this frame
  int m_nMinVertices, m_nMaxVertices, m_nMinPolygons, m_nMaxPolygons;
  int64_t m_nVertexSum, m_nPolygonSum;
  SMeterStats() { reset(); }
  // No frames counted, the minimums at the largest int.
  void reset();
  void addFrame(int vertices, int polygons);
};

class CGameDebugKeys {
 public:
  // The debug-draw word's cycle wraps here.
  static constexpr int kDebugFlagsWrap = 0x20000;
  // The bits of the debug-draw word the game view draws by.
  static constexpr int kDebugFlagAIGoals = 0x4;
  static constexpr int kDebugFlagAICombat = 0x8;
  static constexpr int kDebugFlagAINavigation = 0x10;
  static constexpr int kDebugFlagCharacter = 0x2000;
  static constexpr int kDebugFlagPhysics = 0x8000;
  static constexpr float kMinCheatTimeFactor = 0.1f;
  static constexpr float kMaxCheatTimeFactor = 2.0f;
  static constexpr int kMaxKilledEnemies = 100;
  static constexpr float kKillEnemiesRadius = 200.0f;
  static constexpr float kWarpRayLength = 200.0f;
  static constexpr int kMaxSlewPlayers = 4;
  static constexpr int kMaxMeterLines = 16;
  static constexpr int kMaxBudgetLines = 6;

  // What the free camera's driver holds this frame.
  struct SSlewInput {
    float stickX = 0.0f;
    float stickY = 0.0f;
    bool padUp = false, padDown = false, padLeft = false, padRight = false;
    bool up = false;    // C: rise
    bool down = false;  // Z: sink
  };

  bool m_bUnlimitedHealth = false;
  bool m_bCinematicSkipPrompted = false;
  bool m_bDetailedPerformanceMeters = false;
  // The logical controls are off while the free camera flies (the game's own follow).
  bool m_bControlsEnabled = true;
  int m_anSlewSelection[2] = {-1, -1};  // the driving player, the orbited hero
  float m_afSlewAngle[3] = {0.0f, 0.0f, 0.0f};  // orbit distance, pitch, heading
  SMeterStats m_oMeterStats;
  // The last message raised (empty: none).
  char m_szMessage[128] = {};
  float m_fMessageTime = 0.0f;  // seconds; negative: automatic
  // The meters' font (the debug font); nothing is drawn without one.
  CBitFont* m_poFont = nullptr;
  char m_aszMeterLines[kMaxMeterLines][96] = {};
  int m_nMeterLineCount = 0;
  char m_aszBudgetLines[kMaxBudgetLines][96] = {};
  int m_nBudgetLineCount = 0;

  // ---- The frame's entry points ----
  // The per-frame keys: pause, slew, the debug-draw cycle, mute and the warp room while
  // the debug keys are on; always the cinematic skip (prompt, then skip) and, when
  // allowed and outside the title and the character viewer, the pause menu.
  void processKeys(bool bPauseAllowed, bool bInTitle);
  // The cheats of the first connected controller while C and Z are held.
  void processCheatCodes(float dt);
  // One frame of the free camera with the main view: orbit, free flight, the second
  // controller's choices and the warp ray.
  void processSlewControls(CGameView& view, float dt);
  // The game base's cheats off and the cheat time factor back to 1.
  void resetCheats();
  // Registers the renderer's, the profiler's and the front end's debug tweaks.
  static void initDebugInfo();

  // ---- Meters ----
  // While the meters are on: the frame rate and, with the detailed meters, the frame's
  // figures, from (left, top) at scale 1.3; then the memory budget once it was measured
  // and the frame-rate graph while its tweak is on.
  void renderPerformanceMeters(float rawFrameTime, float left, float top);
  // The meter lines of this frame into m_aszMeterLines; the detailed meters count the
  // frame and add its rate to gFpsGraph (range 0 to 70, mark 30). The line count.
  int formatPerformanceMeters(float rawFrameTime);
  // The memory budget lines into m_aszBudgetLines, drawn from (x, y) when bDraw; the
  // line count.
  int dumpCurrentMemoryBudget(float x, float y, bool bDraw, bool bFlag);
  // The banner of a detailed report or a summary, then the game base's report.
  void getMemoryUsageReport(COutStream& stream, bool bDetail);

  // ---- Steps ----
  // Steps the game's debug-draw word (0 goes to 4, then one at a time, wrapping at
  // 0x20000) and names the new mode; null while the debug keys are off.
  const char* debugKeyPressed();
  // The cheat time factor after one press: right adds 0.1, else left takes 0.1 off, else
  // up restores 1; held to 0.1..2.0. The factor is set and true returned when it changed.
  bool stepCheatTimeFactor(bool right, bool left, bool up, float& factor);
  // Into slew mode: the game pauses and the logical controls go off. Out of it: the hero
  // stands 0.1 above its floor, level (pitch 0), and the game and its controls resume.
  // Returns the message to show ("Slew mode disabled" on leaving), or null.
  const char* toggleSlewMode(CActorBase* hero);
  // One frame of free flight: turns with the pad, moves along the view with the stick
  // at 30 units a second, rises or sinks with C or Z; then the view's own frame runs.
  void flySlewCamera(CGameView& view, const SSlewInput& input, float dt);
  // Places the view around the orbited hero from m_afSlewAngle after this frame's
  // stick and pad.
  void orbitSlewCamera(CGameView& view, const CActorBase& hero, const SSlewInput& input, float dt);
  // Hurts every "CAICharacter" within 200 of the hero with a killing blow; the count.
  int killEnemiesNear(CActorBase* hero);
  // A ray 200 along the view into the level; every hero moves to its hit. False (and
  // the message raised) when it hits nothing.
  bool warpHeroesAlongView(const CGameView& view);

  // The cheat chord's help: the build, the hero's position and each cheat's button, as
  // debug text for one frame.
  void queueCheatHelp(const CActorBase* hero);

  // Keeps the text in m_szMessage and, in the game, shows it in message slot 0 (a
  // negative time: as long as the text's length asks).
  void showMessage(const char* text, float seconds = -1.0f);
  // The free camera's hold on the logical controls, passed on to the game's.
  void setControlsEnabled(bool bEnabled);
  // The message of a debug-draw value.
  static const char* debugFlagName(int flags);
};

extern CGameDebugKeys gDebugKeys;

// Meter globals.
extern bool bMetricsEnabled;
// The performance meters draw while this is on.
extern bool renderPerformanceMeterFlag;
extern int gnCurrentLargestFreeMemBlock;   // -1 when not measured
extern int gnCurrentLargestFreeMem2Block;  // -1 when not measured
extern bool sGVar_bShowFpsGraph;
extern bool sGVar_bShowLumivex;
extern int sGVar_nFpsGraphWidth;
extern int sGVar_nFpsGraphHeight;
extern int sGVar_nFpsGraphPos_X;
extern int sGVar_nFpsGraphPos_Y;
extern int sGVar_nFpsGraphStep;
extern bool gDebugShowAllCharacterDossiers;
extern bool gDebugShowAllConceptArt;
