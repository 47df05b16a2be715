/*
 * Runs the developer keys, the controller cheats, the free camera and the on-screen meters, all on
 * the shared gDebugKeys object, to which the CGame methods at the end forward. Key handling comes
 * first: it switches slew mode, skips cinematics or opens the pause menu, and CGame then moves the
 * free camera if the mode is on and the game paused. Button presses are taken by clearing a latch,
 * so the first reader gets the press. Holding the cheat chord measures free memory, and the meter
 * drawing later shows those figures.
 */
#include "game/flow/GameDebugKeys.h"

#include "collision/CollisionInfo.h"
#include "collision/ScratchCollisionInfo.h"
#include "core/Heap.h"
#include "core/MessageList.h"
#include "core/math/MathUtil.h"
#include "core/math/Matrix.h"
#include "effects/Lumivex.h"
#include "entity/ActorBase.h"
#include "framework/EditorTools.h"
#include "framework/GameBase.h"
#include "framework/GlobalVarTable.h"
#include "framework/LocalTimeFactor.h"
#include "game/actors/Character.h"
#include "game/ai/AiControllerBase.h"
#include "game/ai/MeridaneAIManager.h"
#include "game/flow/DamageInfo.h"
#include "game/flow/Game.h"
#include "game/flow/GameView.h"
#include "game/flow/HistoryScreenGraph.h"
#include "game/flow/SaveGame.h"
#include "game/ui/hud/HudWrapper.h"
#include "game/ui/menus/MenuWrapper.h"
#include "io/OutStream.h"
#include "platform/Startup.h"
#include "platform/input/ControlInstance.h"
#include "platform/input/Controller.h"
#include "platform/input/Key.h"
#include "platform/input/Stick.h"
#include "platform/sound/SoundEngineBase.h"
#include "render/BaseView.h"
#include "render/BitFont.h"
#include "render/Material.h"
#include "render/Mini3D.h"
#include "render/PostProcessFx.h"
#include "render/Water.h"
#include "sdk/dvd/DVD.h"
#include "world/PortalSet.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <strings.h>

CGameDebugKeys gDebugKeys;

// Gates the memory probe, the performance meter cheat and its help line.
bool bMetricsEnabled = true;
// -1 means not measured. Holding the cheat chord fills it once, letting go sets it back to -1, and
// the memory budget is drawn only while it holds a measurement.
int gnCurrentLargestFreeMemBlock = -1;
// Measured together with the first block but not put back to -1 on release, so test the first one
// to know whether both are current.
int gnCurrentLargestFreeMem2Block = -1;
bool sGVar_bShowFpsGraph = false;
bool sGVar_bShowLumivex = false;
int sGVar_nFpsGraphWidth = 450;
int sGVar_nFpsGraphHeight = 10;
int sGVar_nFpsGraphPos_X = 10;
int sGVar_nFpsGraphPos_Y = 100;
int sGVar_nFpsGraphStep = 5;
bool gDebugShowAllCharacterDossiers = false;
bool gDebugShowAllConceptArt = false;

namespace {

const float kSlewTurnRate = 1.5f;    // radians a second
const float kSlewSpeed = 30.0f;      // units a second
// Lifts the hero slightly off the floor height when slew mode ends.
const float kSlewFloorClearance = 0.1f;
const float kSlewOrbitRate = 5.0f;      // radians a second at full stick
const float kSlewOrbitZoomRate = 3.0f;  // units a second
// Keeps the orbit short of straight up or down, where a heading no longer tells directions apart.
const float kSlewOrbitMaxPitch = 1.3962634f;  // 80 degrees
const float kSlewOrbitMinDistance = 1.0f;
const float kSlewOrbitMaxDistance = 30.0f;
const float kSlewStickNullzone = 0.25f;
// Rows of the logical control table: 12 is Axis Move and 13 Axis Strafe, bound by default to the
// stick's X and Y axes.
const int kSlewStickXControl = 12;
const int kSlewStickYControl = 13;
const int kCheatKillDamage = 100000;
const int kMemoryProbeMinimum = 32768;
const int kMem1Budget = 25165824;  // 24 MiB
const int kMem2Budget = 67108864;  // 64 MiB
const int kSkipPromptEvent = 33;
// The frame-rate graph's range and mark.
const float kFpsGraphTop = 70.0f;
const float kFpsGraphMark = 30.0f;
const float kMeterFontScale = 1.3f;

// Keyboard scan codes.
const int kScanEscape = 0x01;
const int kScanW = 0x11;
const int kScanY = 0x15;
const int kScanZ = 0x2C;
const int kScanM = 0x32;

struct SDebugFlagName {
  int flags;
  const char* name;
};

const SDebugFlagName kDebugFlagNames[] = {
    {2, "Debug Frame Rate"},          {4, "Debug AI Goals"},         {8, "Debug AI Combat"},
    {0x10, "Debug AI Navigation"},    {0x20, "Debug Channels"},      {0x40, "Debug Animations"},
    {0x80, "Debug Team"},             {0x100, "Debug Voice Recognition"}, {0x200, "Debug Rendering"},
    {0x400, "Debug Visibility"},      {0x800, "Debug Ostrel Threads"}, {0x1000, "Debug Main Character"},
    {0x2000, "Debug Character"},      {0x4000, "Debug Particles"},   {0x8000, "Debug ODE"},
    {0x40000, "Debug Render Health Bar"},
};

// True also guarantees a game base, so callers use gGameBase without another null test.
bool debugKeysOn() { return gGameBase && gGameBase->m_bDebugKeys; }

// The running game object, when the game base is one (a stand-in game has no messages or
// logical controls of its own).
CGame* runningGame() { return dynamic_cast<CGame*>(gGameBase); }

// Drops the collected history so that new low, high and average figures start from the moment
// detailed metering is switched on.
void resetHistoryGraphs() {
  gFpsGraph.reset();
  gMem1UsageGraph.reset();
  gMem2UsageGraph.reset();
}

// Null when there are no heroes, and possibly when the first slot is empty; callers test the
// result.
CActorBase* debugHero() { return gHeroCount > 0 ? gHeroList[0] : nullptr; }

bool controllerConnected(int port) {
  return port >= 0 && port < kMaxControllers && gController[port].m_nKind != kControllerNone;
}

// Null without a game, for a negative player or for an unconnected port. Callers hand the result
// straight to takePressed and held, which both read null as not pressed.
SController* playerController(int player) {
  if (!gGameBase || player < 0) return nullptr;
  const int port = gGameBase->getPlayerPhysicalControllerPort(player);
  return controllerConnected(port) ? &gController[port] : nullptr;
}

// The button's pressed edge, cleared once read.
bool takePressed(SController* controller, int button) {
  // The latch is cleared on a hit, so a second call for the same button fails until it is pressed
  // again. The order of the callers therefore decides who gets a press.
  if (!controller || !controller->m_nButtonLatch[button]) return false;
  controller->m_nButtonLatch[button] = 0;
  return true;
}

bool held(const SController* controller, int button) { return controller && controller->m_nButtons[button] != 0; }

const char* enabledText(bool on) { return on ? "enabled" : "disabled"; }

void togglePause(CGameBase& game) {
  if (game.bGamePaused()) game.gameLoopGo(false, false);
  else game.gameLoopPause(false, false);
}

bool menuActive() { return gMenuController && gMenuController->isMenuActive(); }

// The free camera's stick through the null zone, from the driver's logical controls when
// it has them, else from the controller's own stick.
CGameDebugKeys::SSlewInput readSlewInput(const SController* controller, const SControlInstance* instance) {
  CGameDebugKeys::SSlewInput input;
  float x = 0.0f, y = 0.0f;
  // The instance wins when both are given, so the stick follows the player's bindings. The buttons
  // below come straight from the controller whichever way the stick is read.
  if (instance) {
    x = instance->getControlState(kSlewStickXControl);
    y = instance->getControlState(kSlewStickYControl);
  } else if (controller) {
    x = controller->m_fAxes[kAxisStickX];
    y = controller->m_fAxes[kAxisStickY];
  }
  input.stickX = applyNullzone(x, kSlewStickNullzone);
  input.stickY = applyNullzone(y, kSlewStickNullzone);
  input.padUp = held(controller, kButtonDPadUp);
  input.padDown = held(controller, kButtonDPadDown);
  input.padLeft = held(controller, kButtonDPadLeft);
  input.padRight = held(controller, kButtonDPadRight);
  input.up = held(controller, kButtonC);
  input.down = held(controller, kButtonZ);
  return input;
}

float clampTo(float value, float low, float high) { return value < low ? low : (value > high ? high : value); }

}  // namespace

