// The collide mesh: the box set-up, reuse of its arrays apart from its face count, bounds
// over the step, interpolation, support points, copies and instances.
#include "collision/CollideMesh.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Builds a fresh mesh for each test and resets it afterwards. Tests fill it through buildBox, then
// set m_vecMotion themselves if they need movement, because buildBox takes a type but no motion.
class CollideMesh : public ::testing::Test {
 protected:
  void SetUp() override { m_mesh.constructor(); }
  void TearDown() override { m_mesh.reset(); }

  // The box's mesh at rest (or linear with a motion) in the given placement.
  void buildBox(const CBoundingBox3D& box, const CXForm& xform = kXFormIdentity, int type = 0) {
    const SCollisionCollideMesh::SMeshSetup setup(box);
    m_mesh.m_nType = type;
    // The face array has to be sized for the set-up before initStart fills it.
    m_mesh.resize(setup.m_nTriCount, false);
    m_mesh.initStart(setup, xform);
  }

  SCollisionCollideMesh m_mesh;
  const CBoundingBox3D m_unit = CBoundingBox3D(CVector(-1, -1, -1), CVector(1, 1, 1));
};

TEST_F(CollideMesh, ABoxHasTwelveOutwardFacesWithDefinedFlags) {
  const CBoundingBox3D box(CVector(0, 0, 0), CVector(2, 4, 6));
  buildBox(box);
  ASSERT_EQ(m_mesh.m_nCount, 12);
  // Counts the faces by axis and by the sign of their normal: index 0 is the negative side, index
  // 1 the positive.
  int perAxis[3][2] = {};
  for (int i = 0; i < 12; ++i) {
    const auto& face = m_mesh.m_pFaces[i];
    const CVector n = face.getNormal();
    EXPECT_NEAR(n.lengthSq(), 1.0f, 1e-5f);
    const CVector middle = (face.m_vecP0 + face.m_vecP1 + face.m_vecP2) * (1.0f / 3.0f);
    // (1, 2, 3) is the centre of this box. The dot product is positive when the normal points away
    // from it, so a face with reversed winding fails.
    EXPECT_GT(n * (middle - CVector(1, 2, 3)), 0.0f) << "face " << i << " points away from the centre";
    const float* c = &n.x;
    for (int a = 0; a < 3; ++a)
      if (std::fabs(c[a]) > 0.999f) ++perAxis[a][c[a] > 0.0f];
    EXPECT_EQ(face.m_nFlags, SCollisionCollideMesh::kFaceFlags);
    // The three edges form a closed loop. Exact comparison works because the corners are small
    // whole numbers.
    EXPECT_EQ(face.m_vecE0 + face.m_vecE1 + face.m_vecE2, kZeroVector);
  }
  // Twelve faces over six sides make two triangles per side.
  for (auto& axis : perAxis) {
    EXPECT_EQ(axis[0], 2);
    EXPECT_EQ(axis[1], 2);
  }
  EXPECT_NEAR(m_mesh.m_vecCentre.x, 1.0f, 1e-5f);
  EXPECT_NEAR(m_mesh.m_vecCentre.y, 2.0f, 1e-5f);
  EXPECT_NEAR(m_mesh.m_vecCentre.z, 3.0f, 1e-5f);
}

TEST_F(CollideMesh, ArraysAreKeptWhenTheyFitAndTheCountFollowsTheSetUp) {
  buildBox(m_unit);
  // Kept to compare addresses: an unchanged pointer shows that resize reused the array.
  const auto* faces = m_mesh.m_pFaces;
  m_mesh.resize(12, false);
  EXPECT_EQ(m_mesh.m_pFaces, faces) << "no allocation for a mesh that already fits";
  m_mesh.resize(3, false);
  EXPECT_EQ(m_mesh.m_pFaces, faces);
  EXPECT_EQ(m_mesh.m_nCount, 3) << "a smaller set-up walks only its own faces";
  EXPECT_EQ(m_mesh.m_nCapacity, 12);
  CBoundingBox3D bounds;
  // The kept array still holds the box's corners, and the three faces walked reach y = 1 and x =
  // -1. The bounds add a margin of 0.05.
  m_mesh.calcBoundingBox(bounds, -1.0f);
  EXPECT_FLOAT_EQ(bounds.max.y, 1.05f);
  EXPECT_FLOAT_EQ(bounds.min.x, -1.05f);
  // Twelve faces would fit the capacity, so it is the request for end poses that forces new
  // arrays.
  m_mesh.resize(12, true);
  EXPECT_NE(m_mesh.m_pEnds, nullptr) << "end-pose records asked for: new arrays";
  EXPECT_EQ(m_mesh.m_nCount, 12);
}

