#include "game/flow/Game.h"

#include "core/Fatal.h"
#include "core/StrList.h"
#include "game/actors/Actor.h"
#include "entity/EntityClassTypeRegistry.h"
#include "core/Language.h"
#include "core/MessageList.h"
#include "framework/GlobalVarTable.h"
#include "io/OutStream.h"
#include "platform/HomeButton.h"
#include "platform/sound/SoundEngineBase.h"
#include "platform/input/ControllerReader.h"
#include "render/Mini3D.h"
#include "sdk/os/OSHost.h"

#include <cstdio>

CGame gGame;
int gQuitFlag = 0;
uint8_t gUseMotionBlur = 0;

namespace {

// The level the run command plays.
const char* const kSampleLevel = "sample.lvl";

// Frames a run presents when nothing else is asked for: a short, self-ending run.
const int kDefaultFrameLimit = 60;

// The one point where the run differs on the host: with no player to quit, the host's
// "frames" option tells the game when to stop.
int getFrameLimit() { return OSHostGetOptionInt("frames", kDefaultFrameLimit); }

}  // namespace

bool CGame::init() {
  printRevisionInfo(gOutStreamDebug);
  if (!initLowLevelSystems()) return false;
  char szMessageFile[64];
  snprintf(szMessageFile, sizeof(szMessageFile), "world\\%s\\msglist.txt", getLanguageCode(getCurrentLanguage()));
  if (initMessage(szMessageFile)) OSReport("Loaded %d messages from %s\n", getMessageCount(), szMessageFile);
  else OSReport("No message file %s\n", szMessageFile);
  if (gSoundBase->init(nullptr, false)) OSReport("Sound engine started\n");
  initLowLevelControls();
  cacheHomeButtonAssets();
  if (!CGameBase::init()) return false;
  CEntity::initClass(gActorClassRegistry);
  CActorBase::initClass(gActorClassRegistry);
  CActor::initClass(gActorClassRegistry);
  // Last: every system has published its tweak variables by now.
  gGVars->loadIni();
  return true;
}

void CGame::run() {
  // Without its level the run still presents its frames: the failure is reported.
  loadAndReadyLevel(kSampleLevel);
  const int nFrameLimit = getFrameLimit();
  const uint32_t nFirstPoll = controlPollCount;
  int nFrames = 0;
  while (!gQuitFlag) {
    if (nFrames >= nFrameLimit) {
      gQuitFlag = 1;
      break;
    }
    wiiHandleHomeButton();
    gSoundBase->process(videoDeltaT);
    simulate();
    CMini3D::toggle();
    ++nFrames;
  }
  gOutStreamDebug.printf("Presented %d frames, %u controller polls\n", nFrames,
                         static_cast<unsigned>(controlPollCount - nFirstPoll));
}

void CGame::kill() {
  CGameBase::kill();
  if (gSoundBase->isInitialized()) gSoundBase->kill();
  killLowLevelSystems();
}

bool CGame::loadAndReadyLevel(const char* name) {
  DynamicString error;
  if (!loadLevel(name, error)) {
    OSReport("Can't load level %s: %s\n", name, static_cast<const char*>(error));
    return false;
  }
  CStrList errors;
  CStrList warnings;
  bool bReady = getReady(errors, warnings, false);
  for (int i = 0; i < warnings.getCount(); ++i) OSReport("Warning: %s\n", warnings.get(i));
  for (int i = 0; i < errors.getCount(); ++i) OSReport("Error: %s\n", errors.get(i));
  if (!bReady) {
    unloadLevel();
    return false;
  }
  buildSetActorList();
  DynamicString scriptError;
  if (!scriptInitializeLevel(scriptError)) OSReport("Level set-up script failed: %s\n", static_cast<const char*>(scriptError));
  gOutStreamDebug.printf("Loaded level %s: %d actors, %d groups, %d cinematics, %d sections, %d packages\n",
                         m_szLevelName, getActorCount(), getActorGroupCount(), getCinematCount(), getSectionCount(),
                         getLevelPackagesLoaded());
  return true;
}

void CGame::simulate() {
  processCollisionNotify();
  buildActiveSetActorList();
  buildActorProcessList();
  processActorProcessList();
}

void CGame::gameLoop() { run(); }

int mainProgram(int, char**) {
  if (gGame.init()) gGame.run();
  gGame.kill();
  return 0;
}