void SMeterStats::reset() {
  m_nFrames = 0;
  m_nVertices = m_nPolygons = 0;
  // Starts at the largest 32-bit integer so that the first frame added becomes the minimum.
  m_nMinVertices = m_nMinPolygons = 2147483647;
  m_nMaxVertices = m_nMaxPolygons = 0;
  m_nVertexSum = m_nPolygonSum = 0;
}

// Keeps the sums so that the average can be worked out on display: frames of 100 and 300 vertices
// give low 100, high 300 and 400 / 2 = 200.
void SMeterStats::addFrame(int vertices, int polygons) {
  ++m_nFrames;
  m_nVertices = vertices;
  m_nPolygons = polygons;
  m_nVertexSum += vertices;
  m_nPolygonSum += polygons;
  if (vertices < m_nMinVertices) m_nMinVertices = vertices;
  if (vertices > m_nMaxVertices) m_nMaxVertices = vertices;
  if (polygons < m_nMinPolygons) m_nMinPolygons = polygons;
  if (polygons > m_nMaxPolygons) m_nMaxPolygons = polygons;
}

// Compares the whole word, not single bits: 8 gives "Debug AI Combat", while a word that matches
// no row, such as 0, gives the fallback text.
const char* CGameDebugKeys::debugFlagName(int flags) {
  for (const SDebugFlagName& entry : kDebugFlagNames)
    if (entry.flags == flags) return entry.name;
  return "Debug Mode Off";
}

void CGameDebugKeys::showMessage(const char* text, float seconds) {
  // Callers pass local buffers, so the text is copied into the object, cut to its size. The
  // argument must not point into m_szMessage, since snprintf does not allow overlapping buffers.
  snprintf(m_szMessage, sizeof(m_szMessage), "%s", text);
  m_fMessageTime = seconds;
  if (CGame* game = runningGame())
    game->displayMessage(messageLookup(m_szMessage), seconds, 0, -1.0f, -1.0f, 1, false, 0xFFFFFFFFu, nullptr, 1.0f);
}

// The flag is kept here as well, because a game base that is not a CGame has no logical controls
// to switch.
void CGameDebugKeys::setControlsEnabled(bool bEnabled) {
  m_bControlsEnabled = bEnabled;
  if (CGame* game = runningGame()) game->setLogicalControlsEnabled(bEnabled);
}

const char* CGameDebugKeys::debugKeyPressed() {
  if (!debugKeysOn()) return nullptr;
  int& flags = gGame.m_nDebugDisplayFlags;
  if (flags == 0) {
    flags = 4;
    return "Debug Frame Rate";
  }
  ++flags;
  if (flags >= kDebugFlagsWrap) flags = 0;
  return debugFlagName(flags);
}

// Right wins over left and left over up when several are pressed. From 1.0, right gives 1.1 and
// left 0.9.
bool CGameDebugKeys::stepCheatTimeFactor(bool right, bool left, bool up, float& factor) {
  if (!debugKeysOn()) return false;
  float next = factor;
  if (right) next += 0.1f;
  else if (left) next -= 0.1f;
  else if (up) next = 1.0f;
  next = clampTo(next, kMinCheatTimeFactor, kMaxCheatTimeFactor);
  // False when nothing changed, as with up at 1.0 or a step against a limit, so the caller neither
  // sets the factor nor shows a message.
  if (next == factor) return false;
  factor = next;
  return true;
}

