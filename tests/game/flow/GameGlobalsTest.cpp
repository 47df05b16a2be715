// The game's script globals through their argument blocks: debug flags, message slots and
// logical controls outside their range, level chaining, fades, flashes, lights and the
// spatial sound; the free functions and the AI condition table.
#include "game/flow/GameGlobals.h"

#include "game/flow/Game.h"
#include "game/flow/PersistentData.h"
#include "game/flow/SaveFile.h"
#include "tests/script/OstrelTestMachine.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Calls the script functions as a script would, through a block of 32-bit words. They act on gGame
// and other globals that outlive a test, so the fixture puts the touched state back afterwards.
class CGameGlobalsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    OstrelVirtualMachine::init();
    GameGlobals::initClass_IMPL();
    // Copies the whole buffer and not just the string, so TearDown can restore it byte for byte.
    std::memcpy(m_szPreviousLevel, gLevelToLoad, sizeof m_szPreviousLevel);
  }
  void TearDown() override {
    std::memcpy(gLevelToLoad, m_szPreviousLevel, sizeof m_szPreviousLevel);
    gGame.m_bQuitLevelRequested = false;
    gGame.m_bRestartLevelRequested = false;
    gGame.m_nDebugDisplayFlags = 0;
    gGame.m_bSpatialSoundOverride = false;
    gGame.m_fSpatialSound = 1.0f;
    gGame.m_bFlashActive = false;
    gGame.m_nFadeTargetColor = 0;
    gGame.m_fFadeTime = 0.0f;
    gGame.m_fFlashReturnTime = 0.0f;
    gGame.endLights();
    gGame.resetMessages();
    for (bool& enabled : gGame.m_abLogicalControlEnabled) enabled = true;
    OstrelVirtualMachine::kill();
  }
  // Each string takes the next index, so two texts in one argument list do not share a place.
  uint32_t text(const char* value) { return scriptStringWord(value, m_nStrings++); }
  // A float argument travels as its raw bit pattern, not as a converted number: 1.0f becomes
  // 0x3F800000.
  static uint32_t bits(float value) {
    uint32_t word;
    std::memcpy(&word, &value, 4);
    return word;
  }
  // Calls the exported function of the key with the words as its argument block; the
  // block afterwards.
  std::vector<uint32_t> call(const char* key, std::vector<uint32_t> words) {
    // Unused arguments read as zero, and the copies below always move 32 words, or 128 bytes. A
    // longer list would be cut.
    words.resize(32, 0);
    // The last thread's stack is borrowed as the argument block; its earlier contents are
    // overwritten.
    uint8_t* block = OstrelVirtualMachine::scriptMemory->stacks[kOstrelMaxThreads - 1];
    std::memcpy(block, words.data(), words.size() * 4);
    const OstrelExport* record = OstrelVirtualMachine::findExport(key);
    EXPECT_NE(nullptr, record) << key;
    // The expectation above does not stop the test, so this check keeps a missing key from being
    // followed as a null pointer.
    if (record) OstrelVirtualMachine::findNative(record->value, nullptr)(block);
    // Reads the block back, so that whatever the function wrote into it reaches the caller.
    std::memcpy(words.data(), block, words.size() * 4);
    return words;
  }

  char m_szPreviousLevel[sizeof gLevelToLoad];
  int m_nStrings = 0;
};

TEST_F(CGameGlobalsTest, DebugFlagsCombineAndClear) {
  // Starting from a flag that none of these calls sets shows that they add bits and keep the rest:
  // goal and team add 0x84, animation and channels 0x60. clearDebug then removes this one too.
  gGame.m_nDebugDisplayFlags = 0x100;
  call("void goal()", {});
  call("void team()", {});
  EXPECT_EQ(gGame.m_nDebugDisplayFlags, 0x184);
  call("void animation()", {});
  call("void channels()", {});
  EXPECT_EQ(gGame.m_nDebugDisplayFlags, 0x1E4);
  call("void clearDebug()", {});
  EXPECT_EQ(gGame.m_nDebugDisplayFlags, 0);
}

