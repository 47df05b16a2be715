// The water: writer-made ".wdf" files loaded (frames, scale) or refused for a bad magic,
// a zero, negative, non-power-of-two or too large frame size, a bad frame count and every
// truncation; patch index lists at every level and seam combination (counts, coverage,
// no use of the middle vertices along a stitched edge), the skirt, the patch levels and
// seam flags around a camera, heights under points and the animation's wrap; the set's
// water material and the refraction mask held through the material cache.
#include "tests/render/MaterialFixture.h"
#include "tests/render/RecordedDrawTest.h"
#include "tests/sdk/dvd/TempDisc.h"

#include "core/StrList.h"
#include "core/String.h"
#include "core/math/Matrix.h"
#include "io/MemoryStream.h"
#include "render/Mini3D.h"
#include "render/VisibilityCamera.h"
#include "render/Water.h"

#include "render/DisplayList.h"
#include "tools/WaterWriter.h"
#include "world/PortalSet.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <set>

namespace {

// The fixture switches the global portal set's water on, because getHeight answers false for a set
// without water, and switches it off again afterwards. TearDown also puts m_fBoundsMinY back to 0,
// since one test lowers it to -50 and the portal set outlives the fixture.
class CWaterTest : public ::testing::Test {
 protected:
  void SetUp() override { gPortalSet.m_oWater.bHasWater = true; }
  void TearDown() override {
    m_poWater->kill();
    gPortalSet.m_oWater.bHasWater = false;
    gPortalSet.m_fBoundsMinY = 0.0f;
  }
  // The error text is emptied first, so a message found after a refusal was written by that load
  // and not left over from an earlier one.
  bool load(const Bytes& file) {
    CInStreamMemory stream(file.data(), static_cast<int>(file.size()));
    m_error = "";
    return m_poWater->loadBinary(stream, m_error);
  }
  std::unique_ptr<CWater> m_poWater{new CWater};
  DynamicString m_error;
};

TEST_F(CWaterTest, FilesLoadTheirFramesAndBadOnesAreRefused) {
  SWaterFileDesc desc = patternWaterFile(3, 4);
  desc.scale = 0.5f;
  ASSERT_TRUE(load(writeWaterFile(desc))) << static_cast<const char*>(m_error);
  EXPECT_EQ(m_poWater->getFrameCount(), 3);
  EXPECT_EQ(m_poWater->getFrameSize(), 4);
  // The scale is read through the class and not the instance: it is static, so a load changes it
  // for every CWater alive at the time.
  EXPECT_EQ(CWater::pcMult, 0.5f);
  // The pattern gives column x, row z of frame f the value (f * 7 + z * 3 + x) % 50 - 25, so (1,
  // 2) in frame 0 is 7 - 25 = -18. In a frame of 4, column 5 wraps to 1 and row -2 wraps to 2,
  // which is the same cell.
  EXPECT_EQ(m_poWater->sample(1, 2), (0 * 7 + 2 * 3 + 1) % 50 - 25);
  EXPECT_EQ(m_poWater->sample(5, -2), m_poWater->sample(1, 2)) << "wrapped into the frame";
  // 128 is the largest frame size accepted; 129 is refused below.
  ASSERT_TRUE(load(writeWaterFile(patternWaterFile(1, 128))));
  ASSERT_TRUE(load(writeWaterFile(patternWaterFile(0, 8)))) << "no frames: still water";

  struct SBadWater {
    SWaterFileDesc desc;
    const char* szError;
  };
  SWaterFileDesc magic = patternWaterFile(1, 4);
  magic.magic = "WDF1";
  SWaterFileDesc big = patternWaterFile(1, 4);
  big.frameSize = 129;
  SWaterFileDesc zero = patternWaterFile(1, 4);
  zero.frameSize = 0;
  SWaterFileDesc odd = patternWaterFile(1, 4);
  odd.frameSize = 3;
  SWaterFileDesc negative = patternWaterFile(1, 4);
  negative.frameSize = -4;
  SWaterFileDesc count = patternWaterFile(1, 4);
  count.frameCount = -1;
  SWaterFileDesc huge = patternWaterFile(1, 4);
  huge.frameCount = 0x7FFFFFFF;
  // Each description is a good one-frame file with one field spoiled, so the message can be traced
  // to that field. 129 is no power of two either, yet it gets the size message, which shows that
  // the upper limit is tested first. A count of 0x7FFFFFFF with 16 samples a frame would overflow
  // an int, so the count has to be refused before any such product is used.
  const SBadWater cases[] = {
      {magic, "CWater::loadBinary - Invalid WDF file.  WDF1 != WDF2"},
      {big, "Precomputed water cannot be converted from size(129) to Gen2 size(128)"},
      {zero, "CWater::loadBinary - frame size 0 is not a power of two from 1 to 128"},
      {odd, "CWater::loadBinary - frame size 3 is not a power of two from 1 to 128"},
      {negative, "CWater::loadBinary - frame size -4 is not a power of two from 1 to 128"},
      {count, "CWater::loadBinary - frame count -1 is outside the file"},
      {huge, "CWater::loadBinary - frame count 2147483647 is outside the file"},
  };
  for (const SBadWater& c : cases) {
    EXPECT_FALSE(load(writeWaterFile(c.desc))) << c.szError;
    EXPECT_STREQ(static_cast<const char*>(m_error), c.szError);
  }
  const Bytes whole = writeWaterFile(patternWaterFile(2, 8));
  // The cuts run from an empty file to one that lacks a single byte. Each must be refused with
  // some message; the exact wording is checked after the loop, for the last cut.
  for (size_t cut : {size_t(0), size_t(3), size_t(10), size_t(23), size_t(24), whole.size() - 1}) {
    const Bytes shortFile(whole.begin(), whole.begin() + cut);
    EXPECT_FALSE(load(shortFile)) << cut;
    EXPECT_STRNE(static_cast<const char*>(m_error), "") << cut;
  }
  EXPECT_STREQ(static_cast<const char*>(m_error), "CWater::loadBinary - the water file is cut short");
  EXPECT_EQ(m_poWater->getFrameCount(), 0) << "nothing is kept";
}

TEST_F(CWaterTest, TheNamedFileComesFromTheSetFolder) {
  CTempDisc disc;
  // The caller passes the bare set name: "harbour" is looked up as sets/harbour.wdf, with the
  // folder and the extension added by loadBinary.
  disc.write("sets/harbour.wdf", writeWaterFile(patternWaterFile(2, 16)));
  EXPECT_TRUE(m_poWater->loadBinary("harbour", m_error)) << static_cast<const char*>(m_error);
  EXPECT_EQ(m_poWater->getFrameSize(), 16);
  // The file stream knows its length: frames missing from the end are refused at once.
  SWaterFileDesc shortDesc = patternWaterFile(2, 16);
  // Two frames of 16 by 16 need 512 samples. With 300 the first frame is whole and the second has
  // 44 of its 256.
  shortDesc.samples.resize(300);
  disc.write("sets/short.wdf", writeWaterFile(shortDesc));
  // A refusal names the file.
  SWaterFileDesc otherMagic = patternWaterFile(1, 4);
  otherMagic.magic = "WDF1";
  disc.write("sets/old.wdf", writeWaterFile(otherMagic));
  SWaterFileDesc oddSize = patternWaterFile(1, 4);
  oddSize.frameSize = 3;
  disc.write("sets/odd.wdf", writeWaterFile(oddSize));
  const struct {
    const char* szSet;
    const char* szError;
  } refusals[] = {
      {"short", "CWater::loadBinary - the water file is cut short (in sets\\short.wdf)"},
      {"old", "CWater::loadBinary - Invalid WDF file.  WDF1 != WDF2 (in sets\\old.wdf)"},
      {"odd", "CWater::loadBinary - frame size 3 is not a power of two from 1 to 128 (in sets\\odd.wdf)"},
  };
  // m_error is not emptied between these calls, so every refusal has to replace the previous text
  // and not add to it. The expected text is the stream loader's own message followed by the path,
  // printed with a backslash.
  for (const auto& c : refusals) {
    EXPECT_FALSE(m_poWater->loadBinary(c.szSet, m_error)) << c.szSet;
    EXPECT_STREQ(static_cast<const char*>(m_error), c.szError);
  }
  // A file that cannot be opened fails before there is anything to parse, so its message has no
  // "(in ...)" part and gives the file name without the folder.
  EXPECT_FALSE(m_poWater->loadBinary("missing", m_error));
  EXPECT_STREQ(static_cast<const char*>(m_error), "Can't open missing.wdf.");
}

TEST_F(CWaterTest, PatchesCoverTheirSquareAndStitchedEdgesSkipTheirMiddleVertices) {
  ASSERT_TRUE(load(writeWaterFile(patternWaterFile(1, 4))));
  // A patch of level L has b = 2^L cells along a side and 2 * b * b triangles when nothing is
  // stitched: 32 for level 2 and 512 for level 4. Each flagged edge saves b / 2 triangles, so
  // level 2 with one flag has 32 - 2 = 30, and level 4 with all four has 512 - 4 * 8 = 480.
  struct SCountCase {
    int nLevel, nFlags, nTriangles;
  } counts[] = {{0, 0, 2}, {1, 0, 8}, {2, 0, 32}, {2, 1, 30}, {2, 15, 24}, {4, 0, 512}, {4, 15, 480}};
  for (const SCountCase& c : counts)
    EXPECT_EQ(m_poWater->getPatch(c.nLevel, c.nFlags).m_nTriangleCount, c.nTriangles) << c.nLevel << "/" << c.nFlags;

  // Level 0 is left out because its single cell has no vertices in the middle of an edge, so there
  // is nothing for a seam flag to skip.
  for (int level = 1; level < CWater::kLevels; ++level)
    for (int flags = 0; flags < 16; ++flags) {
      SCOPED_TRACE(testing::Message() << level << "/" << flags);
      // b is the number of cells along a side and c the number of vertices, so vertex (x, z) has
      // the index z * c + x. The triangle loop undoes this with a division and a remainder.
      const int b = 1 << level, c = b + 1;
      const SWaterPatch& patch = m_poWater->getPatch(level, flags);
      std::set<int> used;
      double area = 0.0;
      for (int t = 0; t < patch.m_nTriangleCount; ++t) {
        int x[3], z[3];
        for (int i = 0; i < 3; ++i) {
          const int index = patch.m_pnIndices[3 * t + i];
          ASSERT_LT(index, c * c);
          used.insert(index);
          z[i] = index / c;
          x[i] = index % c;
        }
        // Half the cross product of two sides is the triangle's area; the absolute value makes the
        // winding irrelevant. The areas are multiples of one half, which a double holds exactly,
        // so the sum can be compared without a tolerance.
        area += std::fabs((x[1] - x[0]) * (z[2] - z[0]) - (x[2] - x[0]) * (z[1] - z[0])) / 2.0;
      }
      EXPECT_EQ(area, double(b * b)) << "no gaps, no overlaps";
      // The odd vertices of an edge are the ones a neighbour one level coarser does not have, and
      // using them would open cracks. Flag 1 stands for the edge x = 0, 4 for x = b, 8 for z = 0
      // and 2 for z = b. At level 2, where c is 5, they bar the indices 5 and 15, 9 and 19, 1 and
      // 3, and 21 and 23.
      for (int k = 1; k < b; k += 2) {
        EXPECT_FALSE((flags & 1) && used.count(k * c)) << k;
        EXPECT_FALSE((flags & 4) && used.count(k * c + b)) << k;
        EXPECT_FALSE((flags & 8) && used.count(k)) << k;
        EXPECT_FALSE((flags & 2) && used.count(b * c + k)) << k;
      }
    }

  // The skirt has 21 by 21 vertices, so 20 by 20 cells would give 800 triangles; 792 means that
  // four cells are left open.
  EXPECT_EQ(m_poWater->getSkirtTriangleCount(), 792);
  const SVertex* skirt = m_poWater->getSkirtVertices();
  // The columns step by 640 from -6400, but columns 0 and 10 are moved 40, one patch width,
  // towards +x while column 11 is not. The skirt is therefore not symmetric about zero, just as
  // the grid's first patch index of -15 is counted from the patch that holds the camera.
  EXPECT_EQ(skirt[0].m_vPosition.x, -6400.0f + 40.0f);
  EXPECT_EQ(skirt[10 * 21 + 10].m_vPosition.x, 40.0f);
  EXPECT_EQ(skirt[10 * 21 + 11].m_vPosition.x, 640.0f);
  EXPECT_EQ(skirt[20 * 21 + 20].m_vPosition.z, 6400.0f);
  EXPECT_FLOAT_EQ(skirt[5].m_vPosition.y, 127.98f);
}

TEST_F(CWaterTest, HeightsFollowTheSamplesAndTheAnimationWraps) {
  SWaterFileDesc desc = patternWaterFile(2, 8);
  desc.scale = 0.25f;
  ASSERT_TRUE(load(writeWaterFile(desc)));
  m_poWater->setHeight(10.0f);
  // Cells are 2.5 apart, so a point on a cell takes its sample and a point halfway takes the mean
  // of two. Sample (3, 5) is 18 - 25 = -7, which gives 10 + 0.25 * -7 = 8.25. The negative points
  // need rounding down: -1.25 lies between cells -1 and 0, and cutting towards zero would pick the
  // wrong pair.
  struct SHeightCase {
    float fX, fZ;
    float fExpectedSamples;
  } cases[] = {
      {2.5f * 3, 2.5f * 5, float(m_poWater->sample(3, 5))},
      {2.5f * 3 + 1.25f, 2.5f * 5, (m_poWater->sample(3, 5) + m_poWater->sample(4, 5)) / 2.0f},
      {-2.5f, -5.0f, float(m_poWater->sample(-1, -2))},
      {-1.25f, 0.0f, (m_poWater->sample(-1, 0) + m_poWater->sample(0, 0)) / 2.0f},
  };
  for (const SHeightCase& c : cases) {
    const CVector point(c.fX, 0.0f, c.fZ);
    EXPECT_NEAR(m_poWater->getDynamicHeight(&point), 10.0f + 0.25f * c.fExpectedSamples, 1e-4f) << c.fX;
  }
  float height = 0.0f;
  gPortalSet.m_fBoundsMinY = -50.0f;
  // getHeight is asked of the test's own water, which stands at 10, but the answer is gWater's 3.
  // The height goes back to 0 right after, because gWater is shared with other tests.
  gWater->setHeight(3.0f);
  EXPECT_TRUE(m_poWater->getHeight(CVector(0, 0, 0), &height));
  EXPECT_EQ(height, 3.0f) << "the global water answers";
  gWater->setHeight(0.0f);
  // Disabled water has no surface: getHeight returns false, and getDynamicHeight, which has no way
  // to report failure, falls back to the lower bound of the portal set, -50 here.
  m_poWater->m_bEnabled = 0;
  EXPECT_FALSE(m_poWater->getHeight(CVector(0, 0, 0), &height));
  const CVector origin(0.0f, 0.0f, 0.0f);
  EXPECT_EQ(m_poWater->getDynamicHeight(&origin), -50.0f) << "not present";
  m_poWater->m_bEnabled = 1;
  gPortalSet.m_oWater.bHasWater = false;
  EXPECT_FALSE(m_poWater->getHeight(CVector(0, 0, 0), &height)) << "a set without water";
  gPortalSet.m_oWater.bHasWater = true;

  const int first = m_poWater->sample(0, 0);
  // Each call moves the animation on by one frame even with a time of 0. With two frames the
  // second call wraps from 1 to 0, and the first sample goes from -25 to 7 - 25 = -18 and back.
  m_poWater->process(0.0f);
  EXPECT_EQ(m_poWater->getCurrentFrame(), 1);
  EXPECT_EQ(m_poWater->sample(0, 0), 7 - 25);
  m_poWater->process(0.0f);
  EXPECT_EQ(m_poWater->getCurrentFrame(), 0);
  EXPECT_EQ(m_poWater->sample(0, 0), first);
}

TEST_F(CWaterTest, PatchLevelsFallWithDistanceAndOnlyTheFinerSideOfASeamIsFlagged) {
  ASSERT_TRUE(load(writeWaterFile(patternWaterFile(1, 4))));
  CVisibilityCamera camera;
  CMatrix identity;
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) identity.m[r][c] = r == c ? 1.0f : 0.0f;
  camera.setWindow(0, 0, 640, 480);
  camera.setProjection(0, 1.0f, 1.0f, 1.0f, 20000.0f);
  camera.setView(CVector(5.0f, 20.0f, 5.0f), identity);  // looking along +z
  const int n = CWater::kGridSize;
  std::unique_ptr<SPatchInfo[]> patches(new SPatchInfo[n * n]);
  // Patches are 40 wide, so the camera at x = 5, z = 5 stands in patch 0 on both axes. The grid
  // begins 15 patches before it, which puts the camera's own patch at row 15, column 15 of the
  // array.
  m_poWater->choosePatches(camera, patches.get());
  EXPECT_EQ(m_poWater->getFirstPatchX(), -15);
  EXPECT_EQ(m_poWater->getFirstPatchZ(), -15);
  int visible = 0, seams = 0;
  for (int r = 0; r < n; ++r)
    for (int c = 0; c < n; ++c) {
      const SPatchInfo& p = patches[r * n + c];
      // A patch out of view keeps level 4 whatever its distance, so comparing levels with it would
      // report seams that are not drawn. The neighbour checks below skip such patches for this
      // reason.
      if (!p.m_nVisible) {
        EXPECT_EQ(p.m_nLevel, 4);
        continue;
      }
      ++visible;
      // Against each visible neighbour: the finer side carries the flag, the coarser none.
      if (r > 0 && patches[(r - 1) * n + c].m_nVisible) {
        // q is the neighbour on the side of smaller z, so it meets p along p's edge 8 and its own
        // edge 2. A higher level is finer: with p at 4 and q at 3, p has flag 8 and q lacks flag
        // 2. Equal levels set neither.
        const SPatchInfo& q = patches[(r - 1) * n + c];
        EXPECT_EQ((p.m_nFlags & 8) != 0, q.m_nLevel < p.m_nLevel) << r << "," << c;
        EXPECT_EQ((q.m_nFlags & 2) != 0, q.m_nLevel > p.m_nLevel) << r << "," << c;
        seams += q.m_nLevel != p.m_nLevel;
      }
      if (c > 0 && patches[r * n + c - 1].m_nVisible) {
        // The same rule along x: q lies on the side of smaller x and the shared edge is 1 for p
        // and 4 for q.
        const SPatchInfo& q = patches[r * n + c - 1];
        EXPECT_EQ((p.m_nFlags & 1) != 0, q.m_nLevel < p.m_nLevel) << r << "," << c;
        EXPECT_EQ((q.m_nFlags & 4) != 0, q.m_nLevel > p.m_nLevel) << r << "," << c;
      }
    }
  // These bounds keep the loop above from passing with nothing to compare: there must be many
  // visible patches and at least one change of level between rows.
  EXPECT_GT(visible, 100);
  EXPECT_LT(visible, n * n) << "the patches behind the camera are left out";
  EXPECT_GT(seams, 0);
  // The patch ahead of the camera is finest; one far ahead is coarser.
  EXPECT_EQ(patches[15 * n + 15].m_nLevel, 4);
  // Row 30 is 15 patches, or 600 units, ahead of the camera's row.
  EXPECT_LT(patches[30 * n + 15].m_nLevel, 3);
}

}  // namespace

