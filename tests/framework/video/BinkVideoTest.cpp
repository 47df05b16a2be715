/*
 * Drives a CBinkVideo against a hosted movie kit, a temporary disc and a hand-moved clock, so
 * playback can be checked step by step without waiting. openMovie writes a movie to the disc and
 * opens it; the tests then advance the clock, latch buttons, call process and compare its answer,
 * the frame number or the kit's recorded calls. The game, gBink, the latches, the clock and the
 * kit are global state, so SetUp and TearDown reset them around each test.
 */
#include "framework/video/BinkVideo.h"

#include "core/StrList.h"
#include "core/String.h"
#include "kits/video/MovieKitHost.h"
#include "platform/input/Controller.h"
#include "platform/sound/MovieSoundOutput.h"
#include "platform/sound/SoundEngine.h"
#include "platform/sound/TheoraSourcePlugin.h"
#include "render/Mini3D.h"
#include "sdk/os/OS.h"
#include "sdk/os/OSHost.h"
#include "tests/KeepRecords.h"
#include "tests/TestGameBase.h"
#include "tests/sdk/dvd/TempDisc.h"
#include "tools/MovieWriter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

const OSTime kBinkTestFrame = OSSecondsToTicks(1) / 30;

class BinkVideoTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_poPreviousGame = gGameBase;
    m_poGame = new CTestGameBase;
    m_poGame->m_fDt = 1.0f / 30.0f;
    MovieHostReset();
    MovieHostClearCalls();
    OSHostUseManualClock(0);
    clearLatches();
  }
  // Closing comes first, so the checks prove that close gave up the movie; a kit reset before them
  // would hide a leak. gGameBase is restored after the delete so that it does not keep pointing at
  // the destroyed game.
  void TearDown() override {
    m_oVideo.close();
    EXPECT_EQ(gBink, nullptr);
    EXPECT_EQ(MovieHostGetOpenCount(), 0);
    MovieHostReset();
    OSHostSetClock(nullptr);
    clearLatches();
    delete m_poGame;
    gGameBase = m_poPreviousGame;
  }
  static void clearLatches() {
    for (SController& controller : gController)
      for (int& latch : controller.m_nButtonLatch) latch = 0;
  }
  // The file is written as intro.bik whatever name is passed, so a name leading elsewhere finds
  // nothing to open.
  bool openMovie(const SMovieDesc& desc, const char* name = "movies\\intro") {
    m_oDisc.write("movies/intro.bik", writeMovie(desc));
    DynamicString error;
    CStrList warnings;
    const bool bOpen = m_oVideo.open(name, error, warnings);
    m_strError = static_cast<const char*>(error);
    return bOpen;
  }

  CTempDisc m_oDisc;
  CBinkVideo m_oVideo;
  CTestGameBase* m_poGame = nullptr;
  std::string m_strError;

 private:
  CGameBase* m_poPreviousGame = nullptr;
};

// One call of process, which answers 1 for a new frame, 2 while none is due, 0 for the end and -1
// with no movie open.
struct SBinkStep {
  int advanceFrames;  // the clock moves this many frame times before the step
  int button;         // latched on controller 3 before the step; -1 none
  int result;
  unsigned frameAfter;
};

struct SBinkScenario {
  const char* name;
  uint32_t frames;
  bool bLooping;
  float exitDelay;
  uint32_t failReadAt;
  std::vector<SBinkStep> steps;
};

