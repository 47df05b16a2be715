/*
 * Decides on each call whether a HOME press runs the console's menu, shows the not-available icon
 * or does nothing, and carries the game across a menu run. A run drains the renderer, saves and
 * changes the game's settings, gives the menu library its files and memory, and loops one
 * presented frame at a time until a choice comes back. Going back to the game undoes those steps,
 * while the other two choices restart or leave the program. homeDisableAlpha holds the permission
 * and the icon's progress in one number, and homeButtonLast tells a new press from one already
 * seen. Caching the assets beforehand spares each run the disc reads.
 */
#include "platform/HomeButton.h"

#include "core/Fatal.h"
#include "core/Heap.h"
#include "framework/GameBase.h"
#include "io/FileInfo.h"
#include "io/InStreamFile.h"
#include "kits/sound/AudioMaster.h"
#include "platform/FatalScreen.h"
#include "platform/Startup.h"
#include "platform/gx/GXDevice.h"
#include "platform/input/Controller.h"
#include "platform/input/ControllerReader.h"
#include "platform/sound/SoundEngineBase.h"
#include "render/Mini3D.h"
#include "sdk/dvd/DVD.h"
#include "sdk/gx/GX.h"
#include "sdk/hbm/TPL.h"
#include "sdk/os/OS.h"
#include "sdk/pad/KPAD.h"
#include "sdk/pad/PAD.h"
#include "sdk/pad/WPAD.h"
#include "sdk/sc/SC.h"
#include "sdk/vi/VI.h"

#include <cstdio>
#include <cstring>

int homeDisableAlpha = kHomeMenuAllowed;
textureStruct homeiconTextureRecord;

HBMDataInfo hbmDataInfo;
void* sbuf = nullptr;
void* sdatabuf = nullptr;
void* gHomeButtonMem = nullptr;
// Decides who owns the menu's memory. While true, the files, sound blocks and work memory outlive
// a run, and releaseMenuMemory leaves them alone; while false, takeMenuMemory loads them for one
// run and releaseMenuMemory frees them again.
bool keepHomeButtonCached = false;

