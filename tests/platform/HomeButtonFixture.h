// A fixture for the HOME-button tests: the graphics back end up on the manual clock (as
// in the back end's own tests), the controllers up over the remote stand-in, a game object
// that tests can make paused or busy saving, and the HOME state as at start-up.
#pragma once

#include "framework/GameBase.h"
#include "platform/HomeButton.h"
#include "platform/Startup.h"
#include "platform/input/Controller.h"
#include "platform/input/ControllerReader.h"
#include "sdk/hbm/HBMHost.h"
#include "sdk/pad/PADHost.h"
#include "sdk/pad/WPAD.h"
#include "kits/sound/AudioMaster.h"
#include "platform/gx/GXEntries.h"
#include "platform/sound/SoundEngine.h"
#include "tests/platform/gx/GXTestSupport.h"
#include "tests/TestGameBase.h"

#include <string>
#include <vector>

class CHomeTestGame : public CTestGameBase {
 public:
  bool bGamePaused() override { return m_bPaused; }
  bool canReset() override { return m_nRefusals-- <= 0; }
  void postHBMFunction() override { ++m_nPostHBMCalls; }

  bool m_bPaused = false;
  int m_nRefusals = 0;  // how many times canReset answers false first
  int m_nPostHBMCalls = 0;
};

// Records what the screens ask of the sound engine, and the mixer's master volume at each
// step.
class CRecordingSound : public CSoundEngine {
 public:
  void pause(bool bPause, bool) override { m_oCalls.push_back(bPause ? "pause" : "resume"); }
  void process(float) override {
    m_oCalls.push_back("process");
    m_oVolumes.push_back(getAudioMasterVolume());
  }
  std::vector<std::string> m_oCalls;
  std::vector<uint16_t> m_oVolumes;
};

class CHomeButtonTest : public CGXBackEndTest {
 protected:
  void SetUp() override {
    CGXBackEndTest::SetUp();
    m_poPreviousGame = gGameBase;
    m_poGame = new CHomeTestGame;
    m_poPreviousSound = gSoundBase;
    m_poSound = new CRecordingSound;
    gSoundBase = m_poSound;
    PADHostReset();
    HBMHostReset();
    disableControlPolling = 0;
    wiiUsePointer = 1;
    initControls();
    homeDisableAlpha = kHomeMenuAllowed;
    for (int& last : homeButtonLast) last = 0;
    CMini3D::wideScreenFlag = 0;
    shouldPowerOff = false;
    m_nAlphaRef = CMini3D::alphaRef;
    m_nPolyFlag = CMini3D::polyFlag;
    m_nColour = CMini3D::constantColorARGB;
  }

  void TearDown() override {
    releaseHomeButtonAssets();
    CMini3D::removeTextureFromCache(&homeiconTextureRecord);
    homeiconTextureRecord.setName("");
    homeDisableAlpha = kHomeMenuAllowed;
    killControls();
    PADHostReset();
    HBMHostReset();
    delete m_poGame;
    gGameBase = m_poPreviousGame;
    gSoundBase = m_poPreviousSound;
    delete m_poSound;
    // What the screens and the menu set on the device is the tests' to put back.
    CMini3D::setWindow(0.0f, 0.0f, static_cast<float>(PIXX), static_cast<float>(PIXY));
    CMini3D::setAlphaRef(m_nAlphaRef);
    CMini3D::polyFlag = m_nPolyFlag;
    CMini3D::setARGB(m_nColour);
    APIDLLsetFog(0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f);
    CGXBackEndTest::TearDown();
  }

  // One poll of remote 0 holding the buttons.
  static void poll(uint32_t buttons) {
    SPadHostFrame frame;
    frame.nButtons = buttons;
    PADHostQueueFrame(frame);
    pollControls();
  }

  CHomeTestGame& game() { return *m_poGame; }
  CRecordingSound& sound() { return *m_poSound; }

 private:
  CHomeTestGame* m_poGame = nullptr;
  CRecordingSound* m_poSound = nullptr;
  CSoundEngineBase* m_poPreviousSound = nullptr;
  int m_nAlphaRef = 0;
  int m_nPolyFlag = 0;
  uint32_t m_nColour = 0;
  CGameBase* m_poPreviousGame = nullptr;
};