// A frame number reaching the frame count ends a movie that does not loop, so its last
// frame is never shown; skipping moves through late frames in one step.
TEST_F(BinkVideoTest, ProcessAnswersByTheClockTheButtonsAndTheEnd) {
  // With a delay of 1/15 and a game step of 1/30, two steps use the delay up and the press latched
  // before the first ends the movie at the third. A failed read closes the movie, so the frame
  // reads 0 and the next step answers -1. A looping movie of 3 frames does answer 1 at frame 3,
  // then goes on at 1.
  const SBinkScenario scenarios[] = {
      {"plays to the end", 3, false, 0.0f, 0, {{0, -1, 1, 2}, {0, -1, 2, 2}, {1, -1, 0, 3}}},
      {"skips late frames", 10, false, 0.0f, 0, {{0, -1, 1, 2}, {3, -1, 1, 5}, {1, -1, 1, 6}}},
      {"skips past the end", 4, false, 0.0f, 0, {{0, -1, 1, 2}, {5, -1, 0, 4}}},
      {"loops", 3, true, 0.0f, 0, {{0, -1, 1, 2}, {1, -1, 1, 3}, {1, -1, 1, 1}, {1, -1, 1, 2}}},
      {"a button ends it", 10, false, 0.0f, 0, {{0, -1, 1, 2}, {1, kButtonPlus, 0, 2}}},
      {"a button a waiting step", 10, false, 0.0f, 0, {{0, -1, 1, 2}, {0, kButtonB2, 0, 2}}},
      {"A is not an exit button", 10, false, 0.0f, 0, {{0, kButtonA, 1, 2}, {1, -1, 1, 3}}},
      {"no button while the delay runs", 10, false, 1.0f / 15.0f, 0,
       {{0, kButtonPlus, 1, 2}, {1, -1, 1, 3}, {1, -1, 0, 3}}},
      {"a negative delay never runs out", 10, false, -1.0f, 0,
       {{0, kButtonPlus, 1, 2}, {1, kButtonMinus, 1, 3}, {1, kButtonTwo2, 1, 4}}},
      {"a read error closes it", 10, false, 0.0f, 3, {{0, -1, 1, 2}, {1, -1, 0, 0}, {1, -1, -1, 0}}},
      {"a read error while skipping", 10, false, 0.0f, 3, {{0, -1, 1, 2}, {4, -1, 0, 0}}},
  };
  for (const SBinkScenario& s : scenarios) {
    SCOPED_TRACE(s.name);
    SMovieDesc desc = makeMovieDesc(s.frames);
    ASSERT_TRUE(openMovie(desc)) << m_strError;
    m_oVideo.setLooping(s.bLooping);
    m_oVideo.setExitInputDelay(s.exitDelay);
    MovieHostFailReadAtFrame(s.failReadAt);
    clearLatches();
    int step = 0;
    for (const SBinkStep& st : s.steps) {
      SCOPED_TRACE("step " + std::to_string(++step));
      // The clock is not set back between scenarios, so timing has to start with each movie: its
      // first step gets a frame with no time added.
      OSHostAdvanceClock(kBinkTestFrame * st.advanceFrames);
      if (st.button >= 0) gController[3].m_nButtonLatch[st.button] = 1;
      EXPECT_EQ(m_oVideo.process(), st.result);
      EXPECT_EQ(m_oVideo.getFrame(), st.frameAfter);
    }
    m_oVideo.close();
    MovieHostReset();
  }
}

// The delay counts down by the game's step without looking at the buttons (a press made
// meanwhile stays latched); the first step after it has run out ends the movie.
TEST_F(BinkVideoTest, TheExitDelayRunsOutByTheGameStep) {
  m_poGame->m_fDt = 0.5f;
  ASSERT_TRUE(openMovie(makeMovieDesc(100)));
  m_oVideo.setExitInputDelay(2.0f);
  gController[0].m_nButtonLatch[kButtonA2] = 1;
  for (int step = 1; step <= 4; ++step) {
    OSHostAdvanceClock(kBinkTestFrame);
    EXPECT_EQ(m_oVideo.process(), 1) << step;
  }
  EXPECT_EQ(gController[0].m_nButtonLatch[kButtonA2], 1);
  // The clock has not moved since the fourth step, so the buttons are read before the wait for the
  // next frame.
  EXPECT_EQ(m_oVideo.process(), 0);
  EXPECT_EQ(gController[0].m_nButtonLatch[kButtonA2], 0) << "read and cleared";
}

