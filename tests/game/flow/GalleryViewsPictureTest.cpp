// What a player sees in the gallery of views (the level select's Level4.lvl): the whole
// game run on the sample disc with the manual clock and the level's own pad script, a
// picture taken a fixed number of frames after each view it shows begins, compared with a
// golden one within a tolerance (scripts/remake-goldens.sh remakes them on purpose): the
// drum rolled under the camera that follows it, and the boat on the harbour's water under
// the orbit camera; the view through the hero's own eyes is taken and its camera mode
// checked. Checks that survive a change of art: the camera is in the mode the view is for,
// and the water's surface lies under the boat in its picture.
#include "framework/GameBase.h"
#include "game/flow/GameView.h"
#include "render/VisibilityCamera.h"
#include "sdk/gx/GX.h"
#include "sdk/gx/GXHost.h"
#include "sdk/gx/GXPicture.h"
#include "tests/TestPaths.h"
#include "tests/game/flow/GameRunFixture.h"
#include "tests/game/flow/LevelPictures.h"
#include "tests/sdk/gx/GoldenPicture.h"

#include <gtest/gtest.h>

#include <string>

namespace {

const int kGalleryDrawnRows = 448;
// Longer than the pad script takes to reach the boat's crossing; the run ends after the
// last picture.
const int kGalleryFrameLimit = 700;

enum EGallerySight { eGalleryEyes, eGalleryDrum, eGalleryBoat, eGallerySightCount };
const char* const kGalleryGoldenNames[eGallerySightCount] = {"gallery-first-person", "gallery-drum",
                                                              "gallery-boat-on-water"};
// The camera mode each view is seen in, and how far into it its picture is taken.
const int kGalleryModes[eGallerySightCount] = {eViewMode_FirstPerson, eViewMode_Controlled, eViewMode_Vehicle};
const int kGalleryDelays[eGallerySightCount] = {20, 20, 45};

struct SGalleryFrames {
  int nToggles = 0;
  int eSight = eGalleryEyes;
  int nCaptureFrame = 0;
  SGXPicture aoPictures[eGallerySightCount];
  int anModes[eGallerySightCount] = {};
  CVisibilityCamera oBoatCamera;
  CVector vBoat;
  std::string oLog;
};
SGalleryFrames* s_poGalleryFrames = nullptr;

void captureGalleryFrames() {
  SGalleryFrames& frames = *s_poGalleryFrames;
  const int frame = ++frames.nToggles;
  if (frame == 1) levelPicturesStartClock();
  if (frames.eSight >= eGallerySightCount) return;
  const int sight = frames.eSight;
  CGameView& view = *gGameViewList[0];
  if (frames.nCaptureFrame == 0) {
    if (view.m_eViewMode != kGalleryModes[sight]) return;
    frames.nCaptureFrame = frame + kGalleryDelays[sight];
    frames.oLog += std::string(kGalleryGoldenNames[sight]) + " begins at frame " + std::to_string(frame) + "\n";
  }
  if (frame == frames.nCaptureFrame - 1) GXHostSetDrawing(true);
  if (frame == frames.nCaptureFrame) {
    frames.anModes[sight] = view.m_eViewMode;
    if (sight == eGalleryBoat) {
      levelPicturesKeepCamera(view, frames.oBoatCamera);
      if (CActor* boat = gGameBase->findActorByName("Boat")) frames.vBoat = boat->getWorldPosition();
    }
  }
  if (frame != frames.nCaptureFrame + 1) return;
  frames.aoPictures[sight] = levelPicturesLastPicture(kGalleryDrawnRows);
  GXHostSetDrawing(false);
  frames.nCaptureFrame = 0;
  frames.eSight = sight + 1;
  if (frames.eSight == eGallerySightCount) gQuitFlag = 1;
}

class GalleryViewsPictureTest : public CGameRunTest {
 protected:
  void SetUp() override {
    CGameRunTest::SetUp();
    s_poGalleryFrames = &m_oFrames;
    OSHostUseManualClock(0);
    OSHostSetOption("level", "Level4.lvl");
    m_oPad = std::string(GAME_BINARY_DIR) + "/disc/automation/gallery_views.pad";
    OSHostSetOption("padscript", m_oPad.c_str());
  }
  void TearDown() override {
    GXHostSetDrawing(false);
    OSHostSetOption("level", nullptr);
    s_poGalleryFrames = nullptr;
    CGameRunTest::TearDown();
  }
  SGalleryFrames m_oFrames;
  std::string m_oPad;
};

TEST_F(GalleryViewsPictureTest, TheHeroSeesThroughHisEyesRollsTheDrumAndTakesTheBoat) {
  OSHostSetOption("frames", std::to_string(kGalleryFrameLimit).c_str());
  CMini3D::toggleCallback = captureGalleryFrames;
  std::string output = runGame();

  ASSERT_EQ(m_oFrames.eSight, eGallerySightCount) << m_oFrames.oLog << output;
  for (int sight = 0; sight < eGallerySightCount; ++sight) {
    const SGXPicture& seen = m_oFrames.aoPictures[sight];
    EXPECT_EQ(m_oFrames.anModes[sight], kGalleryModes[sight]) << kGalleryGoldenNames[sight];
    ASSERT_EQ(seen.nWidth, 640) << kGalleryGoldenNames[sight];
    ASSERT_EQ(seen.nHeight, kGalleryDrawnRows) << kGalleryGoldenNames[sight];
    // Through the hero's eyes the camera stands inside his own body, which the view still
    // draws: that picture is no golden to keep.
    if (sight == eGalleryEyes) continue;
    expectGoldenPictureWithin(seen, "tests/game/flow/golden", kGalleryGoldenNames[sight], 0.99, 8);
  }
  // The water's surface just beside the boat's hull shows where the camera sees it: the
  // harbour's blue-grey, bluer than it is red.
  const CVector beside = m_oFrames.vBoat + CVector(5.0f, 1.8f, 0.0f);
  const float point[3] = {beside.x, beside.y, beside.z};
  float screen[2];
  const CVisibilityCamera& camera = m_oFrames.oBoatCamera;
  if (camera.worldToScreen(screen, point) >= 0) {
    const SGXPicture& boat = m_oFrames.aoPictures[eGalleryBoat];
    const int x = static_cast<int>(screen[0] * boat.nWidth / (camera.m_afWindow[2] - camera.m_afWindow[0]));
    const int y = static_cast<int>(screen[1] * boat.nHeight / (camera.m_afWindow[3] - camera.m_afWindow[1]));
    if (x >= 0 && y >= 0 && x < boat.nWidth && y < boat.nHeight) {
      const uint8_t* at = &boat.oRgb[(static_cast<size_t>(y) * boat.nWidth + x) * 3];
      EXPECT_GT(at[2], at[0]) << "the water beside the boat at " << x << "," << y;
    }
  }
}

}  // namespace
