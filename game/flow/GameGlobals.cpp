/*
 * Binds script functions to game state and supplies the free functions for screen fades, lights,
 * checkpoints, spatial sound and button names that sit beside them. A script call reaches a proxy
 * as a raw argument block; the proxy reads its arguments by byte offset, writes any result at
 * offset 0, and then changes gGame or another global directly or goes through a free function.
 * Level changes are only recorded here, as request flags plus a level name.
 * GameGlobals::initClass_IMPL hands the control enum and the native table to the script machine.
 * The AI condition table at the end is separate data, pairing condition names with character class
 * functions.
 */
#include "game/flow/GameGlobals.h"

#include "core/Fatal.h"
#include "core/Language.h"
#include "core/math/Matrix.h"
#include "framework/GameBase.h"
#include "framework/TaggedText.h"
#include "framework/actors/ActorGroup.h"
#include "io/OutStream.h"
#include "game/actors/Character.h"
#include "game/ai/AICharacter.h"
#include "game/enemies/Drevlin.h"
#include "game/enemies/Kolrath.h"
#include "game/enemies/TrumboltZododi.h"
#include "game/flow/Game.h"
#include "game/flow/PersistentData.h"
#include "game/flow/SaveGame.h"
#include "game/hero/Harvik.h"
#include "game/ui/hud/FlashEvent.h"
#include "game/ui/hud/HudWrapper.h"
#include "game/ui/hud/Overlay.h"
#include "io/OutStream.h"
#include "physics/Physics.h"
#include "script/OstrelArguments.h"

#include <cstdio>
#include <cstring>

