// What a player sees of the sample level: the whole game run on the sample disc with the
// manual clock and pictures on, one frame compared with a golden picture within a
// tolerance (scripts/remake-goldens.sh remakes it on purpose), and checks of the picture
// that survive small changes to the level: sky above, textured ground, the crate where
// the camera sees it, the pool's water over its basin. The run's processor trace
// shows the sky, the opaque and the transparent passes drawing in every frame. With the
// real clock, a run that writes its pictures presents its frames without waiting for the
// files.
#include "actors/Prop.h"
#include "framework/GameBase.h"
#include "game/flow/GameView.h"
#include "render/VisibilityCamera.h"
#include "render/Water.h"
#include "sdk/gx/GX.h"
#include "sdk/gx/GXHost.h"
#include "sdk/gx/GXPicture.h"
#include "tests/TestPaths.h"
#include "tests/game/flow/GameRunFixture.h"
#include "tests/game/flow/LevelPictures.h"
#include "tests/sdk/gx/GoldenPicture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// The frame compared, counted in presented frames; the next one is drawn without the water.
// A frame's picture is there at the next toggle: the callback runs before the device
// copies the frame it ends. A level's first five frames are cleared after drawing; the
// third drawn one after them is compared.
const int kSampleGoldenFrame = 8;
const int kSampleDrawnRows = 448;
// The compared frame falls in the opening cinematic: its bars cover this many rows at the
// top and at the bottom.
const int kSampleLetterboxRows = 56;

struct SSampleFrames {
  int nToggles = 0;
  SGXPicture aoPictures[2];  // the golden frame, then the same view without the water
  CVisibilityCamera oCamera;  // the golden frame's camera
  CVector vCrateCentre;
  CVector vPondCentre;
};
SSampleFrames* s_poSampleFrames = nullptr;

void captureSampleFrames() {
  SSampleFrames& frames = *s_poSampleFrames;
  const int frame = ++frames.nToggles;
  if (frame == 1) levelPicturesStartClock();
  // Drawing costs only while pictures are taken: from the frame before the golden one.
  if (frame == kSampleGoldenFrame - 1) GXHostSetDrawing(true);
  if (frame == kSampleGoldenFrame) {
    levelPicturesKeepCamera(*gGameViewList[0], frames.oCamera);
    CActor* crate = gGameBase->findActorByName("CrateB");
    if (crate != nullptr) frames.vCrateCentre = crate->getBoundsCenter();
    CActor* pond = gGameBase->findActorByName("Pond");
    if (pond != nullptr) frames.vPondCentre = pond->getWorldPosition();
    gRenderGlobalWater = 0;
  }
  if (frame == kSampleGoldenFrame + 1 || frame == kSampleGoldenFrame + 2) {
    frames.aoPictures[frame - kSampleGoldenFrame - 1] = levelPicturesLastPicture(kSampleDrawnRows);
    gRenderGlobalWater = 1;
  }
}

struct SRegionStats {
  double afMean[3] = {0, 0, 0};
  double fLumaDeviation = 0;
};

double luma(const SGXPicture& p, int x, int y) {
  const uint8_t* at = &p.oRgb[(static_cast<size_t>(y) * p.nWidth + x) * 3];
  return (at[0] + at[1] + at[2]) / 3.0;
}

SRegionStats regionStats(const SGXPicture& p, int x0, int y0, int x1, int y1) {
  SRegionStats stats;
  double sum = 0, squares = 0;
  int n = 0;
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x) {
      const uint8_t* at = &p.oRgb[(static_cast<size_t>(y) * p.nWidth + x) * 3];
      for (int c = 0; c < 3; ++c) stats.afMean[c] += at[c];
      sum += luma(p, x, y);
      squares += luma(p, x, y) * luma(p, x, y);
      ++n;
    }
  for (double& mean : stats.afMean) mean /= n;
  stats.fLumaDeviation = std::sqrt(squares / n - (sum / n) * (sum / n));
  return stats;
}

class SampleLevelPictureTest : public CGameRunTest {
 protected:
  void SetUp() override {
    CGameRunTest::SetUp();
    s_poSampleFrames = &m_oFrames;
    OSHostUseManualClock(0);
  }
  void TearDown() override {
    GXHostSetDrawing(false);
    GXHostSetTraceFile(nullptr);
    gRenderGlobalWater = 1;
    s_poSampleFrames = nullptr;
    CGameRunTest::TearDown();
  }
  SSampleFrames m_oFrames;
};