// Each of the nine buttons on any controller ends the movie; the latches after the first
// one found are left alone.
TEST_F(BinkVideoTest, EveryExitButtonEndsTheMovie) {
  const int buttons[] = {kButtonPlus, kButtonA2, kButtonB2, kButtonMinus, kButtonOne2, kButtonTwo2,
                         22,          23,        kButtonPlusAlternative};
  ASSERT_TRUE(openMovie(makeMovieDesc(100)));
  m_oVideo.setLooping(true);
  // One movie serves all eighteen rounds: a button leaves it open, so each round answers 0 again
  // and not -1.
  for (int controller : {0, 7}) {
    for (int button : buttons) {
      SCOPED_TRACE(std::to_string(controller) + "/" + std::to_string(button));
      gController[controller].m_nButtonLatch[button] = 1;
      // A second press as witness: it is looked at after the button under test, on controller 7
      // too, so it must stay latched unless it is that button itself.
      gController[7].m_nButtonLatch[kButtonPlusAlternative] = 1;
      EXPECT_EQ(m_oVideo.process(), 0);
      EXPECT_EQ(gController[controller].m_nButtonLatch[button], 0);
      if (!(controller == 7 && button == kButtonPlusAlternative)) {
        EXPECT_EQ(gController[7].m_nButtonLatch[kButtonPlusAlternative], 1);
      }
      clearLatches();
    }
  }
}

// Backslashes turn into slashes, a slash goes in front and the extension is replaced or added, so
// three names give one path. Each open also replaces the movie before it, and a failed one still
// leaves that movie closed.
TEST_F(BinkVideoTest, OpeningBuildsTheDiscPathAndFailsCleanly) {
  for (const char* name : {"movies\\intro", "movies\\intro.bik", "movies/intro.xyz"}) {
    SCOPED_TRACE(name);
    MovieHostClearCalls();
    ASSERT_TRUE(openMovie(makeMovieDesc(2), name)) << m_strError;
    EXPECT_EQ(MovieHostGetCallsStartingWith("MovieOpen")[0], "MovieOpen /movies/intro.bik 0x104400");
    ASSERT_NE(gBink, nullptr);
    EXPECT_EQ(gBink->Frames, 2u);
    EXPECT_TRUE(m_oVideo.isOpen());
  }
  EXPECT_FALSE(openMovie(makeMovieDesc(2), "movies\\outro"));
  EXPECT_NE(m_strError.find("cannot open"), std::string::npos) << m_strError;
  EXPECT_EQ(gBink, nullptr);
  // The file opens but its textures are refused, so open must release the movie it has already
  // opened.
  MovieHostRefuseTexturesOnce();
  EXPECT_FALSE(openMovie(makeMovieDesc(2)));
  EXPECT_EQ(m_strError, "unable to create textureSet");
  EXPECT_EQ(gBink, nullptr);
  EXPECT_EQ(m_oVideo.process(), -1);
  int width = 7;
  EXPECT_FALSE(m_oVideo.getVideoSize(&width, &width));
  EXPECT_EQ(width, 7);
}

// Full volume is 32768 in the kit: 0.25 becomes 8192 and 1.5 is held to 32768, yet getVolume still
// returns 1.5. NaN becomes 0 and cannot be compared afterwards, being unequal to itself.
TEST_F(BinkVideoTest, VolumeIsHeldToTheKitRangeAndKeptAsGiven) {
  EXPECT_FALSE(m_oVideo.setVolume(0.5f)) << "no movie";
  ASSERT_TRUE(openMovie(makeMovieDesc(2, 4, 2)));
  const struct {
    float volume;
    int kitVolume;
  } cases[] = {{1.5f, 32768}, {-0.2f, 0}, {0.5f, 16384}, {1.0f, 32768}, {NAN, 0}, {0.25f, 8192}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.volume);
    MovieHostClearCalls();
    EXPECT_TRUE(m_oVideo.setVolume(c.volume));
    EXPECT_EQ(MovieHostGetCallsStartingWith("MovieSetVolume"),
              std::vector<std::string>{"MovieSetVolume 0 " + std::to_string(c.kitVolume)});
    if (!std::isnan(c.volume)) {
      EXPECT_EQ(m_oVideo.getVolume(), c.volume);
    }
  }
}