namespace {

// Draw tests look at the calls that reach a recording back end, where named() picks out those with
// a given name. The camera is the static state of CMini3D, so lookFrom has to run before anything
// that reads the view. The water is killed before the base fixture is taken down.
class CWaterDrawTest : public CRecordedDrawTest {
 protected:
  void lookFrom(const CVector& eye) {
    CMatrix identity;
    for (int r = 0; r < 3; ++r)
      for (int c = 0; c < 3; ++c) identity.m[r][c] = r == c ? 1.0f : 0.0f;
    CMini3D::setViewPosition(eye);
    CMini3D::setViewOrientation(identity);
  }
  void TearDown() override {
    m_oWater.kill();
    CRecordedDrawTest::TearDown();
  }
  CWater m_oWater;
};

TEST_F(CWaterDrawTest, AboveTheWaterOnePlaneUnderItAPlaneAFogQuadAndADepthClear) {
  // The water stands at 10, so an eye at 50 is above it and one at 5 is below. The recorded calls
  // are emptied between the cases, since the counts would otherwise add up.
  m_oWater.setHeight(10.0f);
  lookFrom(CVector(0.0f, 50.0f, 0.0f));
  m_oWater.renderOverSkyBox();
  EXPECT_EQ(named("polyListD3DL").size(), 1u);
  EXPECT_TRUE(named("clear").empty());

  CRecordingBackEnd::calls().clear();
  lookFrom(CVector(0.0f, 5.0f, 0.0f));
  m_oWater.renderOverSkyBox();
  EXPECT_EQ(named("polyListD3DL").size(), 2u);
  const std::vector<SBackEndCall> clears = named("clear");
  ASSERT_EQ(clears.size(), 1u);
  EXPECT_EQ(clears[0].afArgs[0], 2);
  EXPECT_EQ(CMini3D::iptr, 0) << "the fog quad's level is given back";

  CRecordingBackEnd::calls().clear();
  // With the global switch off not a single call may reach the back end. The switch goes back to 1
  // before the check, because later tests need the water drawn.
  gRenderGlobalWater = 0;
  m_oWater.renderOverSkyBox();
  gRenderGlobalWater = 1;
  EXPECT_TRUE(CRecordingBackEnd::calls().empty());
}

TEST_F(CWaterDrawTest, TheMirrorViewReflectsTheCameraInTheWaterPlane) {
  CVector position(1.0f, 30.0f, 2.0f);
  CMatrix orientation;
  const float axes[3][3] = {{1.0f, 0.0f, 0.0f}, {0.0f, 0.8f, -0.6f}, {0.0f, 0.6f, 0.8f}};
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) orientation.m[r][c] = axes[r][c];
  // Both arguments are changed in place and the view position in CMini3D follows. The height is
  // mirrored as 2 * 10 - 30 = -10. In the orientation the checked elements of row 1 change sign,
  // while element [2][1] keeps its 0.6: it is the row that is negated, not the column.
  setMirrorView(position, orientation, 10.0f);
  EXPECT_EQ(position.y, -10.0f);
  EXPECT_EQ(CMini3D::vy, -10.0f);
  EXPECT_EQ(orientation.m[1][1], -0.8f);
  EXPECT_EQ(orientation.m[1][2], 0.6f);
  EXPECT_EQ(orientation.m[2][1], 0.6f);
}

}  // namespace

