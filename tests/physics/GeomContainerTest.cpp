// Geom descriptions fitted from collision parts' names and meshes, their geoms and masses,
// and geom containers built from descriptions and from models.
#include "physics/GeomContainer.h"

#include "collision/CollisionInfo.h"
#include "core/ScratchMemory.h"
#include "core/math/BoundingBox3D.h"
#include "physics/Body.h"
#include "physics/Physics.h"
#include "physics/Sweep.h"
#include "physics/core/Mass.h"
#include "physics/core/PrimitiveConvex.h"
#include "render/Model.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace {

// A box mesh: 8 corners (corner i has x from bit 0, y from bit 1, z from bit 2) and 12
// outward triangles, centred at c with the sides along the columns of R.
struct SGeomTestMesh {
  std::vector<float> vertices;
  std::vector<uint16_t> indices;
  int vertexCount() const { return static_cast<int>(vertices.size() / 3); }
  int triangleCount() const { return static_cast<int>(indices.size() / 3); }
};

SGeomTestMesh geomTestBox(float sx, float sy, float sz, CVector c = CVector(0, 0, 0), const CMatrix* R = nullptr) {
  SGeomTestMesh mesh;
  for (int i = 0; i < 8; ++i) {
    CVector local((i & 1 ? 0.5f : -0.5f) * sx, (i & 2 ? 0.5f : -0.5f) * sy, (i & 4 ? 0.5f : -0.5f) * sz);
    const CVector p = (R ? R->xformB2I(local) : local) + c;
    mesh.vertices.insert(mesh.vertices.end(), {p.x, p.y, p.z});
  }
  const int quads[6][4] = {{0, 4, 6, 2}, {1, 3, 7, 5}, {0, 1, 5, 4}, {2, 6, 7, 3}, {0, 2, 3, 1}, {4, 5, 7, 6}};
  for (const auto& q : quads) {
    mesh.indices.insert(mesh.indices.end(), {uint16_t(q[0]), uint16_t(q[1]), uint16_t(q[2])});
    mesh.indices.insert(mesh.indices.end(), {uint16_t(q[2]), uint16_t(q[3]), uint16_t(q[0])});
  }
  return mesh;
}

bool geomTestFit(SGeomInfo& info, const SGeomTestMesh& mesh, char* szError) {
  return info.analyzeMesh(mesh.vertices.data(), mesh.vertexCount(), 12, mesh.indices.data(), mesh.triangleCount(),
                          szError);
}

std::vector<float> sortedSizes(const SGeomInfo& info) {
  std::vector<float> s = {info.m_vSize.x, info.m_vSize.y, info.m_vSize.z};
  std::sort(s.begin(), s.end());
  return s;
}

// The physics manager's main space, where containers build their geoms.
class GeomContainerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    gSweepObjects->init();
    gPhysics->init();
    initScratchMemory();  // collideGeom's local query lives there
  }
  void TearDown() override {
    killScratchMemory();
    gPhysics->kill();
  }
};

}  // namespace

TEST(GeomInfoFit, PartNamesPickShapeAndMaterial) {
  struct {
    const char* szName;
    bool bShaped;
    EGeomType eKind;
    int nMaterial;
  } cases[] = {
      {"crate_box_sticky", true, eGeomTypeBox, 2},
      {"Crate.Box", true, eGeomTypeBox, 0},
      {"pillar_Cylinder_STONE_SLICK", true, eGeomTypeCylinder, 4},
      {"wall_stone_box", true, eGeomTypeBox, 14},
      {"_BOX_part2", true, eGeomTypeBox, 0},
      {"ball_SPHERE_box", true, eGeomTypeBox, 0},  // box is tested first
      {"ball.sphere", true, eGeomTypeSphere, 0},
      {"pipe_capsule_Slick", true, eGeomTypeCapsule, 4},
      {"rock_convex", true, eGeomTypeConvex, 0},
      {"barrel", false, eGeomTypeNone, 0},
      {"floor_stone", false, eGeomTypeNone, 0},
      {"boxes", false, eGeomTypeNone, 0},
      {"", false, eGeomTypeNone, 0},
  };
  for (const auto& c : cases) {
    SGeomInfo info;
    info.m_eMaterial = static_cast<EGeomMaterial>(9);
    EXPECT_EQ(info.analyzePartName(c.szName), c.bShaped) << c.szName;
    EXPECT_EQ(info.m_eKind, c.eKind) << c.szName;
    // Without a shape nothing changes, the material included.
    EXPECT_EQ(info.m_eMaterial, c.bShaped ? c.nMaterial : 9) << c.szName;
  }
}

