// The game base's movie queue and its full-screen movies, and the screen overlays drawn
// over the frame: letterbox bars and the brightness correction.
#include "framework/GameBase.h"

#include "framework/video/BinkVideo.h"
#include "kits/video/MovieKitHost.h"
#include "platform/input/Controller.h"
#include "platform/sound/SoundEngine.h"
#include "render/BackEndTable.h"
#include "render/Mini3D.h"
#include "render/VertexDesc.h"
#include "render/VideoPlayer.h"
#include "sdk/os/OSHost.h"
#include "tests/KeepRecords.h"
#include "tests/TestGameBase.h"
#include "tests/render/RecordingDeviceFixture.h"
#include "tests/sdk/dvd/TempDisc.h"
#include "tools/MovieWriter.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <memory>
#include <string>
#include <vector>

// Runs the game object's movie queue, its movie playback and its overlay drawing, and observes
// each from outside. The queue tests read the stored names; the play tests put movies on a
// temporary disc, log the sound calls as letters and count frames through the display's toggle
// callback; the overlay tests collect the quads sent to the back end. Constructing a game object
// makes it the global one, so each test or fixture saves the old pointer first and restores it
// after the object is destroyed.
extern int gQuitFlag;

namespace {

TEST(GameBaseVideoQueueTest, NamesLoseFolderAndExtensionAndGoToTheVideoFolder) {
  CGameBase* previous = gGameBase;
  std::unique_ptr<CTestGameBase> game(new CTestGameBase);
  // Both kinds of slash end a folder: "a/b/c.x" loses "a/b/" and ".x" and is stored as "video\c".
  // An empty name leaves just the folder.
  const struct {
    const char* name;
    const char* entry;
  } cases[] = {{"movies\\intro.bik", "video\\intro"}, {"logo", "video\\logo"}, {"a/b/c.x", "video\\c"},
               {"", "video\\"}, {"d:\\x\\legal.bik", "video\\legal"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Winding the count back makes each name land in entry 0, where it is read.
    game->m_nQueuedVideoCount = 0;
    game->queueVideo(c.name);
    EXPECT_STREQ(game->getQueuedVideo(0), c.entry);
  }
  game->m_nQueuedVideoCount = 0;
  game->queueVideo(std::string(100, 'n').c_str());
  // Six characters of "video\" and 57 of the name make 63, which with the terminator fills 64
  // bytes.
  EXPECT_EQ(std::string(game->getQueuedVideo(0)), "video\\" + std::string(57, 'n')) << "cut to the entry's size";
  game.reset();
  gGameBase = previous;
}

// The queue holds eight; a ninth is the game's programming error and stops it (the script
// native refuses it before it gets here).
TEST(GameBaseVideoQueueDeathTest, TheNinthVideoIsFatal) {
  const std::string style = GTEST_FLAG_GET(death_test_style);
  // In this style the child process runs the test binary afresh instead of going on from a fork,
  // which is the safer choice when other threads may exist. The flag is global to the process, so
  // the old style is put back at the end.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  CGameBase* previous = gGameBase;
  std::unique_ptr<CTestGameBase> game(new CTestGameBase);
  // Queues m0 to m6, seven names, so the credits become the eighth entry, at index 7.
  for (int i = 0; i < CGameBase::kMaxQueuedVideos - 1; ++i) game->queueVideo(("m" + std::to_string(i)).c_str());
  game->queueCredits();
  EXPECT_EQ(game->getQueuedVideoCount(), 8);
  EXPECT_STREQ(game->getQueuedVideo(0), "video\\m0");
  EXPECT_STREQ(game->getQueuedVideo(7), "video\\credits");
  // The statement runs in a child process, so its end does not touch this process: the queue still
  // holds eight afterwards.
  EXPECT_DEATH(game->queueVideo("ninth"), "CGame::queueVideo - too many");
  EXPECT_DEATH(game->queueCredits(), "CGame::queueVideo - too many");
  EXPECT_EQ(game->getQueuedVideoCount(), 8);
  game.reset();
  gGameBase = previous;
  GTEST_FLAG_SET(death_test_style, style);
}

// What the queue asks of the sound engine around each movie.
class CVideoSoundLog : public CSoundEngine {
 public:
  // Each call adds one letter, so a test can compare the whole order at once: P and R for pause
  // and resume, small m and a for stopping music and ambience, capitals for starting them, s for
  // process.
  void pause(bool bPause, bool) override { m_strCalls += bPause ? 'P' : 'R'; }
  void stopMusic() override { m_strCalls += 'm'; }
  void stopAmbience() override { m_strCalls += 'a'; }
  void startMusic() override { m_strCalls += 'M'; }
  void startAmbience() override { m_strCalls += 'A'; }
  void process(float) override { m_strCalls += 's'; }
  std::string m_strCalls;
};

class GameBaseVideoPlayTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_poPreviousGame = gGameBase;
    m_poGame.reset(new CTestGameBase);
    m_poPreviousSound = gSoundBase;
    gSoundBase = &m_oSound;
    // A manual clock keeps the frame counts from depending on how fast the machine runs.
    OSHostUseManualClock(0);
    CVideoPlayer::initPlatformVideoFileExtensions();
    s_nFrames = 0;
    // The callback captures nothing, which is why the frame counter has to be static. It counts
    // toggles, so a movie that never shows a frame leaves it at 0.
    CMini3D::toggleCallback = [] { ++s_nFrames; };
    // A press left over from an earlier test would end a movie before its first frame.
    for (SController& controller : gController)
      for (int& latch : controller.m_nButtonLatch) latch = 0;
  }
  void TearDown() override {
    CMini3D::toggleCallback = nullptr;
    OSHostSetClock(nullptr);
    gSoundBase = m_poPreviousSound;
    m_poGame.reset();
    gGameBase = m_poPreviousGame;
    // Looked at once the game is gone: however a movie ended, by its last frame, a button,
    // quitting or a failed open, it must have been closed.
    EXPECT_EQ(MovieHostGetOpenCount(), 0);
    EXPECT_EQ(gBink, nullptr);
  }
  static inline int s_nFrames = 0;
  CTempDisc m_oDisc;
  CVideoSoundLog m_oSound;
  std::unique_ptr<CTestGameBase> m_poGame;

