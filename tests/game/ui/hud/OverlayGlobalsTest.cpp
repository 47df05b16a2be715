// The overlay's script functions: each sends its event with its fields through the
// overlay's HUD wrapper (also while the overlay is disabled); the HUD model's window and
// lights refuse what lies outside them; a level name too long for its buffer is refused.
#include "core/Address32.h"
#include "core/DialogDatabaseEntry.h"
#include "framework/GameBase.h"
#include "game/hero/Harvik.h"
#include "game/ui/hud/HudWrapper.h"
#include "game/ui/hud/Overlay.h"
#include "game/ui/hud/OverlayGlobals.h"
#include "tests/game/ui/hud/HudFixture.h"
#include "tests/script/OstrelTestMachine.h"
#include "tests/game/ui/hud/FlashEventRecorder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// The script word that names an entity.
uint32_t entityReference(const void* entity) { return pointerToAddress32(entity); }

using CEventRecorder = CFlashEventRecorder;

// Calls the overlay's exported script functions by their signatures and checks the events they
// send or the state they change. call() lays the argument words in a script stack, runs the native
// function found for the key and returns the script error it raised. A recorder control in the HUD
// container keeps the events that arrive. The script machine has to be started and the functions
// registered before the first call, which SetUp does. The globals that the tests replace or change
// are saved there and put back by TearDown.
class COverlayGlobalsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    OstrelVirtualMachine::init();
    OverlayGlobals::initClass();
    m_poPreviousOverlay = gOverlay;
    // Saved before the overlay is constructed, because a new overlay makes gHud point at its own
    // wrapper.
    m_poPreviousHud = gHud;
    m_poOverlay = new COverlay;
    gOverlay = m_poOverlay;
    m_poRecorder = new CEventRecorder;
    // The fixture keeps a pointer for reading the events but does not delete the recorder itself;
    // it is left to the container.
    m_poOverlay->poGetHud()->m_poContainer->vAddControl(m_poRecorder);
    std::memcpy(m_szPreviousLevel, gLevelToLoad, sizeof m_szPreviousLevel);
  }
  void TearDown() override {
    std::memcpy(gLevelToLoad, m_szPreviousLevel, sizeof m_szPreviousLevel);
    // The level-loading test raises this flag; left set, it would carry over into later tests.
    gGame.m_bQuitLevelRequested = false;
    // gOverlay is put back before the delete, so it does not point at a dead overlay. gHud is put
    // back after it, which overrides whatever the destruction leaves there.
    gOverlay = m_poPreviousOverlay;
    delete m_poOverlay;
    gHud = m_poPreviousHud;
    OstrelVirtualMachine::kill();
  }

  // The running number gives each string of a test its own place, so two texts do not share one.
  uint32_t text(const char* value) { return scriptStringWord(value, m_nStrings++); }
  // Copies the float's bit pattern, since an argument word holds raw bits: 1.0f becomes
  // 0x3F800000, where a cast would give 1.
  static uint32_t bits(float value) {
    uint32_t word;
    std::memcpy(&word, &value, 4);
    return word;
  }
  // Calls the exported function of the key with the words as its argument block; the
  // script error it raised, or "".
  std::string call(const char* key, std::vector<uint32_t> words) {
    // Pads the block to 32 words, so arguments a test leaves out read as 0. More than 32 words
    // would be cut off.
    words.resize(32, 0);
    // The stack of the last thread slot serves as the argument block.
    uint8_t* block = OstrelVirtualMachine::scriptMemory->stacks[kOstrelMaxThreads - 1];
    std::memcpy(block, words.data(), words.size() * 4);
    const OstrelExport* record = OstrelVirtualMachine::findExport(key);
    EXPECT_NE(nullptr, record) << key;
    // Cleared before the call, so that an error left by an earlier one is not returned as this
    // one's.
    OstrelVirtualMachine::nativeFunctionExceptionCode = 0;
    OstrelVirtualMachine::nativeFunctionExceptionMessage = "";
    // An unknown key has already failed the expectation above; the check avoids reading through a
    // null record, and the result is then "".
    if (record) OstrelVirtualMachine::findNative(record->value, nullptr)(block);
    return OstrelVirtualMachine::nativeFunctionExceptionCode != 0
               ? std::string(static_cast<const char*>(OstrelVirtualMachine::nativeFunctionExceptionMessage))
               : std::string();
  }

  COverlay* m_poOverlay = nullptr;
  COverlay* m_poPreviousOverlay = nullptr;
  HudWrapper* m_poPreviousHud = nullptr;
  CEventRecorder* m_poRecorder = nullptr;
  char m_szPreviousLevel[sizeof gLevelToLoad];
  int m_nStrings = 0;
};

