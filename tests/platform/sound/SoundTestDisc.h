// A disc with the sound banks the engine starts with, a fresh record of the kit's calls,
// and the engine taken down (and unpaused) after each test.
#pragma once

#include "io/FileInfo.h"
#include "kits/sound/AkSoundEngine.h"
#include "kits/sound/SoundBankFormat.h"
#include "kits/sound/SoundKitHost.h"
#include "platform/sound/FileLocationResolver.h"
#include "platform/sound/SoundEngine.h"
#include "sdk/os/OSHost.h"
#include "tests/sdk/dvd/TempDisc.h"
#include "tools/SoundBankWriter.h"
#include "tests/KeepRecords.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

const char* const kSoundBankFolder = "sound/GeneratedSoundBanks/Wii/";

inline std::vector<SSoundBankEvent> globalBankEvents() {
  return {{"Pause_Screen", 100}, {"Resume_Game", 100}, {"Mute_Master_Audio_Bus", 100},
          {"UnMute_Master_Audio_Bus", 100}, {"Music_Level1", kSoundBankPlayForever},
          {"Ambience_Wind", kSoundBankPlayForever}, {"Shot", 500}, {"Loop", kSoundBankPlayForever}};
}

inline std::string eventLine(const char* name, uint32_t gameObject, uint32_t flags) {
  return "SoundEngine::PostEvent " + std::to_string(AK::SoundEngine::GetIDFromString(name)) + " " +
         std::to_string(gameObject) + " " + std::to_string(flags);
}

class CSoundTest : public ::testing::Test {
 protected:
  void SetUp() override {
    resetGetFileInfoHooks();
    wwiseFileResolver.reset();
    writeBank("Init.bnk", {});
    writeBank("Global.bnk", globalBankEvents());
    AkHostClearEventDurations();
    AkHostSetFrameStep(16);
    AkHostClearCalls();
  }
  void TearDown() override {
    if (gSound->isInitialized()) {
      gSound->pause(false, false);
      gSound->kill();
    }
    OSHostSetOption("warnings", "0");
  }
  void writeBank(const std::string& name, const std::vector<SSoundBankEvent>& events,
                 const std::string& folder = kSoundBankFolder) {
    m_disc.write(folder + name, writeSoundBank(name, events));
  }
  // Starts the engine and forgets what start-up asked of the kit.
  void startEngine() {
    ASSERT_TRUE(gSound->init(nullptr, false));
    AkHostClearCalls();
  }
  // One frame, waiting until the kit's thread has done its part; what it reports reaches
  // the game at the next frame.
  void frame() {
    gSound->process(0.0f);
    AkHostWaitIdle();
  }
  static std::string captureWarnings(const std::function<void()>& action) {
    OSHostSetOption("warnings", "1");
    ::testing::internal::CaptureStderr();
    action();
    std::string text = ::testing::internal::GetCapturedStderr();
    OSHostSetOption("warnings", "0");
    return text;
  }

  CTempDisc m_disc;
};