TEST_F(SampleLevelPictureTest, TheCourtyardIsSeenFromBehindTheKeeper) {
  const std::string tracePath = std::string(GAME_BINARY_DIR) + "/sample_level_trace.txt";
  GXHostSetTraceFile(tracePath.c_str());
  OSHostSetOption("frames", std::to_string(kSampleGoldenFrame + 3).c_str());
  CMini3D::toggleCallback = captureSampleFrames;

  std::string output = runGame();
  GXHostSetTraceFile(nullptr);

  ASSERT_GE(m_oFrames.nToggles, kSampleGoldenFrame + 2) << output;
  const SGXPicture& seen = m_oFrames.aoPictures[0];
  const SGXPicture& dry = m_oFrames.aoPictures[1];
  ASSERT_EQ(seen.nWidth, 640);
  ASSERT_EQ(seen.nHeight, kSampleDrawnRows);
  ASSERT_EQ(dry.nWidth, seen.nWidth);
  expectGoldenPictureWithin(seen, "tests/game/flow/golden", "sample-level", 0.99, 8);

  // The top rows under the opening cinematic's upper bar are sky: bright, bluer than red.
  const SRegionStats sky = regionStats(seen, 0, kSampleLetterboxRows, seen.nWidth, kSampleLetterboxRows + 16);
  EXPECT_GT(sky.afMean[2], sky.afMean[0] + 10) << "blue over red";
  EXPECT_GT(sky.afMean[2], 150);

  // Below the horizon the paving's texture shows: its brightness varies (a flat colour or
  // an untextured ground would not).
  const SRegionStats ground =
      regionStats(seen, 40, seen.nHeight - kSampleLetterboxRows - 40, 200, seen.nHeight - kSampleLetterboxRows - 8);
  EXPECT_GT(ground.fLumaDeviation, 12.0);

  // A crate where the camera sees it (one the Walker does not stand before): the wood's
  // brown (red over green over blue). The camera's window is the screen's; the picture is
  // the frame buffer's copy of it.
  const CVisibilityCamera& camera = m_oFrames.oCamera;
  const float toPictureX = seen.nWidth / (camera.m_afWindow[2] - camera.m_afWindow[0]);
  const float toPictureY = seen.nHeight / (camera.m_afWindow[3] - camera.m_afWindow[1]);
  float screen[2];
  const float centre[3] = {m_oFrames.vCrateCentre.x, m_oFrames.vCrateCentre.y, m_oFrames.vCrateCentre.z};
  ASSERT_GE(camera.worldToScreen(screen, centre), 0);
  const int cx = static_cast<int>(screen[0] * toPictureX), cy = static_cast<int>(screen[1] * toPictureY);
  ASSERT_TRUE(cx >= 3 && cy >= 3 && cx < seen.nWidth - 3 && cy < seen.nHeight - 3) << cx << "," << cy;
  const SRegionStats crate = regionStats(seen, cx - 2, cy - 2, cx + 3, cy + 3);
  EXPECT_GT(crate.afMean[0], crate.afMean[1] + 15) << "at " << cx << "," << cy;
  EXPECT_GT(crate.afMean[1], crate.afMean[2]) << "at " << cx << "," << cy;

  // The pool: the water is drawn over its basin. The water's sheet mixes the water colour
  // with the sky's reflection by the set's opacity and is itself opaque (the draw's alpha
  // is 1), so the pool shows the water's blue-green where the dry frame shows the basin.
  const float poolCentre[3] = {2.0f, -0.3f, -8.0f};
  ASSERT_GE(camera.worldToScreen(screen, poolCentre), 0);
  const int px = static_cast<int>(screen[0] * toPictureX), py = static_cast<int>(screen[1] * toPictureY);
  const SRegionStats wet = regionStats(seen, px - 30, py - 6, px + 30, py + 6);
  const SRegionStats basin = regionStats(dry, px - 30, py - 6, px + 30, py + 6);
  double change = 0;
  for (int c = 0; c < 3; ++c) change += std::fabs(wet.afMean[c] - basin.afMean[c]);
  EXPECT_GT(change, 20.0) << "the water changes what the pool shows, at " << px << "," << py;
  EXPECT_GT(wet.afMean[2], wet.afMean[0] + 30) << "blue over red";
  EXPECT_GT(wet.afMean[1], wet.afMean[0] + 20) << "green over red";
  EXPECT_GT(basin.fLumaDeviation, 12.0) << "without the water the basin's stones show";

  // The pond behind the pool: its patch, opaque, shows the refraction image, which is the
  // water's own dark blue tint under the reflection's light (its crate floats in the
  // middle: three sides are looked at), not a pale copy of what lay behind it.
  for (const CVector& side : {CVector(-2.1f, 0, 0), CVector(0, 0, -2.1f), CVector(0, 0, 2.1f)}) {
    const CVector at = m_oFrames.vPondCentre + side;
    const float point[3] = {at.x, at.y, at.z};
    ASSERT_GE(camera.worldToScreen(screen, point), 0);
    const int wx = static_cast<int>(screen[0] * toPictureX), wy = static_cast<int>(screen[1] * toPictureY);
    const SRegionStats pond = regionStats(seen, wx - 2, wy - 1, wx + 3, wy + 2);
    EXPECT_GT(pond.afMean[2], pond.afMean[0] + 15) << "blue over red, at " << wx << "," << wy;
    EXPECT_LT((pond.afMean[0] + pond.afMean[1] + pond.afMean[2]) / 3, 170.0) << "dark water, at " << wx << "," << wy;
  }

  // Every traced frame of the level draws in the sky, the opaque and the transparent passes,
  // from the second on: the first frame's list is built before the rooms it sees have
  // streamed in (its opaque pass, drawn after, has them; its banners were not listed).
  std::ifstream trace(tracePath);
  std::string line;
  int frames = 0, skyDraws = 0, opaque = 0, transparent = 0;
  auto draws = [](const std::string& text) {
    const size_t colon = text.find(':');
    return colon == std::string::npos ? 0 : std::atoi(text.c_str() + text.find(',', colon) + 2);
  };
  while (std::getline(trace, line)) {
    if (line.rfind("  scene main:", 0) == 0 && ++frames == 1) continue;
    if (frames < 2) continue;
    if (line.rfind("  pass sky:", 0) == 0 && draws(line) > 0) ++skyDraws;
    if (line.rfind("  pass opaque:", 0) == 0 && draws(line) > 0) ++opaque;
    if (line.rfind("  pass transparent:", 0) == 0 && draws(line) > 0) ++transparent;
  }
  EXPECT_GE(frames, kSampleGoldenFrame);
  EXPECT_EQ(skyDraws, frames - 1);
  EXPECT_EQ(opaque, frames - 1);
  EXPECT_EQ(transparent, frames - 1);
}