// Null comes back both when the debug keys are off and when the mode has just been entered; only
// leaving gives a text. A caller that wants to announce both directions has to read m_bSlewMode
// first.
const char* CGameDebugKeys::toggleSlewMode(CActorBase* hero) {
  if (!debugKeysOn()) return nullptr;
  if (gGameBase->m_bSlewMode) {
    if (hero) {
      CVector position = hero->getWorldPosition();
      // Puts the hero back on the ground: a floor at 2.0 gives a height of 2.1. The warp also
      // levels the pitch and keeps heading and bank.
      position.y = hero->getFloorHeight() + kSlewFloorClearance;
      const CEulerAngles& o = hero->getOrientation();
      hero->warpToEulerAngles(position, CEulerAngles(0.0f, o.heading, o.bank));
    }
    gGameBase->m_bSlewMode = false;
    gGameBase->gameLoopGo(false, false);
    setControlsEnabled(true);
    return "Slew mode disabled";
  }
  gGameBase->m_bSlewMode = true;
  // The pause is needed for more than freezing the scene: CGame::processKeys runs the free camera
  // only while the game is paused.
  gGameBase->gameLoopPause(false, false);
  setControlsEnabled(false);
  // Forgets an earlier session's choices: -1 means that no second player drives and no hero is
  // orbited, so the camera starts in free flight under the hero's player.
  m_anSlewSelection[0] = m_anSlewSelection[1] = -1;
  return nullptr;
}

// The D-pad turns the camera and the stick moves it along its own axes. At 60 frames a second a
// full stick moves 30 / 60 = 0.5 units a frame, and the pad turns 1.5 / 60 = 0.025 radians.
void CGameDebugKeys::flySlewCamera(CGameView& view, const SSlewInput& input, float dt) {
  CEulerAngles& e = view.m_oAngles;
  if (input.padUp) e.pitch -= kSlewTurnRate * dt;
  if (input.padDown) e.pitch += kSlewTurnRate * dt;
  if (input.padLeft) e.heading -= kSlewTurnRate * dt;
  if (input.padRight) e.heading += kSlewTurnRate * dt;
  // Cleared before the matrix is built, so a roll left in the view cannot tilt the movement axes.
  e.bank = 0.0f;
  CMatrix rotation;
  rotation.genMatrix(e);
  CVector move = rotation.getBodyXAxisInInertialSpace() * input.stickX - rotation.getBodyZAxisInInertialSpace() * input.stickY;
  // Height changes along the world's Y axis whatever the camera's pitch. C wins over Z, and the
  // sum is not normalized, so rising while moving sideways is faster than either alone.
  if (input.up) move.y += 1.0f;
  else if (input.down) move.y -= 1.0f;
  view.m_vPosition += move * (kSlewSpeed * dt);
}

// The three references edit m_afSlewAngle itself, so distance, pitch and heading carry over to the
// next call. The view is then derived from them entirely and its previous position is ignored.
void CGameDebugKeys::orbitSlewCamera(CGameView& view, const CActorBase& hero, const SSlewInput& input, float dt) {
  float& distance = m_afSlewAngle[0];
  float& pitch = m_afSlewAngle[1];
  float& heading = m_afSlewAngle[2];
  heading += kSlewOrbitRate * input.stickX * dt;
  pitch = clampTo(pitch + kSlewOrbitRate * input.stickY * dt, -kSlewOrbitMaxPitch, kSlewOrbitMaxPitch);
  if (input.padUp) distance -= kSlewOrbitZoomRate * dt;
  if (input.padDown) distance += kSlewOrbitZoomRate * dt;
  distance = clampTo(distance, kSlewOrbitMinDistance, kSlewOrbitMaxDistance);
  // Keeps the heading from growing without limit while the stick is held.
  heading = wrapPi(heading);
  const CEulerAngles angles(pitch, heading, 0.0f);
  // Steps back from the hero's center along the same direction that the view is then given, so the
  // hero stays in the middle of the picture at the chosen distance.
  view.m_vPosition = hero.getBoundsCenter() - orient2Delta(angles) * distance;
  view.m_oAngles = angles;
}

// Hurts at most kMaxKilledEnemies actors of the named type within the radius and returns how many.
// The damage goes through getHurt, so each actor's own handling decides the outcome.
int CGameDebugKeys::killEnemiesNear(CActorBase* hero) {
  if (!hero) return 0;
  CActorBase* found[kMaxKilledEnemies];
  const int count = gPortalSet.findActorsInVicinity(hero->getWorldPosition(), kKillEnemiesRadius, found,
                                                    kMaxKilledEnemies, "CAICharacter", 0xFFFFFFFFu);
  int hurt = 0;
  for (int i = 0; i < count; ++i) {
    // The search may return the hero itself, which is neither hurt nor counted.
    if (found[i] == hero) continue;
    SDamageInfo damage;
    damage.damageType = static_cast<EDamageType>(0);
    damage.strength = static_cast<float>(kCheatKillDamage);
    found[i]->getHurt(damage);
    ++hurt;
  }
  return hurt;
}

// Casts a ray from the camera in its viewing direction and moves the heroes to the hit point. When
// nothing is hit it shows a message, returns false and moves nobody.
bool CGameDebugKeys::warpHeroesAlongView(const CGameView& view) {
  const CVector start = view.m_vPosition;
  const CVector end = start + orient2Delta(view.m_oAngles) * kWarpRayLength;
  CScratchCollisionInfo query;
  query->setupRay(start, end);
  // Without this the ray could stop on a character standing in front of the camera instead of the
  // ground behind it.
  query->ignoreActorType("CCharacter");
  if (!gPortalSet.collisionDetection(*query) || query->getResultCount() <= 0) {
    showMessage("Unable to warp player.  No ground.");
    return false;
  }
  // Copied out of the query, so the warps below do not depend on its result list.
  const CVector hit = query->getResult()->m_vecPoint;
  // Each hero gets the same point and keeps its orientation; empty slots are skipped.
  for (int i = 0; i < gHeroCount; ++i)
    if (gHeroList[i]) gHeroList[i]->warpTo(hit, gHeroList[i]->getOrientationMatrix(), false);
  return true;
}

