// Host stand-in for the console's HOME-button menu library. Nothing is drawn and no sound
// is played: the menu runs frame by frame as the game drives it and ends with the choice
// that a test queues (HBMHost.h) or that the remote's input makes while the menu is open:
//   a new press of HOME or B  back to the game
//   a new press of One        return to the console's menu
//   a new press of Two        reset
// A button already held when the menu opens counts only once it was released.
#pragma once

#include <cstdint>

struct KPADStatus;

// What the game hands the library when it creates the menu. The archives are the files
// of the disc directory "HomeButton2"; any of them may be null.
struct HBMDataInfo {
  void* layoutArchive;
  void* speakerSoundArchive;
  void* messageTable;
  void* configText;
  uint32_t configTextLength;
  void* workMemory;
  uint32_t workMemorySize;
  int32_t language;  // the console language, 0 to 6
  float adjustX;     // screen adjustment factors
  float adjustY;
  float frameStep;
  int32_t enabledFlag;             // the game sets it to 1
  int32_t (*soundCallback)(int32_t event, int32_t id);  // the game gives none
  int32_t cursor;                  // the game leaves it 0
};

// One remote's samples for one frame: null when the remote gives none this frame.
struct HBMKPadData {
  KPADStatus* kpad;
};

struct HBMControllerData {
  HBMKPadData wiiCon[4];
};

// The choices HBMCalc and HBMGetSelectBtnNum answer.
enum : int32_t {
  kHBMSelectNone = -1,
  kHBMSelectBackToGame = 0,
  kHBMSelectReturnToMenu = 1,
  kHBMSelectReset = 2,
};

// The library's work memory must hold at least this many bytes.
const uint32_t kHBMMinWorkMemory = 0x80000;

// Every call but HBMCreate needs a created menu; the sound calls need its sound, and
// HBMCalc and HBMDraw need HBMInit. A call out of order is refused on the fatal screen,
// as is a work memory that is missing or too small.
void HBMCreate(const HBMDataInfo* info);
void HBMInit();
void HBMCreateSound(void* soundArchive, void* buffer, uint32_t size);
// One frame of the menu; kHBMSelectNone until the player chose, then the choice.
int32_t HBMCalc(const HBMControllerData* data);
int32_t HBMGetSelectBtnNum();
// Whether the player reassigned the remotes while the menu was open.
int32_t HBMIsReassignedControllers();
void HBMSetAdjustFlag(int32_t adjust);
void HBMUpdateSound();
void HBMDraw();
// Starts the fade to black that precedes a reset.
void HBMStartBlackOut();
void HBMDeleteSound();
void HBMDelete();
