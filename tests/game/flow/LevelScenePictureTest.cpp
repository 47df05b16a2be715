// What a player sees at moments of the levels' runs where a badly set scene shows first, each level
// played as its check plays it (runLevelAsItsCheck: the frame numbers are those of the frames
// the game's program writes with --shots): the picture of a fixed frame compared with a
// golden one within a tolerance (scripts/remake-goldens.sh remakes them on purpose,
// after a person has looked at them). The reactor's fight with the fighters' feet in view over
// the low south wall; the gallery of views as the hero walks off from under the quay's held
// camera and its last three messages one above the other; the summit's robot and the hero
// with the alarm's row under the story's; the gallery of mechanisms' deflective pane of glass
// beside the hero as the challenge begins, and its challenge screen, which pauses the game,
// opened with no message held over it; the disc hall's boss seen beyond the hero's guard, the camera
// looking over the low south wall behind him, and her last counter fought mid-picture at the
// north wall's foot with "Counter her!" high above it; the laser works' fight in the open, the boss at
// the hero's side and neither hiding the other; the submarine pens' jet-boot boss and the hero
// facing him, both in view, the camera looking over the quay's low south wall, and the hero
// knocked down towards the camera still whole in the picture; the arena's
// word of the townsman below the first wave's end, each readable, and a wave's end said high in
// the sky, clear of the fighters and of the hits counter; the harbour's boat in
// the middle of its ride across, in the picture of the camera that watches it, the mist over
// the water and the mirror on the quay (a run that registers the boat and the drum, the mist
// and the mirror, which the game does not); the glass yard's hero while the
// yard's own camera pages take over from the standard ones. Each picture where he is not
// hidden must also show the hero's blue, so a golden remade by mistake with him out of view
// fails at once.
#include "sdk/gx/GX.h"
#include "sdk/gx/GXHost.h"
#include "sdk/gx/GXPicture.h"
#include "tests/game/flow/GameRunFixture.h"
#include "tests/game/flow/LevelPictures.h"
#include "tests/programs/HarbourClasses.h"
#include "tests/sdk/gx/GoldenPicture.h"

#include <gtest/gtest.h>

#include <string>

namespace {

const int kSceneDrawnRows = 448;

// Each scene: its level and pad script, the frame of its picture, its golden, whether the
// hero shows (the invisibility he collects in the gallery of mechanisms hides him until the
// challenge's start; the flying camera the player drives at the gallery of views'
// end looks over the boat he stands in), and the
// classes the run registers beside the game's (null: none).
struct SLevelScene {
  const char* szLevel;
  const char* szPad;
  int nFrame;
  const char* szGolden;
  bool bHeroSeen;
  void (*pfnRegister)();
};

const SLevelScene kLevelScenes[] = {
    {"Level6.lvl", "reactor.pad", 447, "reactor-fight-over-the-south-wall", true, nullptr},
    {"Level6.lvl", "reactor.pad", 60, "reactor-title-above-the-fighters", true, nullptr},
    {"Level4.lvl", "gallery_views.pad", 295, "gallery-walks-off-the-held-camera", true, nullptr},
    {"Level4.lvl", "gallery_views.pad", 491, "gallery-last-messages", false, nullptr},
    {"Level9Boss.lvl", "summit.pad", 126, "summit-robot-and-alarm", true, nullptr},
    {"Level8.lvl", "disc_hall.pad", 461, "disc-hall-boss-beyond-the-guard", true, nullptr},
    {"Level8.lvl", "disc_hall.pad", 3181, "disc-hall-doubles-on-the-wall-above-the-message", true, nullptr},
    {"Level8.lvl", "disc_hall.pad", 3501, "disc-hall-counter-mid-picture", true, nullptr},
    {"Level9.lvl", "laser_works.pad", 450, "laser-works-fight-in-the-open", true, nullptr},
    {"Level7.lvl", "submarine_pens.pad", 900, "pens-boss-and-hero-over-the-south-wall", true, nullptr},
    {"Level7.lvl", "submarine_pens.pad", 1450, "pens-hero-knocked-down-in-view", true, nullptr},
    {"Level3.lvl", "gallery_mechanisms.pad", 680, "mechanisms-glass-pane-as-the-challenge-begins", true, nullptr},
    {"Level3.lvl", "gallery_mechanisms.pad", 585, "mechanisms-challenge-screen-opens-clean", false, nullptr},
    {"Level2.lvl", "arena.pad", 430, "arena-townsman-above-the-first-wave", true, nullptr},
    {"Level2.lvl", "arena.pad", 1954, "arena-wave-message-above-the-fight", true, nullptr},
    {"Harbour.lvl", "harbour.pad", 320, "harbour-boat-ridden-across", true, registerHarbourClasses},
    {"GlassYard.lvl", "glass_yard.pad", 30, "glass-yard-hero-as-its-own-pages-take-over", true, nullptr},
    {"TraversalYard.lvl", "traversal_yard.pad", 216, "traversal-yard-rail-slide-seen-from-beside", true, nullptr},
    {"TraversalYard.lvl", "traversal_yard.pad", 306, "traversal-yard-zip-ride-seen-from-beside", true, nullptr},
};
// Blue pixels of the hero's clothes where he stands in view.
const int kSceneHeroBluePixels = 2000;

// The hero's clothes: strongly blue, as his model paints them.
int sceneHeroBluePixels(const SGXPicture& picture) {
  int count = 0;
  for (size_t i = 0; i + 2 < picture.oRgb.size(); i += 3) {
    const uint8_t* rgb = &picture.oRgb[i];
    count += rgb[2] > 150 && rgb[2] > rgb[0] + 60 ? 1 : 0;
  }
  return count;
}

class LevelScenePictureTest : public CGameRunTest, public ::testing::WithParamInterface<SLevelScene> {
 protected:
  void SetUp() override {
    CGameRunTest::SetUp();
    m_oFrames.nDrawnRows = kSceneDrawnRows;
    levelFrameCapture() = &m_oFrames;
  }
  void TearDown() override {
    GXHostSetDrawing(false);
    levelFrameCapture() = nullptr;
    CGameRunTest::TearDown();
  }
  SLevelFrameCapture m_oFrames;
};

TEST_P(LevelScenePictureTest, TheSceneReadsAsItsGoldenPicture) {
  const SLevelScene& scene = GetParam();
  m_oFrames.nFrame = scene.nFrame;
  CMini3D::toggleCallback = captureLevelFrame;
  std::string output = runLevelAsItsCheck(scene.szLevel, scene.szPad, scene.nFrame + 10, scene.pfnRegister);

  ASSERT_TRUE(m_oFrames.bTaken) << output;
  const SGXPicture& seen = m_oFrames.oPicture;
  ASSERT_EQ(seen.nWidth, 640);
  ASSERT_EQ(seen.nHeight, kSceneDrawnRows);
  if (scene.bHeroSeen)
    EXPECT_GT(sceneHeroBluePixels(seen), kSceneHeroBluePixels) << scene.szGolden << ": the hero in view";
  expectGoldenPictureWithin(seen, "tests/game/flow/golden", scene.szGolden, 0.99, 8);
}

INSTANTIATE_TEST_SUITE_P(Levels, LevelScenePictureTest, ::testing::ValuesIn(kLevelScenes),
                         [](const ::testing::TestParamInfo<SLevelScene>& info) {
                           std::string name = info.param.szGolden;
                           for (char& c : name)
                             if (c == '-') c = '_';
                           return name;
                         });

}  // namespace