 private:
  CGameBase* m_poPreviousGame = nullptr;
  CSoundEngineBase* m_poPreviousSound = nullptr;
};

// Each movie shows its frames up to the last; a missing one is skipped. The sound is
// stopped around every movie and started again unless asked to stay stopped.
TEST_F(GameBaseVideoPlayTest, TheQueuePlaysInOrderAndEmpties) {
  m_oDisc.write("video/one.bik", writeMovie(makeMovieDesc(5)));
  m_oDisc.write("video/two.bik", writeMovie(makeMovieDesc(3)));
  for (bool bKeepStopped : {false, true}) {
    SCOPED_TRACE(bKeepStopped);
    m_oSound.m_strCalls.clear();
    s_nFrames = 0;
    m_poGame->queueVideo("one");
    m_poGame->queueVideo("missing");
    m_poGame->queueVideo("movies\\two.bik");
    m_poGame->setVideoExitInputDelay(3.0f);
    m_poGame->playQueuedVideos(bKeepStopped);
    // A movie of n frames toggles n - 2 times here: 5 gives 3, and 3 gives 1.
    EXPECT_EQ(s_nFrames, 3 + 1) << "three frames of the first, none of the missing, one of the second";
    // Each entry, the missing one included, adds maPs: stop music, stop ambience, pause, process.
    // Unless the sound is to stay stopped, MAR follows: start music, start ambience, resume. Three
    // entries give the group three times.
    EXPECT_EQ(m_oSound.m_strCalls, bKeepStopped ? "maPsmaPsmaPs" : "maPsMARmaPsMARmaPsMAR");
    EXPECT_EQ(m_poGame->getQueuedVideoCount(), 0);
    // The delay of 3 set above holds for one run of the queue; playing clears it.
    EXPECT_EQ(m_poGame->m_fVideoExitInputDelay, 0.0f);
  }
}

