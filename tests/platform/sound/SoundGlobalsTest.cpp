/*
 * Calls the sound functions exported to scripts in the way the virtual machine does: parameters
 * are packed as 32-bit words into a block, the export is looked up by its signature, and the
 * native function reads the block and writes any result over its first word. The tests then look
 * at the calls the sound kit recorded, at the result word, or at the exception fields of the
 * virtual machine. A function that returns a value therefore gets a leading 0 as room for the
 * result, while the parameters of a void one start at the first word.
 */
#include "tests/platform/sound/SoundTestDisc.h"
#include "tests/script/OstrelTestMachine.h"

#include "platform/sound/SoundGlobals.h"
#include "script/OstrelVirtualMachine.h"

#include <cstring>

namespace {

class SoundGlobalsTest : public CSoundTest {
 protected:
  void SetUp() override {
    CSoundTest::SetUp();
    // The virtual machine comes up before the sound functions and the engine, and goes down before
    // the base fixture does.
    OstrelVirtualMachine::init();
    SoundGlobals::initClass();
    startEngine();
  }
  void TearDown() override {
    OstrelVirtualMachine::kill();
    CSoundTest::TearDown();
  }

  // Each string takes the next number, so two strings in one block stay apart.
  uint32_t text(const char* value) { return scriptStringWord(value, m_nStrings++); }
  // Calls the script function of the key with the words as its block; the first word after.
  int32_t call(const char* key, std::vector<uint32_t> words) {
    // Padded to 32 words so that a function reading beyond the given parameters finds zeros.
    words.resize(32, 0);
    // The stack of the last script thread serves as the block, so the parameters lie in script
    // memory.
    uint8_t* block = OstrelVirtualMachine::scriptMemory->stacks[kOstrelMaxThreads - 1];
    std::memcpy(block, words.data(), words.size() * 4);
    const OstrelExport* record = OstrelVirtualMachine::findExport(key);
    EXPECT_NE(nullptr, record) << key;
    if (record) OstrelVirtualMachine::findNative(record->value, nullptr)(block);
    int32_t result;
    // For a void function this is just whatever the first word holds, and callers ignore it.
    std::memcpy(&result, block, 4);
    return result;
  }
  static uint32_t bits(float value) {
    uint32_t word;
    std::memcpy(&word, &value, 4);
    return word;
  }
  int m_nStrings = 0;
};

TEST_F(SoundGlobalsTest, ScriptSoundsStartStopAndStayActive) {
  int32_t handle = call("int startSfx(string,@CActorBase,int)", {0, text("Shot"), 0, 0});
  EXPECT_NE(0, handle);
  std::string posted = "SoundEngine::PostEvent " + std::to_string(AK::SoundEngine::GetIDFromString("shot")) + " ";
  EXPECT_EQ(1u, AkHostGetCallsStartingWith(posted.c_str()).size());
  call("void killSfx(int)", {static_cast<uint32_t>(handle)});
  // The handle a script gets is the kit's playing number, so the stop call can be looked up with
  // it.
  EXPECT_EQ(1u, AkHostGetCallsStartingWith(("SoundEngine::StopPlayingID " + std::to_string(handle) + " ").c_str()).size());
  // A nonzero handle still counts as active after killSfx(), while handle 0 does not.
  EXPECT_EQ(1, call("bool isSfxActive(int)", {0, static_cast<uint32_t>(handle)}));
  EXPECT_EQ(0, call("bool isSfxActive(int)", {0, 0}));
  EXPECT_EQ(0, call("int startSfx(string,@CActorBase,int)", {0, text(""), 0, 0}));
  // A vector takes three words of the block, one for each component.
  EXPECT_NE(0, call("int startSfxSpatialized(string,vector,@CActorBase,int)",
                    {0, text("Shot"), bits(1), bits(2), bits(3), 0, 0}));
}

TEST_F(SoundGlobalsTest, SettingsReachTheSoundKit) {
  struct SCase {
    const char* key;
    std::vector<const char*> texts;  // the string parameters, first in the block
    std::vector<uint32_t> rest;      // the words after them
    std::string recorded;            // the start of the kit call expected
  };
  const SCase cases[] = {
      {"void soundSetRtpcValueGlobal(string,float)", {"Speed"}, {bits(0.5f)}, "SoundEngine::SetRTPCValue Speed 0.5 "},
      {"void soundSetState(string,string)", {"Mood", "Calm"}, {}, "SoundEngine::SetState Mood Calm"},
      {"void setMusicSwitch(string,string)", {"Floor", "Wood"}, {}, "SoundEngine::SetSwitch Floor Wood "},
      {"void soundBypassEnvironment(string,bool)", {"Cave"}, {7}, "SoundEngine::BypassEnvironment "},
      {"void soundSetEnvironmentVolume(string,float)", {"Cave"}, {bits(0.25f)}, "SoundEngine::SetEnvironmentVolume "},
  };
  for (const SCase& c : cases) {
    // Cleared for each case so that a count of 1 refers to this call alone.
    AkHostClearCalls();
    std::vector<uint32_t> words;
    for (const char* value : c.texts) words.push_back(text(value));
    words.insert(words.end(), c.rest.begin(), c.rest.end());
    call(c.key, words);
    EXPECT_EQ(1u, AkHostGetCallsStartingWith(c.recorded.c_str()).size()) << c.key;
  }
  EXPECT_EQ(1, call("bool soundEventGlobal(string)", {0, text("Shot")}));
  EXPECT_EQ(0, call("bool soundEventGlobal(string)", {0, text("")}));
  EXPECT_TRUE(soundEventGlobal("Shot"));
  EXPECT_FALSE(soundEventGlobal(nullptr));
}

TEST_F(SoundGlobalsTest, CachedHandlesRunOutAtFiveHundredUntilTheEngineDropsUnusedBanks) {
  for (int i = 0; i < SoundGlobals::kScriptHandleCount; ++i) ASSERT_EQ(1, call("bool cacheSfx(string)", {0, text("Shot")}));
  // The table is full now; the string numbers start over because the strings already passed are no
  // longer needed.
  m_nStrings = 0;
  EXPECT_EQ(0, call("bool cacheSfx(string)", {0, text("Shot")}));
  EXPECT_EQ(SoundGlobals::kScriptHandleCount, SoundGlobals::getScriptHandleCount());
  // Dropping unused banks also empties the table of cached handles, which makes room for the call
  // below.
  gSound->removeUnused();
  EXPECT_EQ(0, SoundGlobals::getScriptHandleCount());
  EXPECT_EQ(1, call("bool cacheSfx(string)", {0, text("Shot")}));
}

TEST_F(SoundGlobalsTest, AKilledEngineForgetsTheCachedHandles) {
  ASSERT_EQ(1, call("bool cacheSfx(string)", {0, text("Shot")}));
  EXPECT_EQ(1, SoundGlobals::getScriptHandleCount());
  gSound->kill();
  startEngine();
  EXPECT_EQ(0, SoundGlobals::getScriptHandleCount());
}

TEST_F(SoundGlobalsTest, ForgedReferencesFailTheCall) {
  // The last word is a made-up address that belongs to no actor. The call must end in a script
  // error before the kit is reached, as the empty log checks further down.
  call("void soundSetRtpcValueActor(string,float,@CActor)", {text("Speed"), bits(1.0f), 0x08001000});
  EXPECT_EQ(eProcessTickNativeError, OstrelVirtualMachine::nativeFunctionExceptionCode);
  EXPECT_STREQ("soundSetRtpcValueActor - invalid actor reference", OstrelVirtualMachine::nativeFunctionExceptionMessage);
  // Cleared by hand so that the first error doesn't carry over into the next call.
  OstrelVirtualMachine::nativeFunctionExceptionCode = 0;
  call("void soundSetState(string,string)", {0xDEAD0000, 0});
  EXPECT_STREQ("soundSetState - invalid String parameter", OstrelVirtualMachine::nativeFunctionExceptionMessage);
  EXPECT_TRUE(AkHostGetCallsStartingWith("SoundEngine::SetRTPCValue").empty());
  // Enum constants are found through the same export table, with the constant as the record's
  // value.
  EXPECT_EQ(16, OstrelVirtualMachine::findExport("EControllerSpeaker eControllerSpeaker_4")->value);
}

}  // namespace