TEST(GeomInfoFit, MeshesFitByKind) {
  // A turned box keeps its sides: the fit follows the faces, not the world axes.
  CMatrix turned;
  turned.genMatrix(CEulerAngles(0.3f, 0.7f, 0.1f));
  // A sliver (vertex 0 twice) before the real faces names no direction.
  SGeomTestMesh withSliver = geomTestBox(1, 2, 3);
  withSliver.indices.insert(withSliver.indices.begin(), {0, 0, 1});
  struct {
    const char* szName;
    EGeomType eKind;
    SGeomTestMesh mesh;
    std::vector<float> sizes;  // sorted
    const char* szError;       // null for success
  } cases[] = {
      {"box", eGeomTypeBox, geomTestBox(1, 2, 3, CVector(5, 1, -2)), {1, 2, 3}, nullptr},
      {"turned box", eGeomTypeBox, geomTestBox(1, 2, 3, CVector(0, 0, 0), &turned), {1, 2, 3}, nullptr},
      {"thin side raised", eGeomTypeBox, geomTestBox(1, 1, 0.1f), {0.18f, 1, 1}, nullptr},
      {"a triangle without area at vertex 0", eGeomTypeBox, withSliver, {1, 2, 3}, nullptr},
      {"sphere", eGeomTypeSphere, geomTestBox(2, 2, 2), {2, 2, 2}, nullptr},
      {"cylinder", eGeomTypeCylinder, geomTestBox(2, 2, 4), {2, 2, 4}, nullptr},
      {"cylinder along x", eGeomTypeCylinder, geomTestBox(4, 2, 2), {2, 2, 4}, nullptr},
      {"capsule", eGeomTypeCapsule, geomTestBox(1, 3, 1), {1, 1, 3}, nullptr},
      {"cube as cylinder", eGeomTypeCylinder, geomTestBox(2, 2, 2), {},
       "Can't determine cylinder axis from box size.  (Box can't be a cube.  Yes, this is a kludge.)"},
      {"no kind", eGeomTypeNone, geomTestBox(1, 1, 1), {}, "BUG: bogus shape."},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.szName);
    SGeomInfo info;
    info.m_eKind = c.eKind;
    char szError[kGeomErrorTextSize] = "";
    const bool ok = geomTestFit(info, c.mesh, szError);
    if (c.szError) {
      EXPECT_FALSE(ok);
      EXPECT_STREQ(szError, c.szError);
      continue;
    }
    ASSERT_TRUE(ok) << szError;
    const std::vector<float> got = sortedSizes(info);
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(got[k], c.sizes[k], 1e-4f) << k;
    EXPECT_FALSE(info.m_oRotation.isBadRotMatrix());
  }

  // The box's centre is its offset.
  SGeomInfo box;
  box.m_eKind = eGeomTypeBox;
  char szError[kGeomErrorTextSize] = "";
  ASSERT_TRUE(geomTestFit(box, geomTestBox(1, 2, 3, CVector(5, 1, -2)), szError));
  EXPECT_NEAR(box.m_vOffset.x, 5.0f, 1e-4f);
  EXPECT_NEAR(box.m_vOffset.y, 1.0f, 1e-4f);
  EXPECT_NEAR(box.m_vOffset.z, -2.0f, 1e-4f);

  // The long side becomes the axis: a cylinder's local y (diameter 2, length 4), a
  // capsule's local z (sizes 1, 1, 3), in a frame that is not mirrored.
  struct {
    EGeomType eKind;
    float sx, sy, sz;
    float fitted[3];
    int nWorldAxis, nLocalAxis;
  } axes[] = {{eGeomTypeCylinder, 2, 2, 4, {2, 4, 2}, 2, 1}, {eGeomTypeCapsule, 1, 3, 1, {1, 1, 3}, 1, 2}};
  SGeomInfo capsule;
  for (const auto& a : axes) {
    SGeomInfo info;
    info.m_eKind = a.eKind;
    ASSERT_TRUE(geomTestFit(info, geomTestBox(a.sx, a.sy, a.sz), szError)) << a.eKind;
    for (int k = 0; k < 3; ++k) EXPECT_NEAR((&info.m_vSize.x)[k], a.fitted[k], 1e-4f) << a.eKind << " " << k;
    EXPECT_NEAR(std::fabs(info.m_oRotation.m[a.nWorldAxis][a.nLocalAxis]), 1.0f, 1e-4f) << a.eKind;
    EXPECT_FALSE(info.m_oRotation.isMirrored()) << a.eKind;
    capsule = info;
  }
  // The capsule's geom: radius 0.525, length 2.025.
  dxGeom* geom = capsule.createGeom(nullptr, 1, 2, szError);
  ASSERT_NE(geom, nullptr) << szError;
  float radius = 0, length = 0;
  GeomCapsuleGetParams(geom, &radius, &length);
  EXPECT_NEAR(radius, 0.525f, 1e-5f);
  EXPECT_NEAR(length, 2.025f, 1e-5f);
  EXPECT_EQ(GeomGetCategoryBits(geom), 1u);
  EXPECT_EQ(GeomGetCollideBits(geom), 2u);
  GeomDestroy(geom);
}

