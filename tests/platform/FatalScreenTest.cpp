// The disc-error screens and the fatal screen, driven by injected drive states: the drive
// changes state as a script says, one step per presented frame.
#include "platform/FatalScreen.h"

#include "core/Language.h"
#include "core/StrList.h"
#include "framework/GameBase.h"
#include "framework/video/BinkVideo.h"
#include "kits/video/MovieKitHost.h"
#include "platform/HomeButton.h"
#include "platform/ROMFont.h"
#include "platform/sound/SoundEngine.h"
#include "platform/Startup.h"
#include "platform/input/Controller.h"
#include "render/APITexture.h"
#include "sdk/dvd/DVD.h"
#include "sdk/dvd/DVDHost.h"
#include "sdk/font/Font.h"
#include "tests/platform/ScreenRecorder.h"
#include "tests/sdk/dvd/TempDisc.h"
#include "tests/TestGameBase.h"
#include "tests/KeepRecords.h"
#include "tools/MovieWriter.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <chrono>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// Counts the calls made after a disc error, so that tests can tell one call for each episode from
// none or several.
class CCountingGame : public CTestGameBase {
 public:
  void postDiskErrorFunction() override { ++m_nPostDiskError; }
  int m_nPostDiskError = 0;
};

// Records what the screens ask of the sound engine.
class CScreenSoundLog : public CSoundEngine {
 public:
  // The calls go into one string, which checks their order as well as their number: P pauses, R
  // resumes and s is a processing step.
  void pause(bool bPause, bool) override { m_strCalls += bPause ? 'P' : 'R'; }
  void process(float) override { m_strCalls += 's'; }
  std::string m_strCalls;
};

// Where the first line of a screen's message starts: it tells the screens apart.
float firstLineX(const char* message) {
  // The wrap width and the centring have to repeat the screen's own arithmetic, because endOfFrame
  // compares the result for exact equality.
  CStrList lines;
  wrapText(message, lines, 0.844f * PIXX);
  return PIXX / 2.0f - gROMFont->getTextWidth(lines[0]) / 2.0f;
}

std::string insertDiscText(int language) {
  char text[128];
  std::snprintf(text, sizeof text, wiiDiscOutMessage[language], wiiGameTitle[language]);
  return text;
}

const int kMaxFrames = 300;

// The fixture replaces the game, the sound engine and the frame callback with recorders. The
// script and the records are static because the callback is a plain function with no object to
// reach them through.
class DiscScreenTest : public CScreenRecorderTest {
 protected:
  void SetUp() override {
    CScreenRecorderTest::SetUp();
    m_eLanguage = currentLanguage;
    // The global is read before CCountingGame is constructed, because TearDown has to put back the
    // game that was there earlier.
    m_poPreviousGame = gGameBase;
    m_poGame = new CCountingGame;
    m_poPreviousSound = gSoundBase;
    m_poSound = new CScreenSoundLog;
    gSoundBase = m_poSound;
    s_script.clear();
    s_screens.clear();
    s_frames = 0;
    s_pressAtFrame = -1;
    s_pressKind = 0;
    s_iconAlpha.clear();
    s_fFirstY = -1.0f;
    for (SController& controller : gController) controller.m_nButtonLatch[kButtonHome] = 0;
    CMini3D::toggleCallback = endOfFrame;
    DVDHostSetDriveStatus(kDVDStateIdle);
  }
  void TearDown() override {
    // The callback goes first, so that no later frame can write to the records or move the drive
    // while the rest is taken down.
    CMini3D::toggleCallback = nullptr;
    DVDHostSetDriveStatus(kDVDStateIdle);
    delete m_poGame;
    gGameBase = m_poPreviousGame;
    gSoundBase = m_poPreviousSound;
    delete m_poSound;
    currentLanguage = m_eLanguage;
    // A test may leave this pointing at a thread object on its own stack.
    gWiiLoadingThread = nullptr;
    CMini3D::removeTextureFromCache(&homeiconTextureRecord);
    homeiconTextureRecord.setName("");
    for (SController& controller : gController) controller.m_nButtonLatch[kButtonHome] = 0;
    CScreenRecorderTest::TearDown();
  }