// Handles the debug keys first, then Escape and Plus, which go to an active cinematic before the
// pause menu. Without a hero nothing is read, not even the pause request.
void CGameDebugKeys::processKeys(bool bPauseAllowed, bool bInTitle) {
  CActorBase* hero = debugHero();
  if (!gGameBase || !hero) return;
  CGameBase& game = *gGameBase;
  // A stand-in hero that holds no player of its own (a way point, in a level without a
  // playable hero yet) leaves the first player in charge: the pause still opens.
  const int player = hero->getLocalPlayerIndex() >= 0 ? hero->getLocalPlayerIndex() : 0;
  SController* controller = playerController(player);
  // Set before the menu test returns, so that opening a menu also switches the extended keys off.
  gKey.allowExtendedKeys(!game.m_bSlewMode && !menuActive());
  if (menuActive()) return;
  if (game.m_bDebugKeys) {
    if (takePressed(controller, kButtonMinus)) togglePause(game);
    // Ctrl is tested first, so Y pressed alone is not debounced here.
    if (gKey.pressedCtrl() && gKey.debounce(kScanY)) {
      const char* message = toggleSlewMode(hero);
      if (message) showMessage(message);
    }
    if (gKey.pressedCtrl() && gKey.debounce(kScanZ)) {
      const char* message = debugKeyPressed();
      if (message) showMessage(message, 2.0f);
    }
    if (gKey.pressedCtrl() && gKey.debounce(kScanM) && gSoundBase) gSoundBase->toggleMute();
    if (gKey.pressedAlt() && gKey.debounce(kScanW)) game.activateWarpRoom();
  }
  // Escape and Plus are read in separate statements so that both are taken. Joined in one
  // condition, a true Escape would leave Plus latched and it would act on a later call.
  const bool escape = gKey.debounce(kScanEscape);
  const bool plus = takePressed(controller, kButtonPlus);
  // In the title and in the character viewer level the press has been taken already but has no
  // effect.
  const bool skipRequest = (escape || plus) && !bInTitle && strcasecmp(gLevelToLoad, "character_viewer.lvl") != 0;
  if (game.getActiveCinematCount() > 0) {
    // A counts as a skip request only here, during a cinematic, and is left latched otherwise.
    const bool a = takePressed(controller, kButtonA2);
    if (!skipRequest && !a) return;
    // Skipping takes two presses: the first shows the prompt, the second skips. If the cinematic
    // cannot be skipped, the flag stays off and later presses ask again.
    if (!m_bCinematicSkipPrompted) {
      if (game.canSkipCinematic()) {
        if (gHud) gHud->vHandleEvent(FlashEvent(static_cast<EFlashEventType>(kSkipPromptEvent)));
        m_bCinematicSkipPrompted = true;
      }
    } else {
      game.skipCinematic();
      // Lifts a pause that may be in force, so the game runs on after the skip.
      game.gameLoopGo(false, false);
      game.setLetterboxMode(0);
    }
    // Ends the call whatever the press did, so the pause menu cannot open during a cinematic.
    return;
  }
  // Cleared once no cinematic is active, so the next one starts with the prompt again.
  m_bCinematicSkipPrompted = false;
  if (skipRequest && bPauseAllowed) {
    // The game stops even when there is no menu controller to show a menu.
    game.gameLoopPause(false, false);
    if (gMenuController) {
      gMenuController->prepPauseMenu();
      gMenuController->activateMenuSystem();
    }
  }
}

// Works with at most one hero, and from the first connected controller, which need not be the
// hero's. The cheats need C and Z held together; each other button then triggers one of them.
void CGameDebugKeys::processCheatCodes(float dt) {
  if (!debugKeysOn() || gHeroCount > 1) return;
  SController* controller = nullptr;
  for (int port = 0; port < kMaxControllers && !controller; ++port)
    if (controllerConnected(port)) controller = &gController[port];
  if (!controller) return;
  if (!menuActive() && gMenuController) gMenuController->processInputTags(dt);
  // Letting go of either button drops the measurement, so the next hold takes a new one. The cheat
  // buttons are not read here without the chord, so their presses stay for other readers.
  if (!held(controller, kButtonC) || !held(controller, kButtonZ)) {
    gnCurrentLargestFreeMemBlock = -1;
    return;
  }
  CActorBase* hero = debugHero();
  // The probe runs once per hold, not on each call. The dump below only fills the text lines;
  // drawing happens in renderPerformanceMeters.
  if (bMetricsEnabled && gnCurrentLargestFreeMemBlock == -1) {
    gnCurrentLargestFreeMemBlock = getLargestAvailableMemoryBlock(kMemoryProbeMinimum);
    gnCurrentLargestFreeMem2Block = getLargestAvailableMemoryBlockOnMem2(kMemoryProbeMinimum);
    dumpCurrentMemoryBudget(0.0f, 0.0f, false, false);
  }
  queueCheatHelp(hero);
  char line[128];
  if (bMetricsEnabled && takePressed(controller, kButtonOne)) {
    m_bDetailedPerformanceMeters = !m_bDetailedPerformanceMeters;
    // Switching on also turns on the meters and the graph and starts the statistics afresh.
    // Switching off only stops the collecting; both displays keep their flags.
    if (m_bDetailedPerformanceMeters) {
      renderPerformanceMeterFlag = true;
      sGVar_bShowFpsGraph = true;
      m_oMeterStats.reset();
      resetHistoryGraphs();
    }
  }
  if (takePressed(controller, kButtonTwo)) {
    showMessage("Damage Enemies");
    killEnemiesNear(hero);
  }
  if (takePressed(controller, kButtonDPadDown)) {
    gGameBase->m_bGodMode = !gGameBase->m_bGodMode;
    snprintf(line, sizeof(line), "God mode %s", enabledText(gGameBase->m_bGodMode));
    showMessage(line);
  }
  if (takePressed(controller, kButtonA)) {
    // Read before the toggle, because toggleSlewMode returns no text on entering. Off before means
    // that the camera is enabled now.
    const bool bWasOn = gGameBase->m_bSlewMode;
    toggleSlewMode(hero);
    snprintf(line, sizeof(line), "Free camera %s", enabledText(!bWasOn));
    showMessage(line);
  }
  // The three presses are taken before any is tested, so none stays latched when another wins or
  // when there is no time factor.
  const bool right = takePressed(controller, kButtonDPadRight);
  const bool left = takePressed(controller, kButtonDPadLeft);
  const bool up = takePressed(controller, kButtonDPadUp);
  if (gTimeFactor) {
    float factor = gTimeFactor->getCheatTimeFactor();
    if (stepCheatTimeFactor(right, left, up, factor)) {
      gTimeFactor->setCheatTimeFactor(factor);
      snprintf(line, sizeof(line), "%s%.2f", "Time factor = ", factor);
      showMessage(line);
    }
  }
  if (takePressed(controller, kButtonB)) {
    m_bUnlimitedHealth = !m_bUnlimitedHealth;
    snprintf(line, sizeof(line), "Unlimited Health %s", enabledText(m_bUnlimitedHealth));
    showMessage(line);
  }
}

