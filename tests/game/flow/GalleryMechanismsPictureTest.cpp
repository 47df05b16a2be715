// What a player sees in the gallery of mechanisms (the level select's third level) as the
// hero collects a power-up: the whole game run on the sample disc with the manual clock, the
// hero walking north over the pickups laid in his path once the level's title has gone, and
// the picture taken a fixed number of frames after the last of them, the invisibility
// pickup, is collected, when the HUD names it. The picture is compared with a golden one
// within a tolerance (scripts/remake-goldens.sh remakes it on purpose), and checked in a way
// that survives a change of art: the HUD's words are drawn where the frame before the pickup
// had none.
#include "framework/GameBase.h"
#include "game/props/Pickup.h"
#include "sdk/gx/GX.h"
#include "sdk/gx/GXHost.h"
#include "sdk/gx/GXPicture.h"
#include "sdk/pad/PADHost.h"
#include "tests/game/flow/GameRunFixture.h"
#include "tests/game/flow/LevelPictures.h"
#include "tests/sdk/gx/GoldenPicture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

// The rows a frame draws; a larger display copy another test left is cut to them.
const int kMechanismsDrawnRows = 448;
// How far after the collection the picture is taken: the power-up's name fully shown.
const int kMechanismsPowerUpFrames = 15;
// Longer than the walk to the pickup takes; the run ends after the picture.
const int kMechanismsFrameLimit = 500;

struct SMechanismsFrames {
  int nToggles = 0;
  int nCaptureFrame = 0;  // 0 until the pickup is collected
  int nDrawnFrom = 0;     // 0 until the hero sets off towards the pickup
  bool bDone = false;
  SGXPicture oBefore;  // the frame drawn as the pickup was collected
  SGXPicture oPicture;
  std::string oLog;
};
SMechanismsFrames* s_poMechanismsFrames = nullptr;

const CPickup* mechanismsPowerUp() { return dynamic_cast<const CPickup*>(gGameBase->findActorByName("Invisible")); }

bool mechanismsPowerUpCollected() {
  const CPickup* pickup = mechanismsPowerUp();
  return pickup != nullptr && pickup->m_bCollected;
}

// Drawing every frame of the level's title was most of the run's time: only the frames
// from the one the hero sets off towards the pickup are drawn. (Its homing in can be as
// short as a frame, too short to draw the frame before it is collected.)
const int kMechanismsWalkFrame = 150;

void captureMechanismsFrames() {
  SMechanismsFrames& frames = *s_poMechanismsFrames;
  const int frame = ++frames.nToggles;
  if (frame == 1) {
    levelPicturesStartClock();
    char error[128] = {};
    const std::string pad = "rest *" + std::to_string(kMechanismsWalkFrame) + "\nstick=0,1 *60\nrest *300\n";
    if (!PADHostParseScript(pad.c_str(), error, sizeof error))
      frames.oLog += std::string("pad: ") + error + "\n";
  }
  if (frames.bDone) return;
  if (frames.nCaptureFrame == 0) {
    // Every frame from here on is drawn: the one before the pickup is compared with the picture.
    if (frames.nDrawnFrom == 0 && frame >= kMechanismsWalkFrame) {
      frames.nDrawnFrom = frame;
      GXHostSetDrawing(true);
    }
    if (!mechanismsPowerUpCollected()) return;
    frames.oBefore = levelPicturesLastPicture(kMechanismsDrawnRows);
    frames.nCaptureFrame = frame + kMechanismsPowerUpFrames;
    frames.oLog += "drawn from frame " + std::to_string(frames.nDrawnFrom) +
                   " and is collected at frame " + std::to_string(frame) + "\n";
    return;
  }
  if (frame != frames.nCaptureFrame + 1) return;
  frames.oPicture = levelPicturesLastPicture(kMechanismsDrawnRows);
  GXHostSetDrawing(false);
  frames.bDone = true;
  gQuitFlag = 1;
}

// How many pixels of the rows differ between the two pictures by more than a few levels.
int mechanismsChangedPixels(const SGXPicture& a, const SGXPicture& b, int firstRow, int lastRow) {
  int changed = 0;
  for (int y = firstRow; y <= lastRow && y < a.nHeight && y < b.nHeight; ++y)
    for (int x = 0; x < a.nWidth && x < b.nWidth; ++x) {
      const size_t at = (static_cast<size_t>(y) * a.nWidth + x) * 3;
      int d = 0;
      for (int c = 0; c < 3; ++c) d += std::abs(int(a.oRgb[at + c]) - int(b.oRgb[at + c]));
      if (d > 60) ++changed;
    }
  return changed;
}

class GalleryMechanismsPictureTest : public CGameRunTest {
 protected:
  void SetUp() override {
    CGameRunTest::SetUp();
    s_poMechanismsFrames = &m_oFrames;
    OSHostUseManualClock(0);
    OSHostSetOption("level", "Level3.lvl");
  }
  void TearDown() override {
    GXHostSetDrawing(false);
    OSHostSetOption("level", nullptr);
    s_poMechanismsFrames = nullptr;
    CGameRunTest::TearDown();
  }
  SMechanismsFrames m_oFrames;
};

TEST_F(GalleryMechanismsPictureTest, TheHudNamesThePowerUpTheHeroCollects) {
  OSHostSetOption("frames", std::to_string(kMechanismsFrameLimit).c_str());
  CMini3D::toggleCallback = captureMechanismsFrames;
  std::string output = runGame();

  ASSERT_TRUE(m_oFrames.bDone) << m_oFrames.oLog << output;
  const SGXPicture& seen = m_oFrames.oPicture;
  ASSERT_EQ(seen.nWidth, 640);
  ASSERT_EQ(seen.nHeight, kMechanismsDrawnRows);
  // The frame before the pickup was collected was drawn, not left from an earlier run.
  ASSERT_LT(m_oFrames.nDrawnFrom, m_oFrames.nCaptureFrame - kMechanismsPowerUpFrames - 1) << m_oFrames.oLog;
  expectGoldenPictureWithin(seen, "tests/game/flow/golden", "gallery-power-up", 0.99, 8);
  // The name is drawn over the top of the screen, above the hero: the rows the HUD's words
  // take change from the frame before, where only the hero's few steps move the rest.
  EXPECT_GT(mechanismsChangedPixels(m_oFrames.oBefore, seen, 0, kMechanismsDrawnRows / 2), 200) << m_oFrames.oLog;
}

}  // namespace