  // Classifies the frame just drawn ('I' insert disc, 'R' read error, '-' no text, '?'
  // another text), then moves the drive to the script's next state.
  static void endOfFrame() {
    char screen = '-';
    if (!quads().empty()) {
      const int language = static_cast<int>(getCurrentLanguage());
      // The first quad is the first glyph of the top line. The messages have first lines of
      // different widths, so its left edge is enough to identify the screen.
      const float x = quads()[0].x0;
      screen = x == firstLineX(insertDiscText(language).c_str())    ? 'I'
               : x == firstLineX(wiiDiscRetryMessage[language]) ? 'R'
                                                                 : '?';
    }
    s_screens += screen;
    if (!getQuickClear()) s_bFrameWithoutQuickClear = true;
    // The alpha is the top byte of the colour of the last sprite drawn, and -1 stands for a frame
    // without a sprite.
    s_iconAlpha.push_back(sprites().empty() ? -1 : static_cast<int>(sprites().back().nColour >> 24));
    if (!sprites().empty()) s_lastSprite = sprites().back();
    if (s_fFirstY < 0.0f && !quads().empty()) s_fFirstY = quads()[0].y0;
    // The recorder gathers across frames, so it is emptied here to make the next classification
    // see its own frame only.
    quads().clear();
    sprites().clear();
    // Frames count from 0 and the press comes after frame s_pressAtFrame was drawn, so the screen
    // can first react in the following frame.
    if (s_frames == s_pressAtFrame) {
      if (s_pressKind == 'r') OSHostSetResetButton(true);
      if (s_pressKind == 'p') OSHostPressPowerButton();
      if (s_pressKind == 'h') gController[2].m_nButtonLatch[kButtonHome] = 1;
    }
    // Entry n of the script takes effect after frame n. When the script has run out, the drive
    // stays in its last state until the frame limit sets it to idle.
    if (s_frames < static_cast<int>(s_script.size())) DVDHostSetDriveStatus(s_script[s_frames]);
    if (++s_frames >= kMaxFrames) DVDHostSetDriveStatus(kDVDStateIdle);  // never hang a test
  }

 public:
  // The script and the presses are reached by the death tests' bodies too.
  static inline std::vector<int> s_script;
  static inline std::string s_screens;
  static inline std::vector<int> s_iconAlpha;
  static inline int s_frames = 0;
  static inline int s_pressAtFrame = -1;
  static inline char s_pressKind = 0;
  static inline bool s_bFrameWithoutQuickClear = false;
  static inline SRecordedSprite s_lastSprite{};
  // Top of the first quad on the first frame that has text; -1 means that no text has been seen
  // yet.
  static inline float s_fFirstY = -1.0f;
  // Sum of what MovieWait returned at the end of each frame.
  static inline int s_nMovieWaits = 0;
  static inline int s_nStaleBlends = 0;  // the first line's top on the first frame with text

 protected:
  CCountingGame* m_poGame = nullptr;
  CScreenSoundLog* m_poSound = nullptr;

 private:
  CSoundEngineBase* m_poPreviousSound = nullptr;
  ELanguage m_eLanguage = eLanguageEnglish;
  CGameBase* m_poPreviousGame = nullptr;
};