// Queues the help text line by line; it is called again on each pass while the chord is held.
void CGameDebugKeys::queueCheatHelp(const CActorBase* hero) {
  float x = 0.0f, y = 0.0f;
  if (gMainView) {
    const float* window = gMainView->m_afWindow;
    // Starts at half the window's width and a tenth of its height: a 640 by 480 window gives 320
    // and 48, and the next line is at 63. Without a main view it starts at 0, 0.
    x = (window[2] - window[0]) * 0.5f;
    y = (window[3] - window[1]) * 0.1f;
  }
  const float lineStep = 15.0f;
  const unsigned int white = 0xFFFFFFFFu;
  char line[160];
  // Captures by reference so that each queued line moves y down for the next, including when the
  // position line is left out.
  const auto queue = [&](const char* text) {
    gEd.queueText2D(text, static_cast<int>(x), static_cast<int>(y), white, 1, nullptr);
    y += lineStep;
  };
  snprintf(line, sizeof(line), "Build %s", "30865");
  queue(line);
  queue("2011/04/01 10:39:03");
  if (hero) {
    const CVector& p = hero->getWorldPosition();
    snprintf(line, sizeof(line), "Player World Position X: %.2f, Y: %.2f, Z: %.2f", p.x, p.y, p.z);
    queue(line);
  }
  queue("Debug cheats");
  queue("God mode D-pad down");
  queue("Free camera A");
  queue("Time Factor - D-pad right, D-pad left, D-pad up");
  queue("Unlimited health B");
  queue("Kill all enemies Two");
  if (bMetricsEnabled) queue("Show performance meters. One");
}

// Chooses who drives the camera, handles that controller's buttons, then moves the view by orbit
// or free flight. The hero's player drives until a second controller takes over with One.
void CGameDebugKeys::processSlewControls(CGameView& view, float dt) {
  CActorBase* hero = debugHero();
  if (!gGameBase || !hero || hero->getLocalPlayerIndex() < 0) return;
  const int heroPlayer = hero->getLocalPlayerIndex();
  const int heroPort = gGameBase->getPlayerPhysicalControllerPort(heroPlayer);
  SController* driver = playerController(heroPlayer);
  SControlInstance* instance = gGameBase->getControlInstance(heroPlayer);
  int secondPort = -1;
  // Takes the lowest connected remote slot that is not the hero's port; without one the take-over
  // and the orbit are not available.
  for (int port = 0; port < kRemoteSlots && secondPort < 0; ++port)
    if (controllerConnected(port) && port != heroPort) secondPort = port;
  SController* second = secondPort >= 0 ? &gController[secondPort] : nullptr;
  // If the chosen player's controller is no longer connected, driver and instance stay those of
  // the hero's player.
  if (m_anSlewSelection[0] >= 0 && playerController(m_anSlewSelection[0])) {
    driver = playerController(m_anSlewSelection[0]);
    instance = gGameBase->getControlInstance(m_anSlewSelection[0]);
  }
  if (takePressed(driver, kButtonA)) {
    const char* message = toggleSlewMode(hero);
    if (message) showMessage(message);
    // The mode may just have ended, so the view is not moved after this.
    return;
  }
  if (m_anSlewSelection[0] < 0 && takePressed(second, kButtonOne)) {
    // The second controller takes the camera; the first player plays on.
    m_anSlewSelection[0] = secondPort;
    // The selection is read as a player number from here on, so the port is translated to the
    // player that uses it.
    for (int player = 0; player < kMaxSlewPlayers; ++player)
      if (gGameBase->getPlayerPhysicalControllerPort(player) == secondPort) m_anSlewSelection[0] = player;
    // Entering slew mode switched the controls off and paused the game; both are undone here.
    setControlsEnabled(true);
    togglePause(*gGameBase);
  }
  if (second && m_anSlewSelection[0] >= 0) {
    if (takePressed(driver, kButtonZ)) {
      togglePause(*gGameBase);
      // Read after the toggle, so the controls are on exactly when the game is running again.
      setControlsEnabled(!gGameBase->bGamePaused());
    }
    if (gGameBase->bGamePaused() && takePressed(driver, kButtonC)) {
      gGameBase->gameLoopGo(false, false);
      setControlsEnabled(true);
    }
    // Takes B before the warp further down can see it, so for a second driver B switches the orbit
    // and does not warp the heroes.
    if (takePressed(driver, kButtonB)) {
      // Switches between -1, free flight, and 0, the first hero. The orbit starts again each time
      // at distance 10, pitch 45 degrees and heading 0.
      m_anSlewSelection[1] = m_anSlewSelection[1] == 0 ? -1 : 0;
      m_afSlewAngle[0] = 10.0f;
      m_afSlewAngle[1] = kPi / 4.0f;
      m_afSlewAngle[2] = 0.0f;
    }
  }
  const SSlewInput input = readSlewInput(driver, instance);
  const int orbited = m_anSlewSelection[1];
  // Falls back to free flight if the orbited hero is gone.
  if (orbited >= 0 && orbited < gHeroCount && gHeroList[orbited]) {
    orbitSlewCamera(view, *gHeroList[orbited], input, gGameBase->m_fRealFrameTime);
  } else {
    flySlewCamera(view, input, gGameBase->m_fRealFrameTime);
  }
  // Comes after the movement, so the ray starts from the camera's new position.
  if (takePressed(driver, kButtonB)) warpHeroesAlongView(view);
  view.process(dt);
}