TEST(GeomInfoFit, MeshesThatAreNoBox) {
  // A flat quad around vertex 0.
  SGeomTestMesh quad;
  quad.vertices = {0, 0, 0, 1, 0, 0, 1, 0, 1, 0, 0, 1};
  quad.indices = {0, 2, 1, 0, 3, 2};
  // A wedge: its slanted face meets vertex 0 at 45 degrees.
  SGeomTestMesh wedge;
  wedge.vertices = {0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 1, 1};
  wedge.indices = {0, 2, 1, 0, 1, 3, 0, 3, 2, 1, 2, 3};
  // A triangle naming a vertex the mesh does not have.
  SGeomTestMesh beyond = geomTestBox(1, 1, 1);
  beyond.indices[1] = 9;
  struct {
    const char* szName;
    const SGeomTestMesh* mesh;
    const char* szError;
  } cases[] = {
      {"flat quad", &quad, "Mesh isn't a simple box, it's probably a degenerate plane"},
      {"vertex beyond the mesh", &beyond, "Triangle 0 names a vertex beyond the mesh's 8"},
      {"wedge", &wedge,
       "Mesh isn't a simple box, it has a pair of faces that are neither perpendicular nor parallel."},
  };
  for (const auto& c : cases) {
    SGeomInfo info;
    info.m_eKind = eGeomTypeBox;
    char szError[kGeomErrorTextSize] = "";
    EXPECT_FALSE(geomTestFit(info, *c.mesh, szError)) << c.szName;
    EXPECT_STREQ(szError, c.szError) << c.szName;
  }
}