TEST_F(DiscScreenTest, OneScreenPerStateUntilTheDriveIsWell) {
  struct SCase {
    const char* szName;
    int nState;                 // handed to checkDVDStatusCode
    std::vector<int> vecDrive;  // the drive after each frame
    const char* szScreens;      // what each frame showed
    bool bWrongDisc;
    const char* szSound;        // Pause, step, Resume
  };
  const SCase cases[] = {
      {"cover opened and closed", kDVDStateNoDisk, {kDVDStateNoDisk, kDVDStateIdle}, "II", false, "PssR"},
      {"wrong disc replaced", kDVDStateWrongDisk, {kDVDStateWrongDisk, kDVDStateWrongDisk, kDVDStateIdle}, "III", true,
       "PssR"},
      {"read error, busy, read error, well", kDVDStateRetry, {kDVDStateBusy, kDVDStateRetry, kDVDStateIdle}, "RRR",
       false, "PssR"},
      {"no disc, wrong disc, read error", kDVDStateNoDisk, {kDVDStateWrongDisk, kDVDStateRetry, kDVDStateIdle}, "IIR",
       true, "PssssR"},
      {"read error, busy twice, well", kDVDStateRetry, {kDVDStateBusy, kDVDStateBusy, kDVDStateIdle}, "RRR", false,
       "PssR"},
      {"idle", kDVDStateIdle, {}, "", false, "s"},
      {"busy", kDVDStateBusy, {}, "", false, "s"},
      {"cancelled", kDVDCommandCanceled, {}, "", false, "s"},
  };
  // Two languages are run because the texts, and with them the positions that identify a screen,
  // depend on the current language.
  for (ELanguage language : {eLanguageEnglish, eLanguageGerman}) {
    currentLanguage = language;
    for (const SCase& c : cases) {
      SCOPED_TRACE(std::string(c.szName) + " in " + getLanguageCode(language));
      s_script = c.vecDrive;
      s_screens.clear();
      s_frames = 0;
      m_poGame->m_nPostDiskError = 0;
      m_poSound->m_strCalls.clear();
      s_bFrameWithoutQuickClear = false;
      // Quick clear starts switched off, so that finding it on in each frame and off again
      // afterwards proves that it was both set and restored.
      setQuickClear(false);
      EXPECT_EQ(checkDVDStatusCode(c.nState), c.bWrongDisc);
      EXPECT_EQ(s_screens, c.szScreens);
      EXPECT_EQ(m_poSound->m_strCalls, c.szSound) << "paused once, stepped once per state, resumed once";
      EXPECT_FALSE(s_bFrameWithoutQuickClear) << "the screens draw with quick clear";
      EXPECT_FALSE(getQuickClear()) << "and give the setting back";
      // This holds for the idle and busy cases too: checkDVDStatusCode calls the game even when it
      // showed no screen.
      EXPECT_EQ(m_poGame->m_nPostDiskError, 1) << "once, when the episode is over";
      EXPECT_EQ(DVDGetDriveStatus(), kDVDStateIdle);
    }
  }
}

// Polling filters the state first. Idle, busy and cancelled, which checkDVDStatusCode would answer
// with a call to the game, do nothing at all here.
TEST_F(DiscScreenTest, PollingHandlesOnlyErrorStates) {
  for (int state : std::vector<int>{kDVDStateIdle, kDVDStateBusy, kDVDCommandCanceled}) {
    DVDHostSetDriveStatus(state);
    pollDVDStatus();
  }
  EXPECT_EQ(m_poGame->m_nPostDiskError, 0);
  EXPECT_EQ(s_frames, 0);
  DVDHostSetDriveStatus(kDVDStateRetry);
  s_script = {kDVDStateIdle};
  pollDVDStatus();
  EXPECT_EQ(s_screens, "R");
  EXPECT_EQ(m_poGame->m_nPostDiskError, 1);
}

TEST_F(DiscScreenTest, OnlyTheLoadingThreadHandlesTheDriveWhileItRuns) {
  // This thread is never started. Its address only has to differ from the current thread, which
  // makes the call return false at once, even for a wrong disc.
  OSThread loadingThread{};
  gWiiLoadingThread = &loadingThread;
  EXPECT_FALSE(checkDVDStatusCode(kDVDStateWrongDisk));
  EXPECT_EQ(s_frames, 0);
  EXPECT_EQ(m_poGame->m_nPostDiskError, 0);
  // With the calling thread registered as the loading thread, the same state is handled in full
  // and reported as a wrong disc.
  gWiiLoadingThread = OSGetCurrentThread();
  s_script = {kDVDStateIdle};
  EXPECT_TRUE(checkDVDStatusCode(kDVDStateWrongDisk));
  EXPECT_EQ(s_screens, "I");
}