namespace {

const char kHomeButtonDirectory[] = "HomeButton2";
const int kRemoteChannels = 4;
const int kSamplesPerRead = 16;
const int kLastLanguage = 6;
const int kMenuGamma = 10;
const uint16_t kMenuMasterVolume = 0x6000;
// Bigger than either memory bank: no HOME-button file can be that long.
const uint32_t kMaxFileLength = 64u << 20;
const uint32_t kNoDevice = kWPADDevIdentifying;
const int kIconSize = 58;
const int kIconX = 550;
const int kIconY = 388;

// Indexed by the console's language number. Entry 0 also serves for numbers above kLastLanguage,
// so a new language needs both a row here and a higher limit.
const char* const s_aszLayoutArchives[kLastLanguage + 1] = {
    "/homeBtn.arc",     "/homeBtn_ENG.arc", "/homeBtn_GER.arc", "/homeBtn_FRA.arc",
    "/homeBtn_SPA.arc", "/homeBtn_ITA.arc", "/homeBtn_NED.arc",
};

TPLPalette* sIconTpl = nullptr;
// Static because the menu's controller record keeps a pointer to it, which HBMCalc uses after the
// function that filled it has returned.
KPADStatus sKpads[kSamplesPerRead];

// What the menu run changes and gives back on the way back to the game.
struct SSavedGameState {
  float afWindow[4];
  uint16_t nMasterVolume;
  uint8_t nUsePointer;
  int nAlphaRef;
  int nPolyFlag;
};

// Reads one file of the HOME-button directory into 64-byte aligned second-bank memory
// rounded up to 32 bytes; null when it is missing, empty, unreadable or too big to hold.
void* loadHomeButtonFile(const char* name) {
  char szPath[64];
  std::snprintf(szPath, sizeof szPath, "%s%s", kHomeButtonDirectory, name);
  DVDFileInfo file;
  if (!DVDOpen(szPath, &file)) return nullptr;
  uint32_t length = DVDGetLength(&file);
  void* buffer = nullptr;
  if (length > 0 && length <= kMaxFileLength) {
    // errorCheckDVDRead cuts lengths down to a multiple of 32, so the length is rounded up first
    // or the file's tail would be lost. A file of 100 bytes is read as 128; unrounded, it would be
    // read as 96.
    int rounded = static_cast<int>((length + 31u) & ~31u);
    buffer = ourMemAlign2(64, rounded);
    if (buffer && errorCheckDVDRead(&file, buffer, rounded, 0) < 0) {
      ourFree(buffer);
      buffer = nullptr;
    }
  }
  DVDClose(&file);
  return buffer;
}

// The configuration text's length as the file streams see it; 4096 when it cannot be
// opened.
uint32_t configTextLength() {
  // loadHomeButtonFile hands back only a pointer to a rounded-up block, so the text's own length
  // has to be measured separately.
  char szPath[64];
  std::snprintf(szPath, sizeof szPath, "%s/config.txt", kHomeButtonDirectory);
  CInStreamFile stream;
  if (!stream.open(szPath, eFileModeBinary)) return 4096;
  stream.seek(0, 2);
  int length = stream.tell();
  stream.close();
  return length > 0 ? static_cast<uint32_t>(length) : 0;
}

int pendingHomePress(int channel) { return gController[channel].m_nButtonLatch[kButtonHome]; }

void takeHomePressesAsSeen() {
  for (int channel = 0; channel < kRemoteChannels; ++channel) homeButtonLast[channel] = pendingHomePress(channel);
}

void forgetHomePresses() {
  for (int& last : homeButtonLast) last = 0;
}

// Looks at every remote, so each one's last press is brought up to date.
bool takeNewHomePress() {
  bool bNewPress = false;
  for (int channel = 0; channel < kRemoteChannels; ++channel) {
    int pending = pendingHomePress(channel);
    // A press counts as new when its value is not zero and differs from the one stored. With 0
    // stored, a pending 1 is new; on the next call the same 1 is not, and a 0 in between makes the
    // following 1 new again.
    if (pending != 0 && pending != homeButtonLast[channel]) bNewPress = true;
    homeButtonLast[channel] = pending;
  }
  return bNewPress;
}

void freeAndClear(void*& block) {
  ourFree(block);
  block = nullptr;
}

void loadSoundAssets() {
  // Without the work buffer the program ends, but a sound archive that cannot be loaded just
  // leaves sdatabuf null.
  sbuf = ourMemAlign2(64, kHomeButtonSoundBufferSize);
  if (!sbuf) GTFO("Well, crap.");
  std::memset(sbuf, 0, kHomeButtonSoundBufferSize);
  sdatabuf = loadHomeButtonFile("/HomeButtonSe.arc");
}

void freeSoundAssets() {
  freeAndClear(sbuf);
  freeAndClear(sdatabuf);
}

// deltaT is 16.16 fixed point: 65536 gives 1.0 and 32768 gives 0.5.
float gameFrameTime() { return static_cast<float>(deltaT) / 65536.0f; }

void pauseSound(bool bPause) {
  if (gSoundBase) gSoundBase->pause(bPause, true);
}

void processSound() {
  if (gSoundBase) gSoundBase->process(gameFrameTime());
}

void drawIcon() {
  // If the texture has dropped out of the cache, this call only loads it again. The caller still
  // advances the frame counter, so the fade skips a step instead of growing longer.
  if (!CMini3D::isTextureInCache(&homeiconTextureRecord)) {
    CMini3D::cacheTextureUngracefully(&homeiconTextureRecord);
    return;
  }
  CMini3D::texture(&homeiconTextureRecord, 0);
  uint32_t previousColour = CMini3D::constantColorARGB;
  CMini3D::setARGB(static_cast<uint32_t>(alphaTable[homeDisableAlpha]) << 24 | 0x00FFFFFFu);
  // Narrows the icon to make up for the stretch of a wide picture: with PIXX at 640, 58 * 640 /
  // 854 gives 43.
  int width = CMini3D::wideScreenFlag ? kIconSize * PIXX / 854 : kIconSize;
  const int source[4] = {0, 0, kIconSize, kIconSize};
  const int destination[4] = {kIconX, kIconY, width, kIconSize};
  CMini3D::drawSprite(source, destination, 0);
  CMini3D::setARGB(previousColour);
}

// The menu's own projection: the layout's coordinates, centred, 456 high and 832 or 608
// wide by the console's aspect ratio.
void loadMenuProjection() {
  float fTop = 228.0f, fBottom = -228.0f;
  float fRight = SCGetAspectRatio() == SC_ASPECT_RATIO_16x9 ? 416.0f : 304.0f;
  float fLeft = -fRight;
  float fNear = 0.0f, fFar = 500.0f;
  Mtx44 m;
  std::memset(m, 0, sizeof m);
  // The box is symmetric, so the offsets in x and y come out as 0. On a wide screen x = 416 maps
  // to 416 * 2 / 832 = 1. Depth runs from -1 at z = 0 to 0 at z = -500, the range the graphics
  // processor clips to.
  m[0][0] = 2.0f / (fRight - fLeft);
  m[0][3] = -(fRight + fLeft) / (fRight - fLeft);
  m[1][1] = 2.0f / (fTop - fBottom);
  m[1][3] = -(fTop + fBottom) / (fTop - fBottom);
  m[2][2] = -1.0f / (fFar - fNear);
  m[2][3] = -fFar / (fFar - fNear);
  m[3][3] = 1.0f;
  GXSetProjection(m, GX_ORTHOGRAPHIC);
}

void setPointerOnRemotes(bool bOn) {
  for (int channel = 0; channel < kRemoteChannels; ++channel) {
    if (bOn) KPADEnableDPD(channel);
    else KPADDisableDPD(channel);
  }
  KPADReset();
}

// Each setting is read before it is overwritten, so the order within each pair matters. resumeGame
// needs the returned record to put them back.
SSavedGameState haltGame() {
  VISetGamma(kMenuGamma);
  // The console sets its quantisation registers again here; the host has none to set.
  pauseSound(true);
  SSavedGameState saved;
  CMini3D::getWindow(&saved.afWindow[0], &saved.afWindow[1], &saved.afWindow[2], &saved.afWindow[3]);
  saved.nMasterVolume = getAudioMasterVolume();
  setAudioMasterVolume(kMenuMasterVolume);
  saved.nUsePointer = wiiUsePointer;
  wiiUsePointer = 1;
  saved.nAlphaRef = CMini3D::alphaRef;
  saved.nPolyFlag = CMini3D::polyFlag;
  setPointerOnRemotes(true);
  return saved;
}

void takeMenuMemory() {
  if (keepHomeButtonCached) {
    // The work memory still holds what the last run left in it, so it is cleared before the
    // library gets it again.
    std::memset(gHomeButtonMem, 0, kHomeButtonWorkMemorySize);
    hbmDataInfo.workMemory = gHomeButtonMem;
  } else {
    void* memory = ourMalloc2(kHomeButtonWorkMemorySize);
    if (!memory) GTFO("Couldn't allocate memory for home button menu!!!!");
    wiiHomeButtonInitInfo(&hbmDataInfo);
    hbmDataInfo.workMemory = memory;
    loadSoundAssets();
  }
  hbmDataInfo.workMemorySize = kHomeButtonWorkMemorySize;
}

void releaseMenuMemory() {
  if (keepHomeButtonCached) return;
  freeSoundAssets();
  wiiHomeButtonKillInfo(&hbmDataInfo);
  ourFree(hbmDataInfo.workMemory);
  hbmDataInfo.workMemory = nullptr;
}

void presentMenuFrame() {
  HBMUpdateSound();
  HBMDraw();
  // The copy must wait until drawing has finished, or it would catch half a frame. It goes to the
  // buffer that is not on screen and clears the drawing surface for the next frame; the new buffer
  // is shown only at a retrace after VIFlush.
  GXDrawDone();
  VIWaitForRetrace();
  void* frameBuffer = getOffScreenFrameBuffer();
  GXCopyDisp(frameBuffer, 1);
  GXFlush();
  VISetNextFrameBuffer(frameBuffer);
  VIFlush();
}

// The probe results under which the library still hands the menu the remote's samples.
bool probeGivesSamples(int32_t probe) {
  static const int32_t s_anResults[] = {kWPADErrNone, kWPADErrBusy, kWPADErrTransfer, kWPADErrInvalid, -7};
  for (int32_t result : s_anResults)
    if (probe == result) return true;
  return false;
}

// A reset or a return to the console's menu must not cut a save that is being written:
// both wait, as the RESET button does, until the game allows it.
void waitUntilGameAllowsReset() {
  while (!gameAllowsReset()) OSSleepTicks(OSMillisecondsToTicks(100));
}

void blankVideo() {
  // The black setting takes effect at a retrace after the flush, so waiting for one makes sure the
  // picture is dark before the program is left.
  VISetBlack(1);
  VIFlush();
  VIWaitForRetrace();
}

// Runs the menu frame by frame until the player chooses; answers the choice.
int32_t runMenuLoop() {
  HBMControllerData data;
  std::memset(&data, 0, sizeof data);
  // Both settings belong to the game. The loop is left only through breaks or its condition, so
  // the lines after it put them back on each way out.
  bool bQuickClear = getQuickClear();
  bool bLockTo30Hz = gLockTo30Hz;
  setQuickClear(true);
  gLockTo30Hz = false;
  VIFlush();
  CMini3D::setFog(0, 0, 0, 0.0f, 1.0f, 1.0f);

  int32_t choice = kHBMSelectNone;
  bool bChosen = false;
  while (!bChosen) {
    processSound();
    bool bPowerOff = shouldPowerOff && mainProgramStarted;
    loadMenuProjection();
    HBMSetAdjustFlag(1);
    wiiHomeButtonProcessControllerData(&data);
    // A negative result means the menu is still open. The frame in which the choice falls is still
    // presented, and the loop then ends before the power and reset checks.
    if (HBMCalc(&data) >= 0) {
      choice = HBMGetSelectBtnNum();
      OSReport("Select Btn:%d\n", choice);
      OSReport("Reassigned:%d\n", HBMIsReassignedControllers());
      bChosen = true;
    }
    presentMenuFrame();
    ++gFramesPresented;
    if (bChosen) break;
    if (frameLimitReached()) {
      // The run is over (on the host, no player is left to choose): back to the game,
      // which ends there.
      OSReport("Frame limit reached in the HOME menu\n");
      choice = kHBMSelectBackToGame;
      break;
    }
    if (bPowerOff) wiiPowerOff();
    if (OSGetResetButtonState()) {
      HBMStartBlackOut();
      gameCubeReset();
    }
  }
  setQuickClear(bQuickClear);
  gLockTo30Hz = bLockTo30Hz;
  return choice;
}

void resumeGame(const SSavedGameState& saved) {
  // The library must let go of its sound and layout before releaseMenuMemory frees the blocks they
  // work in. The render settings follow wiiReInit, so that the saved values are the last ones set.
  HBMDeleteSound();
  HBMDelete();
  releaseMenuMemory();
  wiiReInit(true);
  CMini3D::setAlphaRef(saved.nAlphaRef);
  CMini3D::polyFlag = saved.nPolyFlag;
  CMini3D::setupFlags();
  CMini3D::setWindow(saved.afWindow[0], saved.afWindow[1], saved.afWindow[2], saved.afWindow[3]);
  wiiUsePointer = saved.nUsePointer;
  if (!saved.nUsePointer) setPointerOnRemotes(false);
  setAudioMasterVolume(saved.nMasterVolume);
  // A game that was already paused when HOME was pressed keeps its sound paused.
  if (!gGameBase || !gGameBase->bGamePaused()) pauseSound(false);
  // The menu binds its textures directly on the graphics processor, so what the renderer remembers
  // about its stages no longer holds.
  CMini3D::invalidateAllTextureStages();
  if (gGameBase) gGameBase->postHBMFunction();
}

bool runMenu(void (*before)(), void (*after)()) {
  CMini3D::finishDMA();
  CMini3D::toggle();
  CMini3D::toggle();
  // Runs before haltGame, so any setting it changes is what gets saved and later restored.
  if (before) before();
  SSavedGameState saved = haltGame();
  takeMenuMemory();
  HBMCreate(&hbmDataInfo);
  HBMInit();
  HBMCreateSound(sdatabuf, sbuf, kHomeButtonSoundBufferSize);

  int32_t choice = runMenuLoop();
  if (choice == kHBMSelectReset) {
    waitUntilGameAllowsReset();
    PADRecalibrate(kPADChan0Bit | kPADChan1Bit | kPADChan2Bit | kPADChan3Bit);
    blankVideo();
    OSRestart(0);
  }
  if (choice == kHBMSelectReturnToMenu) {
    waitUntilGameAllowsReset();
    blankVideo();
    OSReturnToMenu();
  }
  resumeGame(saved);
  if (after) after();
  return true;
}

bool handleHomeButton(bool force, void (*before)(), void (*after)()) {
  // A press while the menu is forbidden sets the counter to 0 without drawing. The next 44 calls
  // draw frames 0 to 43, and the call after them finds 44, drops the texture and goes on to look
  // for presses. Presses and force are ignored while the icon shows.
  if (homeDisableAlpha >= kHomeIconFrames) {
    homeDisableAlpha = kHomeMenuNotAllowed;
    CMini3D::removeTextureFromCache(&homeiconTextureRecord);
    homeiconTextureRecord.setName("");
  }
  if (homeDisableAlpha >= 0) {
    drawIcon();
    ++homeDisableAlpha;
    return false;
  }
  // takeNewHomePress stands first so that it also runs on a forced call; otherwise a pending press
  // would still count as new afterwards.
  if (!takeNewHomePress() && !force) return false;
  if (homeDisableAlpha == kHomeMenuNotAllowed) {
    homeiconTextureRecord.setName("nohome.tif");
    CMini3D::cacheTextureUngracefully(&homeiconTextureRecord);
    homeDisableAlpha = 0;
    return false;
  }
  return runMenu(before, after);
}

}  // namespace