TEST(GeomInfoFit, ConvexHullsAreFittedAndTested) {
  SGeomTestMesh cube = geomTestBox(2, 2, 2, CVector(1, 0, 0));
  SGeomInfo info;
  info.m_eKind = eGeomTypeConvex;
  char szError[kGeomErrorTextSize] = "";
  ASSERT_TRUE(geomTestFit(info, cube, szError)) << szError;
  EXPECT_NEAR(info.m_vOffset.x, 1.0f, 1e-4f);
  EXPECT_NEAR(info.m_vSize.x, 2.0f, 1e-4f);
  EXPECT_EQ(info.m_nHullVertexCount, 8);
  dxGeom* geom = info.createGeom(nullptr, 1, 1, szError);
  ASSERT_NE(geom, nullptr) << szError;
  EXPECT_EQ(GeomGetClass(geom), dConvexClass);
  GeomDestroy(geom);

  // The limit is 0.02 x (1 + extent), about 0.061 ft for the 2 ft cube bent this way: a
  // corner pushed out along x bends the +x face by about the push, which passes within the
  // limit and fails beyond it, naming the vertex that stands out.
  for (float push : {0.059f, 0.065f}) {
    SGeomTestMesh bent = cube;
    bent.vertices[3 * 3] += push;  // corner 3 is (+x, +y, -z)
    const bool ok = validConvexHull(bent.vertices.data(), 8, bent.indices.data(), 12, szError);
    if (push < 0.06f) {
      EXPECT_TRUE(ok) << szError;
    } else {
      EXPECT_FALSE(ok);
      EXPECT_EQ(std::string(szError).find("Collision part is not convex.  Vertex 5 is 0.06"), 0u) << szError;
      EXPECT_NE(std::string(szError).find("Allowable limit is 0.061"), std::string::npos) << szError;
    }
  }

  // A hull description read from a file has no mesh: refused, not followed.
  SGeomInfo fromFile;
  fromFile.m_eKind = eGeomTypeConvex;
  fromFile.m_vSize = CVector(1, 1, 1);
  EXPECT_EQ(fromFile.createGeom(nullptr, 1, 1, szError), nullptr);
  EXPECT_STREQ(szError, "Convex hull description without a collision mesh");
}

TEST(GeomInfoFit, SizeLimitsOfCreatedGeoms) {
  struct {
    EGeomType eKind;
    float x, y, z;
    bool bMade;
    int nClass;
  } cases[] = {
      {eGeomTypeBox, 0.18f, 0.18f, 0.18f, true, dBoxClass},
      {eGeomTypeBox, 99999.9f, 1, 1, true, dBoxClass},
      {eGeomTypeBox, 0.17f, 1, 1, false, -1},
      {eGeomTypeSphere, 1, 1, 100000.0f, false, -1},
      {eGeomTypeSphere, 1, 1, 1, true, dSphereClass},
      {eGeomTypeCylinder, 2, 4, 2, true, dCylinderClass},
      {eGeomTypeCapsule, 1, 1, 1.1f, false, -1},  // straight length 0.125 ft
      {eGeomTypeNone, 1, 1, 1, true, dBoxClass},  // any other kind is a box
  };
  for (const auto& c : cases) {
    SGeomInfo info;
    info.m_eKind = c.eKind;
    info.m_vSize = CVector(c.x, c.y, c.z);
    info.m_nGroundType = 3;
    info.m_eMaterial = static_cast<EGeomMaterial>(14);
    char szError[kGeomErrorTextSize] = "";
    dxGeom* geom = info.createGeom(nullptr, 1, 1, szError);
    EXPECT_EQ(geom != nullptr, c.bMade) << c.eKind << " " << c.x;
    if (!geom) {
      EXPECT_NE(szError[0], 0);
      continue;
    }
    EXPECT_EQ(GeomGetClass(geom), c.nClass);
    EXPECT_EQ(GeomGetGroundType(geom), 3);
    EXPECT_EQ(GeomGetMaterial(geom), 14);
    GeomDestroy(geom);
  }
  SGeomInfo thin;
  thin.m_eKind = eGeomTypeBox;
  thin.m_vSize = CVector(0.17f, 1, 1);
  char szError[kGeomErrorTextSize] = "";
  EXPECT_EQ(thin.createGeom(nullptr, 1, 1, szError), nullptr);
  EXPECT_STREQ(szError, "Invalid size: 0.17,1,1");
  // The cylinder's geom: radius half the diameter, length along y, both with the skin.
  SGeomInfo cylinder;
  cylinder.m_eKind = eGeomTypeCylinder;
  cylinder.m_vSize = CVector(2, 4, 2);
  dxGeom* geom = cylinder.createGeom(nullptr, 1, 1, szError);
  float radius = 0, length = 0;
  GeomCylinderGetParams(geom, &radius, &length, nullptr);
  EXPECT_NEAR(radius, 1.025f, 1e-5f);
  EXPECT_NEAR(length, 4.025f, 1e-5f);
  GeomDestroy(geom);
}