namespace {

// Both ends are inclusive, so 0 and 255 pass. NaN fails both comparisons and counts as invalid.
bool fadeComponentValid(float value) { return value >= 0.0f && value <= 255.0f; }

// Packs opacity, red, green and blue from the top byte down; fractions are cut, not rounded. For
// example (128, 255, 0, 0.9) becomes 0x80FF0000. The inputs must have passed fadeComponentValid
// first: a component above 255 would spill into the byte above it, and a negative float has no
// defined conversion to an unsigned integer.
uint32_t fadeColor(float opacity, float r, float g, float b) {
  return (static_cast<uint32_t>(opacity) << 24) | (static_cast<uint32_t>(r) << 16) | (static_cast<uint32_t>(g) << 8) |
         static_cast<uint32_t>(b);
}

// Message proxies check a script's slot number with this before indexing m_aoMessage; a slot
// outside the range makes the call do nothing, with no error text.
bool validMessageSlot(int slot) { return slot >= 0 && slot < CGame::kMessageSlots; }

// The light colour component: 0..255 expected, not clamped.
uint32_t lightComponent(float value) { return static_cast<uint32_t>(value) & 0xFFu; }

// Input queries in this code go through entry 0, so a button pressed on another control instance
// is not seen by scripts.
const SControlInstance* firstControlInstance() { return &gGame.m_aoControlInstance[0]; }

// The position in this list is the enum value scripts receive, so the order must match the control
// numbers used by the engine. Inserting a name in the middle shifts each later value. The last
// entry is not a control: it exports the count, 53, under its own name.
const char* const kLogicalControlScriptNames[] = {
    "eControlAction3",         "eControlAction5",          "eControlActionLeft",         "eControlActionDown",
    "eControlActionRight",     "eControlActionUp",         "eControlCenterView",         "eControlView180",
    "eControlViewLeft",        "eControlViewRight",        "eControlStart",              "eControlCharacterTurn",
    "eControlCharacterX",      "eControlCharacterZ",       "eControlCameraH",            "eControlCameraP",
    "eControlAction",          "eControlAttack",           "eControlBlock",              "eControlInteract",
    "eControlShieldFocus",     "eControlThrow1",           "eControlThrow2",             "eControlDebugCharacterNext",
    "eControlDebugAnimationNext", "eControlDebugAnimationPrevious", "eControlDebugMetrics", "eControlDebug",
    "eControlDebugToggleHUD",  "eControlCinemaSkip1",      "eControlCinemaSkip2",        "eControlCinemaSkip3",
    "eControlCinemaSkip4",     "eControlShieldForward",    "eControlShieldBackward",     "eControlShieldLeft",
    "eControlShieldRight",     "eControlQuickBlock",       "eControlQuickThrow",         "eControlWaggleA",
    "eControlWaggleB",         "eControlWaggleC",          "eControlAccept",             "eControlMenuAccept",
    "eControlMenuSelect",      "eControlMenuCancel",       "eControlMenuBack",           "eControlMenuDelete",
    "eControlMenuDPad",        "eControlMenuUp",           "eControlMenuDown",           "eControlMenuLeft",
    "eControlMenuRight",       "kGameControlCount",
};
// The extra one is for the closing count entry. Without this check, a list that is too short would
// make the export loop in initClass_IMPL read past its end.
static_assert(sizeof kLogicalControlScriptNames / sizeof kLogicalControlScriptNames[0] ==
                  CGame::kLogicalControlCount + 1,
              "every logical control and the count");

// The cinematic skip controls, eControlCinemaSkip1 to 4.
const int kFirstCinemaSkipControl = 29;
// Together with the first index this covers controls 29 to 32, which works only while the four
// skip controls stay next to each other in the name list.
const int kCinemaSkipControls = 4;
const int kCheckpointNoticeIcon = 4;

// Script functions ---------------------------------------------------------------------------

void GameGlobals_animation_proxy(void*) { gGame.m_nDebugDisplayFlags |= 0x40; }
// The debug display proxies each OR in one bit, so calls add up: animation() followed by goal()
// leaves 0x44 set. Single bits are not switched off again; clearDebug() drops them all at once.
void GameGlobals_goal_proxy(void*) { gGame.m_nDebugDisplayFlags |= 0x04; }
void GameGlobals_channels_proxy(void*) { gGame.m_nDebugDisplayFlags |= 0x20; }
void GameGlobals_team_proxy(void*) { gGame.m_nDebugDisplayFlags |= 0x80; }
void GameGlobals_clearDebug_proxy(void*) { gGame.m_nDebugDisplayFlags = 0; }

void GameGlobals_setGroupGameActorFlag_proxy(void* block) {
  const COstrelArguments a(block);
  const char* name = a.text(0);
  // A null name is turned into -1 here, so it takes the same error path as a name that matches no
  // group.
  const int group = name != nullptr ? gGame.findActorGroupByName(name) : -1;
  if (group < 0) {
    REDTEXT("general", "CGame::setGroupGameActorFlag - no such actor group '%s'", name != nullptr ? name : "");
    return;
  }
  CActorGroup& actors = gGame.getActorGroup(group);
  for (int i = 0; i < actors.n(); ++i) {
    CActor* actor = actors.get(i);
    // Entries of a group can be null and are skipped; the remaining actors still get the flag.
    if (actor != nullptr) actor->vSetGameActorFlag(a.integer(4), a.flag(8));
  }
}

// The script passes text, duration and slot, in that order, at offsets 0, 4 and 8. Position,
// centre alignment, white colour and scale are fixed here because the script declaration has no
// parameters for them; the setDisplay functions below write such properties of a slot separately.
void GameGlobals_display_proxy(void* block) {
  const COstrelArguments a(block);
  gGame.displayMessage(a.text(0), a.number(4), a.integer(8), -1.0f, -1.0f, eTextAlignX_Center, false, 0xFFFFFFFFu,
                       nullptr, 1.0f);
}

void GameGlobals_setDisplayColor_proxy(void* block) {
  const COstrelArguments a(block);
  const int slot = a.integer(0);
  if (!validMessageSlot(slot)) return;
  // Script colours run from 0 to 1 and are scaled to a byte each, with alpha fixed at fully
  // opaque. Red 1.0, green 0.5, blue 0.0 gives 0xFFFF7F00, since 127.5 is cut to 127. This differs
  // from fade, flash and addLight, which take components from 0 to 255.
  gGame.m_aoMessage[slot].m_nColor = 0xFF000000u | (static_cast<uint32_t>(255.0f * a.number(4)) << 16) |
                                     (static_cast<uint32_t>(255.0f * a.number(8)) << 8) |
                                     static_cast<uint32_t>(255.0f * a.number(12));
}

// The script declares the coordinates as integers, so they must be read as integers and then
// converted; reading the words as floats would reinterpret their bits.
void GameGlobals_setDisplayPosition_proxy(void* block) {
  const COstrelArguments a(block);
  const int slot = a.integer(0);
  if (!validMessageSlot(slot)) return;
  SGameMessage& message = gGame.m_aoMessage[slot];
  message.m_fX = static_cast<float>(a.integer(4));
  message.m_fY = static_cast<float>(a.integer(8));
  message.m_eAlignX = a.integer(12);
}

void GameGlobals_setDisplaySize_proxy(void* block) {
  const COstrelArguments a(block);
  if (validMessageSlot(a.integer(0))) gGame.m_aoMessage[a.integer(0)].m_fScale = a.number(4);
}

void GameGlobals_setDisplayBoxed_proxy(void* block) {
  const COstrelArguments a(block);
  if (validMessageSlot(a.integer(0))) gGame.m_aoMessage[a.integer(0)].m_bBackdrop = a.flag(4);
}

// The script declaration defaults the width to -1.0, and that value is stored in the slot
// unchanged.
void GameGlobals_setDisplayMaxWidth_proxy(void* block) {
  const COstrelArguments a(block);
  if (validMessageSlot(a.integer(0))) gGame.m_aoMessage[a.integer(0)].m_fWrapWidth = a.number(4);
}

// Shared by the script functions that have no effect in this game. It can serve them all because
// each is declared void: there is no result to write, so the block can be ignored.
void GameGlobals_nothing_proxy(void*) {}

// The sense is inverted: the script passes nonzero to show the HUD, while the stored flag means
// hidden. enableHUD(0) therefore sets it to true.
void GameGlobals_enableHUD_proxy(void* block) { gGame.m_bCheatHideHud = COstrelArguments(block).integer(0) == 0; }

void GameGlobals_enableOverlay_proxy(void* block) { gGame.setOverlayEnable(COstrelArguments(block).flag(0)); }

// Any nonzero flag is stored as exactly 1.
void GameGlobals_setMotionBlur_proxy(void* block) { gUseMotionBlur = COstrelArguments(block).integer(0) != 0 ? 1 : 0; }

// Raises the same request flag as chainToLevel, so the level name is what tells the two apart.
// Emptying it discards a name left by an earlier chainToLevel call.
void GameGlobals_quitLevel_proxy(void*) {
  gGame.m_bQuitLevelRequested = true;
  gLevelToLoad[0] = 0;
}

// Resetting the id to its initial value keeps the restart from carrying over the checkpoint id of
// the current run.
void GameGlobals_restartLevel_proxy(void*) {
  gGame.m_bRestartLevelRequested = true;
  gCheckpointId = -1;
}

// Only the level name is used; the description tag in the script declaration is not read. A null
// name becomes an empty string, which leaves the same state as quitLevel.
void GameGlobals_chainToLevel_proxy(void* block) {
  const COstrelArguments a(block);
  const char* name = a.text(0);
  // At most 255 characters and the terminator: a longer name is cut.
  snprintf(gLevelToLoad, sizeof gLevelToLoad, "%s", name != nullptr ? name : "");
  gGame.m_bQuitLevelRequested = true;
}

// A vector takes 12 bytes in the block, which explains the offsets: position at 0 to 11, radius at
// 12, colour at 16 to 27, then intensity, duration and the two ramps at 28, 32, 36 and 40.
void GameGlobals_addLight_proxy(void* block) {
  const COstrelArguments a(block);
  addLight(a.vector(0), a.number(12), a.vector(16), a.number(28), a.number(32), a.number(36), a.number(40));
}

void GameGlobals_setGravity_proxy(void* block) {
  if (gPhysics != nullptr) gPhysics->setGravity(COstrelArguments(block).vector(0));
}

// Writes a fixed downward pull of 32 along y. It does not bring back whatever value was in force
// before setGravity.
void GameGlobals_resetGravity_proxy(void*) {
  if (gPhysics != nullptr) gPhysics->setGravity(CVector(0.0f, -32.0f, 0.0f));
}

// The number returned is the collected count kept in the persistent data.
void GameGlobals_getBombsDestroyed_proxy(void* block) {
  COstrelArguments(block).setWord(0, static_cast<uint32_t>(gPersistentData->getBombsCollected()));
}

void GameGlobals_fade_proxy(void* block) {
  const COstrelArguments a(block);
  fade(a.number(0), a.number(4), a.number(8), a.number(12), a.number(16));
}

void GameGlobals_flash_proxy(void* block) {
  const COstrelArguments a(block);
  flash(a.number(0), a.number(4), a.number(8), a.number(12), a.number(16));
}

// Derived from the latest frame time alone, with no averaging: 0.02 gives 50. A frame time of zero
// or less returns 0 instead of dividing by it.
void GameGlobals_getFPS_proxy(void* block) {
  COstrelArguments(block).setNumber(0, videoDeltaT > 0.0f ? 1.0f / videoDeltaT : 0.0f);
}

// The returned actor occupies word 0, so the arguments start at 4: template at 4, position at 8 to
// 19, orientation at 20 to 31. A null template spawns nothing and returns a null reference to the
// script.
void GameGlobals_test_createDynamicActor_proxy(void* block) {
  const COstrelArguments a(block);
  CActor* actorTemplate = a.entity<CActor>(4);
  const CVector ori = a.vector(20);
  CActor* actor =
      actorTemplate != nullptr ? gGame.spawnDynamicActor(actorTemplate, a.vector(8), CEulerAngles(ori.x, ori.y, ori.z))
                               : nullptr;
  // Scripts hold script addresses, not native pointers, so the actor must be translated before it
  // is written; 0 stands for no actor.
  a.setWord(0, actor != nullptr ? OstrelVirtualMachine::getScriptAddress(actor) : 0u);
}

void GameGlobals_test_removeDynamicActor_proxy(void* block) {
  CActor* actor = COstrelArguments(block).entity<CActor>(0);
  if (actor != nullptr) gGame.despawnDynamicActor(actor);
}

void GameGlobals_enableGameControl_proxy(void* block) {
  const COstrelArguments a(block);
  const int control = a.integer(0);
  // The bounds check protects the array from script values. It also turns away the exported count
  // entry, 53, which is one past the last control.
  if (control >= 0 && control < CGame::kLogicalControlCount) gGame.m_abLogicalControlEnabled[control] = a.flag(4);
}

void GameGlobals_enableAllGameControls_proxy(void* block) {
  const bool bEnable = COstrelArguments(block).flag(0);
  // Overwrites the whole array, so choices made earlier through enableGameControl are lost, and
  // enabling everything does not bring back a previous mix.
  for (bool& enabled : gGame.m_abLogicalControlEnabled) enabled = bEnable;
}

void GameGlobals_getIntLanguage_proxy(void* block) {
  COstrelArguments(block).setWord(0, static_cast<uint32_t>(getCurrentLanguage()));
}

// The result goes into word 0, which is why the button number is read from offset 4. The other
// button queries that take an argument use the same layout.
void GameGlobals_bButtonIsPressed_proxy(void* block) {
  const COstrelArguments a(block);
  a.setBool(0, firstControlInstance()->isPressed(a.integer(4)));
}

void GameGlobals_bButtonJustPressed_proxy(void* block) {
  const COstrelArguments a(block);
  a.setBool(0, bButtonJustPressed(a.integer(4)));
}

void GameGlobals_bButtonJustReleased_proxy(void* block) {
  const COstrelArguments a(block);
  a.setBool(0, firstControlInstance()->justReleased(a.integer(4)));
}

void GameGlobals_bButtonJustPressed_CinemaSkip_proxy(void* block) {
  bool bPressed = false;
  // Stops at the first control that was just pressed, so one of the four is enough.
  for (int i = 0; i < kCinemaSkipControls && !bPressed; ++i)
    bPressed = firstControlInstance()->justPressed(kFirstCinemaSkipControl + i);
  COstrelArguments(block).setBool(0, bPressed);
}

void GameGlobals_setSpatialSoundVal_proxy(void* block) { setSpatialSoundVal(COstrelArguments(block).number(0)); }

void GameGlobals_vCheckpoint_proxy(void* block) { vCheckpoint(COstrelArguments(block).entity<CActor>(0)); }

void GameGlobals_vHideMissionArrow_proxy(void*) { gPersistentData->m_bMissionArrowVisible = 0; }
void GameGlobals_vShowMissionArrow_proxy(void*) { gPersistentData->m_bMissionArrowVisible = 1; }

// Each row ties a script declaration to its proxy. The declaration fixes the argument layout,
// while the proxy reads hard-coded offsets, so the two must be changed together: adding a
// parameter in front of others, or a return value to a function with arguments, moves the offsets
// that follow. The compiler cannot catch a mismatch, because every proxy has the same signature.
const SOstrelNativeExport kGameGlobalsNatives[] = {
    {"void animation()", GameGlobals_animation_proxy},
    {"void goal()", GameGlobals_goal_proxy},
    {"void channels()", GameGlobals_channels_proxy},
    {"void team()", GameGlobals_team_proxy},
    {"void clearDebug()", GameGlobals_clearDebug_proxy},
    {"void setGroupGameActorFlag(string group, EGameActorFlags eWhichFlag, bool bFlag)",
     GameGlobals_setGroupGameActorFlag_proxy},
    {"void display(string text, float duration = -1.0, int slot = 0)", GameGlobals_display_proxy},
    {"void setDisplayColor(int slot, float red, float green, float blue)", GameGlobals_setDisplayColor_proxy},
    {"void setDisplayPosition(int slot, int xPosition, int yPosition, ETextAlignX alignment)",
     GameGlobals_setDisplayPosition_proxy},
    {"void setDisplaySize(int slot, float size)", GameGlobals_setDisplaySize_proxy},
    {"void setDisplayBoxed(int slot, bool boxed = true)", GameGlobals_setDisplayBoxed_proxy},
    {"void setDisplayMaxWidth(int slot, float maxWidth = -1.0)", GameGlobals_setDisplayMaxWidth_proxy},
    {"void awardAchievement(int achievementId)", GameGlobals_nothing_proxy},
    {"void enableHUD(int flag)", GameGlobals_enableHUD_proxy},
    {"void enableOverlay(bool bEnable)", GameGlobals_enableOverlay_proxy},
    {"void setMotionBlur(int flag)", GameGlobals_setMotionBlur_proxy},
    {"void quitLevel()", GameGlobals_quitLevel_proxy},
    {"void restartLevel()", GameGlobals_restartLevel_proxy},
    {"void chainToLevel(String levelName, String descriptionTag = \"description\")", GameGlobals_chainToLevel_proxy},
    // Walk requests do nothing in this game: the function has no effect.
    {"void cancelWalkToOnAllCharacters()", GameGlobals_nothing_proxy},
    {"void addLight(vector pos, float radius, vector rgb, float intensity, float duration, float rampUp = 0.0, float "
     "rampDown = 0.0)",
     GameGlobals_addLight_proxy},
    {"void setGravity(vector v)", GameGlobals_setGravity_proxy},
    {"void resetGravity()", GameGlobals_resetGravity_proxy},
    {"int getBombsDestroyed()", GameGlobals_getBombsDestroyed_proxy},
    {"void fade(float opacity, float r, float g, float b, float duration)", GameGlobals_fade_proxy},
    {"void flash(float opacity, float r, float g, float b, float duration)", GameGlobals_flash_proxy},
    {"void addHotKeyEvent((void()) eventFunction, String keyName)", GameGlobals_nothing_proxy},
    {"void setWorkerThreadCount(int threadCount)", GameGlobals_nothing_proxy},
    {"float getFPS()", GameGlobals_getFPS_proxy},
    {"@CActor test_createDynamicActor(@CActor actorTemplate, vector pos, vector ori)",
     GameGlobals_test_createDynamicActor_proxy},
    {"void test_removeDynamicActor(@CActor actor)", GameGlobals_test_removeDynamicActor_proxy},
    {"void enableGameControl(ELogicalControl eLogicalControl, bool bEnabled)", GameGlobals_enableGameControl_proxy},
    {"void enableAllGameControls(bool bEnable)", GameGlobals_enableAllGameControls_proxy},
    {"int getIntLanguage()", GameGlobals_getIntLanguage_proxy},
    {"bool bButtonIsPressed(int eButton)", GameGlobals_bButtonIsPressed_proxy},
    {"bool bButtonJustPressed(int eButton)", GameGlobals_bButtonJustPressed_proxy},
    {"bool bButtonJustReleased(int eButton)", GameGlobals_bButtonJustReleased_proxy},
    {"bool bButtonJustPressed_CinemaSkip()", GameGlobals_bButtonJustPressed_CinemaSkip_proxy},
    {"void setSpatialSoundVal(float s)", GameGlobals_setSpatialSoundVal_proxy},
    {"void vCheckpoint(@CActor poActor)", GameGlobals_vCheckpoint_proxy},
    {"void vRadioRoomSave()", GameGlobals_nothing_proxy},
    {"void vHideMissionArrow()", GameGlobals_vHideMissionArrow_proxy},
    {"void vShowMissionArrow()", GameGlobals_vShowMissionArrow_proxy},
};

}  // namespace