// A movie playing when the drive fails stands still while the screens show and goes on
// afterwards; the screens start from valid device states whatever the movie left.
TEST_F(DiscScreenTest, AnOpenMovieIsPausedWhileTheScreensShow) {
  CTempDisc disc;
  disc.write("intro.bik", writeMovie(makeMovieDesc(3)));
  CBinkVideo video;
  DynamicString error;
  CStrList warnings;
  ASSERT_TRUE(video.open("intro", error, warnings)) << error;
  ASSERT_NE(gBink, nullptr);
  // This leaves a blend state behind as a movie might. The assertion after it makes sure that the
  // state is not 0, since otherwise the count of stale blends would prove nothing.
  CMini3D::setMultiTextureBlend(static_cast<EMultiTextureBlend>(12));
  ASSERT_NE(CMini3D::mtb, 0);
  s_nMovieWaits = 0;
  s_nStaleBlends = 0;
  // The lambda captures nothing so that it can serve as the callback, and therefore it counts in
  // static members. It samples the movie and the blend state before endOfFrame moves the drive on.
  CMini3D::toggleCallback = [] {
    s_nMovieWaits += MovieWait(gBink);
    s_nStaleBlends += CMini3D::mtb != 0;
    endOfFrame();
  };
  // Opening the movie has already made calls, which must not be mixed with those of the screens.
  MovieHostClearCalls();
  s_script = {kDVDStateNoDisk, kDVDStateIdle};
  checkDVDStatusCode(kDVDStateNoDisk);
  EXPECT_EQ(s_screens, "II");
  // MovieWait returned 1 in both frames, so the sum of 2 shows that the pause lasted through the
  // whole episode.
  EXPECT_EQ(s_nMovieWaits, 2) << "no frame is due while the screens show";
  EXPECT_EQ(s_nStaleBlends, 0);
  EXPECT_EQ(MovieHostGetCallsStartingWith("MoviePause"), (std::vector<std::string>{"MoviePause 1", "MoviePause 0"}));
  EXPECT_EQ(MovieWait(gBink), 0) << "the movie goes on";
  MovieHostClearCalls();
  // Without an error there is no pause, but an open movie is still told to go on.
  checkDVDStatusCode(kDVDStateIdle);
  EXPECT_EQ(MovieHostGetCallsStartingWith("MoviePause"), std::vector<std::string>{"MoviePause 0"});
  video.close();
  MovieHostClearCalls();
  s_script = {kDVDStateIdle};
  checkDVDStatusCode(kDVDStateRetry);
  EXPECT_TRUE(MovieHostGetCalls().empty()) << "no movie, nothing to pause";
}

// French is used because its message wraps to several lines, which the assertion on the count
// makes sure of.
TEST_F(DiscScreenTest, MessageLinesAreCentredInTheScreen) {
  currentLanguage = eLanguageFrench;
  s_script = {kDVDStateIdle};
  CStrList lines;
  wrapText(wiiDiscRetryMessage[eLanguageFrench], lines, 0.844f * PIXX);
  ASSERT_GE(lines.getCount(), 2);
  checkDVDStatusCode(kDVDStateRetry);
  EXPECT_EQ(s_screens, "R");
  const float lineHeight = static_cast<float>(gROMFont->m_poFontData->leading);
  // The text is placed as if it had four lines more than it has. Its top therefore lies two line
  // heights above the place where centring the lines alone would put it.
  EXPECT_FLOAT_EQ(s_fFirstY, (PIXY - lineHeight * (lines.getCount() + 4)) / 2.0f);
}