TEST_F(GeomContainerTest, MassIsSharedByVolume) {
  dxBody* body = BodyCreate(gPhysics->m_poWorld);
  SGeomInfo infos[2];
  infos[0].m_eKind = eGeomTypeBox;
  infos[0].m_vSize = CVector(1, 1, 1);
  infos[1].m_eKind = eGeomTypeBox;
  infos[1].m_vSize = CVector(2, 1, 1);
  infos[1].m_vOffset = CVector(3, 0, 0);
  CGeomContainer container;
  CVector centre;
  char szError[kGeomErrorTextSize] = "";
  ASSERT_TRUE(container.setup(2, infos, body, 3.0f, 1, 1, &centre, szError)) << szError;
  // Volumes 1 and 2 at x = 0 and 3: the centre of mass at x = 2, each geom moved by -2.
  EXPECT_NEAR(centre.x, 2.0f, 1e-4f);
  EXPECT_EQ(container.m_poSingleGeom, nullptr);
  ASSERT_EQ(container.m_nGeomCount, 2);
  EXPECT_NEAR(GeomGetTransformPosition(container.m_ppoGeomList[0])[0], -2.0f, 1e-4f);
  EXPECT_NEAR(GeomGetTransformPosition(container.m_ppoGeomList[1])[0], 1.0f, 1e-4f);
  EXPECT_EQ(container.m_pvGeomSizes[1].x, 2.0f);
  Mass mass;
  BodyGetMass(body, &mass);
  EXPECT_NEAR(mass.mass, 3.0f, 1e-5f);
  // The parts at x = -2 (mass 1) and 1 (mass 2) about the new origin: inertia about y is
  // each box's own plus m d^2.
  const float expectedIyy = 1.0f * (1 + 1) / 12 + 1.0f * 4 + 2.0f * (4 + 1) / 12 + 2.0f * 1;
  EXPECT_NEAR(mass.inertia[5], expectedIyy, 1e-3f);

  // One description at the identity: one geom at the body's origin, no offset transform.
  container.setMaterial(static_cast<EGeomMaterial>(2));
  EXPECT_EQ(GeomGetMaterial(container.m_ppoGeomList[1]), 2);
  ASSERT_TRUE(container.setup(1, &infos[1], body, 5.0f, 1, 1, &centre, szError)) << szError;
  ASSERT_NE(container.m_poSingleGeom, nullptr);
  EXPECT_EQ(container.m_nGeomCount, 0);
  EXPECT_FALSE(GeomIsTransformed(container.m_poSingleGeom));
  EXPECT_EQ(centre.x, 3.0f);
  EXPECT_EQ(container.m_vSingleSize.x, 2.0f);
  BodyGetMass(body, &mass);
  EXPECT_NEAR(mass.mass, 5.0f, 1e-5f);

  // Turned, it is a list of one with its offset transform.
  infos[1].m_oRotation.genMatrix(CEulerAngles(0, 0.5f, 0));
  ASSERT_TRUE(container.setup(1, &infos[1], body, 5.0f, 1, 1, &centre, szError)) << szError;
  EXPECT_EQ(container.m_poSingleGeom, nullptr);
  ASSERT_EQ(container.m_nGeomCount, 1);
  EXPECT_TRUE(GeomIsTransformed(container.m_ppoGeomList[0]));

  // Failures leave the container empty.
  EXPECT_FALSE(container.setup(0, infos, body, 1.0f, 1, 1, &centre, szError));
  EXPECT_STREQ(szError, "Must have at least one geom");
  infos[1].m_vSize.y = 0.1f;
  EXPECT_FALSE(container.setup(2, infos, body, 1.0f, 1, 1, &centre, szError));
  EXPECT_EQ(container.m_nGeomCount, 0);
  EXPECT_EQ(container.m_ppoGeomList, nullptr);
  EXPECT_EQ(container.m_poSingleGeom, nullptr);
  BodyDestroy(body);
}