// Starts at -1, the value restartLevel puts back.
int gCheckpointId = -1;

void GameGlobals::initClass_IMPL() {
  OstrelVirtualMachine::exportEnum("ELogicalControl");
  // The loop includes kLogicalControlCount itself, so the closing count name is exported too.
  for (int i = 0; i <= CGame::kLogicalControlCount; ++i)
    OstrelVirtualMachine::exportEnumValue("ELogicalControl", kLogicalControlScriptNames[i], i);
  OstrelVirtualMachine::exportNativeFunctions(nullptr, kGameGlobalsNatives);
}

// Free functions ------------------------------------------------------------------------------

void fade(float opacity, float r, float g, float b, float duration) {
  // NaN fails every comparison, so it is refused with the rest.
  if (!fadeComponentValid(opacity) || !fadeComponentValid(r) || !fadeComponentValid(g) || !fadeComponentValid(b) ||
      !(duration >= 0.0f))
    return;
  // Reached only when every argument was accepted, so a refused call leaves the previous target
  // and time untouched as a pair. Opaque black, (255, 0, 0, 0), is stored as 0xFF000000.
  gGame.m_nFadeTargetColor = fadeColor(opacity, r, g, b);
  gGame.m_fFadeTime = duration;
}

// Uses the same target colour as fade, but with a fade time of 0, and stores the duration as the
// return time instead. The colour check covers only the target and its time: with a component out
// of range the flash is still activated and its return time set, while the target colour stays as
// it was.
void flash(float opacity, float r, float g, float b, float duration) {
  gGame.m_bFlashActive = true;
  if (fadeComponentValid(opacity) && fadeComponentValid(r) && fadeComponentValid(g) && fadeComponentValid(b)) {
    gGame.m_nFadeTargetColor = fadeColor(opacity, r, g, b);
    gGame.m_fFadeTime = 0.0f;
  }
  gGame.m_fFlashReturnTime = duration;
}