// A movie that cannot be played (missing, or damaged) is skipped with its reason on the
// warning channel.
TEST_F(GameBaseVideoPlayTest, AMovieThatCannotBePlayedIsNamedOnTheWarningChannel) {
  // Twelve equal bytes stand in for a damaged movie: the file exists, but cannot be opened as one.
  m_oDisc.write("video/broken.bik", Bytes(12, 0x42));
  for (const char* name : {"video\\broken", "video\\missing"}) {
    s_nFrames = 0;
    // Warnings are switched on just for the captured call and off again after it, as the option is
    // global.
    OSHostSetOption("warnings", "1");
    ::testing::internal::CaptureStderr();
    m_poGame->playVideo(name);
    const std::string warnings = ::testing::internal::GetCapturedStderr();
    OSHostSetOption("warnings", "0");
    EXPECT_EQ(s_nFrames, 0) << name;
    EXPECT_NE(warnings.find(std::string("VIDEO: *ERROR* '") + name + "' could not be played: "), std::string::npos)
        << warnings;
  }
}

TEST_F(GameBaseVideoPlayTest, AButtonOrQuittingEndsTheMovie) {
  m_oDisc.write("video/long.bik", writeMovie(makeMovieDesc(100)));
  gController[1].m_nButtonLatch[kButtonPlus] = 1;
  m_poGame->playVideo("video\\long");
  EXPECT_EQ(s_nFrames, 0) << "the press ends it before the first frame";
  m_poGame->setVideoExitInputDelay(-1.0f);
  // Pressed again, so the second run has a press to ignore.
  gController[1].m_nButtonLatch[kButtonPlus] = 1;
  CMini3D::toggleCallback = [] {
    // The movie has 100 frames, so stopping at 10 can only be due to the quit flag.
    if (++s_nFrames == 10) gQuitFlag = 1;
  };
  m_poGame->playVideo("video\\long");
  EXPECT_EQ(s_nFrames, 10) << "a negative delay ignores the buttons; quitting ends the movie";
  // Left set, the global flag would end the movies of later tests as well.
  gQuitFlag = 0;
}

// Draws overlays on the recording device and keeps each four-cornered quad as two opposite corners
// and a colour. The window, the wide-screen flag and the brightness are global, so they are saved
// in SetUp and restored in TearDown.
class CGameBaseOverlayTest : public CRecordingDeviceFixture {
 protected:
  struct SQuad {
    float x1, y1, x2, y2;
    uint32_t colour;
  };
  void SetUp() override {
    CRecordingDeviceFixture::SetUp();
    m_poPreviousGame = gGameBase;
    m_poGame.reset(new CTestGameBase);
    quads().clear();
    // The back end's entry is replaced by a function that captures nothing, so it reaches its list
    // through the static quads(). Corners 0 and 2 are opposite ones and are enough to describe an
    // upright rectangle.
    gBackEnd.pAPIDLLquadList = [](const CVertexDesc*, const void* vertices, int n, int) {
      const SD3DTLVertex* v = static_cast<const SD3DTLVertex*>(vertices);
      if (n == 4) quads().push_back({v[0].m_vPosition.x, v[0].m_vPosition.y, v[2].m_vPosition.x, v[2].m_vPosition.y,
                                     v[0].m_nDiffuse});
      return 1;
    };
    CMini3D::getWindow(&m_afWindow[0], &m_afWindow[1], &m_afWindow[2], &m_afWindow[3]);
    m_nWide = CMini3D::wideScreenFlag;
    m_fBrightness = gameBrightness;
  }
  void TearDown() override {
    CMini3D::setWindow(m_afWindow[0], m_afWindow[1], m_afWindow[2], m_afWindow[3]);
    CMini3D::wideScreenFlag = m_nWide;
    gameBrightness = m_fBrightness;
    m_poGame.reset();
    gGameBase = m_poPreviousGame;
    CRecordingDeviceFixture::TearDown();
  }
  static std::vector<SQuad>& quads() {
    static std::vector<SQuad> s_quads;
    return s_quads;
  }
  std::unique_ptr<CTestGameBase> m_poGame;