namespace {

TEST_F(CWaterDrawTest, PatchVerticesCarryTheWavesAFlatteningNormalAndAFresnelAlpha) {
  EXPECT_FLOAT_EQ(waterFresnel(0.0f), 1.0f) << "grazing: all reflected";
  // The tolerance is about half of the expected value, so this check bounds the approximation
  // loosely and does not pin it.
  EXPECT_NEAR(waterFresnel(1.0f), 0.0204f, 0.01f) << "straight down: mostly through (a rough square root)";
  SWaterFileDesc desc = patternWaterFile(1, 16);
  desc.scale = 0.5f;
  const Bytes file = writeWaterFile(desc);
  CInStreamMemory stream(file.data(), static_cast<int>(file.size()));
  DynamicString error;
  gPortalSet.m_oWater.anColor[0] = 10;
  gPortalSet.m_oWater.anColor[1] = 20;
  gPortalSet.m_oWater.anColor[2] = 30;
  ASSERT_TRUE(m_oWater.loadBinary(stream, error));
  m_oWater.setHeight(10.0f);
  lookFrom(CVector(20.0f, 60.0f, 20.0f));
  CVisibilityCamera camera;
  // The visibility camera is filled from the CMini3D view, so lookFrom must come first.
  camera.setCameraFromMini3D();
  std::unique_ptr<SPatchInfo[]> patches(new SPatchInfo[CWater::kGridSize * CWater::kGridSize]);
  m_oWater.choosePatches(camera, patches.get());

  // Room for the finest patch: level 4 has 16 cells and so 17 vertices along a side. Level 2 fills
  // 5 by 5 = 25 of them.
  SVertexBasis vertices[17 * 17];
  EXPECT_EQ(m_oWater.fillPatchVertices(0, 0, 2, vertices), 25);
  // At level 2 the vertices are 16 / 4 = 4 cells apart, so column 2 is cell 8 and row 1 is cell 4.
  // At 2.5 a cell this gives x = 20 and z = 10. Sample (8, 4) is 20 - 25 = -5, which puts the
  // height at 10 - 2.5 = 7.5.
  const SVertexBasis& corner = vertices[1 * 5 + 2];  // row 1, column 2: cell (8, 4)
  EXPECT_EQ(corner.m_vPosition.x, 20.0f);
  EXPECT_EQ(corner.m_vPosition.z, 10.0f);
  EXPECT_FLOAT_EQ(corner.m_vPosition.y, 10.0f + 0.5f * m_oWater.sample(8, 4));
  EXPECT_NE(corner.m_vNormal.x, 0.0f) << "near the camera the waves tilt the normal";
  // The low 24 bits hold the set's colour with red highest: 10, 20, 30 become 0A, 14, 1E. The top
  // byte is the alpha, which depends on the angle of view.
  EXPECT_EQ(corner.m_nDiffuse & 0xFFFFFF, 0x0A141Eu);
  const int alpha = static_cast<int>(corner.m_nDiffuse >> 24);
  EXPECT_GT(alpha, 0);
  EXPECT_LT(alpha, 128) << "seen from high above, the water is mostly clear";

  m_oWater.fillPatchVertices(20, 0, 1, vertices);  // 800 feet away: beyond 256 cells
  // Level 1 has 3 by 3 vertices, so index 4 is the centre of the patch, at x = 820. That is 800 /
  // 2.5 = 320 cells from the camera, where the waves no longer tilt the normal and it points
  // straight up.
  EXPECT_EQ(vertices[4].m_vNormal.y, 1.0f);
  EXPECT_EQ(vertices[4].m_vNormal.x, 0.0f);
  gPortalSet.m_oWater = CPortalSet::SWaterSettings();
}

}  // namespace