void addLight(const CVector& pos, float radius, const CVector& rgb, float intensity, float duration, float rampUp,
              float rampDown) {
  // The ramps must fit inside the lifetime, or the light is dropped without a message. Ramps of
  // 1.0 and 0.5 need a duration of at least 1.5; an exact fit is accepted. With both ramps at 0, a
  // negative duration is dropped as well.
  if (rampUp + rampDown > duration) return;
  CGame::SLight light = CGame::SLight();
  light.m_nType = 1;
  light.m_vPosition = pos;
  // The light stores its full extent along each axis, so the radius is doubled: radius 3 gives a
  // size of 6.
  light.m_vSize = CVector(2.0f * radius, 2.0f * radius, 2.0f * radius);
  light.m_oOrientation.identity();
  // Packed as red, green, blue with the top byte left at 0. Each component is masked to one byte,
  // so it cannot disturb its neighbours.
  light.m_nColor = (lightComponent(rgb.x) << 16) | (lightComponent(rgb.y) << 8) | lightComponent(rgb.z);
  light.m_fIntensity = intensity;
  light.m_fDuration = duration;
  light.m_fFadeIn = rampUp;
  light.m_fFadeOut = rampDown;
  light.m_anWords[0] = 1;
  light.m_anWords[1] = 1;
  light.m_anWords[2] = 0;
  // This is the member of CGame taking a finished light record, not a recursive call.
  gGame.addLight(light);
}