 private:
  CGameBase* m_poPreviousGame = nullptr;
  float m_afWindow[4];
  int m_nWide = 0;
  float m_fBrightness = 1.0f;
};

// The bars grow over 0.35 s of visual time to their full height: a 640 x 448 window that
// is not wide gets bars of 64 pixels at the top and the bottom; they shrink again when off.
TEST_F(CGameBaseOverlayTest, LetterboxBarsGrowAndShrinkWithTheMode) {
  CMini3D::setWindow(0.0f, 0.0f, 640.0f, 448.0f);
  CMini3D::wideScreenFlag = 0;
  // Half of the 0.35 s, so each render moves the amount by 0.5.
  m_poGame->m_fVisualDt = 0.35f / 2.0f;
  m_poGame->setLetterboxMode(1);
  // The mode takes effect on play at once, before a single bar has been drawn.
  EXPECT_FALSE(m_poGame->m_bAllowHeroControls);
  EXPECT_FALSE(m_poGame->m_bAllowEnemyAttack);
  EXPECT_FALSE(m_poGame->m_bAllowHeroDamage);
  // From 0 the amount goes to 0.5 and 1.0, stays at 1.0 on the third render, then falls to 0.5 and
  // 0. With a full height of 64 the bars are 32, 64, 64, 32 and 0 pixels, and at 0 no quad is
  // sent.
  const struct {
    int mode;
    float amount;
    int bar;
  } steps[] = {{1, 0.5f, 32}, {1, 1.0f, 64}, {1, 1.0f, 64}, {0, 0.5f, 32}, {0, 0.0f, 0}};
  for (const auto& s : steps) {
    m_poGame->setLetterboxMode(s.mode);
    quads().clear();
    m_poGame->renderLetterbox();
    EXPECT_FLOAT_EQ(m_poGame->m_fLetterboxAmount, s.amount);
    if (s.bar == 0) {
      EXPECT_TRUE(quads().empty());
      continue;
    }
    ASSERT_EQ(quads().size(), 2u);
    EXPECT_EQ(quads()[0].y1, 0.0f);
    EXPECT_EQ(quads()[0].y2, static_cast<float>(s.bar));
    // The lower bar hangs from the bottom edge: at full height it starts at 448 - 64 = 384.
    EXPECT_EQ(quads()[1].y1, 448.0f - s.bar);
    EXPECT_EQ(quads()[1].x2, 640.0f);
    EXPECT_EQ(quads()[0].colour, 0xFF000000u);
  }
  EXPECT_TRUE(m_poGame->m_bAllowHeroControls);
  EXPECT_EQ(CGameBase::letterboxBarHeight(1.0f, 854.0f, 480.0f, true), 0) << "a wide window needs none";
  EXPECT_EQ(CGameBase::letterboxBarHeight(1.0f, 640.0f, 480.0f, true), 26);
}

TEST_F(CGameBaseOverlayTest, TheSafeAreaIsCentredInTheWindow) {
  CMini3D::setWindow(0.0f, 0.0f, 640.0f, 448.0f);
  EXPECT_EQ(m_poGame->getSafeAreaSizeX(), 608);
  EXPECT_EQ(m_poGame->getSafeAreaSizeY(), 376);
  // Half of what the area leaves free: (640 - 608) / 2 = 16 across and (448 - 376) / 2 = 36 down.
  EXPECT_EQ(m_poGame->getSafeAreaBorderX(), 16);
  EXPECT_EQ(m_poGame->getSafeAreaBorderY(), 36);
}