TEST_F(DiscScreenTest, HomeShowsTheIconOnceThrough) {
  homeiconTextureRecord.setName("nohome.tif");
  // The icon's texture is loaded here by hand, and TearDown removes it from the cache again.
  CMini3D::cacheTextureUngracefully(&homeiconTextureRecord);
  // Sixty entries without a disc and one idle give 61 frames, enough for the icon to run out and
  // for frames without it to follow.
  s_script.assign(60, kDVDStateNoDisk);
  s_script.push_back(kDVDStateIdle);
  s_iconAlpha.clear();
  // Pressed at the end of frame 2 and held: the icon starts on frame 3 and is not
  // restarted while it shows; released in time, it ends after 44 frames.
  s_pressAtFrame = 2;
  s_pressKind = 'h';
  CMini3D::toggleCallback = [] {
    endOfFrame();
    // endOfFrame has already raised the counter, so 43 means that frame 42 has just ended. That is
    // step 39 of the icon, before its last step, 43.
    if (s_frames == 3 + 40) gController[2].m_nButtonLatch[kButtonHome] = 0;
  };
  checkDVDStatusCode(kDVDStateNoDisk);
  ASSERT_EQ(s_iconAlpha.size(), 61u);
  for (int frame = 0; frame < 61; ++frame) {
    SCOPED_TRACE(frame);
    const int icon = frame - 3;
    // The icon covers frames 3 to 46. The frames before and after it must have no sprite.
    EXPECT_EQ(s_iconAlpha[frame], icon >= 0 && icon < kHomeIconFrames ? alphaTable[icon] : -1);
  }
  EXPECT_EQ(homeButtonLast[2], 0);
  // Only the two rectangles are compared, so the colour given here has no meaning.
  const SRecordedSprite expected{{0, 0, 58, 58}, {550, 388, 58, 58}, 0};
  EXPECT_EQ(std::memcmp(s_lastSprite.anSource, expected.anSource, sizeof expected.anSource), 0);
  EXPECT_EQ(std::memcmp(s_lastSprite.anDestination, expected.anDestination, sizeof expected.anDestination), 0);
}

// Seven steps up, thirty at full alpha and the same seven in reverse make up the 44 frames. Index
// 43 mirrors index 0 and both hold 16.
TEST_F(DiscScreenTest, TheIconRampFadesInHoldsAndFadesOut) {
  const uint8_t in[7] = {16, 32, 64, 96, 128, 160, 200};
  for (int i = 0; i < 7; ++i) {
    EXPECT_EQ(alphaTable[i], in[i]);
    EXPECT_EQ(alphaTable[kHomeIconFrames - 1 - i], in[i]);
  }
  for (int i = 7; i < 37; ++i) EXPECT_EQ(alphaTable[i], 255);
}

// The texts reach the screen in the ROM font's 8-bit character set.
TEST(DiscMessages, TextsAreEightBitAndEveryLanguageHasThem) {
  EXPECT_STREQ(wiiDiscOutMessage[eLanguageFrench], "Veuillez ins\xE9rer le disque \n%s.");
  // The literal is split because a hexadecimal escape takes in every hex digit that follows it.
  // The c of the next part would otherwise be read as part of the character code.
  EXPECT_NE(std::strstr(wiiDiscFatalMessage[eLanguageGerman], "Dr\xFC" "cke den Ausgabeknopf"), nullptr);
  EXPECT_NE(std::strstr(wiiDiscRetryMessage[eLanguageSpanish], "m\xE1s informaci\xF3n."), nullptr);
  for (int language = 0; language < kDiscMessageLanguages; ++language) {
    SCOPED_TRACE(language);
    const char* out = wiiDiscOutMessage[language];
    EXPECT_NE(std::strstr(out, "%s"), nullptr);
    // The text is used as a format with the game title as its only argument, so a second
    // conversion would read an argument that is not there.
    EXPECT_EQ(std::strchr(std::strstr(out, "%s") + 2, '%'), nullptr) << "one argument only";
    EXPECT_EQ(std::strchr(wiiDiscRetryMessage[language], '%'), nullptr);
    EXPECT_EQ(std::strchr(wiiDiscFatalMessage[language], '%'), nullptr);
    EXPECT_GT(std::strlen(wiiGameTitle[language]), 0u);
    EXPECT_EQ(std::strchr(wiiGameTitle[language], '%'), nullptr);
  }
  // These languages have no translation of their own and show the English texts.
  for (int language : {5, 6, 8, 9, 10, 11, 12}) {
    EXPECT_STREQ(wiiDiscOutMessage[language], wiiDiscOutMessage[eLanguageEnglish]);
    EXPECT_STREQ(wiiDiscRetryMessage[language], wiiDiscRetryMessage[eLanguageEnglish]);
    EXPECT_STREQ(wiiDiscFatalMessage[language], wiiDiscFatalMessage[eLanguageEnglish]);
  }
}

