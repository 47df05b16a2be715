// What a player sees in the gallery of views (the level select's Level4.lvl): the whole
// game run on the sample disc with the manual clock and the level's own pad script, a
// picture taken a fixed number of frames after each view it shows begins, compared with a
// golden one within a tolerance (scripts/remake-goldens.sh remakes them on purpose): the
// quay under the path camera's held end, with the hero in the mirror and the banner in the
// wind, the view through the hero's own eyes, the drum rolled under the camera that follows
// it, and the boat on the harbour's water under the orbit camera, the sky's reflection on
// the water. Checks that survive a change of art: the camera is in the mode the view is
// for, the hero's blue shows in the mirror's glass, the banner's cloth moves between two
// pictures of the held view, nothing of the hero's own body fills the view through his
// eyes, the water's surface lies under the boat in its picture, and the water is lit by its
// reflection map: the same run with the harbour's reflection turned off shows the boat's
// view with the quay unchanged and the water darker.
#include "actors/WaterActorBase.h"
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

#include <cstdlib>
#include <string>

namespace {

const int kGalleryDrawnRows = 448;
// The rows of the boat's picture above the horizon (the quay and the sky), and from which
// on it shows only the harbour's water (and the subtitle).
const int kGalleryQuayLastRow = 90;
const int kGalleryWaterFirstRow = 220;
// Longer than the pad script takes to reach the boat's crossing; the run ends after the
// last picture.
const int kGalleryFrameLimit = 700;

enum EGallerySight {
  eGalleryQuay,
  eGalleryQuayLater,
  eGalleryEyes,
  eGalleryDrum,
  eGalleryBoat,
  eGallerySightCount
};
// Each view: its golden (none for the second picture of the quay, which is only compared
// with the first), whether its mode is a cinematic one, the mode, and how far into it its
// picture is taken (the path camera's sweep takes four seconds before it holds its end).
struct SGallerySight {
  const char* szName;
  bool bGolden;
  bool bCinematic;
  int nMode;
  int nDelay;
};
const SGallerySight kGallerySights[eGallerySightCount] = {
    {"gallery-mirror-and-banner", true, true, eCinematicMode_Path, 150},
    {"gallery-quay-later", false, true, eCinematicMode_Path, 12},
    {"gallery-first-person", true, false, eViewMode_FirstPerson, 20},
    {"gallery-drum", true, false, eViewMode_Controlled, 20},
    {"gallery-boat-on-water", true, false, eViewMode_Vehicle, 45},
};

int galleryMode(const CGameView& view, const SGallerySight& sight) {
  return sight.bCinematic ? view.m_nCinematicMode : view.m_eViewMode;
}

struct SGalleryFrames {
  int nToggles = 0;
  int eSight = eGalleryQuay;
  int nCaptureFrame = 0;
  SGXPicture aoPictures[eGallerySightCount];
  int anModes[eGallerySightCount] = {};
  CVisibilityCamera aoCameras[eGallerySightCount];
  CVector vBoat;
  CVector vBanner;
  bool bBanner = false;
  // The harbour drawn without its reflection pass from the boat's view on.
  bool bUnreflected = false;
  std::string oLog;
};
SGalleryFrames* s_poGalleryFrames = nullptr;

void captureGalleryFrames() {
  SGalleryFrames& frames = *s_poGalleryFrames;
  const int frame = ++frames.nToggles;
  if (frame == 1) levelPicturesStartClock();
  if (frames.eSight >= eGallerySightCount) return;
  const int sight = frames.eSight;
  const SGallerySight& wanted = kGallerySights[sight];
  CGameView& view = *gGameViewList[0];
  if (frames.nCaptureFrame == 0) {
    if (galleryMode(view, wanted) != wanted.nMode) return;
    frames.nCaptureFrame = frame + wanted.nDelay;
    if (sight == eGalleryBoat && frames.bUnreflected) {
      if (CWaterActorBase* harbour = dynamic_cast<CWaterActorBase*>(gGameBase->findActorByName("Harbour")))
        harbour->m_nIsReflective = 0;
    }
    frames.oLog += std::string(wanted.szName) + " begins at frame " + std::to_string(frame) + "\n";
  }
  if (frame == frames.nCaptureFrame - 1) GXHostSetDrawing(true);
  if (frame == frames.nCaptureFrame) {
    frames.anModes[sight] = galleryMode(view, wanted);
    levelPicturesKeepCamera(view, frames.aoCameras[sight]);
    if (sight == eGalleryBoat) {
      if (CActor* boat = gGameBase->findActorByName("Boat")) frames.vBoat = boat->getWorldPosition();
    }
    if (sight == eGalleryQuay) {
      if (CActor* banner = gGameBase->findActorByName("Banner")) frames.vBanner = banner->getWorldPosition();
      frames.bBanner = gGameBase->findActorByName("Banner") != nullptr;
    }
  }
  if (frame != frames.nCaptureFrame + 1) return;
  frames.aoPictures[sight] = levelPicturesLastPicture(kGalleryDrawnRows);
  GXHostSetDrawing(false);
  frames.nCaptureFrame = 0;
  frames.eSight = sight + 1;
  if (frames.eSight == eGallerySightCount) gQuitFlag = 1;
}

// Where the camera of a picture saw a point of the world, in the picture's pixels; false
// when it lies behind the camera or off the picture.
bool galleryPixelOf(const SGXPicture& picture, const CVisibilityCamera& camera, const CVector& at, int* x, int* y) {
  const float point[3] = {at.x, at.y, at.z};
  float screen[2];
  if (camera.worldToScreen(screen, point) < 0) return false;
  *x = static_cast<int>(screen[0] * picture.nWidth / (camera.m_afWindow[2] - camera.m_afWindow[0]));
  *y = static_cast<int>(screen[1] * picture.nHeight / (camera.m_afWindow[3] - camera.m_afWindow[1]));
  return *x >= 0 && *y >= 0 && *x < picture.nWidth && *y < picture.nHeight;
}

const uint8_t* galleryPixel(const SGXPicture& picture, int x, int y) {
  return &picture.oRgb[(static_cast<size_t>(y) * picture.nWidth + x) * 3];
}

// The pixels of a square around (x, y), inside the picture, that pass the test.
template <typename Test>
int galleryCountAround(const SGXPicture& picture, int x, int y, int half, Test test) {
  int count = 0;
  for (int row = y - half; row <= y + half; ++row)
    for (int column = x - half; column <= x + half; ++column)
      if (row >= 0 && column >= 0 && row < picture.nHeight && column < picture.nWidth)
        count += test(column, row) ? 1 : 0;
  return count;
}

// The hero's clothes: strongly blue, as his model paints them and the mirror gives them back.
bool galleryHeroBlue(const uint8_t* rgb) { return rgb[2] > 150 && rgb[2] > rgb[0] + 60; }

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

TEST_F(GalleryViewsPictureTest, TheHeroSeesHimselfInTheMirrorThroughHisEyesRollsTheDrumAndTakesTheBoat) {
  OSHostSetOption("frames", std::to_string(kGalleryFrameLimit).c_str());
  CMini3D::toggleCallback = captureGalleryFrames;
  std::string output = runGame();

  ASSERT_EQ(m_oFrames.eSight, eGallerySightCount) << m_oFrames.oLog << output;
  for (int sight = 0; sight < eGallerySightCount; ++sight) {
    const SGallerySight& wanted = kGallerySights[sight];
    const SGXPicture& seen = m_oFrames.aoPictures[sight];
    EXPECT_EQ(m_oFrames.anModes[sight], wanted.nMode) << wanted.szName;
    ASSERT_EQ(seen.nWidth, 640) << wanted.szName;
    ASSERT_EQ(seen.nHeight, kGalleryDrawnRows) << wanted.szName;
    if (wanted.bGolden) expectGoldenPictureWithin(seen, "tests/game/flow/golden", wanted.szName, 0.99, 8);
  }

  // The mirror's glass, seen from the quay, gives the hero back: his blue lies around the
  // middle of the pane.
  const SGXPicture& quay = m_oFrames.aoPictures[eGalleryQuay];
  const CVisibilityCamera& quayCamera = m_oFrames.aoCameras[eGalleryQuay];
  int x = 0, y = 0;
  ASSERT_TRUE(galleryPixelOf(quay, quayCamera, CVector(5.0f, 3.5f, -10.0f), &x, &y)) << "the mirror is in view";
  EXPECT_GT(galleryCountAround(quay, x, y, 60, [&](int c, int r) { return galleryHeroBlue(galleryPixel(quay, c, r)); }),
            100)
      << "the hero's blue in the mirror around " << x << "," << y;

  // The banner's cloth moves in the wind while the camera holds still: its pixels change
  // between two pictures of the same view.
  const SGXPicture& later = m_oFrames.aoPictures[eGalleryQuayLater];
  ASSERT_TRUE(m_oFrames.bBanner);
  ASSERT_TRUE(galleryPixelOf(quay, quayCamera, m_oFrames.vBanner + CVector(0.0f, 4.0f, 0.0f), &x, &y))
      << "the banner is in view";
  EXPECT_GT(galleryCountAround(quay, x, y, 40,
                               [&](int c, int r) {
                                 const uint8_t* a = galleryPixel(quay, c, r);
                                 const uint8_t* b = galleryPixel(later, c, r);
                                 return std::abs(a[0] - b[0]) + std::abs(a[1] - b[1]) + std::abs(a[2] - b[2]) > 24;
                               }),
            20)
      << "the banner's cloth around " << x << "," << y;

  // Through his eyes nothing of his own blue fills the lower middle of the view, where his
  // back stood while the camera sat inside him.
  const SGXPicture& eyes = m_oFrames.aoPictures[eGalleryEyes];
  EXPECT_LT(galleryCountAround(eyes, 320, 330, 80,
                               [&](int c, int r) { return galleryHeroBlue(galleryPixel(eyes, c, r)); }),
            200);

  // The water's surface just beside the boat's hull shows where the camera sees it: the
  // harbour's blue-grey, bluer than it is red.
  const SGXPicture& boat = m_oFrames.aoPictures[eGalleryBoat];
  if (galleryPixelOf(boat, m_oFrames.aoCameras[eGalleryBoat], m_oFrames.vBoat + CVector(5.0f, 1.8f, 0.0f), &x, &y)) {
    const uint8_t* at = galleryPixel(boat, x, y);
    EXPECT_GT(at[2], at[0]) << "the water beside the boat at " << x << "," << y;
  }
}

// The same run with the harbour's reflection pass turned off as the boat's view begins:
// the boat's picture is the golden one but for the water, which the reflected sky no
// longer brightens.
TEST_F(GalleryViewsPictureTest, TheHarboursWaterShowsTheReflectedSky) {
  OSHostSetOption("frames", std::to_string(kGalleryFrameLimit).c_str());
  m_oFrames.bUnreflected = true;
  CMini3D::toggleCallback = captureGalleryFrames;
  std::string output = runGame();
  ASSERT_EQ(m_oFrames.eSight, eGallerySightCount) << m_oFrames.oLog << output;

  const SGXPicture& plain = m_oFrames.aoPictures[eGalleryBoat];
  SGXPicture lit;
  std::string error;
  const std::string path = std::string(GAME_SOURCE_DIR) + "/tests/game/flow/golden/gallery-boat-on-water.png";
  ASSERT_TRUE(GXHostReadPng(path.c_str(), lit, error)) << error;
  ASSERT_EQ(lit.nWidth, plain.nWidth);
  ASSERT_EQ(lit.nHeight, plain.nHeight);
  // The quay and the sky above the horizon stay as they were; below it the water only
  // gains light, a good part of it by more than rounding.
  long quayChanged = 0, quayPixels = 0, brighter = 0, darker = 0, waterPixels = 0, added = 0;
  for (int row = 0; row < kGalleryDrawnRows; ++row) {
    for (int column = 0; column < plain.nWidth; ++column) {
      const uint8_t* a = galleryPixel(lit, column, row);
      const uint8_t* b = galleryPixel(plain, column, row);
      const int gain = (a[0] + a[1] + a[2]) - (b[0] + b[1] + b[2]);
      if (row < kGalleryQuayLastRow) {
        quayChanged += std::abs(gain) > 24 ? 1 : 0;
        ++quayPixels;
      } else if (row >= kGalleryWaterFirstRow) {
        brighter += gain > 12 ? 1 : 0;
        darker += gain < -24 ? 1 : 0;
        added += gain;
        ++waterPixels;
      }
    }
  }
  EXPECT_LT(quayChanged, quayPixels / 100) << "pixels of the quay and sky the reflection changes";
  EXPECT_GT(brighter, waterPixels / 5) << "water pixels the reflection brightens";
  EXPECT_LT(darker, waterPixels / 100) << "water pixels darker with the reflection";
  EXPECT_GT(added / waterPixels, 12) << "the reflection's mean gain over the water, summed over the channels";

}

}  // namespace