// Records the actor's position and orientation on the hero, saves, and then shows a HUD notice. A
// null actor ends the call before anything is changed or saved.
void vCheckpoint(CActor* actor) {
  if (actor == nullptr) return;
  // The cast gives null both for an empty hero slot and for a hero of another class. In that case
  // no position is recorded, but the save is still attempted.
  CHarvik* hero = dynamic_cast<CHarvik*>(gHeroList[0]);
  // Done before saveCheckPoint, so that the hero already holds the new position when the save
  // runs.
  if (hero != nullptr) hero->setCheckPointInfo(actor->getWorldPosition(), actor->getOrientation());
  // A checkpoint the slot cannot hold is not announced.
  if (!gSaveGameManager->saveCheckPoint()) return;
  FlashEvent notice(eFlashEvent_IndicatorShow);
  notice.nValue1 = kCheckpointNoticeIcon;
  // The overlay or its HUD may not exist; the checkpoint is then saved without a notice.
  if (gOverlay != nullptr && gOverlay->poGetHud() != nullptr) gOverlay->poGetHud()->vHandleEvent(notice);
}

bool bButtonJustPressed(int control) { return firstControlInstance()->justPressed(control); }

// Turns the override on and clamps the value to 0 to 1: 1.5 is stored as 1 and -0.2 as 0.
void setSpatialSoundVal(float s) {
  gGame.m_bSpatialSoundOverride = true;
  gGame.m_fSpatialSound = s >= 1.0f ? 1.0f : (s <= 0.0f ? 0.0f : s);
}

