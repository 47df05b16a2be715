// The subtitles over the sample HUD movie: the queue's bound and its clear, subtitles
// switched off, voice-only lines, timed and dismissed lines with their callbacks, the
// events for the context text, the line breaking with the kit's measure and the scroll.
#include "core/Address32.h"
#include "core/DialogDatabaseEntry.h"
#include "game/actors/Actor.h"
#include "game/flow/PersistentData.h"
#include "game/ui/hud/controls/ContextTextControl.h"
#include "game/ui/hud/controls/SubtitlesControl.h"
#include "render/TextureCache.h"
#include "script/OstrelVirtualMachine.h"
#include "tests/game/ui/hud/controls/HudControlFixture.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <string>

namespace {

// record is static so that it fits a plain function pointer; the log itself travels as the
// callback data. It must outlive the container that holds the queued lines, which it does as a
// member of the fixture.
struct SCallbackLog {
  std::vector<bool> vecCompleted;
  static void record(TSubtitle*, bool bCompleted, void* data) {
    static_cast<SCallbackLog*>(data)->vecCompleted.push_back(bCompleted);
  }
};

// What the script event bound to the subtitles heard: speaker, entry, completed.
std::vector<std::array<uint32_t, 3>> s_vecSubtitleEvents;
// The native receives its arguments as one block of three 32-bit words, the 12 bytes it is
// registered with. Copying them out avoids reading the block through another type.
void subtitlesTestCompleted(void* block) {
  std::array<uint32_t, 3> words;
  std::memcpy(words.data(), block, sizeof words);
  s_vecSubtitleEvents.push_back(words);
}

// Words enough for several lines of the sample movie's text field.
const char kLongLine[] =
    "$The gate keeper walked slowly across the wide courtyard while the banners moved in the wind above "
    "the old walls and the barrels stood in rows beside the crates near the pool where the water lay still "
    "under the grey sky and nobody said a word until the lever was pulled and the heavy wooden gate swung "
    "open toward the green field beyond the gatehouse";

class CSubtitlesTest : public CHudTest {
 protected:
  static const int kSubtitleTestTextureSlots = 16;
  void SetUp() override {
    CHudTest::SetUp();
    // The portraits are cached with the control.
    initTexture(kSubtitleTestTextureSlots);
    // The setting is global and outlasts the test, so its old value is kept for TearDown.
    m_bPreviousSubtitles = gPersistentData->bSubtitlesEnabled();
    gPersistentData->vEnableSubtitles(true);
    // Both controls sit in one container, so the events that the subtitles send for the context
    // text can be seen in m_poContext.
    m_poContainer = new CControlTestContainer([this](CControlTestContainer& c) {
      m_poContext = c.add(new ContextTextControl(false));
      m_poSubtitles = c.add(new SubtitlesControl(false));
    });
    m_poContainer->vOnGameLoopStart();
  }
  void TearDown() override {
    // The container is deleted before the texture cache is shut down, since its subtitles control
    // may still hold a portrait.
    delete m_poContainer;
    gPersistentData->vEnableSubtitles(m_bPreviousSubtitles);
    killTexture();
    CHudTest::TearDown();
  }
  // Queues a caption without a voice. bAlways keeps it even when subtitles are switched off, and a
  // duration of 0 leaves it up until it is dismissed.
  void addText(const char* text, float seconds, bool bAlways = true, int icon = 2) {
    FlashEvent event(eFlashEvent_SubtitleAdd);
    event.nValue1 = icon;
    event.pszText1 = text;
    event.fValue1 = seconds;
    event.bFlag = bAlways;
    event.pfnCallback = SCallbackLog::record;
    event.pCallbackData = &m_oLog;
    m_poContainer->vHandleEvent(event);
  }
  // Gives neither text nor duration: the control derives the text from the entry, and the voice
  // determines how long the line stays. The cast is needed because the event's object pointer is
  // not const.
  void addVoiced(const CDialogDatabaseEntry& entry, bool bAlways, int icon = 2) {
    FlashEvent event(eFlashEvent_SubtitleAdd);
    event.nValue1 = icon;
    event.pObject1 = const_cast<CDialogDatabaseEntry*>(&entry);
    event.bFlag = bAlways;
    event.pfnCallback = SCallbackLog::record;
    event.pCallbackData = &m_oLog;
    m_poContainer->vHandleEvent(event);
  }
  void send(EFlashEventType type) { m_poContainer->vHandleEvent(FlashEvent(type)); }
  void run(float seconds) {
    // Adding 0.5 rounds to the nearest whole step, so a product that lands just below a whole
    // number does not lose an update. For 0.3 s this gives three steps.
    for (int i = 0; i < static_cast<int>(seconds * 10.0f + 0.5f); ++i) m_poContainer->vUpdate(0.1f);
  }