#include "render/SpecialTextures.h"

namespace {

// The scene's water: nothing with the switch off or while drawing into a texture;
// otherwise the reflection texture first (cleared grey without a sky, then blurred by nine
// quads drawn over itself), the grid and the skirt, and every device state given back.
TEST_F(CWaterDrawTest, TheScenesWaterDrawsItsReflectionThenTheGridAndGivesTheStatesBack) {
  // The recorder is taken out while the render texture is created, so that the real back end makes
  // it, and is put back before anything is drawn.
  CRecordingBackEnd::remove();
  loadBackEndTable();
  APImode = 1;
  gSpecialTextures.m_nCount = 1;
  gSpecialTextures.m_anWidth[0] = gSpecialTextures.m_anHeight[0] = 64;
  CMini3D::createSpecialTextures();
  CMini3D::cache2DTextures();  // loading the table emptied the texture cache
  CRecordingBackEnd::install();
  CRecordingBackEnd::acceptTextures();
  // Both entries are replaced by lambdas without captures, which convert to the plain function
  // pointers of the table. They store their calls in the recorder's list, so named() finds them in
  // order with the rest, and return 1.
  gBackEnd.pAPIDLLbeginRenderToTexture = [](int number, int flags) {
    CRecordingBackEnd::calls().push_back(SBackEndCall{"beginRenderToTexture", {double(number), double(flags)}});
    return 1;
  };
  gBackEnd.pAPIDLLendRenderToTexture = [] {
    CRecordingBackEnd::calls().push_back(SBackEndCall{"endRenderToTexture", {}});
    return 1;
  };
  CMini3D::setValidStates();
  const Bytes file = writeWaterFile(patternWaterFile(1, 16));
  CInStreamMemory stream(file.data(), static_cast<int>(file.size()));
  DynamicString error;
  ASSERT_TRUE(m_oWater.loadBinary(stream, error));
  m_oWater.setHeight(10.0f);
  lookFrom(CVector(20.0f, 60.0f, 20.0f));
  CDisplayList* list = new CDisplayList;
  CDisplayListScene& scene = list->m_aoScenes[0];
  scene.m_oVisibility.setCameraFromMini3D();
  // No rooms are marked visible, so the scene offers none to draw and the reflection starts from
  // its plain grey clear.
  scene.m_oVisibility.m_nVisibleRoomCount = 0;

  struct SCase {
    const char* szWhat;
    uint8_t nSwitch;
    int nRenderingToTexture;
    bool bDrawn;
  };
  const SCase cases[] = {{"the switch off", 0, 0, false}, {"drawing into a texture", 1, 1, false}, {"drawn", 1, 0, true}};
  for (const SCase& c : cases) {
    gRenderGlobalWater = c.nSwitch;
    CMini3D::renderToTextureFlag = c.nRenderingToTexture;
    // The device states are noted for each case just before the draw, so the checks below compare
    // with what render found and not with fixed defaults.
    const int polyFlag = CMini3D::polyFlag, blend = CMini3D::blendFlag, lighting = CMini3D::useLighting;
    const uint32_t colour = CMini3D::constantColorARGB;
    const EMultiTextureBlend mtb = CMini3D::mtb;
    CRecordingBackEnd::calls().clear();
    m_oWater.render(*list, &scene);
    // The flag is reset before the checks, because a case that draws nothing leaves the loop body
    // early.
    CMini3D::renderToTextureFlag = 0;
    if (!c.bDrawn) {
      EXPECT_TRUE(CRecordingBackEnd::calls().empty()) << c.szWhat;
      continue;
    }
    const std::vector<SBackEndCall> begins = named("beginRenderToTexture");
    ASSERT_EQ(begins.size(), 2u);
    EXPECT_EQ(begins[0].afArgs[1], 0) << "the reflection is drawn";
    EXPECT_EQ(begins[1].afArgs[1], 2) << "then blurred over its own content";
    EXPECT_EQ(named("endRenderToTexture").size(), 2u);
    const std::vector<SBackEndCall> clears = named("clear");
    ASSERT_GE(clears.size(), 1u);
    EXPECT_EQ(clears[0].afArgs[0], 25);
    EXPECT_EQ(clears[0].afArgs[1], double(0xFF7F7F7Fu)) << "no sky: a flat grey";
    EXPECT_EQ(named("quadList").size(), 9u) << "the blur: one quad and eight copies moved down";
    EXPECT_GT(named("polyListBasis").size(), 0u) << "the grid";
    EXPECT_EQ(named("polyListV").size(), 1u) << "the skirt";
    EXPECT_EQ(CMini3D::polyFlag, polyFlag);
    EXPECT_EQ(CMini3D::blendFlag, blend);
    EXPECT_EQ(CMini3D::useLighting, lighting);
    EXPECT_EQ(CMini3D::constantColorARGB, colour);
    EXPECT_EQ(CMini3D::mtb, mtb);
    // The reflection texture is 64 wide, so a window that was not restored after drawing into it
    // would not read 640.
    EXPECT_EQ(CMini3D::winX2, 640.0f) << "the window is given back";
  }
  gRenderGlobalWater = 1;
  delete list;
  // The order matters: the real table is loaded again so that the textures are freed by the back
  // end that made them, and the recorder is then put back, which is how the base fixture's
  // TearDown expects to find it.
  CRecordingBackEnd::remove();
  loadBackEndTable();
  APImode = 1;
  CMini3D::freeSpecialTextures();
  gSpecialTextures.m_nCount = 0;
  CRecordingBackEnd::install();
}

TEST_F(CWaterDrawTest, TheGridDrawsItsVisiblePatchesThenTheSkirt) {
  // Render texture 0 holds the reflection: made by the real back end before recording.
  CRecordingBackEnd::remove();
  loadBackEndTable();
  APImode = 1;
  gSpecialTextures.m_nCount = 1;
  gSpecialTextures.m_anWidth[0] = gSpecialTextures.m_anHeight[0] = 64;
  CMini3D::createSpecialTextures();
  CRecordingBackEnd::install();
  CMini3D::setValidStates();
  CRecordingBackEnd::calls().clear();

  const Bytes file = writeWaterFile(patternWaterFile(1, 16));
  CInStreamMemory stream(file.data(), static_cast<int>(file.size()));
  DynamicString error;
  ASSERT_TRUE(m_oWater.loadBinary(stream, error));
  m_oWater.setHeight(10.0f);
  lookFrom(CVector(20.0f, 60.0f, 20.0f));
  CVisibilityCamera camera;
  camera.setCameraFromMini3D();
  const int n = CWater::kGridSize;
  std::unique_ptr<SPatchInfo[]> patches(new SPatchInfo[n * n]);
  m_oWater.choosePatches(camera, patches.get());
  int visible = 0;
  // m_nVisible is 0 or 1, so the sum is the number of visible patches. It must equal the number of
  // polyListBasis calls, one draw for each patch.
  for (int i = 0; i < n * n; ++i) visible += patches[i].m_nVisible;
  const int polyFlagBefore = CMini3D::polyFlag;
  m_oWater.renderWaterWii(patches.get());

  const std::vector<SBackEndCall> grid = named("polyListBasis");
  EXPECT_EQ(static_cast<int>(grid.size()), visible);
  const std::vector<SBackEndCall> skirt = named("polyListV");
  ASSERT_EQ(skirt.size(), 1u);
  // 441 is the 21 by 21 vertices of the skirt and 792 its triangle count; the whole skirt goes out
  // in one call.
  EXPECT_EQ(skirt[0].afArgs[0], 441);
  EXPECT_EQ(skirt[0].afArgs[1], 792);
  EXPECT_EQ(CMini3D::polyFlag, polyFlagBefore) << "the device's states are given back";

  // Same order as in the test above: the real back end frees its texture before the recorder
  // returns.
  CRecordingBackEnd::remove();
  loadBackEndTable();
  APImode = 1;
  CMini3D::freeSpecialTextures();
  gSpecialTextures.m_nCount = 0;
  CRecordingBackEnd::install();
}

}  // namespace

