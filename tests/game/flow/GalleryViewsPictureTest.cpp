// What a player sees in the gallery of views (the level select's Level4.lvl) and on its quay
// in the harbour (Harbour.lvl, whose drum and boat, mist and mirror only a run that registers
// them can place): the whole game run on the sample disc with the manual clock and the
// level's own pad script, a picture taken a fixed number of frames after each view it shows
// begins, compared with a golden one within a tolerance (scripts/remake-goldens.sh remakes
// them on purpose): the quay under the path camera's held end, with the banner in the wind,
// the view through the hero's own eyes over the harbour's water with the sky's reflection on
// it, the harbour's quay with the hero in the mirror, the drum rolled under the camera that
// follows it, and the boat half across under the camera that watches its ride (its golden is
// among the scene pictures). Checks that survive a change of art: the camera is in the mode
// the view is for, the banner's cloth moves between two pictures of the held view, nothing of
// the hero's own body fills the view through his eyes, the hero's blue shows in the mirror's
// glass, the boat stays in the picture every frame it is ridden and the water's surface lies
// beside it, and the water is lit by its reflection map: the same run with the harbour's
// reflection turned off shows the view through his eyes with what stands above the water
// unchanged and the water darker.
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
#include "tests/programs/HarbourClasses.h"
#include "tests/sdk/gx/GoldenPicture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

const int kGalleryDrawnRows = 448;
// Rectangles of the view through the hero's eyes (first row, end row, first column, end
// column): the harbour's near water below the message, and what the water's reflection must
// leave alone: the landing's top and the sky.
struct SGalleryRect {
  int nRow0, nRow1, nColumn0, nColumn1;
};
const SGalleryRect kGalleryNearWater = {380, 448, 170, 630};
const SGalleryRect kGalleryUnreflected[] = {{278, 300, 175, 465}, {60, 220, 0, 620}};
// Longer than each pad script takes to its last picture; the run ends after it.
const int kGalleryFrameLimit = 520;

enum EGallerySight {
  eGalleryQuay,
  eGalleryQuayLater,
  eGalleryEyes,
  eGalleryMirror,
  eGalleryDrum,
  eGalleryBoat,
  eGallerySightCount
};
// Each view: its golden (none for the second picture of the quay, which is only compared
// with the first, nor for the boat's, whose golden the scene pictures keep), whether its mode is a cinematic one, the mode, and how far into it its
// picture is taken (the path camera's sweep takes four seconds before it holds its end).
struct SGallerySight {
  const char* szName;
  bool bGolden;
  bool bCinematic;
  int nMode;
  int nDelay;
};
const SGallerySight kGallerySights[eGallerySightCount] = {
    {"gallery-quay-and-banner", true, true, eCinematicMode_Path, 150},
    {"gallery-quay-later", false, true, eCinematicMode_Path, 12},
    {"gallery-first-person", true, false, eViewMode_FirstPerson, 20},
    {"harbour-mirror", true, false, eViewMode_Standard, 60},
    {"harbour-drum", true, false, eViewMode_Controlled, 20},
    {"harbour-boat-ridden-across", false, false, eViewMode_Vehicle, 155},
};
// The views of each level: the gallery's from its quay to its first person, the harbour's
// its mirror, the drum and the boat.
struct SGalleryRun {
  const char* szLevel;
  const char* szPad;
  int eFirst;
  int eEnd;
  void (*pfnRegister)();
};
const SGalleryRun kGalleryRun = {"Level4.lvl", "gallery_views.pad", eGalleryQuay, eGalleryMirror, nullptr};
const SGalleryRun kHarbourRun = {"Harbour.lvl", "harbour.pad", eGalleryMirror, eGallerySightCount,
                                 registerHarbourClasses};

int galleryMode(const CGameView& view, const SGallerySight& sight) {
  return sight.bCinematic ? view.m_nCinematicMode : view.m_eViewMode;
}

struct SGalleryFrames {
  int nToggles = 0;
  int eSight = eGalleryQuay;
  int eEnd = eGallerySightCount;
  // The frames the boat was ridden, and those of them whose picture did not have it in view.
  int nRidden = 0;
  int nRiddenOutOfView = 0;
  int nCaptureFrame = 0;
  SGXPicture aoPictures[eGallerySightCount];
  int anModes[eGallerySightCount] = {};
  CVisibilityCamera aoCameras[eGallerySightCount];
  CVector vBoat;
  CVector vBanner;
  bool bBanner = false;
  // The harbour drawn without its reflection pass from the view through his eyes on.
  bool bUnreflected = false;
  std::string oLog;
};
SGalleryFrames* s_poGalleryFrames = nullptr;

