#include "game/flow/Game.h"

#include "core/Fatal.h"
#include "core/Language.h"
#include "core/MessageList.h"
#include "core/String.h"
#include "framework/GlobalVarTable.h"
#include "io/OutStream.h"
#include "physics/Physics.h"
#include "platform/HomeButton.h"
#include "platform/Startup.h"
#include "platform/sound/SoundEngineBase.h"
#include "platform/input/ControllerReader.h"
#include "render/Mini3D.h"
#include "sdk/os/OSHost.h"

#include <cstdio>

CGame gGame;
int gQuitFlag = 0;
uint8_t gUseMotionBlur = 0;

namespace {

// Frames a run presents when nothing else is asked for: a short, self-ending run.
const int kDefaultFrameLimit = 60;

const float kPhysicsFrameStep = 1.0f / 30.0f;
const int kPhysicsSubsteps = 2;

// The one point where the run differs on the host: with no player to quit, the host's
// "frames" option tells the game when to stop.
int getFrameLimit() { return OSHostGetOptionInt("frames", kDefaultFrameLimit); }

int s_nFrameLimit = kDefaultFrameLimit;

}  // namespace

bool CGame::init() {
  // Read first: a limit that cannot be used ends the run before anything starts.
  s_nFrameLimit = getFrameLimit();
  printRevisionInfo(gOutStreamDebug);
  if (!initLowLevelSystems()) return false;
  FastString szError;
  if (!CMini3D::setAcceleration(szError)) {
    OSReport("The graphics back end did not start: %s\n", static_cast<const char*>(szError));
    return false;
  }
  char szMessageFile[64];
  snprintf(szMessageFile, sizeof(szMessageFile), "world\\%s\\msglist.txt", getLanguageCode(getCurrentLanguage()));
  if (initMessage(szMessageFile)) OSReport("Loaded %d messages from %s\n", getMessageCount(), szMessageFile);
  else OSReport("No message file %s\n", szMessageFile);
  if (gSoundBase->init(nullptr, false)) OSReport("Sound engine started\n");
  gPhysics->init();
  initLowLevelControls();
  cacheHomeButtonAssets();
  // Last: every system has published its tweak variables by now.
  gGVars->loadIni();
  return true;
}

void CGame::run() {
  const uint32_t nFirstPoll = controlPollCount;
  gFramesPresented = 0;
  gFrameLimit = s_nFrameLimit;
  while (!gQuitFlag) {
    if (frameLimitReached()) {
      gQuitFlag = 1;
      break;
    }
    // The HOME-button menu presents frames of its own and leaves when the run is over.
    wiiHandleHomeButton();
    if (frameLimitReached()) continue;
    // After every actor has run: two substeps of the main world, one debris step.
    gPhysics->process(kPhysicsFrameStep, kPhysicsSubsteps);
    gSoundBase->process(videoDeltaT);
    CMini3D::toggle();
    ++gFramesPresented;
  }
  gFrameLimit = INT32_MAX;
  gOutStreamDebug.printf("Presented %d frames, %u controller polls\n", gFramesPresented,
                         static_cast<unsigned>(controlPollCount - nFirstPoll));
}

void CGame::kill() {
  if (gPhysics->m_poWorld) {
    gPhysics->makeSureWorldIsEmpty();
    gPhysics->kill();
  }
  if (gSoundBase->isInitialized()) gSoundBase->kill();
  CMini3D::restoreVideoMode();
  killLowLevelSystems();
}

int mainProgram(int, char**) {
  if (gGame.init()) gGame.run();
  gGame.kill();
  return 0;
}