namespace {

class CWaterMaterialTest : public CMaterialFixture {
 protected:
  // The water gives up its materials before the base fixture is taken down, and the global
  // material name is emptied so that the next test starts with an unnamed set.
  void TearDown() override {
    m_oWater.kill();
    gPortalSet.m_oWater.szMaterialName[0] = '\0';
    CMaterialFixture::TearDown();
  }
  static int waterMaterialReferences(CMaterial* material) {
    // The downcast is valid because these materials come out of the material cache, whose entries
    // derive from CMaterial.
    return static_cast<CMaterialCacheEntry*>(material)->referenceCount;
  }
  CWater m_oWater;
  DynamicString m_error;
  CStrList m_warnings;
};

TEST_F(CWaterMaterialTest, TheSetsMaterialAndTheMaskAreHeldUntilKillOrAnUnnamedSet) {
  writeMaterialFile("sea", SMaterialWriterDesc());
  writeMaterialFile("water_refract_mask", SMaterialWriterDesc());
  std::snprintf(gPortalSet.m_oWater.szMaterialName, sizeof gPortalSet.m_oWater.szMaterialName, "sea");
  ASSERT_TRUE(m_oWater.cache(m_error, m_warnings)) << static_cast<const char*>(m_error);
  CMaterial* sea = m_oWater.getWaterMaterial();
  CMaterial* mask = m_oWater.getRefractMaskMaterial();
  ASSERT_NE(sea, nullptr);
  ASSERT_NE(mask, nullptr);
  EXPECT_STREQ(sea->name, "sea");
  EXPECT_STREQ(mask->name, "water_refract_mask");
  // Caching twice without a kill must not add up: the old references are released, so the counts
  // stay at 1 and do not reach 2.
  ASSERT_TRUE(m_oWater.cache(m_error, m_warnings));
  EXPECT_EQ(waterMaterialReferences(sea), 1) << "a second cache releases what the first held";
  EXPECT_EQ(waterMaterialReferences(mask), 1);

  m_oWater.kill();
  EXPECT_EQ(m_oWater.getWaterMaterial(), nullptr);
  // The pointers are still read after kill, so the test relies on the cache keeping an entry whose
  // count has dropped to 0.
  EXPECT_EQ(waterMaterialReferences(sea), 0);
  EXPECT_EQ(waterMaterialReferences(mask), 0);

  ASSERT_TRUE(m_oWater.cache(m_error, m_warnings));
  // An empty name is no error: cache returns true, but it still has to release what the named set
  // held.
  gPortalSet.m_oWater.szMaterialName[0] = '\0';
  EXPECT_TRUE(m_oWater.cache(m_error, m_warnings)) << "a set without a water material holds none";
  EXPECT_EQ(m_oWater.getWaterMaterial(), nullptr);
  EXPECT_EQ(m_oWater.getRefractMaskMaterial(), nullptr);
  EXPECT_EQ(waterMaterialReferences(sea), 0);
  EXPECT_EQ(waterMaterialReferences(mask), 0);
}

TEST_F(CWaterMaterialTest, AMissingMaterialOrMaskFailsTheCacheWithTheCachesError) {
  writeMaterialFile("sea", SMaterialWriterDesc());
  std::snprintf(gPortalSet.m_oWater.szMaterialName, sizeof gPortalSet.m_oWater.szMaterialName, "sea");
  // The sea material exists and the mask does not, so the failure comes from the second lookup and
  // the message names the mask.
  EXPECT_FALSE(m_oWater.cache(m_error, m_warnings)) << "the refraction mask is missing";
  EXPECT_NE(std::strstr(m_error, "water_refract_mask"), nullptr) << static_cast<const char*>(m_error);

  writeMaterialFile("water_refract_mask", SMaterialWriterDesc());
  std::snprintf(gPortalSet.m_oWater.szMaterialName, sizeof gPortalSet.m_oWater.szMaterialName, "nowhere");
  // Emptied so that "nowhere" can be found only if the second failure wrote it.
  m_error = "";
  EXPECT_FALSE(m_oWater.cache(m_error, m_warnings));
  EXPECT_NE(std::strstr(m_error, "nowhere"), nullptr) << static_cast<const char*>(m_error);
  EXPECT_EQ(m_oWater.getWaterMaterial(), nullptr);
  EXPECT_EQ(m_oWater.getRefractMaskMaterial(), nullptr) << "the mask is not looked up after the water material fails";
}

}  // namespace