TEST_F(CollideMesh, ALinearMeshBoundsItsMotionOverT) {
  buildBox(m_unit, kXFormIdentity, SCollisionCollideMesh::kMeshTypeLinear);
  m_mesh.m_vecMotion = CVector(0, 3, 0);
  CBoundingBox3D bounds;
  // By T = 0.5 the box has moved 3 * 0.5 = 1.5 up, so the top is 1 + 1.5 + 0.05 = 2.55. The bottom
  // stays at -1.05 because the bounds also cover the start pose.
  m_mesh.calcBoundingBox(bounds, 0.5f);
  EXPECT_FLOAT_EQ(bounds.max.y, 2.55f);
  EXPECT_FLOAT_EQ(bounds.min.y, -1.05f);
  EXPECT_FLOAT_EQ(bounds.max.x, 1.05f);
  for (int i = 0; i < 12; ++i) {
    const auto& face = m_mesh.m_pFaces[i];
    const float top = std::fmax(face.m_vecP0.y, std::fmax(face.m_vecP1.y, face.m_vecP2.y));
    // The motion was set after initStart, so these per-face bounds come from the calcBoundingBox
    // call above.
    EXPECT_FLOAT_EQ(face.m_bounds.max.y, top + 1.5f + 0.05f) << i;
  }
  SCollisionTri moved{};
  moved.m_nFlags = 0x3F;
  m_mesh.interpolateTri(moved, 0, 0.5f, false);
  EXPECT_FLOAT_EQ(moved.m_vecP0.y, m_mesh.m_pFaces[0].m_vecP0.y + 1.5f);
  // A pure translation does not turn the face, so the normal carries over exactly.
  EXPECT_EQ(moved.getNormal(), m_mesh.m_pFaces[0].getNormal());
  EXPECT_EQ(moved.m_nFlags, 0x3Fu) << "interpolation leaves the caller's flags";
}

TEST_F(CollideMesh, AnUnknownTypeIsFatal) {
  buildBox(m_unit, kXFormIdentity, 7);
  CBoundingBox3D bounds;
  // The death test runs the call in a child process, so the mesh here survives for TearDown.
  EXPECT_DEATH(m_mesh.calcBoundingBox(bounds, 0.5f), "Unknown mesh type");
}

TEST_F(CollideMesh, SupportPointsTakeTheFirstOfEqualCorners) {
  buildBox(m_unit);
  float out[3] = {9, 9, 9};
  const float diagonal[3] = {1, 1, 1};
  m_mesh.getSupportPoint(out, diagonal);
  EXPECT_EQ(CVector(out[0], out[1], out[2]), CVector(1, 1, 1));
  const float right[3] = {1, 0, 0};
  // Four corners tie at x = 1, so the answer depends on the order in which the faces list them.
  m_mesh.getSupportPoint(out, right);
  // Face 0 is (0, 2, 3): corner 3 is the first with maximum x.
  EXPECT_EQ(CVector(out[0], out[1], out[2]), CVector(1, 1, -1));
  SCollisionCollideMesh empty;
  empty.constructor();
  // The earlier call left 1 here. Restoring 9 lets the check show that a mesh without faces writes
  // nothing.
  out[0] = 9;
  empty.getSupportPoint(out, right);
  EXPECT_EQ(out[0], 9.0f);
}

TEST_F(CollideMesh, CopiesAndInstancesOwnTheirFaces) {
  CXForm placed = kXFormIdentity;
  placed.setRow(3, CVector(10, 0, 0));
  buildBox(m_unit, placed, SCollisionCollideMesh::kMeshTypeLinear);
  m_mesh.m_vecMotion = CVector(0, 0, 2);
  SCollisionCollideMesh copy;
  copy.constructor();
  copy.copy(m_mesh);
  // The copy and the original are reset separately, so they must not share a face array.
  ASSERT_NE(copy.m_pFaces, m_mesh.m_pFaces);
  EXPECT_EQ(copy.m_pFaces[5].m_vecP2, m_mesh.m_pFaces[5].m_vecP2);

  // Into the frame at (10, 0, 0) turned a quarter about y: local z is world x.
  CMatrix m;
  m.identity();
  m.m[0][0] = 0.0f;
  m.m[0][2] = 1.0f;
  // Vectors are multiplied as rows: world z takes row 2 and becomes local -x, which turns the
  // motion (0, 0, 2) into (-2, 0, 0). The position is not subtracted from the motion, since it is
  // a direction.
  m.m[2][0] = -1.0f;
  m.m[2][2] = 0.0f;
  SCollisionCollideMesh local;
  local.constructor();
  local.instance(m_mesh, CVector(10, 0, 0), m);
  EXPECT_EQ(local.m_nCount, 12);
  EXPECT_EQ(local.m_vecMotion, CVector(-2, 0, 0));
  for (int i = 0; i < 12; ++i) {
    const auto& world = m_mesh.m_pFaces[i];
    const auto& face = local.m_pFaces[i];
    // Points, unlike the motion, first have the frame's position subtracted and are then turned.
    const CVector p = world.m_vecP1 - CVector(10, 0, 0);
    EXPECT_EQ(face.m_vecP1, CVector(-p.z, p.y, p.x));
    EXPECT_EQ(face.m_vecE1, face.m_vecP2 - face.m_vecP1);
  }
  // TearDown resets m_mesh alone, so the local meshes are reset by hand.
  copy.reset();
  local.reset();
  EXPECT_EQ(local.m_pFaces, nullptr);
  EXPECT_EQ(local.m_nType, SCollisionCollideMesh::kMeshTypeNone);
}

}  // namespace