// Controller types above 3 use the GameCube names; all others, negative ones included, use the
// remote names. The result is never null and points to a string literal, so the caller must not
// free it and may keep it.
const char* getDebugButtonString(int controllerType, int button) {
  if (controllerType > 3) {
    static const char* const kGameCubeButtons[] = {"{GA}", "{GB}", "{GX}", "{GY}",      "START",       "{GZ}",
                                                   "Unknown GC Button", "{GR}", "{GL}", "D-Pad Left", "D-Pad Right",
                                                   "D-Pad Up", "D-Pad Down"};
    // Taken from the array, so the range check follows when names are added. Index 6 is a gap that
    // already holds the fallback text, which keeps the later names at their button numbers.
    const int count = static_cast<int>(sizeof kGameCubeButtons / sizeof kGameCubeButtons[0]);
    return button >= 0 && button < count ? kGameCubeButtons[button] : "Unknown GC Button";
  }
  // The index is the button number, so the null entries must stay: they hold places for numbers
  // without a name, 13 to 15 and 28 to 31. Removing them would shift the names after them, for
  // example "{+}" at 32, which repeats the text at 4.
  static const char* const kRemoteButtons[] = {
      "{A}",        "{B}",         "{1}",      "{2}",        "{+}",   "{-}",   "Home", "{Z}",  "{C}",
      "{<}",        "{>}",         "{^}",      "{v}",        nullptr, nullptr, nullptr, "{L}", "{R}",
      "D-Pad Left", "D-Pad Right", "D-Pad Up", "D-Pad Down", "{a}",   "{b}",   "{x}",  "{y}",  "{ZL}",
      "{ZR}",       nullptr,       nullptr,    nullptr,      nullptr, "{+}"};
  const int count = static_cast<int>(sizeof kRemoteButtons / sizeof kRemoteButtons[0]);
  // Null here means either a number outside the table or one of its gaps; both end in the same
  // fallback text.
  const char* name = button >= 0 && button < count ? kRemoteButtons[button] : nullptr;
  return name != nullptr ? name : "Unkown Wii Button";
}