// The files of a run's pictures, held: each is a pipe that nobody reads until release(), so
// a picture writer that opens one waits there. release() reads each as its writer writes it
// and leaves in its place a plain file with what was written; it runs once, by whichever
// thread calls it first.
class CHeldPictureFiles {
 public:
  CHeldPictureFiles(const std::string& folder, uint32_t first, int count) {
    for (int i = 0; i < count; ++i) {
      char name[64];
      std::snprintf(name, sizeof name, "/frame-%05u.png", first + i);
      m_vecPaths.push_back(folder + name);
      m_bMade = m_bMade && mkfifo(m_vecPaths.back().c_str(), 0644) == 0;
    }
  }
  bool made() const { return m_bMade; }
  void release() {
    std::call_once(m_oReleased, [this] {
      for (const std::string& path : m_vecPaths) {
        std::string bytes;
        const int nPipe = open(path.c_str(), O_RDONLY);
        char buffer[65536];
        ssize_t nRead = 0;
        while (nPipe >= 0 && (nRead = ::read(nPipe, buffer, sizeof buffer)) > 0) bytes.append(buffer, size_t(nRead));
        if (nPipe >= 0) close(nPipe);
        std::remove(path.c_str());
        std::ofstream(path, std::ios::binary) << bytes;
      }
    });
  }

 private:
  std::vector<std::string> m_vecPaths;
  bool m_bMade = true;
  std::once_flag m_oReleased;
};

// What the pacing run's frames do: from the frame kHeldFrom on (counted as the toggles are,
// start-up's among them), the files of the next kHeldPictures pictures are held, as many as
// the writers keep pending; the frame that finds them all taken releases them and ends the
// run.
const int kHeldFrom = 6;
const int kHeldPictures = 4;
struct SPacingRun {
  std::string oFolder;
  int nToggles = 0;
  uint32_t nFirstHeld = 0;
  std::unique_ptr<CHeldPictureFiles> poHeld;
  int nReleasedAt = 0;
  std::vector<uint32_t> vecTaken;
  std::mutex oMutex;
  std::condition_variable oChanged;
};
SPacingRun* s_poPacingRun = nullptr;