TEST_F(BinkVideoTest, TimeAndLengthFollowTheFrameRate) {
  SMovieDesc desc = makeMovieDesc(600);
  desc.frameRate = 30000;
  desc.frameRateDiv = 1001;
  ASSERT_TRUE(openMovie(desc));
  // At 30000 / 1001 frames a second, frame 300 lies at 300 * 1001 / 30000 = 10.01 seconds.
  EXPECT_TRUE(m_oVideo.setFrame(300));
  EXPECT_NEAR(m_oVideo.getTime(), 10.01f, 0.001f);
  EXPECT_NEAR(m_oVideo.getLengthInSeconds(), 20.02f, 0.001f);
  EXPECT_NEAR(m_oVideo.getFramesPerSecond(), 29.97f, 0.001f);
  EXPECT_EQ(m_oVideo.getLengthInFrames(), 600u);
  // 5 * 29.97 is 149.85, cut down to frame 149 and not rounded up.
  EXPECT_TRUE(m_oVideo.setTime(5.0f));
  EXPECT_EQ(m_oVideo.getFrame(), 149u);
  EXPECT_TRUE(m_oVideo.setTime(-3.0f));
  EXPECT_EQ(m_oVideo.getFrame(), 0u) << "a time before the start is the start";
  EXPECT_FALSE(m_oVideo.canSeek());
  EXPECT_FALSE(m_oVideo.setPaused(true));
  EXPECT_FALSE(m_oVideo.isPaused());
}

// Reading is suspended above 80% of the read buffer and resumed below 20%; an empty
// buffer size counts as full.
TEST_F(BinkVideoTest, BackgroundReadingFollowsTheReadBuffer) {
  ASSERT_TRUE(openMovie(makeMovieDesc(100)));
  m_oVideo.setLooping(true);
  // The rows share one movie, so their order matters: 50 lies between the limits and keeps the
  // state the row before left, and the second empty buffer makes no call since reading is already
  // suspended.
  const struct {
    uint32_t size, used;
    const char* call;
  } cases[] = {{100, 10, "MovieControlBackgroundIO 2"}, {100, 50, nullptr}, {100, 81, "MovieControlBackgroundIO 1"},
               {100, 50, nullptr}, {100, 19, "MovieControlBackgroundIO 2"}, {0, 0, "MovieControlBackgroundIO 1"},
               {0, 0, nullptr}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.size) + "/" + std::to_string(c.used));
    MovieHostSetReadBuffer(c.size, c.used);
    MovieHostClearCalls();
    OSHostAdvanceClock(kBinkTestFrame);
    EXPECT_EQ(m_oVideo.process(), 1);
    const std::vector<std::string> calls = MovieHostGetCallsStartingWith("MovieControlBackgroundIO");
    EXPECT_EQ(calls, c.call ? std::vector<std::string>{c.call} : std::vector<std::string>{});
  }
}

