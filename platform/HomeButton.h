// The HOME button: the glue between the game and the console's HOME-button menu. Once a
// frame the game calls wiiHandleHomeButton; a new press of HOME then runs the menu with the
// game halted (back to the game, reset, or the console's menu), or, while the game forbids
// the menu, shows the not-available icon for 44 frames. The menu's files come from the
// disc directory "HomeButton2" and are cached at start-up.
//
// Main thread only: the menu drives the graphics processor and the video output itself.
#pragma once

#include "platform/FatalScreen.h"
#include "render/TextureStruct.h"
#include "sdk/hbm/HBM.h"

#include <cstdint>

// The HOME state: allowed, not allowed, or the frame of the not-available icon (0 to 43;
// kHomeIconFrames once it has finished). The icon's frame count, its alpha per frame and
// the last seen HOME presses (homeButtonLast) are shared with the disc-error screen.
enum {
  kHomeMenuAllowed = -2,
  kHomeMenuNotAllowed = -1,
};
extern int homeDisableAlpha;
// The not-available icon on the render device: named "nohome.tif" and cached only while
// it shows.
extern textureStruct homeiconTextureRecord;

const int kHomeButtonWorkMemorySize = 524288;
const int kHomeButtonSoundBufferSize = 100096;

extern HBMDataInfo hbmDataInfo;
extern void* sbuf;      // the menu's sound work buffer
extern void* sdatabuf;  // the menu's sound archive
extern void* gHomeButtonMem;
extern bool keepHomeButtonCached;

// Loads the menu's files and memory once and keeps them for every menu. Fatal when the
// sound buffer ("Well, crap.") or the work memory cannot be had.
void cacheHomeButtonAssets();
// Frees everything cacheHomeButtonAssets took; the menu is not run afterwards.
void releaseHomeButtonAssets();
// Loads the record's archives for the console language, its configuration text and the
// icon file, and takes the current HOME presses as seen. A missing layout archive leaves
// the rest unloaded.
void wiiHomeButtonInitInfo(HBMDataInfo* info);
// Frees the record's files and the icon file, and clears their pointers.
void wiiHomeButtonKillInfo(HBMDataInfo* info);

// True when the menu ran and the player went back to the game; the other choices end the
// program. force runs the menu without a new press; before and after are called around
// it when given.
bool wiiHandleHomeButton(bool force = false, void (*before)() = nullptr, void (*after)() = nullptr);
// Allowed becomes not allowed; any other state stays.
void wiiProhibitHomeMenu();
void wiiEnableHomeMenu();

// One frame's remote samples for the menu, and controller 0 updated from them. Remotes on
// channels 1 to 3 are disconnected.
void wiiHomeButtonProcessControllerData(HBMControllerData* data);

// This module never starts a loading indicator of its own: reports that and answers -1.
int wiiEndThreadedLoadIndicator();