void wiiHomeButtonInitInfo(HBMDataInfo* info) {
  int language = SCGetLanguage();
  if (language > kLastLanguage) language = 0;
  info->language = language;
  info->layoutArchive = loadHomeButtonFile(s_aszLayoutArchives[language]);
  if (!info->layoutArchive) return;
  info->speakerSoundArchive = loadHomeButtonFile("/SpeakerSe.arc");
  info->messageTable = loadHomeButtonFile("/home.csv");
  info->configTextLength = configTextLength();
  info->configText = loadHomeButtonFile("/config.txt");
  bool bWide = SCGetAspectRatio() == SC_ASPECT_RATIO_16x9;
  // The wide factor is 416 / 304, the ratio of the two half-widths in loadMenuProjection.
  info->adjustX = bWide ? 1.3684211f : 1.0415f;
  info->adjustY = bWide ? 1.0f : 1.015f;
  info->frameStep = 1.0f;
  info->enabledFlag = 1;
  info->soundCallback = nullptr;
  info->cursor = 0;
  sIconTpl = static_cast<TPLPalette*>(loadHomeButtonFile("/homeBtnIcon.tpl"));
  // Binding turns the offsets inside the file into pointers, so it is done once for each load.
  if (sIconTpl) TPLBind(sIconTpl);
  takeHomePressesAsSeen();
}

