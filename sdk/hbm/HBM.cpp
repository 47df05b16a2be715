/*
 * Keeps one HOME-button menu at a time as plain state and counts the game's calls in a record.
 * HBMCreate opens the menu, HBMInit has to follow before HBMCalc or HBMDraw, and HBMCalc settles
 * on a choice that then stays until HBMDelete. The queued choice, the reassigned answer and the
 * record live outside the menu, so they outlast it until HBMHostReset. Nothing here takes a lock.
 */
#include "sdk/hbm/HBM.h"

#include "sdk/hbm/HBMHost.h"
#include "sdk/os/OS.h"
#include "sdk/pad/KPAD.h"
#include "sdk/pad/WPAD.h"

#include <cstring>

namespace {

// Zeroed, nChoice would read as back to the game, so HBMCreate sets it to none after clearing.
struct SMenu {
  bool bCreated;
  bool bInited;
  bool bSound;
  int32_t nChoice;
  bool bHaveHold;  // nLastHold holds remote 0's buttons of an earlier frame
  uint32_t nLastHold;
  int nFrame;      // HBMCalc calls of this menu
};

// Kept apart from SMenu so that a choice queued before HBMCreate survives the clearing there.
struct SQueuedChoice {
  bool bSet;
  int32_t nChoice;
  int nFrame;
};

SMenu s_menu;
SQueuedChoice s_queued;
bool s_bReassigned = false;
SHBMHostRecord s_record;

[[noreturn]] void refuse(const char* message) {
  const GXColor white = {255, 255, 255, 255};
  const GXColor black = {0, 0, 0, 255};
  OSFatal(white, black, message);
}

void needMenu(const char* call) {
  if (!s_menu.bCreated) refuse(call);
}

// The choice a new press of the remote's buttons makes, or none.
int32_t choiceOfPress(uint32_t pressed) {
  // Tested in this order, so several buttons pressed in one frame give back to the game first,
  // then the return to the menu, then the reset.
  if (pressed & (kWPADButtonHome | kWPADButtonB)) return kHBMSelectBackToGame;
  if (pressed & kWPADButtonOne) return kHBMSelectReturnToMenu;
  if (pressed & kWPADButtonTwo) return kHBMSelectReset;
  return kHBMSelectNone;
}

int32_t choiceOfRemote(const HBMControllerData* data) {
  const KPADStatus* sample = data ? data->wiiCon[0].kpad : nullptr;
  s_record.bLastController0 = sample != nullptr;
  // A missing or failed sample leaves nLastHold alone, so a button held across the gap is not a
  // new press.
  if (!sample || sample->err != kWPADErrNone) return kHBMSelectNone;
  // Only bits that were up before count: 0110 held after 0100 gives 0010. The first good sample
  // gives 0 and only sets what later ones are compared with.
  uint32_t pressed = s_menu.bHaveHold ? sample->hold & ~s_menu.nLastHold : 0;
  s_menu.bHaveHold = true;
  s_menu.nLastHold = sample->hold;
  return choiceOfPress(pressed);
}

}  // namespace

void HBMCreate(const HBMDataInfo* info) {
  if (!info) refuse("HBMCreate: no data info");
  if (s_menu.bCreated) refuse("HBMCreate: the menu exists already");
  if (!info->workMemory || info->workMemorySize < kHBMMinWorkMemory) refuse("HBMCreate: work memory too small");
  s_menu = SMenu{};
  s_menu.bCreated = true;
  s_menu.nChoice = kHBMSelectNone;
  s_record.oInfo = *info;
  ++s_record.nCreates;
}

void HBMInit() {
  needMenu("HBMInit: no menu");
  s_menu.bInited = true;
  ++s_record.nInits;
}

void HBMCreateSound(void* soundArchive, void* buffer, uint32_t size) {
  needMenu("HBMCreateSound: no menu");
  if (!buffer) refuse("HBMCreateSound: no sound buffer");
  s_menu.bSound = true;
  s_record.poSoundArchive = soundArchive;
  s_record.poSoundBuffer = buffer;
  s_record.nSoundBufferSize = size;
  ++s_record.nSoundCreates;
}

int32_t HBMCalc(const HBMControllerData* data) {
  needMenu("HBMCalc: no menu");
  if (!s_menu.bInited) refuse("HBMCalc: menu not initialised");
  ++s_record.nCalcs;
  // Counts from 0, as the queued choice's frame does.
  int frame = s_menu.nFrame++;
  // Read even when its answer will not be used, so that the held buttons and the record stay
  // current.
  int32_t fromRemote = choiceOfRemote(data);
  if (s_menu.nChoice != kHBMSelectNone) return s_menu.nChoice;
  if (s_queued.bSet) {
    // Not an exact match: a choice queued for frame 1 while the menu is at frame 5 is taken at
    // once. Until its frame comes, the remote's presses are dropped.
    if (frame >= s_queued.nFrame) {
      s_queued.bSet = false;
      s_menu.nChoice = s_queued.nChoice;
    }
  } else {
    s_menu.nChoice = fromRemote;
  }
  return s_menu.nChoice;
}

int32_t HBMGetSelectBtnNum() {
  needMenu("HBMGetSelectBtnNum: no menu");
  return s_menu.nChoice;
}

int32_t HBMIsReassignedControllers() {
  needMenu("HBMIsReassignedControllers: no menu");
  return s_bReassigned ? 1 : 0;
}

void HBMSetAdjustFlag(int32_t adjust) {
  needMenu("HBMSetAdjustFlag: no menu");
  s_record.nAdjustFlag = adjust;
}

void HBMUpdateSound() {
  needMenu("HBMUpdateSound: no menu");
  if (s_menu.bSound) ++s_record.nSoundUpdates;
}

void HBMDraw() {
  needMenu("HBMDraw: no menu");
  if (!s_menu.bInited) refuse("HBMDraw: menu not initialised");
  ++s_record.nDraws;
}

void HBMStartBlackOut() {
  needMenu("HBMStartBlackOut: no menu");
  ++s_record.nBlackOuts;
}

void HBMDeleteSound() {
  needMenu("HBMDeleteSound: no menu");
  if (!s_menu.bSound) refuse("HBMDeleteSound: no sound");
  s_menu.bSound = false;
  ++s_record.nSoundDeletes;
}

void HBMDelete() {
  needMenu("HBMDelete: no menu");
  // Drops the sound flag too, so the sound need not be deleted first.
  s_menu = SMenu{};
  ++s_record.nDeletes;
}

void HBMHostReset() {
  s_menu = SMenu{};
  s_queued = SQueuedChoice{};
  s_bReassigned = false;
  s_record = SHBMHostRecord{};
}

void HBMHostQueueChoice(int32_t choice, int frame) { s_queued = SQueuedChoice{true, choice, frame < 0 ? 0 : frame}; }

void HBMHostSetReassigned(bool reassigned) { s_bReassigned = reassigned; }

const SHBMHostRecord& HBMHostRecord() { return s_record; }

bool HBMHostMenuActive() { return s_menu.bCreated; }

void HBMHostCountTPLBind() { ++s_record.nTPLBinds; }