// Brightness within 0.05 of neutral draws nothing; further away one quad of grey covers the
// window, added above neutral and subtracted below; the device's blend states come back.
TEST_F(CGameBaseOverlayTest, BrightnessAddsOrSubtractsAGrey) {
  CMini3D::setWindow(0.0f, 0.0f, 640.0f, 480.0f);
  // The grey depends on the distance from 1.0 and not on its side: 0.5 and 1.5 both give 0x1F,
  // while 2.0 gives 0x3F. The side shows only in the destination blend, 1 when adding and 5 when
  // subtracting.
  const struct {
    float brightness;
    bool bDrawn;
    uint32_t colour;
    int destBlend;
  } cases[] = {{1.04f, false, 0, 0}, {0.96f, false, 0, 0}, {1.5f, true, 0xFF1F1F1Fu, 1}, {0.5f, true, 0xFF1F1F1Fu, 5},
               {2.0f, true, 0xFF3F3F3Fu, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.brightness);
    gameBrightness = c.brightness;
    // A colour the pass would not choose itself, so finding it again afterwards proves that it was
    // restored.
    CMini3D::setARGB(0x12345678u);
    CMini3D::blendFlag = 0;
    CMini3D::setDestBlend(0);
    quads().clear();
    // Cleared after the states are set, so the setDestBlend call made just above is not taken for
    // one of the pass.
    CRecordingBackEnd::calls().clear();
    m_poGame->renderScreenSaver();
    ASSERT_EQ(quads().size(), c.bDrawn ? 1u : 0u);
    if (c.bDrawn) {
      EXPECT_EQ(quads()[0].colour, c.colour);
      EXPECT_EQ(quads()[0].x2, 640.0f);
      EXPECT_EQ(quads()[0].y2, 480.0f);
      bool bBlend = false;
      // The pass also sets the old blend back, so the whole record is searched for the expected
      // value rather than just its last call.
      for (const SBackEndCall& call : CRecordingBackEnd::calls())
        bBlend = bBlend || (call.szName == "setDestBlend" && call.afArgs[0] == c.destBlend);
      EXPECT_TRUE(bBlend);
    }
    EXPECT_EQ(CMini3D::constantColorARGB, 0x12345678u);
    EXPECT_EQ(CMini3D::blendFlag, 0);
    EXPECT_EQ(CMini3D::destBlendFlag, 0);
  }
}

// With its debug switch on, the screen-saver pass outlines the safe area in opaque red,
// three pixels wide and outside it; the device's colour and blending come back.
TEST_F(CGameBaseOverlayTest, TheSafeAreaOutlineIsThreePixelsOfOpaqueRedAroundIt) {
  CMini3D::setWindow(0.0f, 0.0f, 640.0f, 448.0f);
  CMini3D::setARGB(0x12345678u);
  // Blending starts on here, where the brightness test starts with it off, so the restore is
  // checked from both states.
  CMini3D::blendFlag = 1;
  m_poGame->renderScreenSaver();
  EXPECT_TRUE(quads().empty()) << "the switch is off after construction";
  m_poGame->m_anDebugSwitches[CGameBase::kDebugSwitchSafeArea] = 1;
  m_poGame->renderScreenSaver();
  // Three strokes for each of the four sides.
  ASSERT_EQ(quads().size(), 12u);
  float left = 1e9f, top = 1e9f;
  for (const SQuad& q : quads()) {
    EXPECT_EQ(q.colour, 0xFFFF0000u);
    left = std::min(left, q.x1);
    top = std::min(top, q.y1);
    // Every stroke lies on the area's edge or outside it.
    EXPECT_TRUE(q.x2 <= 17.0f || q.x1 >= 623.0f || q.y2 <= 37.0f || q.y1 >= 411.0f)
        << q.x1 << "," << q.y1 << " " << q.x2 << "," << q.y2;
  }
  // The strokes begin at 16, 15 and 14, so the outermost lies two pixels outside the area's edge;
  // the top runs from 36 to 34 in the same way.
  EXPECT_EQ(left, 16.0f - 2.0f);
  EXPECT_EQ(top, 36.0f - 2.0f);
  EXPECT_EQ(CMini3D::constantColorARGB, 0x12345678u);
  EXPECT_EQ(CMini3D::blendFlag, 1);
}

}  // namespace