TEST_F(GeomContainerTest, ModelsByCollisionParts) {
  // Collision parts named as art names them; each mesh a box.
  auto makeModel = [](CModel& model, const std::vector<std::string>& names) {
    model.allocMemory(0, static_cast<int>(names.size()), 0, 0, 0, 0);
    for (size_t i = 0; i < names.size(); ++i) {
      std::snprintf(model.partNames[i], CModel::kNameSize, "%s", names[i].c_str());
      CCollisionMesh* mesh = model.getCollisionPartByIndex(static_cast<int>(i));
      const SGeomTestMesh box = geomTestBox(1, 1, 2, CVector(static_cast<float>(i) * 2, 0, 0));
      mesh->allocMemory(8, 12);
      for (int v = 0; v < 8; ++v)
        mesh->vertices[v] = CVector(box.vertices[3 * v], box.vertices[3 * v + 1], box.vertices[3 * v + 2]);
      for (int k = 0; k < 36; ++k) mesh->triangles[k] = box.indices[k];
      mesh->groundType = static_cast<uint32_t>(i + 1);
    }
  };
  CBoundingBox3D bounds;
  bounds.min = CVector(-1, -1, -1);
  bounds.max = CVector(1, 1, 1);
  CVector centre;
  char szError[kGeomErrorTextSize] = "";
  {
    CModel model;
    makeModel(model, {"lid_Box_STICKY", "handle", "barrel.cylinder"});
    CGeomContainer container;
    ASSERT_TRUE(container.setup(&model, nullptr, 1.0f, eGeomTypeParts, bounds, 1, 1, &centre, szError)) << szError;
    ASSERT_EQ(container.m_nGeomCount, 2);
    EXPECT_EQ(GeomGetClass(container.m_ppoGeomList[0]), dBoxClass);
    EXPECT_EQ(GeomGetMaterial(container.m_ppoGeomList[0]), 2);
    EXPECT_EQ(GeomGetGroundType(container.m_ppoGeomList[0]), 1);
    EXPECT_EQ(GeomGetClass(container.m_ppoGeomList[1]), dCylinderClass);
    EXPECT_EQ(GeomGetGroundType(container.m_ppoGeomList[1]), 3);
    // The box type fills the bounds with one geom.
    ASSERT_TRUE(container.setup(&model, nullptr, 1.0f, eGeomTypeBox, bounds, 1, 1, &centre, szError));
    ASSERT_NE(container.m_poSingleGeom, nullptr);
    float sides[3];
    GeomBoxGetLengths(container.m_poSingleGeom, sides);
    EXPECT_NEAR(sides[0], 2.025f, 1e-5f);
    // Type 6 wants exactly one part; type 0 builds nothing and succeeds.
    EXPECT_FALSE(container.setup(&model, nullptr, 1.0f, eGeomTypeConvex, bounds, 1, 1, &centre, szError));
    EXPECT_STREQ(szError, "Can't find single collision part for convex hull");
    EXPECT_TRUE(container.setup(&model, nullptr, 1.0f, eGeomTypeNone, bounds, 1, 1, &centre, szError));
    EXPECT_EQ(container.m_poSingleGeom, nullptr);
    EXPECT_EQ(container.m_nGeomCount, 0);
  }
  struct {
    const char* szName;
    int nShaped;
    const char* szSecondName;  // replaces part 1's name when given
    bool bOk;
    const char* szError;
  } cases[] = {
      {"31 shaped parts", 31, nullptr, true, ""},
      {"32 shaped parts", 32, nullptr, false, "Too many geoms"},
      {"no shaped part", 0, nullptr, false, "Must have at least one geom"},
      {"a cube as a cylinder", 2, "drum_cylinder", false, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.szName);
    std::vector<std::string> names;
    for (int i = 0; i < std::max(c.nShaped, 2); ++i) names.push_back(i < c.nShaped ? "part_box" : "plain");
    if (c.szSecondName) names[1] = c.szSecondName;
    CModel model;
    makeModel(model, names);
    if (c.szSecondName) {
      // Make part 1 a cube.
      CCollisionMesh* mesh = model.getCollisionPartByIndex(1);
      const SGeomTestMesh cube = geomTestBox(1, 1, 1);
      for (int v = 0; v < 8; ++v)
        mesh->vertices[v] = CVector(cube.vertices[3 * v], cube.vertices[3 * v + 1], cube.vertices[3 * v + 2]);
    }
    CGeomContainer container;
    EXPECT_EQ(container.setup(&model, nullptr, 1.0f, eGeomTypeParts, bounds, 1, 1, &centre, szError), c.bOk);
    if (c.bOk) {
      EXPECT_EQ(container.m_nGeomCount, c.nShaped);
    } else if (c.szError) {
      EXPECT_STREQ(szError, c.szError);
    } else {
      EXPECT_STREQ(szError,
                   "Error with part 'drum_cylinder'.  Can't determine cylinder axis from box size.  (Box can't be a "
                   "cube.  Yes, this is a kludge.)");
    }
    if (!c.bOk) {
      EXPECT_EQ(container.m_nGeomCount, 0);
    }
  }
}