TEST_F(CGameGlobalsTest, SlotsAndControlsOutsideTheirRangeAreIgnored) {
  call("void display(string,float,int)", {text("hello"), bits(-1.0f), 0});
  const SGameMessage& first = gGame.m_aoMessage[0];
  EXPECT_STREQ(first.m_szText, "hello");
  EXPECT_EQ(first.m_nColor, 0xFFFFFFFFu);
  EXPECT_FALSE(first.m_bBackdrop);
  EXPECT_EQ(first.m_eAlignX, 1) << "centred";
  // The bad slot numbers lie on both sides of the range: 6 is the first one past the end and -1
  // the last before the start. Comparing all slots also catches a write that lands in a neighbour.
  std::vector<SGameMessage> before(gGame.m_aoMessage, gGame.m_aoMessage + CGame::kMessageSlots);
  call("void setDisplayColor(int,float,float,float)", {6, bits(1.0f), bits(0.0f), bits(0.0f)});
  call("void setDisplaySize(int,float)", {uint32_t(-1), bits(3.0f)});
  call("void setDisplayBoxed(int,bool)", {99, 1});
  call("void setDisplayPosition(int,int,int,ETextAlignX)", {6, 10, 20, 2});
  call("void setDisplayMaxWidth(int,float)", {uint32_t(-6), bits(5.0f)});
  EXPECT_EQ(std::memcmp(before.data(), gGame.m_aoMessage, sizeof(SGameMessage) * CGame::kMessageSlots), 0);
  call("void setDisplayColor(int,float,float,float)", {5, bits(1.0f), bits(0.5f), bits(0.0f)});
  // Slot 5 is the last valid one. The channels are scaled to 255 and truncated, so 0.5 gives 127.5
  // and then 0x7F, below a full alpha.
  EXPECT_EQ(gGame.m_aoMessage[5].m_nColor, 0xFFFF7F00u);
  gGame.setLogicalControlsEnabled(true);  // as a started game has them
  // 53 is the first control past the end; 52, used below, is the last valid one.
  call("void enableGameControl(ELogicalControl,bool)", {53, 0});
  call("void enableGameControl(ELogicalControl,bool)", {uint32_t(-1), 0});
  for (bool enabled : gGame.m_abLogicalControlEnabled) EXPECT_TRUE(enabled);
  call("void enableGameControl(ELogicalControl,bool)", {52, 0});
  EXPECT_FALSE(gGame.m_abLogicalControlEnabled[52]);
  call("void enableAllGameControls(bool)", {0});
  for (bool enabled : gGame.m_abLogicalControlEnabled) EXPECT_FALSE(enabled);
  gGame.setLogicalControlsEnabled(true);
}

TEST_F(CGameGlobalsTest, LevelRequests) {
  const std::string longName(300, 'x');
  call("void chainToLevel(String,String)", {text(longName.c_str()), text("description")});
  EXPECT_EQ(std::strlen(gLevelToLoad), 255u) << "a long name is cut to 255 characters";
  EXPECT_TRUE(gGame.m_bQuitLevelRequested);
  // Cleared so that the next check sees the request made by quitLevel() and not the one left by
  // the chaining.
  gGame.m_bQuitLevelRequested = false;
  call("void quitLevel()", {});
  EXPECT_TRUE(gGame.m_bQuitLevelRequested);
  // The empty name is what tells a plain quit from chaining to another level, as both set the same
  // request.
  EXPECT_EQ(gLevelToLoad[0], 0);
  // Any value other than -1 would do, so that the restart can be seen to drop the checkpoint.
  gCheckpointId = 3;
  call("void restartLevel()", {});
  EXPECT_TRUE(gGame.m_bRestartLevelRequested);
  EXPECT_EQ(gCheckpointId, -1);
}

TEST_F(CGameGlobalsTest, FadesFlashesAndLights) {
  // The arguments are alpha, red, green, blue and the time in seconds, each colour channel from 0
  // to 255.
  call("void fade(float,float,float,float,float)", {bits(255.0f), bits(0.0f), bits(0.0f), bits(0.0f), bits(2.0f)});
  EXPECT_EQ(gGame.m_nFadeTargetColor, 0xFF000000u);
  EXPECT_FLOAT_EQ(gGame.m_fFadeTime, 2.0f);
  // 256 is just above a channel's limit. The next call has valid channels but a negative time, and
  // its red of 9 would show in the target if it were accepted.
  call("void fade(float,float,float,float,float)", {bits(256.0f), bits(0.0f), bits(0.0f), bits(0.0f), bits(3.0f)});
  call("void fade(float,float,float,float,float)", {bits(255.0f), bits(9.0f), bits(0.0f), bits(0.0f), bits(-1.0f)});
  EXPECT_EQ(gGame.m_nFadeTargetColor, 0xFF000000u) << "refused fades change nothing";
  EXPECT_FLOAT_EQ(gGame.m_fFadeTime, 2.0f);
  // Unlike a refused fade, a flash with a bad colour still becomes active and sets its return
  // time; only the colour is left out.
  call("void flash(float,float,float,float,float)", {bits(255.0f), bits(300.0f), bits(0.0f), bits(0.0f), bits(1.0f)});
  EXPECT_TRUE(gGame.m_bFlashActive);
  EXPECT_FLOAT_EQ(gGame.m_fFlashReturnTime, 1.0f);
  EXPECT_EQ(gGame.m_nFadeTargetColor, 0xFF000000u) << "a bad flash colour leaves the target";
  // The ramps must fit the duration; a ninth light finds no slot.
  addLight(CVector(0, 0, 0), 2.0f, CVector(255, 0, 0), 1.0f, 1.0f, 0.6f, 0.6f);
  // Ramps of 0.6 and 0.6 make 1.2, more than the duration of 1.0, so no slot was taken.
  for (const CGame::SLight& light : gGame.m_aoLight) EXPECT_LE(light.m_fTimeLeft, 0.0f);
  // One more light than there are slots, each with its number as x, so that a ninth light
  // overwriting an earlier one would show up as x = 8.
  for (int i = 0; i < CGame::kLightSlots + 1; ++i)
    addLight(CVector(float(i), 0, 0), 2.0f, CVector(255, 128, 1), 1.0f, 4.0f, 1.0f, 1.0f);
  for (const CGame::SLight& light : gGame.m_aoLight) {
    EXPECT_FLOAT_EQ(light.m_fTimeLeft, 4.0f);
    EXPECT_LT(light.m_vPosition.x, 8.0f) << "the ninth is dropped";
    // 255, 128 and 1 are packed as red, green and blue, with nothing in the alpha byte.
    EXPECT_EQ(light.m_nColor, 0xFF8001u);
    EXPECT_FLOAT_EQ(light.m_vSize.y, 4.0f);
  }
  // Values are clamped to the range 0 to 1 and not refused: 1.7 becomes 1 and -0.2 becomes 0, and
  // the override is switched on.
  setSpatialSoundVal(1.7f);
  EXPECT_FLOAT_EQ(gGame.m_fSpatialSound, 1.0f);
  setSpatialSoundVal(-0.2f);
  EXPECT_FLOAT_EQ(gGame.m_fSpatialSound, 0.0f);
  EXPECT_TRUE(gGame.m_bSpatialSoundOverride);
}