void CGameDebugKeys::resetCheats() {
  // The qualified name runs the base class version. CGame::resetCheats forwards to this method, so
  // a virtual call would come back here without end.
  if (gGameBase) gGameBase->CGameBase::resetCheats();
  if (gTimeFactor) gTimeFactor->setCheatTimeFactor(1.0f);
}

// Registers variables by address, so each must live as long as its entry. Most are globals; the
// frame rate spike entry is a field of the game object.
void CGameDebugKeys::initDebugInfo() {
  const char* const rendering = "Rendering";
  const char* const profile = "Profile";
  const EUnitDimension none = eUnitDimensionNone;
  gGVars->insertBool(rendering, "Limit FPS", &gGame.m_bLimitFrameRate);
  gGVars->insertBool(rendering, "Lock 30Hz", &sGVar_bLock30Hz);
  gGVars->insertBool(rendering, "Render in parallel with simulation", &renderAndSimulateInParallel);
  // An integer used as a switch: the range 0 to 1 with step 1 leaves just those two values.
  gGVars->insert(rendering, "Render diffuse maps", &gDiffuseMapFlag, eGlobalVarInt, 0.0f, 1.0f, 1.0f, false, none,
                 nullptr);
  gGVars->insert(rendering, "Render spec maps", &gSpecMapFlag, eGlobalVarInt, 0.0f, 1.0f, 1.0f, false, none, nullptr);
  gGVars->insert(rendering, "Render bump maps", &gBumpMapFlag, eGlobalVarInt, 0.0f, 1.0f, 1.0f, false, none, nullptr);
  gGVars->insertBool(rendering, "Render sphere maps", &gRenderSphereMaps);
  gGVars->insertBool(rendering, "Render set", &gRenderSet);
  gGVars->insertBool(rendering, "Render actors", &gRenderActors);
  gGVars->insertBool(rendering, "Render opaque set", &gRenderOpaqueSet);
  gGVars->insertBool(rendering, "Render transparent set", &gRenderTransparentSet);
  gGVars->insertBool(rendering, "Render light mapped set", &gRenderLightMappedSetGeometry);
  gGVars->insertBool(rendering, "Render vertex lit set", &gRenderVertexLitSetGeometry);
  gGVars->insertBool(rendering, "Render dynamic lights on set", &gRenderDynamicLightsOnSetGeometry);
  gGVars->insertBool(rendering, "Render set shadows", &gRenderSetShadows);
  gGVars->insertBool(rendering, "Render actor shadows", &gRenderActorShadows);
  gGVars->insertBool(rendering, "Debug shadow maps", &gDebugShadowMapsEnable);
  gGVars->insertBool(rendering, "Render VFX", &gRenderVFX);
  // Forces actor shadows on at registration, whatever the variable held before.
  gRenderActorShadows = true;
  gGVars->insertBool("Processing", "Actors", &gProcessActors);
  gGVars->insertBool("Processing", "Physics", &gProcessPhysics);
  gGVars->insertBool("Processing", "VFX", &gProcessVFX);
  gGVars->insert(rendering, "Render global water", &gRenderGlobalWater, eGlobalVarBool, 0.0f, 1.0f, 1.0f, false, none,
                 nullptr);
  gGVars->insertBool(rendering, "Render post process fx", &gRenderPostProcessFX);
  gGVars->insert(rendering, "Render motion blur", &gUseMotionBlur, eGlobalVarBool, 0.0f, 1.0f, 1.0f, false, none,
                 nullptr);
  // Left out when no game object exists yet, so the game has to be created before this runs to get
  // the entry.
  if (gGameBase) gGVars->insertBool(profile, "Frame rate spike mode", &gGameBase->m_bFrameRateSpikeMode);
  gGVars->insertBool(profile, "Render performance meters", &renderPerformanceMeterFlag);
  gGVars->insertBool(profile, "fps graph - Render", &sGVar_bShowFpsGraph);
  gGVars->insertBool(profile, "Lumivex debug", &sGVar_bShowLumivex);
  // The bounds are 10 to 2000 with step 1; the graph picks up a changed value at the next draw.
  gGVars->insertPersistentInt(profile, "fps graph - Width", &sGVar_nFpsGraphWidth, 10, 2000, 1);
  gGVars->insertPersistentInt(profile, "fps graph - Height", &sGVar_nFpsGraphHeight, 10, 2000, 1);
  gGVars->insertPersistentInt(profile, "fps graph - X pos", &sGVar_nFpsGraphPos_X, 10, 2000, 1);
  gGVars->insertPersistentInt(profile, "fps graph - Y pos", &sGVar_nFpsGraphPos_Y, 10, 2000, 1);
  gGVars->insertPersistentInt(profile, "fps graph - step", &sGVar_nFpsGraphStep, 1, 20, 1);
  gGVars->insertPersistentBool("UI-FrontEnd", "Unlock All Character Dossiers", &gDebugShowAllCharacterDossiers);
  gGVars->insertPersistentBool("UI-FrontEnd", "Unlock All Concept Art", &gDebugShowAllConceptArt);
  gGVars->insert(rendering, "Render WireFrame Mode", &gRenderWireFrameMode, eGlobalVarInt, 0.0f, 2.0f, 1.0f, false,
                 none, nullptr);
  // The systems with debug tweaks of their own.
  CPostProcessFx::initDebugInfo();
  CMeridaneAIManager::initDebugInfo();
  saveSystem()->setupDebugTweaks();
}