// The AI condition table -------------------------------------------------------------------------

const SAIConditionDef s_aoAIConditionDef[] = {
    {"NewAwarenessAlert", 0, CAICharacter::bAIConditionNewAwarenessAlert, nullptr},
    {"CanPerformEnrage", 0, CAICharacter::bAIConditionCanPerformEnrage, nullptr},
    {"ModePursue", 0, CAICharacter::bAIConditionModePursue, nullptr},
    {"ModeStationary", 0, CAICharacter::bAIConditionModeStationary, nullptr},
    {"WeaponRanged", 0, CAICharacter::bAIConditionWeaponRanged, nullptr},
    {"Solo", 0, CAICharacter::bAIConditionSolo, nullptr},
    {"DrevlinAngry", 0, CDrevlin::bAIConditionDrevlinPhaseAngry, nullptr},
    {"DrevlinBasic", 0, CDrevlin::bAIConditionDrevlinPhaseBasic, nullptr},
    {"DrevlinWounded", 0, CDrevlin::bAIConditionDrevlinPhaseWounded, nullptr},
    {"MyHealth", 0, CAICharacter::bAIConditionTrue, CAICharacter::fAIConditionScalarMyHealth},
    {"MyHealthInverse", 0, CAICharacter::bAIConditionTrue, CAICharacter::fAIConditionScalarMyHealthInverse},
    {"AnyEnraged", 0, CAICharacter::bAIConditionAnyEnraged, nullptr},
    {"CanAlertSomeone", 0, CAICharacter::bAIConditionCanAlertSomeone, nullptr},
    {"Enemy", 1, CAICharacter::bAIConditionEnemy, nullptr},
    {"Self", 1, CAICharacter::bAIConditionSelf, nullptr},
    {"Hero", 1, CAICharacter::bAIConditionHero, nullptr},
    {"CBCCharacter", 1, CAICharacter::bAIConditionCBCCharacter, nullptr},
    {"Busy", 1, CAICharacter::bAIConditionBusy, nullptr},
    {"Grabable", 1, CAICharacter::bAIConditionGrabable, nullptr},
    {"Baton", 1, CAICharacter::bAIConditionBaton, nullptr},
    {"Aware", 1, CAICharacter::bAIConditionAware, nullptr},
    {"AboveMe", 1, CAICharacter::bAIConditionIsAboveMe, nullptr},
    {"Enrageable", 1, CAICharacter::bAIConditionEnrageable, nullptr},
    {"DistanceMelee", 1, CAICharacter::bAIConditionDistanceMelee, nullptr},
    {"RangeStalk", 1, CAICharacter::bAIConditionRangeStalk, nullptr},
    {"RangeStalkFar", 1, CAICharacter::bAIConditionRangeStalkFar, nullptr},
    {"RangeStalkNear", 1, CAICharacter::bAIConditionRangeStalkNear, nullptr},
    {"RangeSync", 1, CAICharacter::bAIConditionRangeSync, nullptr},
    {"NearAwarenessPos", 0, CAICharacter::bAIConditionNearAwarenessPos, nullptr},
    {"KolrathRangeNear", 1, CKolrath::bAIConditionKolrathRangeNear, nullptr},
    {"KolrathRangeMid", 1, CKolrath::bAIConditionKolrathRangeMid, nullptr},
    {"KolrathRangeFar", 1, CKolrath::bAIConditionKolrathRangeFar, nullptr},
    {"Facing", 1, CAICharacter::bAIConditionFacing, nullptr},
    {"GrenadeExists", 1, CTrumboltZododi::bAIConditionGrenadeExists, nullptr},
    {"SpaceBack", 1, CAICharacter::bAIConditionSpaceBack, nullptr},
    {"SpaceLeft", 1, CAICharacter::bAIConditionSpaceLeft, nullptr},
    {"SpaceRight", 1, CAICharacter::bAIConditionSpaceRight, nullptr},
    {"TeamBlocking", 1, CAICharacter::bAIConditionTeamBlocking, nullptr},
    {"LOSWeapon", 1, CAICharacter::bAIConditionLineOfSight_Weapon, nullptr},
    {"ObstacleBack", 1, CAICharacter::bAIConditionObstacleBack, nullptr},
    {"ObstacleLeft", 1, CAICharacter::bAIConditionObstacleLeft, nullptr},
    {"ObstacleRight", 1, CAICharacter::bAIConditionObstacleRight, nullptr},
    {"Path", 1, CAICharacter::bAIConditionPath, nullptr},
    {"PathAwarenessPos", 0, CAICharacter::bAIConditionPathAwarenessPos, nullptr},
};
// Computed from the array so that it follows added or removed rows. In the table, only MyHealth
// and MyHealthInverse fill the last column with a scalar function; every other row leaves it null,
// so code using that column has to check it.
const int s_nAIConditionDefCount = static_cast<int>(sizeof s_aoAIConditionDef / sizeof s_aoAIConditionDef[0]);
// Adding or removing a condition stops the build until this number is changed too, so the table
// cannot change size unnoticed.
static_assert(sizeof s_aoAIConditionDef / sizeof s_aoAIConditionDef[0] == 44, "the game's 44 AI conditions");