TEST_F(CGameGlobalsTest, ButtonNamesAndTheConditionTable) {
  EXPECT_STREQ(getDebugButtonString(0, 6), "Home");
  EXPECT_STREQ(getDebugButtonString(5, 6), "Unknown GC Button");
  EXPECT_STREQ(getDebugButtonString(0, 14), "Unkown Wii Button");
  EXPECT_STREQ(getDebugButtonString(0, 32), "{+}");
  EXPECT_STREQ(getDebugButtonString(4, 12), "D-Pad Down");
  EXPECT_STREQ(getDebugButtonString(0, -1), "Unkown Wii Button");
  // The checks below use fixed positions in the table, so its size is pinned first; 43 is the last
  // entry.
  ASSERT_EQ(s_nAIConditionDefCount, 44);
  EXPECT_EQ(nFindAICondition(s_aoAIConditionDef, s_nAIConditionDefCount, "myhealth"), 9);
  EXPECT_EQ(nFindAICondition(s_aoAIConditionDef, s_nAIConditionDefCount, "PathAwarenessPos"), 43);
  // A failed search also prints a message, which is captured here so that it can be checked along
  // with the -1.
  testing::internal::CaptureStdout();
  EXPECT_EQ(nFindAICondition(s_aoAIConditionDef, s_nAIConditionDefCount, "NoSuchCondition"), -1);
  EXPECT_NE(testing::internal::GetCapturedStdout().find("condition invalid: NoSuchCondition"), std::string::npos);
  const SAIConditionDef& health = s_aoAIConditionDef[9];
  // Both arguments are null here, so this entry's function must be able to answer without them.
  EXPECT_TRUE(health.pfbCondition(nullptr, nullptr));
  EXPECT_NE(health.pffScalar, nullptr);
  EXPECT_EQ(s_aoAIConditionDef[13].bTargetActorDependent, 1) << "Enemy";
  EXPECT_EQ(s_aoAIConditionDef[28].bTargetActorDependent, 0) << "NearAwarenessPos";
  EXPECT_FALSE(s_aoAIConditionDef[33].pfbCondition(nullptr, nullptr)) << "GrenadeExists answers false";
}

TEST_F(CGameGlobalsTest, ArrowSwitchesAndANullCheckpoint) {
  call("void vHideMissionArrow()", {});
  EXPECT_EQ(gPersistentData->m_bMissionArrowVisible, 0);
  call("void vShowMissionArrow()", {});
  EXPECT_EQ(gPersistentData->m_bMissionArrowVisible, 1);
  // A game run earlier in the process may have left a checkpoint in the slot.
  gActiveSlot.reset(true);
  // Taken after the reset, so an equal checksum later means that the call left the slot as it was.
  const uint32_t before = gActiveSlot.getCrc();
  call("void vCheckpoint(@CActor)", {0});
  EXPECT_EQ(gActiveSlot.getCrc(), before) << "a null actor saves nothing";
  EXPECT_EQ(gActiveSlot.m_bHasState, 0);
}

}  // namespace
