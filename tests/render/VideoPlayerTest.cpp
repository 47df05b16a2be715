/*
 * Checks how a player picks a decoder from a file name, holds the resulting video until it is
 * closed, and passes calls on to it. Both fixtures write a three-frame logo.bik to a temporary
 * disc and read the movie host's record of calls to see what reached the decoder. The default
 * extension is static and shared by all players, so it has to be set up before a name without an
 * extension can open. The second fixture adds a recording device for the tests that select a
 * material or draw. Process comes before selecting the material there, as that needs a decoded
 * frame.
 */
#include "render/VideoPlayer.h"

#include "core/StrList.h"
#include "core/String.h"
#include "framework/video/BinkVideo.h"
#include "kits/video/MovieKitHost.h"
#include "render/BackEndTable.h"
#include "render/Mini3D.h"
#include "render/SpecialTextures.h"
#include "tests/KeepRecords.h"
#include "tests/render/RecordingDeviceFixture.h"
#include "tests/sdk/dvd/TempDisc.h"
#include "tools/MovieWriter.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// Keeps the shared default extension from leaking into other tests, and checks after each test
// that no movie is left open in the host.
class VideoPlayerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    strcpy(m_szSavedExt, CVideoPlayer::defaultFileExt);
    // Emptied first so that the default comes from the init call and not from whatever ran before.
    CVideoPlayer::defaultFileExt[0] = 0;
    CVideoPlayer::initPlatformVideoFileExtensions();
    m_oDisc.write("logo.bik", writeMovie(makeMovieDesc(3)));
    // Tests that look at the host's calls should see just those made in their own body.
    MovieHostClearCalls();
  }
  void TearDown() override {
    // Closed here by hand because the player's destructor runs after TearDown, too late for the
    // open count below.
    m_oPlayer.close();
    strcpy(CVideoPlayer::defaultFileExt, m_szSavedExt);
    EXPECT_EQ(MovieHostGetOpenCount(), 0);
  }
  bool open(const char* name) {
    DynamicString error;
    CStrList warnings;
    const bool bOpen = m_oPlayer.open(name, error, warnings);
    // Copied out while the local string still exists; the tests compare the text after this method
    // has returned.
    m_strError = static_cast<const char*>(error);
    return bOpen;
  }

  // Members are destroyed in reverse order, so the player goes before the disc that holds its
  // file.
  CTempDisc m_oDisc;
  CVideoPlayer m_oPlayer;
  std::string m_strError;
  char m_szSavedExt[CVideoPlayer::kExtensionSize];
};

// The decoder follows the extension, compared without regard to case; a name without one
// takes the default.
TEST_F(VideoPlayerTest, TheExtensionChoosesTheDecoder) {
  // In vid.eo\logo the only dot belongs to the directory, so the name still counts as having no
  // extension: the expected message shows .bik added and the backslash turned into a slash.
  const struct {
    const char* name;
    bool bOpens;
    const char* error;
  } cases[] = {{"logo", true, ""},
               {"logo.bik", true, ""},
               {"logo.BIK", true, ""},
               {"video\\logo", true, ""},
               {"logo.mov", false, "Unable to open file logo.mov"},
               {"vid.eo\\logo", false, "cannot open vid.eo/logo.bik"},
               {"missing", false, "cannot open missing.bik"}};
  // One player serves all rows without a close in between. When logo.mov fails after video\logo
  // has opened, the player must have let go of the earlier video.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Two rows contain a backslash, and both write video/logo.bik. That lets video\logo open,
    // while vid.eo\logo still finds no file.
    if (strchr(c.name, '\\')) m_oDisc.write(std::string("video/logo.bik"), writeMovie(makeMovieDesc(3)));
    EXPECT_EQ(open(c.name), c.bOpens);
    EXPECT_EQ(m_oPlayer.isOpen(), c.bOpens);
    EXPECT_EQ(m_oPlayer.getVideo() != nullptr, c.bOpens) << "a failed open holds nothing";
    EXPECT_EQ(m_strError, c.error);
    // A dynamic_cast of a null pointer gives null, so this line holds for the failing rows too.
    EXPECT_EQ(dynamic_cast<CBinkVideo*>(m_oPlayer.getVideo()) != nullptr, c.bOpens);
  }
}

TEST_F(VideoPlayerTest, ANameWithoutExtensionNeedsTheDefault) {
  CVideoPlayer::defaultFileExt[0] = 0;
  EXPECT_FALSE(open("logo"));
  EXPECT_EQ(m_strError, "No default video file extension set");
  EXPECT_TRUE(open("logo.bik")) << m_strError;
  std::string longName(CVideoPlayer::kNameSize, 'a');
  // The open before this one succeeded, so the check that follows also shows that a refused name
  // leaves the former video closed.
  EXPECT_FALSE(open(longName.c_str()));
  EXPECT_FALSE(m_oPlayer.isOpen());
  EXPECT_FALSE(open(nullptr));
}