TEST_F(COverlayGlobalsTest, EachFunctionSendsItsEventWithItsFields) {
  CCharacter* boss = new CCharacter;
  // The script word is made from the object's address, so boss has to stay alive until the last
  // event has been compared.
  const uint32_t bossWord = entityReference(boss);
  struct SCase {
    const char* szKey;
    std::vector<uint32_t> vecWords;
    // The expected event type; -1 marks a call that must send no event at all.
    int eType;
    int nValue1, nValue2, nValue3;
    float fValue1;
    bool bFlag;
    const char* szText1;
    const void* pObject1;
  };
  m_poOverlay->m_bEnabled = false;  // the script functions send all the same
  // Each row pairs the argument words with the event they must become: {3, 4, 9} for
  // showMissionAccumulator arrives as type 5 with the values 3, 4 and 9. Fields that a function
  // does not fill are expected as 0, false or null.
  const SCase cases[] = {
      {"void showMissionAccumulator(EMissionAccumulatorTypes,int,int)", {3, 4, 9}, 5, 3, 4, 9, 0.0f, false, nullptr, nullptr},
      {"void updateMissionAccumulator(int,int)", {5, 9}, 6, 5, 9, 0, 0.0f, false, nullptr, nullptr},
      {"void hideMissionAccumulator()", {}, 7, 0, 0, 0, 0.0f, false, nullptr, nullptr},
      {"void incrementMissionAccumulator()", {}, 8, 0, 0, 0, 0.0f, false, nullptr, nullptr},
      {"void showBossMeter(@CCharacter)", {bossWord}, 3, 0, 0, 0, 0.0f, false, nullptr, boss},
      {"void hideBossMeter()", {}, 4, 0, 0, 0, 0.0f, false, nullptr, nullptr},
      {"void showContextText(string,float)", {text("$tip"), bits(-1.0f)}, 13, 0, 0, 0, -1.0f, false, "$tip", nullptr},
      {"void hideContextText()", {}, 14, 0, 0, 0, 0.0f, false, nullptr, nullptr},
      {"void showIndicator(EIndicatorIcons)", {4}, 15, 4, 0, 0, 0.0f, false, nullptr, nullptr},
      {"void setIndicatorState(EIndicatorIcons,EIndicatorState)", {2, 1}, 16, 2, 1, 0, 0.0f, false, nullptr, nullptr},
      {"void hideIndicator(EIndicatorIcons)", {3}, 17, 3, 0, 0, 0.0f, false, nullptr, nullptr},
      {"void clearSubtitles()", {}, 23, 0, 0, 0, 0.0f, false, nullptr, nullptr},
      {"void dismissSubtitle()", {}, 24, 0, 0, 0, 0.0f, false, nullptr, nullptr},
      {"void addSubtitle(ESubtitleIcons,string,float,bool)", {15, text("$line"), bits(0.0f), 0}, 25, 15, 0, 0, 0.0f,
       false, "$line", nullptr},
      {"void showLetterbox()", {}, 26, 0, 0, 0, 0.0f, false, nullptr, nullptr},
      {"void hideLetterbox()", {}, 27, 0, 0, 0, 0.0f, false, nullptr, nullptr},
      {"void showAttackDescription(EAttackDescription)", {5}, 28, 5, 0, 0, 0.0f, false, nullptr, nullptr},
      {"void showMissionTitleBar(string,float)", {text("$mission"), bits(2.5f)}, 29, 0, 0, 0, 2.5f, false, "$mission",
       nullptr},
      {"void hideMissionTitleBar()", {}, 30, 0, 0, 0, 0.0f, false, nullptr, nullptr},
      {"void displayChatBox(string,bool,float)", {text("$chat"), 1, bits(4.0f)}, -1, 0, 0, 0, 0.0f, false, nullptr,
       nullptr},
  };
  for (const SCase& c : cases) {
    // Emptied for each row, so that element 0 below is this call's event and the size check counts
    // this call alone.
    m_poRecorder->m_vecEvents.clear();
    EXPECT_EQ(call(c.szKey, c.vecWords), "") << c.szKey;
    if (c.eType < 0) {
      EXPECT_TRUE(m_poRecorder->m_vecEvents.empty()) << c.szKey << ": the overlay's chat box obeys its switch";
      continue;
    }
    ASSERT_EQ(m_poRecorder->m_vecEvents.size(), 1u) << c.szKey;
    const FlashEvent& event = m_poRecorder->m_vecEvents[0];
    EXPECT_EQ(event.eType, c.eType) << c.szKey;
    EXPECT_EQ(event.nValue1, c.nValue1) << c.szKey;
    EXPECT_EQ(event.nValue2, c.nValue2) << c.szKey;
    EXPECT_EQ(event.nValue3, c.nValue3) << c.szKey;
    EXPECT_EQ(event.fValue1, c.fValue1) << c.szKey;
    EXPECT_EQ(event.bFlag, c.bFlag) << c.szKey;
    // The string comparison accepts null only against null, so a null in the table also proves
    // that no text was sent.
    EXPECT_STREQ(event.pszText1, c.szText1) << c.szKey;
    EXPECT_EQ(event.pObject1, c.pObject1) << c.szKey;
  }
  // Enabled, the chat box sends the context text with kind 1.
  m_poOverlay->m_bEnabled = true;
  m_poRecorder->m_vecEvents.clear();
  call("void displayChatBox(string,bool,float)", {text("$chat"), 1, bits(4.0f)});
  ASSERT_EQ(m_poRecorder->m_vecEvents.size(), 1u);
  EXPECT_EQ(m_poRecorder->m_vecEvents[0].eType, 13);
  EXPECT_EQ(m_poRecorder->m_vecEvents[0].nValue1, 1);
  EXPECT_EQ(m_poRecorder->m_vecEvents[0].fValue1, 4.0f);
  delete boss;
}