bool galleryPixelOf(const SGXPicture& picture, const CVisibilityCamera& camera, const CVector& at, int* x, int* y);

// While its player rides the boat, the middle of its hull must lie in the picture the frame
// drew.
void noteBoatInView(SGalleryFrames& frames, const CGameView& view) {
  const CActor* boat = dynamic_cast<CActor*>(gGameBase->findActorByName("Boat"));
  if (!boat || boat->getLocalPlayerIndex() < 0) return;
  CVisibilityCamera camera;
  levelPicturesKeepCamera(view, camera);
  SGXPicture frame;
  frame.nWidth = 640;
  frame.nHeight = kGalleryDrawnRows;
  int x = 0, y = 0;
  ++frames.nRidden;
  if (!galleryPixelOf(frame, camera, boat->getBoundsCenter(), &x, &y)) ++frames.nRiddenOutOfView;
}

void captureGalleryFrames() {
  SGalleryFrames& frames = *s_poGalleryFrames;
  const int frame = ++frames.nToggles;
  if (frame == 1) levelPicturesStartClock();
  if (frames.eSight >= frames.eEnd) return;
  const int sight = frames.eSight;
  const SGallerySight& wanted = kGallerySights[sight];
  CGameView& view = *gGameViewList[0];
  noteBoatInView(frames, view);
  if (frames.nCaptureFrame == 0) {
    if (galleryMode(view, wanted) != wanted.nMode) return;
    frames.nCaptureFrame = frame + wanted.nDelay;
    if (sight == eGalleryEyes && frames.bUnreflected) {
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
  if (frames.eSight == frames.eEnd) gQuitFlag = 1;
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
  }
  // Plays the level of the run to its last picture; false when the run ended before it.
  std::string play(const SGalleryRun& run) {
    OSHostSetOption("level", run.szLevel);
    m_oPad = std::string(GAME_BINARY_DIR) + "/disc/automation/" + run.szPad;
    OSHostSetOption("padscript", m_oPad.c_str());
    OSHostSetOption("frames", std::to_string(kGalleryFrameLimit).c_str());
    m_oFrames.eSight = run.eFirst;
    m_oFrames.eEnd = run.eEnd;
    CMini3D::toggleCallback = captureGalleryFrames;
    return runGame(run.pfnRegister);
  }
  // Each picture of the run in its view's mode, and those with goldens like them.
  void expectEachSight(const SGalleryRun& run) {
    for (int sight = run.eFirst; sight < run.eEnd; ++sight) {
      const SGallerySight& wanted = kGallerySights[sight];
      const SGXPicture& seen = m_oFrames.aoPictures[sight];
      EXPECT_EQ(m_oFrames.anModes[sight], wanted.nMode) << wanted.szName;
      ASSERT_EQ(seen.nWidth, 640) << wanted.szName;
      ASSERT_EQ(seen.nHeight, kGalleryDrawnRows) << wanted.szName;
      if (wanted.bGolden) expectGoldenPictureWithin(seen, "tests/game/flow/golden", wanted.szName, 0.99, 8);
    }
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

TEST_F(GalleryViewsPictureTest, TheBannerMovesInTheWindAndTheHeroLooksThroughHisEyes) {
  std::string output = play(kGalleryRun);
  ASSERT_EQ(m_oFrames.eSight, kGalleryRun.eEnd) << m_oFrames.oLog << output;
  expectEachSight(kGalleryRun);

  const SGXPicture& quay = m_oFrames.aoPictures[eGalleryQuay];
  const CVisibilityCamera& quayCamera = m_oFrames.aoCameras[eGalleryQuay];
  int x = 0, y = 0;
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
}

TEST_F(GalleryViewsPictureTest, TheHeroSeesHimselfInTheMirrorRollsTheDrumAndRidesTheBoatInView) {
  std::string output = play(kHarbourRun);
  ASSERT_EQ(m_oFrames.eSight, kHarbourRun.eEnd) << m_oFrames.oLog << output;
  expectEachSight(kHarbourRun);

  // The mirror's glass, seen from the quay, gives the hero back: his blue lies around the
  // middle of the pane, which only the camera standing before it draws into the glass.
  const SGXPicture& quay = m_oFrames.aoPictures[eGalleryMirror];
  int x = 0, y = 0;
  ASSERT_TRUE(galleryPixelOf(quay, m_oFrames.aoCameras[eGalleryMirror], CVector(7.0f, 3.5f, -4.0f), &x, &y))
      << "the mirror is in view";
  EXPECT_GT(galleryCountAround(quay, x, y, 60, [&](int c, int r) { return galleryHeroBlue(galleryPixel(quay, c, r)); }),
            100)
      << "the hero's blue in the mirror around " << x << "," << y;
  // The boat is in the picture every frame its player rides it, up to its picture.
  EXPECT_GT(m_oFrames.nRidden, 20) << m_oFrames.oLog;
  EXPECT_EQ(m_oFrames.nRiddenOutOfView, 0) << "of " << m_oFrames.nRidden << " frames ridden";

  // The boat's picture is taken on its way across.
  const SGXPicture& boat = m_oFrames.aoPictures[eGalleryBoat];
  EXPECT_GT(m_oFrames.vBoat.z, 11.0f) << m_oFrames.oLog;

  // The water's surface just beside the boat's hull shows where the camera sees it: the
  // harbour's blue-grey, bluer than it is red.
  if (galleryPixelOf(boat, m_oFrames.aoCameras[eGalleryBoat], m_oFrames.vBoat + CVector(5.0f, 1.8f, 0.0f), &x, &y)) {
    const uint8_t* at = galleryPixel(boat, x, y);
    EXPECT_GT(at[2], at[0]) << "the water beside the boat at " << x << "," << y;
  }
}

// The same run with the harbour's reflection pass turned off as the view through his eyes
// begins: its picture is the golden one but for the water, which the reflected sky no
// longer brightens.
TEST_F(GalleryViewsPictureTest, TheHarboursWaterShowsTheReflectedSky) {
  m_oFrames.bUnreflected = true;
  std::string output = play(kGalleryRun);
  ASSERT_EQ(m_oFrames.eSight, kGalleryRun.eEnd) << m_oFrames.oLog << output;

  const SGXPicture& plain = m_oFrames.aoPictures[eGalleryEyes];
  SGXPicture lit;
  std::string error;
  const std::string path = std::string(GAME_SOURCE_DIR) + "/tests/game/flow/golden/gallery-first-person.png";
  ASSERT_TRUE(GXHostReadPng(path.c_str(), lit, error)) << error;
  ASSERT_EQ(lit.nWidth, plain.nWidth);
  ASSERT_EQ(lit.nHeight, plain.nHeight);
  // What stands above the water stays as it was; the water only gains light, a good part of
  // it by more than rounding.
  const auto gainAt = [&](int column, int row) {
    const uint8_t* a = galleryPixel(lit, column, row);
    const uint8_t* b = galleryPixel(plain, column, row);
    return (a[0] + a[1] + a[2]) - (b[0] + b[1] + b[2]);
  };
  long aboveChanged = 0, abovePixels = 0, brighter = 0, darker = 0, waterPixels = 0, added = 0;
  for (const SGalleryRect& rect : kGalleryUnreflected) {
    for (int row = rect.nRow0; row < rect.nRow1; ++row) {
      for (int column = rect.nColumn0; column < rect.nColumn1; ++column) {
        aboveChanged += std::abs(gainAt(column, row)) > 24 ? 1 : 0;
        ++abovePixels;
      }
    }
  }
  const SGalleryRect& water = kGalleryNearWater;
  for (int row = water.nRow0; row < water.nRow1; ++row) {
    for (int column = water.nColumn0; column < water.nColumn1; ++column) {
      const int gain = gainAt(column, row);
      brighter += gain > 12 ? 1 : 0;
      darker += gain < -24 ? 1 : 0;
      added += gain;
      ++waterPixels;
    }
  }
  EXPECT_LT(aboveChanged, abovePixels / 100) << "pixels above the water the reflection changes";
  EXPECT_GT(brighter, waterPixels / 5) << "water pixels the reflection brightens";
  EXPECT_LT(darker, waterPixels / 100) << "water pixels darker with the reflection";
  EXPECT_GT(added / waterPixels, 12) << "the reflection's mean gain over the water, summed over the channels";
}

}  // namespace