// The calls that never return -----------------------------------------------------------

const char* s_expectedFatalText = nullptr;

// The exit code carries the result out of the child process: 42 for a fatal exit with exactly the
// expected text and 43 for anything else. _exit ends the process at once, without running
// destructors or exit handlers.
void expectFatalScreen(EOSHostExit kind, const char* text) {
  _exit(kind == kOSHostExitFatal && std::strcmp(text, s_expectedFatalText) == 0 ? 42 : 43);
}

// Here 40 is a restart, 41 a shutdown and 44 any other kind of exit. The bodies below use 45 for a
// call that returned when it should not have.
void expectKind(EOSHostExit kind, const char*) {
  _exit(kind == kOSHostExitRestart ? 40 : kind == kOSHostExitShutdown ? 41 : 44);
}

TEST(FatalScreenDeathTest, ReportErrorShowsTheTextUntilTheProcessEnds) {
  // In this style the child runs the test again from its start up to the death statement, so
  // fixture state and variables set before that statement are present in the child as well.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // No exit hook is set here, so the process ends by itself with code 1 and the text is looked for
  // in its error output.
  EXPECT_EXIT(reportError("Msg: something broke\nFile: x.cpp\nLine: 3\n"), ::testing::ExitedWithCode(1),
              "fatal screen.*\nMsg: something broke\nFile: x.cpp\nLine: 3");
  s_expectedFatalText = "exactly this";
  EXPECT_EXIT(
      {
        OSHostSetExitHook(expectFatalScreen);
        reportError("exactly this");
      },
      ::testing::ExitedWithCode(42), "");
}

using DiscScreenDeathTest = DiscScreenTest;

// Lets the death tests' bodies, which are free functions, set the script.
struct DiscScreenDeathScript {
  static void set(std::vector<int> script) { DiscScreenDeathTest::s_script = std::move(script); }
  static void press(char kind, int frame) {
    DiscScreenDeathTest::s_pressKind = kind;
    DiscScreenDeathTest::s_pressAtFrame = frame;
  }
};

// Each runs in a process of its own and must end there.
void fatalAfterScreens(ELanguage language) {
  currentLanguage = language;
  OSHostSetExitHook(expectFatalScreen);
  // The fatal state comes after two ordinary screens, which checks that it is noticed in the
  // middle of an episode and not just on entry.
  DiscScreenTest::s_script = {kDVDStateWrongDisk, kDVDStateFatalError};
  checkDVDStatusCode(kDVDStateNoDisk);
  _exit(45);
}

void fatalWhenPolled(ELanguage language) {
  OSHostSetExitHook(expectFatalScreen);
  pollDVDStatus();  // idle: nothing happens
  // The first poll found an idle drive and came back. Only this change of state may make the
  // second one end the process.
  DVDHostSetDriveStatus(kDVDStateFatalError);
  currentLanguage = language;
  pollDVDStatus();
  _exit(45);
}

TEST_F(DiscScreenDeathTest, AFatalDriveStateEndsOnTheFatalScreenInTheLanguage) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  for (ELanguage language : {eLanguageEnglish, eLanguageItalian}) {
    s_expectedFatalText = wiiDiscFatalMessage[language];
    EXPECT_EXIT(fatalAfterScreens(language), ::testing::ExitedWithCode(42), "");
    EXPECT_EXIT(fatalWhenPolled(language), ::testing::ExitedWithCode(42), "");
  }
}