TEST_F(COverlayGlobalsTest, TheVoicedSubtitleCarriesItsEntrySpeakerAndCallbacks) {
  CActor* speaker = new CActor;
  // The words follow the signature: icon 2, no dialog entry, the speaker, the flag, 0.5 and the
  // script callback 77. The script callback travels as a number in nValue3, and pfnCallback stays
  // null.
  call("void addSubtitleWithAudio(ESubtitleIcons,@CDialogDatabaseEntry,@CActor,bool,float,"
       "(void(@CDialogDatabaseEntry,@CActor,bool)))",
       {2, 0, entityReference(speaker), 1, bits(0.5f), 77});
  ASSERT_EQ(m_poRecorder->m_vecEvents.size(), 1u);
  const FlashEvent& voiced = m_poRecorder->m_vecEvents[0];
  EXPECT_EQ(voiced.eType, 25);
  EXPECT_EQ(voiced.nValue1, 2);
  EXPECT_EQ(voiced.pObject2, speaker);
  EXPECT_TRUE(voiced.bFlag);
  EXPECT_EQ(voiced.fValue2, 0.5f);
  EXPECT_EQ(voiced.nValue3, 77);
  EXPECT_EQ(voiced.pfnCallback, nullptr);
  CDialogDatabaseEntry entry{};
  int data = 0;
  // A lambda without captures converts to a plain function pointer, so the event's callback can be
  // compared with it.
  const PFNFlashSubtitleCallback callback = [](TSubtitle*, bool, void*) {};
  addSubtitleWithAudioCallback(3, &entry, speaker, false, 1.0f, callback, &data, 5);
  // The list was not cleared, so this event is the last of two. Adding it may have moved the
  // elements, which is why the earlier reference is not read again.
  const FlashEvent& native = m_poRecorder->m_vecEvents.back();
  EXPECT_EQ(native.pObject1, &entry);
  EXPECT_EQ(native.pfnCallback, callback);
  EXPECT_EQ(native.pCallbackData, &data);
  EXPECT_EQ(native.nValue3, 5);
  delete speaker;
}