  CControlTestContainer* m_poContainer = nullptr;
  ContextTextControl* m_poContext = nullptr;
  SubtitlesControl* m_poSubtitles = nullptr;
  SCallbackLog m_oLog;
  bool m_bPreviousSubtitles = true;
};

TEST_F(CSubtitlesTest, TheQueueHoldsNineteenAndStartsAgainAfterAClear) {
  SubtitlesControl& subtitles = *m_poSubtitles;
  for (int i = 0; i < 25; ++i) addText("$line", 2.0f);
  EXPECT_EQ(subtitles.m_nCount, 19) << "the 20th and later are refused";
  EXPECT_TRUE(subtitles.m_bActive);
  run(0.3f);
  // State 3 is the line being on screen, which the clear below has to cut short.
  EXPECT_EQ(subtitles.m_eState, 3);
  send(eFlashEvent_SubtitlesClear);
  EXPECT_EQ(subtitles.m_nCount, 0);
  EXPECT_EQ(subtitles.m_eState, 0);
  EXPECT_FALSE(subtitles.m_bActive);
  // The 18 lines still waiting and the six refused ones leave no entry in the log.
  EXPECT_EQ(m_oLog.vecCompleted, std::vector<bool>{false}) << "only the one on screen is called back";
  addText("$again", 1.0f, true, 0);
  EXPECT_EQ(subtitles.m_nCount, 1);
  // The new line lands in slot 0, so the clear has reset the write position as well as the count.
  EXPECT_STREQ(subtitles.m_aoQueue[0].m_szText, "$again");
  EXPECT_EQ(subtitles.m_aoQueue[0].m_eIcon, 0);
}

TEST_F(CSubtitlesTest, SubtitlesSwitchedOffKeepOnlyTheVoice) {
  SubtitlesControl& subtitles = *m_poSubtitles;
  gPersistentData->vEnableSubtitles(false);
  addText("$caption", 2.0f, false);
  EXPECT_EQ(subtitles.m_nCount, 0) << "a caption that is not always shown";
  addText("$always", 2.0f, true);
  EXPECT_EQ(subtitles.m_nCount, 1);
  CDialogDatabaseEntry entry;
  entry.tag = "Keeper_Line";
  entry.text = "Open the gate";
  // With subtitles off and no flag, the line is still queued for its voice, but loses its text and
  // the icon 2 it was sent with.
  addVoiced(entry, false);
  ASSERT_EQ(subtitles.m_nCount, 2);
  const TSubtitle& voiced = subtitles.m_aoQueue[1];
  EXPECT_EQ(voiced.m_eIcon, 0);
  EXPECT_STREQ(voiced.m_szText, "");
  EXPECT_TRUE(voiced.m_bHasAudio);
  EXPECT_EQ(voiced.m_poDbEntry, &entry);
  gPersistentData->vEnableSubtitles(true);
  addVoiced(entry, false, 5);
  // The queued text is "$" and the entry's tag, not the entry's own text.
  EXPECT_STREQ(subtitles.m_aoQueue[2].m_szText, "$Keeper_Line");
  EXPECT_EQ(subtitles.m_aoQueue[2].m_eIcon, 5);
  // An entry without text is refused; one whose text begins with "~" is voice only.
  CDialogDatabaseEntry silent;
  addVoiced(silent, true);
  EXPECT_EQ(subtitles.m_nCount, 3);
  CDialogDatabaseEntry voiceOnly;
  voiceOnly.tag = "Breath";
  voiceOnly.text = "~breathes";
  // Subtitles are on and the flag is set, so it is the "~" alone that removes the text and icon 5.
  addVoiced(voiceOnly, true, 5);
  ASSERT_EQ(subtitles.m_nCount, 4);
  EXPECT_EQ(subtitles.m_aoQueue[3].m_eIcon, 0);
  EXPECT_STREQ(subtitles.m_aoQueue[3].m_szText, "");
}

TEST_F(CSubtitlesTest, AVoiceOnlyLinePlaysWithoutTextOrPortrait) {
  SubtitlesControl& subtitles = *m_poSubtitles;
  CDialogDatabaseEntry voiceOnly;
  voiceOnly.tag = "Breath";
  voiceOnly.text = "~breathes";
  addVoiced(voiceOnly, true, 5);
  run(0.2f);
  const TSubtitle& line = subtitles.m_aoQueue[0];
  EXPECT_TRUE(line.m_bAudioStarted);
  // The icon was dropped when the line was queued, so no portrait is loaded and the centred layout
  // is chosen.
  EXPECT_EQ(subtitles.m_oPortraitImage.poTexture, nullptr);
  EXPECT_EQ(subtitles.m_poActiveLayout, &subtitles.m_oTextCentered);
  EXPECT_TRUE(m_poContext->m_bNoSubtitle) << "no text, no event 41";
  // A voice not reported as playing keeps the line up for five seconds.
  run(4.8f);
  EXPECT_TRUE(m_oLog.vecCompleted.empty());
  // The steps so far add up to 5.0 s, at which the line is still up; these three carry it past the
  // limit.
  run(0.3f);
  EXPECT_EQ(m_oLog.vecCompleted, std::vector<bool>{true});
}

TEST_F(CSubtitlesTest, TimedLinesEndOnTimeAndUntimedOnesWaitForDismissal) {
  SubtitlesControl& subtitles = *m_poSubtitles;
  addText("$waits", 0.0f);
  // Queued behind the untimed line, this one cannot start until that is dismissed, so its two
  // seconds must not run during the long wait.
  addText("$two seconds", 2.0f, true, 1);
  run(0.2f);
  EXPECT_FALSE(m_poContext->m_bNoSubtitle) << "a subtitle with text sends 41";
  EXPECT_EQ(m_poContainer->count("GotoAndPlay [clip _level2.subtitles] intro"), 1);
  EXPECT_NE(subtitles.m_oPortraitImage.poTexture, nullptr) << "icon 2 has a portrait";
  EXPECT_EQ(subtitles.m_poActiveLayout, &subtitles.m_oTextLeft);
  EXPECT_TRUE(hudVisible(subtitles.m_oTextLeft.oContainer));
  EXPECT_FALSE(hudVisible(subtitles.m_oTextCentered.oContainer));
  run(20.0f);
  EXPECT_TRUE(m_oLog.vecCompleted.empty()) << "a duration of 0 waits for event 24";
  EXPECT_EQ(subtitles.m_nCurrent, 0);
  // The dismissal takes effect in the next update, which reports the line as completed and moves
  // on to index 1.
  send(eFlashEvent_SubtitleDismiss);
  run(0.1f);
  EXPECT_EQ(m_oLog.vecCompleted, std::vector<bool>{true});
  EXPECT_EQ(subtitles.m_nCurrent, 1);
  // Together with the next run this is 1.8 s, just short of the duration; the 0.3 s after them
  // cross it.
  run(1.0f);
  run(0.8f);
  EXPECT_EQ(m_oLog.vecCompleted.size(), 1u);
  run(0.3f);
  EXPECT_EQ(m_oLog.vecCompleted, (std::vector<bool>{true, true})) << "two seconds";
  EXPECT_EQ(subtitles.m_nCount, 0) << "the last one clears the queue";
  EXPECT_FALSE(subtitles.m_bActive);
  EXPECT_EQ(m_poContainer->count("GotoAndPlay [clip _level2.subtitles] outro"), 1);
  EXPECT_TRUE(m_poContext->m_bNoSubtitle) << "and sends 42";
}

TEST_F(CSubtitlesTest, TheScriptEventHearsTheSpeakerTheEntryAndHowItEnded) {
  s_vecSubtitleEvents.clear();
  // The machine has to be up before a native can be registered, and it stays up until the last
  // subtitle event has been sent.
  OstrelVirtualMachine::init();
  const int native = static_cast<int>(OstrelVirtualMachine::registerNative(subtitlesTestCompleted, 12));
  // Script words hold the entry's address: it lives in the game's memory, as a loaded one does.
  CDialogDatabaseEntry& entry = *new CDialogDatabaseEntry;
  entry.tag = "Keeper_Line";
  entry.text = "Open the gate";
  CActor* speaker = new CActor;
  CActor* gone = new CActor;
  // Two lines with the same entry and the same script event, differing just in their speaker, so
  // the first word tells them apart.
  for (CActor* actor : {speaker, gone}) {
    FlashEvent event(eFlashEvent_SubtitleAdd);
    event.nValue1 = 2;
    event.pObject1 = &entry;
    event.pObject2 = actor;
    event.bFlag = true;
    event.nValue3 = native;
    m_poContainer->vHandleEvent(event);
  }
  // A speaker deleted while his line waits is forgotten, not read.
  delete gone;
  // The first voiced line ends after about five seconds, so 5.5 s complete it and leave the second
  // one unfinished.
  run(5.5f);
  const uint32_t entryWord = pointerToAddress32(&entry);
  ASSERT_EQ(s_vecSubtitleEvents.size(), 1u);
  EXPECT_EQ(s_vecSubtitleEvents[0], (std::array<uint32_t, 3>{pointerToAddress32(speaker), entryWord, 1u}));
  run(0.2f);
  // Cuts the second line off: its deleted speaker is reported as 0, and the last word is 0 for not
  // completed.
  send(eFlashEvent_SubtitlesClear);
  ASSERT_EQ(s_vecSubtitleEvents.size(), 2u);
  EXPECT_EQ(s_vecSubtitleEvents[1], (std::array<uint32_t, 3>{0u, entryWord, 0u})) << "cleared away";
  send(eFlashEvent_SubtitlesClear);
  EXPECT_EQ(s_vecSubtitleEvents.size(), 2u) << "called once";
  delete speaker;
  delete &entry;
  OstrelVirtualMachine::kill();
}

TEST_F(CSubtitlesTest, TheHeroPortraitFollowsTheSkin) {
  const int previous = gPersistentData->m_eSelectedSkin;
  // Pairs of skin and expected icon. Skins 0 and 1 have portraits of their own, 16 and 17; other
  // values, a negative one included, leave icon 1 as it is. Icon 4 is not the hero's and stays 4
  // under each skin.
  const int cases[][2] = {{0, 16}, {1, 17}, {2, 1}, {-3, 1}};
  for (const auto& c : cases) {
    gPersistentData->m_eSelectedSkin = c[0];
    EXPECT_EQ(m_poSubtitles->nGetCorrectedIcon(1), c[1]) << c[0];
    EXPECT_EQ(m_poSubtitles->nGetCorrectedIcon(4), 4);
  }
  gPersistentData->m_eSelectedSkin = previous;
}

TEST_F(CSubtitlesTest, ALongLineWrapsAndScrollsWithinItsDisplayTime) {
  SubtitlesControl& subtitles = *m_poSubtitles;
  addText(kLongLine, 10.0f);
  run(0.2f);
  ASSERT_EQ(subtitles.m_eState, 3);
  int lines = 0;
  std::string joined;
  // An empty string marks the end of the broken lines.
  for (int i = 0; i < SubtitlesControl::kMaxLines && subtitles.m_aszLines[i][0] != 0; ++i, ++lines) {
    EXPECT_GT(subtitles.m_afLineHeights[i], 0.0f);
    EXPECT_LE(subtitles.m_afLineHeights[i], SubtitlesControl::kLineHeightLimit);
    // Each break swallows the space between two words, so one is put back when joining.
    joined += (i > 0 ? " " : "") + std::string(subtitles.m_aszLines[i]);
  }
  // Five lines fit the layout at once, so it takes at least six for the first visible line to move
  // on.
  ASSERT_GE(lines, 6) << "long enough to scroll";
  // Staying below the maximum shows that the loop met the empty line and not the end of the array.
  ASSERT_LT(lines, SubtitlesControl::kMaxLines);
  // The leading "$" is not part of the displayed text, hence the comparison from the second
  // character.
  EXPECT_EQ(joined, std::string(kLongLine + 1)) << "every word kept, in order";
  // Four lines stand at the start and the rest have to be scrolled in: seven lines would give 3.
  EXPECT_EQ(subtitles.m_nScrollLines, lines - 4);
  auto y = [&](int k) { return hudNumber(subtitles.m_oTextLeft.aoLines[k], "_y"); };
  // Until half the display time the first four lines stand with the block ending at 80.
  run(4.5f);
  EXPECT_EQ(subtitles.m_nFirstLine, 0);
  EXPECT_EQ(hudText(subtitles.m_oTextLeft.aoTexts[0]), subtitles.m_aszLines[0]);
  EXPECT_NEAR(y(3) + subtitles.m_afLineHeights[3], SubtitlesControl::kTextBlockBottom, 1e-3);
  // By 80 per cent the last line is at the bottom, and the scroll is done.
  run(3.6f);
  EXPECT_FALSE(subtitles.m_bScrolling);
  // The last line sits in the fifth slot. With seven lines the first visible one is index 2, and
  // slot 4 shows index 6.
  EXPECT_EQ(subtitles.m_nFirstLine, lines - 5);
  EXPECT_EQ(hudText(subtitles.m_oTextLeft.aoTexts[4]), subtitles.m_aszLines[lines - 1]);
  EXPECT_NEAR(y(4) + subtitles.m_afLineHeights[lines - 1], SubtitlesControl::kTextBlockBottom, 1e-3);
  // The line that scrolled in must have ended fully opaque.
  EXPECT_EQ(hudNumber(subtitles.m_oTextLeft.aoTexts[4], "_alpha"), 100.0);
}

TEST_F(CSubtitlesTest, AShortLineNeverScrolls) {
  SubtitlesControl& subtitles = *m_poSubtitles;
  addText("$A short line.", 3.0f, true, 0);
  run(0.2f);
  EXPECT_STREQ(subtitles.m_aszLines[0], "A short line.");
  EXPECT_EQ(subtitles.m_aszLines[1][0], 0);
  EXPECT_FALSE(subtitles.m_bScrolling);
  // Icon 0 means no portrait, so the text takes the centred layout.
  EXPECT_EQ(subtitles.m_poActiveLayout, &subtitles.m_oTextCentered);
  EXPECT_EQ(hudText(subtitles.m_oTextCentered.aoTexts[0]), "A short line.");
}

// The sound behaviour: a display time of 0 or less never paces the scroll by division.
TEST_F(CSubtitlesTest, AnUntimedLongLineScrollsAtTheVoicedPace) {
  // Negative zero is included because it equals 0 in a comparison but has its sign bit set.
  for (float display : {0.0f, -1.0f, -0.0f}) {
    for (float t : {0.0f, 2.4f, 3.25f, 4.0f, 100.0f}) {
      const float s = SubtitlesControl::fScrollProgress(t, display);
      EXPECT_TRUE(std::isfinite(s)) << display << " " << t;
      // Without a usable display time the progress must match that of a voiced line at each
      // moment, including 100 s, long after the scroll has ended.
      EXPECT_EQ(s, SubtitlesControl::fScrollProgress(t, SubtitlesControl::kVoicedDuration));
    }
  }
  SubtitlesControl& subtitles = *m_poSubtitles;
  addText(kLongLine, 0.0f);
  // Ten seconds outlast the voiced pace, so the scroll is finished, while the line itself stays up
  // with no callback.
  run(10.0f);
  EXPECT_FALSE(subtitles.m_bScrolling) << "scrolled to its end while it waits";
  for (int k = 0; k < SubtitlesControl::kLayoutLines; ++k)
    EXPECT_TRUE(std::isfinite(hudNumber(subtitles.m_oTextLeft.aoLines[k], "_y"))) << k;
  EXPECT_TRUE(m_oLog.vecCompleted.empty());
}

TEST_F(CSubtitlesTest, HidingTheHudLeavesTheSubtitlesUp) {
  SubtitlesControl& subtitles = *m_poSubtitles;
  addText("$line", 5.0f);
  run(0.2f);
  // An ordinary hide must not take away a line that is being spoken; the forced hide below does
  // hide the root clip.
  send(eFlashEvent_HudHide);
  EXPECT_TRUE(hudVisible(subtitles.m_oRootClip));
  send(eFlashEvent_HudForceHide);
  EXPECT_FALSE(hudVisible(subtitles.m_oRootClip));
}

}  // namespace