// Formats the figures of the last probe, stores them and draws them only on request. It measures
// nothing itself, so the two block sizes must have been filled before. Returns the number of
// lines.
int CGameDebugKeys::dumpCurrentMemoryBudget(float x, float y, bool bDraw, bool) {
  const int kilo = 1024;
  const float mega = 1048576.0f;
  char lines[kMaxBudgetLines][96];
  int count = 0;
  snprintf(lines[count++], sizeof(lines[0]), "Largest Free Mem 1 Block (%d KB , %.02f MB)",
           gnCurrentLargestFreeMemBlock / kilo, gnCurrentLargestFreeMemBlock / mega);
  snprintf(lines[count++], sizeof(lines[0]), "Largest Free Mem 2 Block (%d KB , %.02f MB)",
           gnCurrentLargestFreeMem2Block / kilo, gnCurrentLargestFreeMem2Block / mega);
  // Counts as static what was not in the largest free block at startup: 20 MiB free then gives 24
  // - 20 = 4 MiB, shown as 4096 KB.
  const int staticUsage = kMem1Budget - gLargestAvailableMemoryBlockAtProgramStartup;
  snprintf(lines[count++], sizeof(lines[0]), "Static Usage (%d KB , %.02f. MB)", staticUsage / kilo,
           staticUsage / mega);
  // Whole megabytes here, so 3.5 MiB free shows as 3 MB.
  snprintf(lines[count++], sizeof(lines[0]), "MEM 1 (%d KB , %d MB)", gnCurrentLargestFreeMemBlock / kilo,
           gnCurrentLargestFreeMemBlock / (kilo * kilo));
  int margin2 = gnCurrentLargestFreeMem2Block;
  // If the block at startup was larger than the budget, the budget is taken off: 70 MiB free
  // leaves 6.00 MB under, 60 MiB gives 4.00 MB over. Otherwise the free block itself is the
  // margin.
  if (gLargestAvailableMemoryBlockAtProgramStartupMem2 > kMem2Budget) margin2 -= kMem2Budget;
  // The sign chooses the wording and the number is printed without it.
  const int magnitude2 = margin2 < 0 ? -margin2 : margin2;
  snprintf(lines[count++], sizeof(lines[0]), margin2 < 0 ? "MEM 2 Over Budget (%d KB , %.2f MB)"
                                                          : "MEM 2 Under Budget (%d KB , %.2f MB)",
           magnitude2 / kilo, magnitude2 / mega);
  // Copies the whole local array, so m_aszBudgetLines must have the same dimensions. The lines are
  // kept even when nothing is drawn.
  memcpy(m_aszBudgetLines, lines, sizeof(lines));
  m_nBudgetLineCount = count;
  if (bDraw && m_poFont) {
    m_poFont->setScale(1.0f);
    const float lineHeight = m_poFont->getCharacterHeight() * m_poFont->getScale() + 5.0f;
    for (int i = 0; i < count; ++i) {
      m_poFont->drawText(lines[i], static_cast<int>(x), static_cast<int>(y), 0xFFFFFFFFu, 0xFF000000u);
      y += lineHeight;
    }
  }
  return count;
}

void CGameDebugKeys::getMemoryUsageReport(COutStream& stream, bool bDetail) {
  const char* const stars = "****************************************************";
  stream.printf("%s\n\n%s\n\n%s\n", stars, bDetail ? " Memory usage detail" : " Memory usage summary", stars);
  // Qualified for the same reason as in resetCheats: CGame's version leads back here.
  if (gGameBase) gGameBase->CGameBase::getMemoryUsageReport(stream, bDetail);
}

// Builds the meter text and returns its line count: 2 lines at least, 3 more with graph history
// and 8 more with frame statistics. m_aszMeterLines therefore needs room for 13.
int CGameDebugKeys::formatPerformanceMeters(float rawFrameTime) {
  const float fps = rawFrameTime > 0.0f ? 1.0f / rawFrameTime : 0.0f;
  // Statistics grow only while detailed metering is on. What was collected before keeps its lines
  // on screen after it is switched off.
  if (m_bDetailedPerformanceMeters) {
    // What the render device has sent so far this frame (it starts over at the present).
    m_oMeterStats.addFrame(CMini3D::stats.m_nVertices, CMini3D::stats.m_nPolygons);
    gFpsGraph.addToHistory(fps);
    gFpsGraph.m_fBottomValue = 0.0f;
    gFpsGraph.m_fTopValue = kFpsGraphTop;
    gFpsGraph.m_fMarkValue = kFpsGraphMark;
  }
  int count = 0;
  const size_t size = sizeof(m_aszMeterLines[0]);
  snprintf(m_aszMeterLines[count++], size, "Drive State: %d", static_cast<int>(DVDGetDriveStatus()));
  snprintf(m_aszMeterLines[count++], size, "Time: %.1fms (%.2f FPS)", rawFrameTime * 1000.0f, fps);
  // The count is also the divisor of the average, so an empty history must not get past this test.
  if (gFpsGraph.m_nCount > 0) {
    // A rate of 0 (a frame of no measured time) has no time to show: it reads as 0.
    const auto timeOf = [](float rate) { return rate > 0.0f ? 1000.0f / rate : 0.0f; };
    // An average of rates, from which the time is then derived: frames at 60 and 30 FPS average 45
    // FPS and show 22.2 ms, where the mean of their times would be 25 ms.
    const float average = gFpsGraph.m_fSum / static_cast<float>(gFpsGraph.m_nCount);
    // Low and high refer to the rate, so the low line carries the longest frame time.
    snprintf(m_aszMeterLines[count++], size, "Low Time: %.1f fms (%.2f FPS)", timeOf(gFpsGraph.m_fMinimum),
             gFpsGraph.m_fMinimum);
    snprintf(m_aszMeterLines[count++], size, "High Time: %.1f fms (%.2f FPS)", timeOf(gFpsGraph.m_fMaximum),
             gFpsGraph.m_fMaximum);
    snprintf(m_aszMeterLines[count++], size, "Avg Time: %.1f fms (%.2f FPS)", timeOf(average), average);
  }
  const SMeterStats& s = m_oMeterStats;
  if (s.m_nFrames > 0) {
    snprintf(m_aszMeterLines[count++], size, "Vert: %d", s.m_nVertices);
    snprintf(m_aszMeterLines[count++], size, "Low Vert: %d", s.m_nMinVertices);
    snprintf(m_aszMeterLines[count++], size, "High Vert: %d", s.m_nMaxVertices);
    // Integer division drops the fraction; the surrounding test keeps the frame count above 0.
    snprintf(m_aszMeterLines[count++], size, "Avg Vert: %d", static_cast<int>(s.m_nVertexSum / s.m_nFrames));
    snprintf(m_aszMeterLines[count++], size, "Poly: %d", s.m_nPolygons);
    snprintf(m_aszMeterLines[count++], size, "Low Poly: %d", s.m_nMinPolygons);
    snprintf(m_aszMeterLines[count++], size, "High Poly: %d", s.m_nMaxPolygons);
    snprintf(m_aszMeterLines[count++], size, "Avg Poly: %d", static_cast<int>(s.m_nPolygonSum / s.m_nFrames));
  }
  m_nMeterLineCount = count;
  return count;
}