void pressDuringScreen(char kind, int state) {
  OSHostSetExitHook(expectKind);
  // The power button acts through a registered callback, so the handler is installed here before
  // the press is injected.
  OSSetPowerCallback(powerButtonPressedCallback);
  DiscScreenTest::s_pressKind = kind;
  // The press comes after the fourth frame, when the disc screen is already up.
  DiscScreenTest::s_pressAtFrame = 3;
  checkDVDStatusCode(state);
  _exit(45);
}

TEST_F(DiscScreenDeathTest, ResetOrPowerEndsADiscScreen) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The error lasts for 299 frames, far beyond the press. If the press were ignored, the frame
  // limit would set the drive to idle, the call would return and the child would exit with 45.
  s_script.assign(kMaxFrames - 1, kDVDStateNoDisk);
  EXPECT_EXIT(pressDuringScreen('r', kDVDStateNoDisk), ::testing::ExitedWithCode(40), "");
  s_script.assign(kMaxFrames - 1, kDVDStateRetry);
  EXPECT_EXIT(pressDuringScreen('p', kDVDStateRetry), ::testing::ExitedWithCode(41), "");
}

// Reads ------------------------------------------------------------------------------------

class DiscReadScreenTest : public DiscScreenTest {
 protected:
  void SetUp() override {
    DiscScreenTest::SetUp();
    std::string data(256, 'x');
    m_disc.write("read.bin", data);
    ASSERT_TRUE(DVDOpen("read.bin", &m_file));
  }
  void TearDown() override {
    DVDClose(&m_file);
    // A held read or an unused fault would otherwise reach the next test.
    CTempDisc::clearFaults();
    DiscScreenTest::TearDown();
  }
  CTempDisc m_disc;
  DVDFileInfo m_file{};
  alignas(32) uint8_t m_buffer[256];
};

// The read is held while it waits and another thread then turns the drive to a wrong disc. The
// result is -1 even though the right disc comes back, so the caller has to start the read again.
TEST_F(DiscReadScreenTest, AWrongDiscWhileTheReadWaitsFailsTheRead) {
  DVDHostInjectReadFault(kDVDHostFaultHold, kDVDCommandWaiting, 1);
  // The drive starts out busy, which is no error, so the read can be issued before the disc goes
  // wrong.
  DVDHostSetDriveStatus(kDVDStateBusy);
  // The drive turns to a wrong disc while the read waits; the right disc comes back.
  s_script = {kDVDStateWrongDisk, kDVDStateIdle};
  CMini3D::toggleCallback = [] {
    endOfFrame();
    // The counter reaches 2 after the second frame, when the script has just set the drive to
    // idle. Releasing the read earlier would let it finish while the wrong disc is still in.
    if (s_frames == 2) DVDHostReleaseHeldReads();  // the read goes on once the disc is back
  };
  std::thread player([] {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    DVDHostSetDriveStatus(kDVDStateWrongDisk);
  });
  const int result = errorCheckDVDRead(&m_file, m_buffer, 64, 0);
  player.join();
  EXPECT_EQ(result, -1);
  EXPECT_EQ(s_screens, "II");
  // Once for the screen; the read may then end cancelled, which is handled once more.
  EXPECT_GE(m_poGame->m_nPostDiskError, 1);
}

// Here the error exists before the read is issued, so the screens come first and the read then
// succeeds. The 100 bytes are cut to three units of 32, which is 96, and the result reports that
// smaller count.
TEST_F(DiscReadScreenTest, AMissingDiscIsShownBeforeTheReadStarts) {
  DVDHostSetDriveStatus(kDVDStateNoDisk);
  s_script = {kDVDStateNoDisk, kDVDStateIdle};
  EXPECT_EQ(errorCheckDVDRead(&m_file, m_buffer, 100, 0), 96) << "cut to whole units";
  EXPECT_EQ(s_screens, "II");
  EXPECT_EQ(m_buffer[0], 'x');
}

}  // namespace