TEST_F(GeomContainerTest, QueriesReachAGeomInItsOwnFrame) {
  dxGeom* box = CreateBox(nullptr, 2, 2, 2);
  // The geom at (10, 0, 0), turned a quarter about y; its box in its own frame.
  CMatrix turn;
  turn.genMatrix(CEulerAngles(0, 1.5707964f, 0));
  float R[12];
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 3; ++c) R[4 * r + c] = turn.m[r][c];
    R[4 * r + 3] = 0;
  }
  const float position[3] = {10, 0, 0};
  CBoundingBox3D local;
  local.min = CVector(-1, -1, -1);
  local.max = CVector(1, 1, 1);
  CCollisionInfo hit;
  hit.setupRay(CVector(0, 0, 0), CVector(20, 0, 0));
  EXPECT_NE(collideGeom(box, position, R, hit, local), 0);
  EXPECT_NEAR(hit.m_fT, 9.0f / 20.0f, 1e-4f);
  CCollisionInfo miss;
  miss.setupRay(CVector(0, 2, 0), CVector(20, 2, 0));
  EXPECT_EQ(collideGeom(box, position, R, miss, local), 0);
  GeomDestroy(box);

  // A ray meets a hull by its own faces: a hull smaller than the box it is given.
  const SGeomTestMesh cube = geomTestBox(1, 1, 1);
  char szError[kGeomErrorTextSize] = "";
  dxGeom* hull = CreateConvex(nullptr, cube.vertices.data(), 8, cube.indices.data(), 12, szError, nullptr);
  ASSERT_NE(hull, nullptr) << szError;
  CCollisionInfo ray;
  ray.setupRay(CVector(0, 0, 0), CVector(20, 0, 0));
  EXPECT_NE(collideGeom(hull, position, R, ray, local), 0);
  EXPECT_NEAR(ray.m_fT, 9.5f / 20.0f, 1e-4f);
  CCollisionInfo beside;
  beside.setupRay(CVector(0, 0.75f, 0), CVector(20, 0.75f, 0));
  EXPECT_EQ(collideGeom(hull, position, R, beside, local), 0);
  // Any other query takes the hull as its box.
  CCollisionInfo sphere;
  sphere.setupSphere(CVector(10, 0.9f, 0), 0.2f);
  EXPECT_NE(collideGeom(hull, position, R, sphere, local), 0);
  GeomDestroy(hull);
}
