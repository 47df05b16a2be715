// A level with a few actors on a disc of its own, the script machine with the streaming
// cinematics' natives, and the cinematic cache emptied around each test.
#pragma once

#include "anim/DeformableModelInstance.h"
#include "core/Address32.h"
#include "framework/cinematics/StreamingCinemat.h"
#include "game/flow/GameView.h"
#include "io/InStreamFileAsync.h"
#include "kits/sound/SoundKitHost.h"
#include "platform/sound/FileLocationResolver.h"
#include "platform/sound/SoundEngine.h"
#include "sdk/os/OSHost.h"
#include "script/OstrelVirtualMachine.h"
#include "tests/framework/LevelFixture.h"
#include "tools/CinematWriter.h"
#include "tools/LevelWriter.h"
#include "tools/SoundBankWriter.h"
#include "world/PortalSet.h"
#include "world/Room.h"

#include <cstring>
#include <string>
#include <vector>

// An actor with a skinned model.
class CSkinnedCinematActor : public CRecordingActor {
 public:
  CDeformableModelInstance* getDFMInstancePtr() override { return &m_oModel; }
  void onCinematApplied(bool bLast) override { m_vecApplied.push_back(bLast); }
  CDeformableModelInstance m_oModel;
  std::vector<bool> m_vecApplied;
};

class CStreamingCinematFixture : public CLevelFixture {
 protected:
  void SetUp() override {
    CLevelFixture::SetUp();
    OstrelVirtualMachine::init();
    CinematGlobals::initClass();
    gGameViewList[0] = &m_oView;
    gGameViewCount = 1;
    std::memset(stringSlot(), 0, 4);
  }
  // Where callNative keeps the text of its String parameter.
  static uint8_t* stringSlot() { return OstrelVirtualMachine::scriptMemory->stacks[kOstrelMaxThreads - 1] + 4000; }
  void TearDown() override {
    if (gSound->isInitialized()) gSound->kill();
    OSHostSetClock(nullptr);
    OstrelVirtualMachine::assignString(stringSlot(), "");
    resetStreamingCinematCache();
    CinematGlobals::kill();
    gGameViewList[0] = nullptr;
    gGameViewCount = 0;
    gPortalSet.setupBreakers(nullptr, 0);
    gPortalSet.unloadRooms();
    gPortalSet.m_bCinematicStreaming = 0;
    OstrelVirtualMachine::nativeFunctionExceptionCode = 0;
    OstrelVirtualMachine::kill();
    CLevelFixture::TearDown();
  }
  // The sound engine, started on this test's disc with a global bank of these events and
  // 16 ms of audio a frame.
  void startSoundEngine(const std::vector<SSoundBankEvent>& events) {
    resetGetFileInfoHooks();
    wwiseFileResolver.reset();
    const std::string folder = "sound/GeneratedSoundBanks/Wii/";
    m_disc.write(folder + "Init.bnk", writeSoundBank("Init.bnk", {}));
    m_disc.write(folder + "Global.bnk", writeSoundBank("Global.bnk", events));
    AkHostClearEventDurations();
    AkHostSetFrameStep(16);
    ASSERT_TRUE(gSound->init(nullptr, false));
  }
  // Loads a level holding the plain actors named.
  void loadLevel(const std::vector<std::string>& actors) {
    SLevelWriterText level;
    for (const std::string& name : actors) level.actors.push_back({name, "CRecordingActor", {}});
    m_disc.write("world/test.lvl", writeLevelText(level));
    DynamicString error;
    ASSERT_TRUE(game().loadLevel("test.lvl", error)) << error;
  }
  CSkinnedCinematActor* addSkinned(const char* name) {
    CSkinnedCinematActor* actor = new CSkinnedCinematActor;
    actor->setName(name);
    game().addActorToList(actor);
    return actor;
  }
  void writeCinemat(const std::string& name, const SCinematFileDesc& desc) {
    m_disc.write(std::string("cinemats/") + name, writeCinematFile(desc));
  }
  // The script error the last native raised ("" when none), cleared.
  std::string takeScriptError() {
    std::string message;
    if (OstrelVirtualMachine::nativeFunctionExceptionCode != 0)
      message = static_cast<const char*>(OstrelVirtualMachine::nativeFunctionExceptionMessage);
    OstrelVirtualMachine::nativeFunctionExceptionCode = 0;
    return message;
  }
  // Calls a script native by its key with a String first parameter and further words;
  // the block afterwards (its first word is the result).
  std::vector<uint32_t> callNative(const char* key, const char* text, std::vector<uint32_t> more = {}) {
    uint8_t* block = OstrelVirtualMachine::scriptMemory->stacks[kOstrelMaxThreads - 1];
    OstrelVirtualMachine::assignString(stringSlot(), text);
    uint32_t body;  // a String parameter is the word of its text
    std::memcpy(&body, stringSlot(), 4);
    std::vector<uint32_t> words = {0, body};
    words.insert(words.end(), more.begin(), more.end());
    words.resize(8, 0);
    std::memcpy(block, words.data(), words.size() * 4);
    const OstrelExport* record = OstrelVirtualMachine::findExport(key);
    EXPECT_NE(record, nullptr) << key;
    if (record) OstrelVirtualMachine::findNative(record->value, nullptr)(block);
    std::memcpy(words.data(), block, words.size() * 4);
    return words;
  }
  static uint32_t floatWord(float value) {
    uint32_t word;
    std::memcpy(&word, &value, 4);
    return word;
  }
  static float wordFloat(uint32_t word) {
    float value;
    std::memcpy(&value, &word, 4);
    return value;
  }

  CGameView m_oView;
};