void holdPacingPictures() {
  SPacingRun& run = *s_poPacingRun;
  const int frame = ++run.nToggles;
  run.vecTaken.push_back(GXHostPicturesTaken());
  if (frame == kHeldFrom) {
    run.nFirstHeld = GXHostPicturesTaken();
    run.poHeld.reset(new CHeldPictureFiles(run.oFolder, run.nFirstHeld, kHeldPictures));
  } else if (run.poHeld && run.nReleasedAt == 0 && GXHostPicturesTaken() >= run.nFirstHeld + kHeldPictures) {
    run.poHeld->release();
    gQuitFlag = 1;
    std::lock_guard<std::mutex> lock(run.oMutex);
    run.nReleasedAt = frame;
    run.oChanged.notify_all();
  }
}

// A run with pictures on presents its frames at the real clock's pace without waiting for
// their files: encoding and writing them is the writer threads' work, and the frame waits
// only when every one of the writers' places holds a picture not yet written. Here, from a
// frame of the level on, the next pictures' files cannot be written (each is a pipe nobody
// reads) until as many frames as the writers have places have taken their pictures, one
// each: the run must present those frames, and only then does its frame read the pipes.
// Nothing here is timed, so other work on the machine cannot fail it; a run that waits for
// a file is released after minutes, and fails.
TEST_F(CGameRunTest, APictureRunKeepsItsPaceWithTheRealClock) {
  SPacingRun run;
  run.oFolder = std::string(GAME_BINARY_DIR) + "/pacing_pictures_" + std::to_string(getpid());
  std::filesystem::remove_all(run.oFolder);
  ASSERT_TRUE(GXHostSetShots(run.oFolder.c_str(), 1));
  // The run ends when the pictures are released; this is a bound.
  OSHostSetOption("frames", std::to_string(2 * (kHeldFrom + kHeldPictures)).c_str());
  const uint32_t takenBefore = GXHostPicturesTaken();
  s_poPacingRun = &run;
  CMini3D::toggleCallback = holdPacingPictures;

  bool bReleasedByWatch = false;
  std::thread watch([&] {
    std::unique_lock<std::mutex> lock(run.oMutex);
    if (run.oChanged.wait_for(lock, std::chrono::minutes(3), [&] { return run.nReleasedAt != 0; })) return;
    bReleasedByWatch = true;
    lock.unlock();
    if (run.poHeld) run.poHeld->release();
  });
  std::string output = runGame();
  {
    std::lock_guard<std::mutex> lock(run.oMutex);
    if (run.nReleasedAt == 0) run.nReleasedAt = -1;
    run.oChanged.notify_all();
  }
  watch.join();
  CMini3D::toggleCallback = nullptr;
  s_poPacingRun = nullptr;
  std::string taken;
  for (uint32_t n : run.vecTaken) taken += std::to_string(n) + " ";
  EXPECT_FALSE(bReleasedByWatch) << "the run waited for its pictures' files to be written; pictures taken by frame: " << taken;
  EXPECT_EQ(run.nReleasedAt, kHeldFrom + kHeldPictures) << "pictures taken by frame: " << taken;
  ASSERT_TRUE(run.poHeld) << output;
  run.poHeld->release();

  // Every picture is in its file once they can be written, the last one as the screen
  // showed it.
  EXPECT_TRUE(GXHostSetShots(nullptr, 1));
  GXHostSetDrawing(false);
  int files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(run.oFolder)) files += entry.is_regular_file() ? 1 : 0;
  EXPECT_EQ(uint32_t(files), GXHostPicturesTaken() - takenBefore) << output;
  char last[64];
  std::snprintf(last, sizeof last, "/frame-%05u.png", GXHostPicturesTaken() - 1);
  SGXPicture written;
  std::string error;
  ASSERT_TRUE(GXHostReadPng((run.oFolder + last).c_str(), written, error)) << error;
  EXPECT_TRUE(written.oRgb == GXHostLastPicture().oRgb);
  std::filesystem::remove_all(run.oFolder);
}

}  // namespace