// The work memory is left alone here, because its owner differs between cached and uncached runs.
void wiiHomeButtonKillInfo(HBMDataInfo* info) {
  freeAndClear(info->layoutArchive);
  freeAndClear(info->speakerSoundArchive);
  freeAndClear(info->messageTable);
  freeAndClear(info->configText);
  ourFree(sIconTpl);
  sIconTpl = nullptr;
}

void cacheHomeButtonAssets() {
  // Caching again loads afresh (the console language may have changed): drop the first set.
  // A first caching is a game start: the presses seen belong to controllers that were
  // cleared since, and would hide the first press of this run.
  if (keepHomeButtonCached) releaseHomeButtonAssets();
  else forgetHomePresses();
  wiiHomeButtonInitInfo(&hbmDataInfo);
  loadSoundAssets();
  keepHomeButtonCached = true;
  if (!gHomeButtonMem) gHomeButtonMem = ourMalloc2(kHomeButtonWorkMemorySize);
  if (!gHomeButtonMem) GTFO("Couldn't allocate memory for home button menu!!!!");
}

void releaseHomeButtonAssets() {
  freeSoundAssets();
  wiiHomeButtonKillInfo(&hbmDataInfo);
  freeAndClear(gHomeButtonMem);
  // After a cached run this still points into the block just freed.
  hbmDataInfo.workMemory = nullptr;
  keepHomeButtonCached = false;
}