// The frame fills the window as far as its shape allows, centred: a wide movie in a 4:3
// window has bars above and below, a 4:3 movie in a wide window bars at the sides.
TEST_F(BinkVideoTest, RenderCentresTheFrameAtTheLargestScale) {
  // The scale is the smaller of the two size ratios. 64 by 36 in 640 by 480 gives min(10, 13.3) =
  // 10, so 360 high and (480 - 360) / 2 = 60 down; 64 by 48 in 854 by 480 gives 10 too, and (854 -
  // 640) / 2 = 107 across.
  const struct {
    uint32_t width, height;
    float windowWidth, windowHeight;
    const char* draw;
  } cases[] = {{64, 36, 640, 480, "MovieDrawTextures 64 36 0 0 60 10 10 1"},
               {64, 48, 854, 480, "MovieDrawTextures 64 48 0 107 0 10 10 1"},
               {64, 48, 640, 480, "MovieDrawTextures 64 48 0 0 0 10 10 1"}};
  float x1, y1, x2, y2;
  CMini3D::getWindow(&x1, &y1, &x2, &y2);
  for (const auto& c : cases) {
    SMovieDesc desc = makeMovieDesc(2);
    desc.width = c.width;
    desc.height = c.height;
    ASSERT_TRUE(openMovie(desc));
    CMini3D::setWindow(0.0f, 0.0f, c.windowWidth, c.windowHeight);
    MovieHostClearCalls();
    m_oVideo.render();
    EXPECT_EQ(MovieHostGetCallsStartingWith("MovieDrawTextures"), std::vector<std::string>{c.draw});
  }
  CMini3D::setWindow(x1, y1, x2, y2);
}

class CBinkTestPluginAllocator : public AK::IAkPluginMemAlloc {
 public:
  void* Malloc(uint32_t size) override { return ::operator new(size); }
  void Free(void* memory) override { ::operator delete(memory); }
};

// The movie's sound reaches the movie audio source: what it pulls for the speakers is the
// movie's samples, channel by channel, once a whole buffer has been decoded.
TEST_F(BinkVideoTest, TheSoundTrackPlaysThroughTheMovieAudioSource) {
  // Each movie frame carries half a sound buffer per channel, so the buffer fills on the second
  // process call.
  ASSERT_TRUE(openMovie(makeMovieDesc(4, kMovieSoundBufferSamples / 2, 2)));
  ASSERT_TRUE(m_oVideo.setVolume(1.0f));
  CBinkTestPluginAllocator allocator;
  CTheoraSourcePlugin* plugin = static_cast<CTheoraSourcePlugin*>(CTheoraSourcePlugin::CreatePlugin(&allocator));
  ASSERT_NE(plugin, nullptr);
  auto pull = [&](uint16_t frames) {
    AkAudioBuffer buffer = {};
    buffer.uChannelMask = 3;
    buffer.uMaxFrames = frames;
    // The 7s show that the plugin itself writes the zeros of a silent pull.
    std::vector<int16_t> samples(2u * frames, 7);
    buffer.pData = samples.data();
    plugin->Execute(&buffer);
    return samples;
  };
  EXPECT_EQ(m_oVideo.process(), 1);
  std::vector<int16_t> silent = pull(4);
  EXPECT_EQ(silent, std::vector<int16_t>(8, 0)) << "half a buffer is not queued yet";
  OSHostAdvanceClock(kBinkTestFrame);
  EXPECT_EQ(m_oVideo.process(), 1);
  const uint16_t half = kMovieSoundBufferSamples / 2;
  // One whole buffer per channel: left from 0, right from 2 * half. The first movie frame holds 0
  // and 1, the second 100 and 101, so the steps at half and 3 * half show the two joined in order.
  std::vector<int16_t> samples = pull(2 * half);
  // Channel-major: the left channel's frames, then the right one's.
  EXPECT_EQ(samples[0], 0);
  EXPECT_EQ(samples[half], 100);
  EXPECT_EQ(samples[2 * half], 1);
  EXPECT_EQ(samples[3 * half - 1], 1);
  EXPECT_EQ(samples[3 * half], 101);
  EXPECT_EQ(getMovieSoundDroppedBuffers(), 0);
  plugin->Term(&allocator);
  m_oVideo.close();
  std::vector<float> after(4, 5.0f);
  gSound->consumeStreamingData(eSpeakerFrontLeft, 4, after.data());
  EXPECT_EQ(after, std::vector<float>(4, 0.0f)) << "closing the movie empties the voices";
}

}  // namespace