// Without a video every operation answers its neutral value and leaves outputs alone.
TEST_F(VideoPlayerTest, AClosedPlayerAnswersNeutrally) {
  // Values that are neither zero nor the movie's 64 by 48, so a write to the outputs would show.
  int width = 11, height = 12;
  EXPECT_FALSE(m_oPlayer.getVideoSize(&width, &height));
  EXPECT_EQ(width, 11);
  EXPECT_EQ(height, 12);
  EXPECT_EQ(m_oPlayer.process(), -1);
  EXPECT_FALSE(m_oPlayer.isOpen());
  EXPECT_FALSE(m_oPlayer.isValid());
  EXPECT_EQ(m_oPlayer.getFrame(), 0u);
  EXPECT_EQ(m_oPlayer.getTime(), 0.0f);
  EXPECT_EQ(m_oPlayer.getLengthInFrames(), 0u);
  EXPECT_EQ(m_oPlayer.getLengthInSeconds(), 0.0f);
  EXPECT_FALSE(m_oPlayer.setFrame(3));
  EXPECT_FALSE(m_oPlayer.setTime(1.0f));
  EXPECT_FALSE(m_oPlayer.setLooping(true));
  EXPECT_FALSE(m_oPlayer.setVolume(1.0f));
  EXPECT_EQ(m_oPlayer.getVolume(), 0.0f);
  // These return nothing, so the empty call record at the end is what shows that they did not
  // reach the host.
  m_oPlayer.render();
  m_oPlayer.selectTextures(0, 1, 2);
  m_oPlayer.setExitInputDelay(1.0f);
  m_oPlayer.renderToTexture(0);
  EXPECT_TRUE(MovieHostGetCalls().empty());
}

TEST_F(VideoPlayerTest, AnOpenPlayerForwardsToItsVideo) {
  ASSERT_TRUE(m_oPlayer.open("logo"));
  int width = 0, height = 0;
  EXPECT_TRUE(m_oPlayer.getVideoSize(&width, &height));
  EXPECT_EQ(width, 64);
  EXPECT_EQ(height, 48);
  EXPECT_EQ(m_oPlayer.getLengthInFrames(), 3u);
  EXPECT_TRUE(m_oPlayer.setLooping(true));
  EXPECT_TRUE(m_oPlayer.isLooping());
  EXPECT_EQ(m_oPlayer.process(), 1);
  EXPECT_EQ(m_oPlayer.getFrame(), 2u);
  m_oPlayer.close();
  EXPECT_EQ(gBink, nullptr);
}

class VideoPlayerRenderTest : public CRecordingDeviceFixture {
 protected:
  void SetUp() override {
    CRecordingDeviceFixture::SetUp();
    // Both entries answer 1 for success without doing anything, so drawing into a texture can run
    // on the recording device.
    gBackEnd.pAPIDLLbeginRenderToTexture = [](int, int) { return 1; };
    gBackEnd.pAPIDLLendRenderToTexture = [] { return 1; };
    CVideoPlayer::initPlatformVideoFileExtensions();
    m_disc.write("logo.bik", writeMovie(makeMovieDesc(3)));
    MovieHostClearCalls();
  }
  void TearDown() override {
    m_oPlayer.close();
    CRecordingDeviceFixture::TearDown();
  }
  CVideoPlayer m_oPlayer;
};

// The video's blend is one the graphics back end does not draw, so this runs on the
// recording device only.
TEST_F(VideoPlayerRenderTest, SelectMaterialAnswersWhetherTheVideoHasFrames) {
  EXPECT_FALSE(m_oPlayer.selectMaterial());
  ASSERT_TRUE(m_oPlayer.open("logo"));
  EXPECT_EQ(m_oPlayer.process(), 1);
  EXPECT_TRUE(m_oPlayer.selectMaterial());
}

// Drawing into a render texture uses that texture's size as the window and puts the
// window and colour back; an index the table does not hold draws nothing.
TEST_F(VideoPlayerRenderTest, RenderToTextureUsesTheTexturesSize) {
  ASSERT_TRUE(m_oPlayer.open("logo"));
  // The table is global and is put back at the end. The one ASSERT, which could leave the test
  // early, stands before this copy; the checks after it are EXPECTs, so the restore is reached
  // even when one fails.
  const SSpecialTextureTable saved = gSpecialTextures;
  gSpecialTextures.m_nCount = 2;
  // 128 by 96 is twice the movie's 64 by 48, which gives the scale 2 2 in the expected draw call.
  gSpecialTextures.m_anWidth[1] = 128;
  gSpecialTextures.m_anHeight[1] = 96;
  CMini3D::setWindow(10.0f, 20.0f, 330.0f, 260.0f);
  CMini3D::setARGB(0x80402010u);
  m_oPlayer.renderToTexture(1);
  EXPECT_EQ(MovieHostGetCallsStartingWith("MovieDrawTextures"),
            std::vector<std::string>{"MovieDrawTextures 64 48 0 0 0 2 2 1"});
  float x1, y1, x2, y2;
  CMini3D::getWindow(&x1, &y1, &x2, &y2);
  EXPECT_EQ(x2, 330.0f);
  EXPECT_EQ(y1, 20.0f);
  EXPECT_EQ(CMini3D::constantColorARGB, 0x80402010u);
  MovieHostClearCalls();
  // With a count of 2 the valid indices are 0 and 1, so 2 is the first one past the end.
  for (int index : {-1, 2, 14}) m_oPlayer.renderToTexture(index);
  EXPECT_TRUE(MovieHostGetCallsStartingWith("MovieDrawTextures").empty());
  gSpecialTextures = saved;
}

}  // namespace