bool wiiHandleHomeButton(bool force, void (*before)(), void (*after)()) {
  // The menu may have to read its files from the disc, so the ban is lifted for the call and the
  // caller's value put back afterwards.
  uint8_t bShouldNotHitTheDisk = gShouldNotHitTheDisk;
  gShouldNotHitTheDisk = 0;
  bool bRan = handleHomeButton(force, before, after);
  gShouldNotHitTheDisk = bShouldNotHitTheDisk;
  return bRan;
}

void wiiProhibitHomeMenu() {
  // The test keeps a running icon intact: at frame 12 the counter stays, and the fade ends in the
  // not-allowed state by itself.
  if (homeDisableAlpha == kHomeMenuAllowed) homeDisableAlpha = kHomeMenuNotAllowed;
}

void wiiEnableHomeMenu() { homeDisableAlpha = kHomeMenuAllowed; }

void wiiHomeButtonProcessControllerData(HBMControllerData* data) {
  for (int channel = 1; channel < kRemoteChannels; ++channel) {
    uint32_t type = kNoDevice;
    if (WPADProbe(channel, &type) == kWPADErrNone && type != kNoDevice) WPADDisconnect(channel);
  }
  uint32_t type = kNoDevice;
  int32_t probe = WPADProbe(0, &type);
  // A read without a new sample is marked as such, so nothing takes the last one again.
  if (KPADRead(0, sKpads, kSamplesPerRead) == 0) sKpads[0].err = kWPADErrTransfer;
  // Only channel 0 is filled in; the other entries stay null from the clearing in runMenuLoop.
  data->wiiCon[0].kpad = probeGivesSamples(probe) ? sKpads : nullptr;
  readController(0, &sKpads[0]);
}

// wiiDVDRetry calls this before its message loop and ignores the answer.
int wiiEndThreadedLoadIndicator() {
  OSReport("No thread running, why try to end???\n");
  return -1;
}