// With the flag off nothing is formatted, so no statistics are collected either.
void CGameDebugKeys::renderPerformanceMeters(float rawFrameTime, float left, float top) {
  if (!renderPerformanceMeterFlag) return;
  // Runs without a font too, so the statistics and the stored lines stay current when nothing can
  // be drawn.
  const int count = formatPerformanceMeters(rawFrameTime);
  float y = top;
  if (m_poFont) {
    m_poFont->setScale(kMeterFontScale);
    const float lineHeight = m_poFont->getCharacterHeight() * m_poFont->getScale();
    for (int i = 0; i < count; ++i) {
      m_poFont->drawText(m_aszMeterLines[i], static_cast<int>(left), static_cast<int>(y), 0xFFFFFFFFu, 0xFF000000u);
      y += lineHeight;
    }
  }
  // Starts at the y left by the meter lines, so the budget appears below them, and only while the
  // cheat chord is held.
  if (gnCurrentLargestFreeMemBlock != -1) dumpCurrentMemoryBudget(left, y, true, false);
  if (sGVar_bShowFpsGraph) {
    // Copied on each draw so that a tweak changed in the table shows at once.
    gFpsGraph.m_nX = sGVar_nFpsGraphPos_X;
    gFpsGraph.m_nY = sGVar_nFpsGraphPos_Y;
    gFpsGraph.m_nWidth = sGVar_nFpsGraphWidth;
    gFpsGraph.m_nHeight = sGVar_nFpsGraphHeight;
    gFpsGraph.m_nStep = sGVar_nFpsGraphStep;
    gFpsGraph.render();
  }
}

// The game object's debug hooks -------------------------------------------------------------

void CGame::processKeys() {
  gDebugKeys.processKeys(m_bPauseAllowed, m_bInFrontEnd);
  // The flags are read after the key pass, so entering slew mode there moves the camera within the
  // same call, and leaving it stops the camera at once.
  if (m_bSlewMode && m_bGamePaused && !menuActive()) processSlewControls();
}

void CGame::processSlewControls() {
  // Passes the unscaled frame time; without a main view there is no camera to move.
  if (gMainView) gDebugKeys.processSlewControls(*gMainView, m_fRealFrameTime);
}

void CGame::processCheatCodes(float dt) { gDebugKeys.processCheatCodes(dt); }

void CGame::resetCheats() { gDebugKeys.resetCheats(); }

void CGame::renderPerformanceMeters() {
  // Handed over before each draw; if it is null, the text is skipped while the graph can still be
  // drawn.
  gDebugKeys.m_poFont = gDebugFont;
  gDebugKeys.renderPerformanceMeters(m_fRealFrameTime, static_cast<float>(getSafeAreaBorderX()),
                                     static_cast<float>(getSafeAreaBorderY()));
}

void CGame::getMemoryUsageReport(COutStream& stream, bool bDetail) { gDebugKeys.getMemoryUsageReport(stream, bDetail); }

// The characters' own and their AI's debug drawings, each while the debug-draw word asks for
// it (the animation notes answer their own tweaks).

void CGame::addCharacterDebugToDisplayList(CDisplayList& list) {
  if (!(m_nDebugDisplayFlags & CGameDebugKeys::kDebugFlagCharacter)) return;
  // An entry that is not a CCharacter gives null from the cast and is skipped.
  for (int i = 0; i < getCharacterCount(); ++i)
    if (CCharacter* character = dynamic_cast<CCharacter*>(getCharacter(i))) character->addDebugToDisplayList(list);
}

void CGame::addCharacterAIDebugToDisplayList(CDisplayList& list) {
  const int aiFlags = CGameDebugKeys::kDebugFlagAIGoals | CGameDebugKeys::kDebugFlagAICombat |
                      CGameDebugKeys::kDebugFlagAINavigation;
  // Any one of the three AI bits is enough to draw.
  if (!(m_nDebugDisplayFlags & aiFlags)) return;
  for (int i = 0; i < getCharacterCount(); ++i) {
    CCharacter* character = dynamic_cast<CCharacter*>(getCharacter(i));
    // Characters without an AI controller are passed over.
    if (character && character->getAiController()) character->getAiController()->addDebugToDisplayList();
  }
}
