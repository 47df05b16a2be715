// A fixture that sets the controller layer up over the remote stand-in and drives it one
// poll at a time with scripted frames.
#pragma once

#include "framework/GameBase.h"
#include "game/ui/menus/ScaleformGFx.h"
#include "platform/input/Controller.h"
#include "platform/input/ControllerReader.h"
#include "platform/input/ForceFeedback.h"
#include "platform/input/MenuControls.h"
#include "sdk/dvd/DVDHost.h"
#include "sdk/pad/PADHost.h"
#include "sdk/pad/WPAD.h"

#include <gtest/gtest.h>

#include <cstring>

// Starts each test from a reset pad host and default menu, pointer and polling state, then brings
// the controls up. Input goes through the host's frame queue: poll() queues a frame and consumes
// it at once with pollControls(), while script() fills the queue from text and polls until it is
// empty. TearDown() takes the controls down before the host beneath them is reset.
class PadFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    PADHostReset();
    DVDHostSetDriveStatus(0);
    for (int i = 0; i < kMaxControllers; ++i) ourForceFeedbackManager[i] = CForceFeedback();
    setMenuControlMode(0);
    std::memset(keyset, 0, sizeof keyset);
    gScaleform = nullptr;
    disableControlPolling = 0;
    wiiUsePointer = 1;
    setStep(1.0f / 60.0f);
    // The hold frame must report the remote as absent before initControls() runs, or the controls
    // would come up with it connected.
    if (connectedAtStart()) {
      initControls();
    } else {
      SPadHostFrame away;
      away.bConnected = false;
      PADHostSetHoldFrame(away);
      initControls();
    }
  }

  void TearDown() override {
    killControls();
    setMenuControlMode(0);
    gScaleform = nullptr;
    PADHostReset();
  }

  virtual bool connectedAtStart() const { return true; }

  // The frame time of the next polls, in seconds.
  void setStep(float seconds) {
    videoDeltaT = seconds;
    // deltaT holds the same step in units of 1/65536 second: 1/60 s becomes 1092, the fraction
    // being cut off.
    deltaT = static_cast<int>(seconds * 65536.0f);
  }

  void poll(const SPadHostFrame& frame, int count = 1) {
    for (int i = 0; i < count; ++i) {
      PADHostQueueFrame(frame);
      pollControls();
    }
  }

  void poll(uint32_t buttons, int count = 1) {
    SPadHostFrame frame;
    frame.nButtons = buttons;
    poll(frame, count);
  }

  void script(const char* text) {
    char error[128] = "";
    ASSERT_TRUE(PADHostParseScript(text, error, sizeof error)) << error;
    while (PADHostQueuedFrames() > 0) pollControls();
  }

  SController& pad() { return gController[0]; }
};
