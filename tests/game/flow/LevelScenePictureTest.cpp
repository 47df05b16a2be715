// What a player sees at moments of the levels' runs where a badly set scene shows first, each level
// played as its check plays it (runLevelAsItsCheck: the frame numbers are those of the frames
// the game's program writes with --shots): the picture of a fixed frame compared with a
// golden one within a tolerance (scripts/remake-goldens.sh remakes them on purpose,
// after a person has looked at them, by the name of the level's pad script). A level is
// played once, to its last picture's frame, and its earlier pictures are taken on the way. The reactor's fight with the fighters' feet in view over
// the low south wall; the gallery of views as the hero walks off from under the quay's held
// camera and its last three messages one above the other; the summit's robot and the hero
// with the alarm's row under the story's; the gallery of mechanisms' deflective pane of glass
// beside the hero as the challenge begins, and its challenge screen, which pauses the game,
// opened with no message held over it, and the gallery paused over its first message, the
// pause list, the mission details with the gallery's own objective and the upgrade overview's
// icons each standing on opaque panels over it; the disc hall's boss seen beyond the hero's guard, the camera
// looking over the low south wall behind him, and her last counter fought mid-picture out
// on the court with "Counter her!" high above it; the laser works' fight in the open, the boss at
// the hero's side and neither hiding the other; the submarine pens' jet-boot boss and the hero
// facing him, both in view, the camera looking over the quay's low south wall, and the hero
// knocked down towards the camera still whole in the picture; the arena's
// word of the townsman below the first wave's end, each readable, and a wave's end said high in
// the sky, clear of the fighters and of the hits counter; the harbour's boat in
// the middle of its ride across, in the picture of the camera that watches it, the mist over
// the water and the mirror on the quay (a run that registers the boat and the drum, the mist
// and the mirror, which the game does not); the glass yard's hero while the
// yard's own camera pages take over from the standard ones, and the broken pane's pieces
// still hanging in its frame around him, faint glass, not an opaque speckled box. Each picture where he is not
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

// One picture of a run: its frame, its golden, whether the hero shows (the invisibility he
// collects in the gallery of mechanisms hides him until the challenge's start; the flying
// camera the player drives at the gallery of views' end looks over the boat he stands in).
struct SScenePicture {
  int nFrame;
  const char* szGolden;
  bool bHeroSeen;
};
const int kMaxRunPictures = 3;

// Each run: its level and pad script, the classes the run registers beside the game's (null:
// none), and its pictures in the order of their frames (more than two frames apart).
struct SLevelSceneRun {
  const char* szLevel;
  const char* szPad;
  void (*pfnRegister)();
  SScenePicture aoPictures[kMaxRunPictures];
};

const SLevelSceneRun kLevelSceneRuns[] = {
    {"Level6.lvl", "reactor.pad", nullptr,
     {{60, "reactor-title-above-the-fighters", true}, {447, "reactor-fight-over-the-south-wall", true}}},
    {"Level4.lvl", "gallery_views.pad", nullptr,
     {{295, "gallery-walks-off-the-held-camera", true}, {491, "gallery-last-messages", false}}},
    {"Level9Boss.lvl", "summit.pad", nullptr, {{126, "summit-robot-and-alarm", true}}},
    {"Level8.lvl", "disc_hall.pad", nullptr,
     {{461, "disc-hall-boss-beyond-the-guard", true},
      {3217, "disc-hall-doubles-on-the-wall-above-the-message", true},
      {3501, "disc-hall-counter-mid-picture", true}}},
    {"Level9.lvl", "laser_works.pad", nullptr, {{450, "laser-works-fight-in-the-open", true}}},
    {"Level7.lvl", "submarine_pens.pad", nullptr,
     {{900, "pens-boss-and-hero-over-the-south-wall", true}, {1450, "pens-hero-knocked-down-in-view", true}}},
    {"Level3.lvl", "gallery_mechanisms.pad", nullptr,
     {{585, "mechanisms-challenge-screen-opens-clean", false},
      {680, "mechanisms-glass-pane-as-the-challenge-begins", true}}},
    {"Level3.lvl", "gallery_mechanisms_paused.pad", nullptr,
     {{62, "mechanisms-paused-over-the-message", true},
      {100, "mechanisms-paused-mission-details", false},
      {195, "mechanisms-paused-upgrade-overview", false}}},
    {"Level2.lvl", "arena.pad", nullptr,
     {{430, "arena-townsman-above-the-first-wave", true}, {1818, "arena-wave-message-above-the-fight", true}}},
    {"Harbour.lvl", "harbour.pad", registerHarbourClasses, {{320, "harbour-boat-ridden-across", true}}},
    {"GlassYard.lvl", "glass_yard.pad", nullptr,
     {{30, "glass-yard-hero-as-its-own-pages-take-over", true}, {70, "glass-yard-shards-hang-in-the-frame", true}}},
    {"TraversalYard.lvl", "traversal_yard.pad", nullptr,
     {{216, "traversal-yard-rail-slide-seen-from-beside", true},
      {306, "traversal-yard-zip-ride-seen-from-beside", true}}},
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

class LevelScenePictureTest : public CGameRunTest, public ::testing::WithParamInterface<SLevelSceneRun> {
 protected:
  void TearDown() override {
    GXHostSetDrawing(false);
    levelFrameCapture() = nullptr;
    CGameRunTest::TearDown();
  }
  // One capture a picture, each handing the run on to the next.
  SLevelFrameCapture m_aoFrames[kMaxRunPictures];
};

TEST_P(LevelScenePictureTest, EachSceneReadsAsItsGoldenPicture) {
  const SLevelSceneRun& run = GetParam();
  int count = 0;
  for (; count < kMaxRunPictures && run.aoPictures[count].szGolden != nullptr; ++count) {
    m_aoFrames[count].nFrame = run.aoPictures[count].nFrame;
    m_aoFrames[count].nDrawnRows = kSceneDrawnRows;
    if (count > 0) m_aoFrames[count - 1].poNext = &m_aoFrames[count];
  }
  ASSERT_GT(count, 0);
  levelFrameCapture() = &m_aoFrames[0];
  CMini3D::toggleCallback = captureLevelFrame;
  std::string output =
      runLevelAsItsCheck(run.szLevel, run.szPad, run.aoPictures[count - 1].nFrame + 10, run.pfnRegister);

  for (int i = 0; i < count; ++i) {
    const SScenePicture& scene = run.aoPictures[i];
    const SGXPicture& seen = m_aoFrames[i].oPicture;
    if (!m_aoFrames[i].bTaken) {
      ADD_FAILURE() << scene.szGolden << ": the run ended before frame " << scene.nFrame << "\n" << output;
      continue;
    }
    EXPECT_EQ(seen.nWidth, 640) << scene.szGolden;
    EXPECT_EQ(seen.nHeight, kSceneDrawnRows) << scene.szGolden;
    if (scene.bHeroSeen) {
      EXPECT_GT(sceneHeroBluePixels(seen), kSceneHeroBluePixels) << scene.szGolden << ": the hero in view";
    }
    expectGoldenPictureWithin(seen, "tests/game/flow/golden", scene.szGolden, 0.99, 8);
  }
}

INSTANTIATE_TEST_SUITE_P(Levels, LevelScenePictureTest, ::testing::ValuesIn(kLevelSceneRuns),
                         [](const ::testing::TestParamInfo<SLevelSceneRun>& info) {
                           const std::string pad = info.param.szPad;
                           return pad.substr(0, pad.find('.'));
                         });

}  // namespace