TEST_F(COverlayGlobalsTest, TheModelsWindowAndLightsRefuseWhatLiesOutside) {
  const float* window = m_poOverlay->getHudModel().m_afWindow;
  EXPECT_EQ(call("void setHudModelWindowPosition(float,float,float,float)",
                 {bits(0.0f), bits(0.0f), bits(1.0f), bits(1.0f)}),
            "");
  // The stored order differs from the argument order: the third argument lands at index 1. Below,
  // (0.25, 0.1, 0.75, 0.9) gives window[0] = 0.25 and window[1] = 0.75.
  EXPECT_EQ(window[1], 1.0f);
  EXPECT_TRUE(OverlayGlobals::setHudModelWindowPosition(0.25f, 0.1f, 0.75f, 0.9f));
  // The first edge must lie below the third argument, and no edge may leave the range 0 to 1; the
  // next two calls break that range at -0.1 and at 1.5.
  EXPECT_FALSE(OverlayGlobals::setHudModelWindowPosition(0.5f, 0.0f, 0.5f, 1.0f)) << "no width";
  EXPECT_FALSE(OverlayGlobals::setHudModelWindowPosition(-0.1f, 0.0f, 0.5f, 1.0f));
  EXPECT_FALSE(OverlayGlobals::setHudModelWindowPosition(0.0f, 0.0f, 0.5f, 1.5f));
  EXPECT_EQ(window[0], 0.25f) << "a refused window changes nothing";
  EXPECT_EQ(window[1], 0.75f);
  // The vector takes three words, so the colour starts at the fourth word and the light's index is
  // the seventh. Index 2 is the highest one accepted.
  EXPECT_EQ(call("void setHudModelLight(vector,float,float,float,int)",
                 {bits(0.0f), bits(1.0f), bits(0.0f), bits(0.5f), bits(0.25f), bits(1.0f), 2}),
            "");
  EXPECT_EQ(m_poOverlay->getHudModel().m_avecLightColor[2].x, 0.5f);
  EXPECT_NE(call("void setHudModelLight(vector,float,float,float,int)",
                 {bits(0.0f), bits(1.0f), bits(0.0f), bits(0.5f), bits(0.25f), bits(1.0f), 3}),
            "");
  // The word 0xFFFFFFFF is read as the int -1, which a check against the upper bound alone would
  // let through.
  EXPECT_NE(call("void setHudModelLight(vector,float,float,float,int)",
                 {bits(0.0f), bits(1.0f), bits(0.0f), bits(0.5f), bits(0.25f), bits(1.0f), static_cast<uint32_t>(-1)}),
            "");
  EXPECT_EQ(call("void setHudModelAmbient(float,float,float)", {bits(0.1f), bits(0.2f), bits(0.3f)}), "");
  EXPECT_EQ(m_poOverlay->getHudModel().m_vecAmbient.z, 0.3f);
  EXPECT_EQ(call("void displayHudModel(EHudModel,float)", {0, bits(2.0f)}), "");
  // The model functions change the overlay directly; none of the calls above may reach the HUD
  // controls as an event.
  EXPECT_TRUE(m_poRecorder->m_vecEvents.empty());
}

TEST_F(COverlayGlobalsTest, ALevelNameTooLongForItsBufferIsRefused) {
  EXPECT_EQ(call("void directLoadToLevel(string)", {text("world\\next.lvl")}), "");
  EXPECT_STREQ(gLevelToLoad, "world\\next.lvl");
  EXPECT_TRUE(gGame.m_bQuitLevelRequested);
  gGame.m_bQuitLevelRequested = false;
  // The two lengths sit on either side of the limit: 255 characters and the terminator fill 256
  // bytes, and one character more does not fit.
  const std::string longest(255, 'a'), tooLong(256, 'b');
  EXPECT_EQ(call("void directLoadToLevel(string)", {text(longest.c_str())}), "");
  EXPECT_EQ(std::string(gLevelToLoad), longest);
  // Lowered again so that the check after the refused call shows that call did not raise it.
  gGame.m_bQuitLevelRequested = false;
  EXPECT_NE(call("void directLoadToLevel(string)", {text(tooLong.c_str())}), "");
  EXPECT_EQ(std::string(gLevelToLoad), longest) << "the name is not cut into another level's";
  EXPECT_FALSE(gGame.m_bQuitLevelRequested);
  call("void startGameOverSplashScreen()", {});
  EXPECT_STREQ(gLevelToLoad, "") << "the game-over screen names no level";
  EXPECT_TRUE(gGame.m_bQuitLevelRequested);
}

}  // namespace
