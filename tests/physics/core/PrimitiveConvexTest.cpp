// The convex hull geom: its set-up as a table of meshes (faces, edge directions, centre,
// the limits of its tables), the mass of a solid mesh, and its colliders through Collide.
#include "physics/core/PrimitiveConvex.h"

#include "core/ScratchMemory.h"
#include "physics/Body.h"
#include "tests/physics/core/ConvexTestMesh.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

// Lets a smart pointer release a geom through GeomDestroy, so a failed ASSERT that leaves a test
// early still frees it.
struct SConvexGeomDeleter {
  void operator()(dxGeom* g) const { GeomDestroy(g); }
};
using ConvexGeomPtr = std::unique_ptr<dxGeom, SConvexGeomDeleter>;

// An empty pointer means that the mesh was refused. Both szError and pbWarning may be null, which
// the tests below rely on.
ConvexGeomPtr makeHull(const SConvexTestMesh& m, char* szError, bool* pbWarning = nullptr) {
  return ConvexGeomPtr(CreateConvex(nullptr, m.vertices.data(), m.vertexCount(), m.tris.data(), m.triangleCount(),
                                    szError, pbWarning));
}

// A face is a row of up to 16 vertex indices closed by 255; a full row has no terminator, hence
// the bound on n. The value 255 is free for this because a hull takes at most 255 vertices, so the
// highest index is 254.
int faceLength(const uint8_t* face) {
  int n = 0;
  while (n < 16 && face[n] != 255) ++n;
  return n;
}

// A polygon with one corner of the given angle (degrees) on its top side.
std::vector<float> polygonWithFlatCorner(float fDegrees) {
  // The corner lies midway between (2, 1) and (0, 1), one unit from each, so each side climbs at
  // half of the missing angle. For 170 degrees that is 5 degrees and a rise of tan 5 = 0.087; for
  // 179.9 it is only about 0.0009.
  const float rise = std::tan(0.5f * (180.0f - fDegrees) * 3.14159265f / 180.0f);
  return {0, 0, 2, 0, 2, 1, 1, 1 + rise, 0, 1};
}

}  // namespace

TEST(ConvexHullGeom, SetUpOfClosedMeshes) {
  struct SCase {
    const char* name;
    SConvexTestMesh mesh;
    int faces, edges, faceVertices;  // faceVertices: of every face, 0 for mixed
    float centre[3], minDistOut;  // a negative distance: only inside with clearance
  } const cases[] = {
      // Coplanar triangle pairs merge: their shared diagonal leaves the boundary.
      {"centred cube", SConvexTestMesh::cube(-0.5f, 1.0f), 6, 3, 4, {0, 0, 0}, 0.5f},
      // The walk takes one step from the first nearest face to the one opposite it.
      {"corner-origin cube", SConvexTestMesh::cube(0.0f, 1.0f), 6, 3, 4, {0.5f, 0, 0}, 0.0f},
      {"square prism", SConvexTestMesh::prism({-1, -1, 1, -1, 1, 1, -1, 1}, 2.0f), 6, 3, 4, {0, 0, 1}, 1.0f},
      // At the limits: 34 faces, 16 vertices a cap and 48 edge directions.
      {"antiprism of 16", SConvexTestMesh::antiprism(16, 2.0f, 1.0f), 34, 48, 0, {0, 0, 0}, -1.0f},
  };
  for (const SCase& c : cases) {
    char szError[kGeomErrorTextSize] = "";
    bool bWarning = false;
    ConvexGeomPtr g = makeHull(c.mesh, szError, &bWarning);
    ASSERT_NE(g, nullptr) << c.name << ": " << szError;
    EXPECT_FALSE(bWarning) << c.name;
    EXPECT_EQ(GeomGetClass(g.get()), dConvexClass);
    const dxConvex* h = static_cast<const dxConvex*>(g.get());
    // For the antiprism of 16 the faces are 2 * 16 side triangles plus 2 caps = 34. Its directions
    // are 8 for the bottom rim and 8 for the top one, where opposite edges are parallel, plus 32
    // for the slanted edges = 48.
    EXPECT_EQ(h->m_nFaceCount, c.faces) << c.name;
    EXPECT_EQ(h->m_nEdgeCount, c.edges) << c.name;
    EXPECT_EQ(h->m_nVertexCount, c.mesh.vertexCount()) << c.name;
    for (int f = 0; f < h->m_nFaceCount; ++f) {
      // The antiprism mixes triangles with 16-sided caps, so its entry is 0 and no single length
      // is compared.
      if (c.faceVertices) {
        EXPECT_EQ(faceLength(h->m_pFaces[f]), c.faceVertices) << c.name << " face " << f;
      }
      for (int i = 0; i < faceLength(h->m_pFaces[f]); ++i) EXPECT_LT(h->m_pFaces[f][i], h->m_nVertexCount);
    }
    // No exact centre is expected for this case: the test asks only for a clearance of more than
    // 0.1, and the continue skips the centre comparison below, whose table values are then unused.
    if (c.minDistOut < 0.0f) {
      EXPECT_GT(GeomConvexMinDistOut(g.get()), 0.1f) << c.name;
      continue;
    }
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(h->m_afLocalCentre[k], c.centre[k], 0.006f) << c.name << " axis " << k;
    // The distance belongs to the centre that was found, not to the best possible one. The
    // corner-origin cube stops at (0.5, 0, 0), which lies on the faces y = 0 and z = 0, so its
    // distance is 0 although the middle of the cube would give 0.5.
    EXPECT_NEAR(GeomConvexMinDistOut(g.get()), c.minDistOut, 0.006f) << c.name;
  }
}

TEST(ConvexHullGeom, TheCubesEdgesAreItsThreeDirections) {
  // Every edge of the centred cube is one of three directions, each gathering four edges;
  // the distinct edges are the first of each direction, and the face loops close.
  char szError[kGeomErrorTextSize] = "";
  ConvexGeomPtr g = makeHull(SConvexTestMesh::cube(-0.5f, 1.0f), szError);
  ASSERT_NE(g, nullptr);
  CVector* vertices = nullptr;
  uint8_t* edges = nullptr;
  int nEdges = 0;
  CVector centre;
  // Outputs that are not wanted are passed as null. The edge list holds pairs of vertex indices,
  // so edge e runs from edges[2 * e] to edges[2 * e + 1].
  GeomConvexGetParamsLocal(g.get(), &vertices, nullptr, nullptr, nullptr, &edges, &nEdges, &centre);
  ASSERT_EQ(nEdges, 3);
  int axes = 0;
  for (int e = 0; e < nEdges; ++e) {
    const CVector d = vertices[edges[2 * e + 1]] - vertices[edges[2 * e]];
    EXPECT_FLOAT_EQ(d.length(), 1.0f);
    // One bit for each axis the edge runs along. Two cube corners at distance 1 differ in one
    // coordinate only, so each edge sets a single bit, and three edges reach 7 only if no two
    // share an axis.
    axes |= (std::fabs(d.x) > 0.5f ? 1 : 0) | (std::fabs(d.y) > 0.5f ? 2 : 0) | (std::fabs(d.z) > 0.5f ? 4 : 0);
  }
  EXPECT_EQ(axes, 7);
  EXPECT_EQ(centre, CVector(0, 0, 0));
}

TEST(ConvexHullGeom, NearlyStraightCornersAreWarnedButBuilt) {
  struct SCase {
    float fCorner;
    bool bWarned;
  } const cases[] = {{179.9f, true}, {170.0f, false}};
  for (const SCase& c : cases) {
    char szError[kGeomErrorTextSize] = "";
    bool bWarning = false;
    ConvexGeomPtr g = makeHull(SConvexTestMesh::prism(polygonWithFlatCorner(c.fCorner), 1.0f), szError, &bWarning);
    ASSERT_NE(g, nullptr) << c.fCorner << ": " << szError;
    EXPECT_EQ(bWarning, c.bWarned) << c.fCorner;
    if (c.bWarned) {
      // The buffer carries the warning text even though the hull was built, so a filled szError
      // alone does not mean failure; the returned pointer decides that.
      EXPECT_STREQ(szError, "Two edges are nearly co-linear, must be less than 179.77 deg, is 179.90\n");
    } else {
      // The buffer began empty and has to stay so: a corner of 170 degrees is below the limit of
      // 179.77 named in the message.
      EXPECT_STREQ(szError, "");
    }
  }
  // Without a buffer or flag the warning has nowhere to go, and the hull still stands.
  ConvexGeomPtr g = makeHull(SConvexTestMesh::prism(polygonWithFlatCorner(179.9f), 1.0f), nullptr, nullptr);
  EXPECT_NE(g, nullptr);
}

TEST(ConvexHullGeom, MeshesBeyondTheTablesOrOpenAreRefused) {
  SConvexTestMesh open = SConvexTestMesh::cube(-0.5f, 1.0f);
  // The cube adds its quads in a fixed order with +z last, so the last 6 indices are that face's
  // two triangles. Without them the four edges around the hole belong to one triangle each.
  open.tris.resize(open.tris.size() - 6);  // the +z face gone
  SConvexTestMesh badIndex = SConvexTestMesh::cube(-0.5f, 1.0f);
  // Entry 5 is the third corner of triangle 1, and 8 is the first index past the cube's vertices 0
  // to 7.
  badIndex.tris[5] = 8;
  // The added vertices are not used by a triangle; the count of 256 alone must be enough for the
  // refusal.
  SConvexTestMesh tooManyVertices = SConvexTestMesh::cube(-0.5f, 1.0f);
  while (tooManyVertices.vertexCount() < 256) tooManyVertices.add(0, 0, 0);
  // Repeats one triangle until the list is long. Its edges then belong to thousands of triangles
  // instead of two, so the expected message is the one for an open mesh and not one about size.
  SConvexTestMesh manyTriangles = SConvexTestMesh::cube(-0.5f, 1.0f);
  while (manyTriangles.triangleCount() < 60000) manyTriangles.tri(0, 1, 2);
  SConvexTestMesh noTriangles = SConvexTestMesh::cube(-0.5f, 1.0f);
  noTriangles.tris.clear();
  // Some meshes break several limits at once, so the expected text also fixes which check answers
  // first. The 30-sided prism has 30 parallel upright edges as well as caps that are too long, yet
  // the cap's 28 edges are reported. The 17-sided prism has caps of 17 vertices, yet its parallel
  // edges are reported. Reordering the checks in the set-up would change these messages.
  struct SCase {
    const char* name;
    SConvexTestMesh mesh;
    const char* error;
  } const cases[] = {
      {"open", open, "dxConvex::setParams - the mesh is not closed: an edge is not shared by two triangles"},
      {"missing vertex", badIndex, "dxConvex::setParams - triangle 1 names vertex 8 of 8"},
      {"256 vertices", tooManyVertices, "dxConvex::setParams - 256 vertices, the hull takes 1 to 255"},
      {"60000 triangles", manyTriangles,
       "dxConvex::setParams - the mesh is not closed: an edge is not shared by two triangles"},
      {"no triangles", noTriangles, "dxConvex::setParams - ConvexHull with no faces, and 0 tri faces"},
      {"38 faces", SConvexTestMesh::antiprism(18, 2.0f, 1.0f),
       "dxConvex::setParams - ConvexHull with more than 36 faces"},
      {"a cap of 30 edges", SConvexTestMesh::prism(SConvexTestMesh::regularPolygon(30, 2.0f), 1.0f),
       "dxConvex::setParams - a face has more than 28 edges"},
      {"17 parallel edges", SConvexTestMesh::prism(SConvexTestMesh::regularPolygon(17, 2.0f), 1.0f),
       "dxConvex::setParams - more than 16 edges share one direction"},
      {"more than 48 edge directions", SConvexTestMesh::antiprism(16, 2.0f, 1.0f, 0.05f),
       "dxConvex::setParams - ConvexHull with more than 48 edge directions"},
      {"a base of 17 vertices", SConvexTestMesh::pyramid(17, 2.0f, 1.0f),
       "dxConvex::setParams - face 17 is not one loop of 3 to 16 vertices (17 edges)"},
  };
  for (const SCase& c : cases) {
    char szError[kGeomErrorTextSize];
    // Filled without a terminating zero, so the comparison below passes only if the refusal writes
    // a complete, terminated text.
    std::memset(szError, 'x', sizeof szError);
    EXPECT_EQ(makeHull(c.mesh, szError), nullptr) << c.name;
    EXPECT_STREQ(szError, c.error) << c.name;
    EXPECT_EQ(makeHull(c.mesh, nullptr), nullptr) << c.name << ": refused without a buffer too";
  }
}

TEST(ConvexHullGeom, TheBoxFollowsThePoseAndKeepsTheOrigin) {
  char szError[kGeomErrorTextSize] = "";
  ConvexGeomPtr g = makeHull(SConvexTestMesh::cube(2.0f, 1.0f), szError);
  ASSERT_NE(g, nullptr);
  g->computeAABB();
  // The cube itself spans 2 to 3 on each axis; the lower limit of 0 comes from the geom's origin,
  // which the box takes in as well.
  const float expect[6] = {0, 3, 0, 3, 0, 3};
  for (int i = 0; i < 6; ++i) EXPECT_FLOAT_EQ(g->m_aabb[i], expect[i]) << i;
  // A quarter turn about y and a move: vertices, centre and box in the world.
  const float R[12] = {0, 0, 1, 0, 0, 1, 0, 0, -1, 0, 0, 0};
  GeomSetRotation(g.get(), R);
  GeomSetPosition(g.get(), 10, 0, 0);
  // The checks below read the box and the world copies after this call; a new pose has to be
  // followed by it before they are used.
  g->computeAABB();
  const dxConvex* h = static_cast<const dxConvex*>(g.get());
  // The centre search starts at the origin, here outside the hull: the centre is carried
  // along whatever it is.
  EXPECT_FLOAT_EQ(h->m_afWorldCentre[0], 10.0f + h->m_afLocalCentre[2]);
  EXPECT_FLOAT_EQ(h->m_afWorldCentre[1], h->m_afLocalCentre[1]);
  EXPECT_FLOAT_EQ(h->m_afWorldCentre[2], -h->m_afLocalCentre[0]);
  // The turned cube covers x = 12 to 13 and z = -3 to -2. The origin that is kept is the geom's
  // own position (10, 0, 0), which widens this to 10 to 13 and -3 to 0.
  const float moved[6] = {10, 13, 0, 3, -3, 0};
  for (int i = 0; i < 6; ++i) EXPECT_FLOAT_EQ(g->m_aabb[i], moved[i]) << i;
  EXPECT_EQ(h->m_pWorldVertices[7], CVector(13, 3, -3));
  EXPECT_EQ(h->m_pLocalVertices[7], CVector(3, 3, 3)) << "the local copy stays";
}

TEST(ConvexHullMass, SolidMeshes) {
  // The expected values follow from mass = density * side^3 and, for a cube about its centre,
  // inertia = mass * side^2 / 6. The cube of 2 gives 0.5 * 8 = 4 and 4 * 8 / 12 = 2.67, with its
  // centre at 1 + 1 = 2 on each axis.
  struct SCase {
    const char* name;
    SConvexTestMesh mesh;
    float fDensity, fMass, fCentre, fInertia;
  } const cases[] = {
      {"unit cube at the origin", SConvexTestMesh::cube(-0.5f, 1.0f), 2.0f, 2.0f, 0.0f, 2.0f / 6.0f},
      {"unit cube at a corner", SConvexTestMesh::cube(0.0f, 1.0f), 1.0f, 1.0f, 0.5f, 1.0f / 6.0f},
      {"cube of 2", SConvexTestMesh::cube(1.0f, 2.0f), 0.5f, 4.0f, 2.0f, 4.0f * 8.0f / 12.0f},
  };
  for (const SCase& c : cases) {
    Mass m;
    ASSERT_TRUE(MassSetConvex(&m, c.fDensity, c.mesh.vertices.data(), c.mesh.vertexCount(), c.mesh.tris.data(),
                              c.mesh.triangleCount()))
        << c.name;
    EXPECT_NEAR(m.mass, c.fMass, 1e-4f) << c.name;
    for (int k = 0; k < 3; ++k) {
      EXPECT_NEAR(m.centre[k], c.fCentre, 1e-4f) << c.name;
      // The matrix has rows of four, so 5 * k picks the diagonal entries 0, 5 and 10. Entries 1
      // and 6 below are off the diagonal and vanish for a cube, wherever it lies.
      EXPECT_NEAR(m.inertia[5 * k], c.fInertia, 1e-4f) << c.name << " about the centre";
    }
    EXPECT_NEAR(m.inertia[1], 0.0f, 1e-4f) << c.name;
    EXPECT_NEAR(m.inertia[6], 0.0f, 1e-4f) << c.name;
    Mass total;
    // Here the second argument is the wanted mass instead of a density. Inertia scales with mass,
    // so the first case goes from 2 / 6 at mass 2 to 0.5 at mass 3.
    ASSERT_TRUE(MassSetConvexTotal(&total, 3.0f, c.mesh.vertices.data(), c.mesh.vertexCount(), c.mesh.tris.data(),
                                   c.mesh.triangleCount()));
    EXPECT_NEAR(total.mass, 3.0f, 1e-4f);
    EXPECT_NEAR(total.inertia[0], c.fInertia * 3.0f / c.fMass, 1e-4f) << c.name;
  }
}

TEST(ConvexHullMass, DegenerateMassIsReportedNotFatal) {
  const SConvexTestMesh cube = SConvexTestMesh::cube(0.0f, 1.0f);
  SConvexTestMesh flat;  // two triangles back to back: nothing enclosed
  flat.add(0, 0, 0);
  flat.add(1, 0, 0);
  flat.add(0, 0, 1);
  flat.tri(0, 1, 2);
  flat.tri(0, 2, 1);
  SConvexTestMesh badIndex = cube;
  // Entry 7 is the middle corner of triangle 2, the triangle named in the expected message.
  badIndex.tris[7] = 40;
  const char* kCounts = "Non-Positive vertex or face count in mesh mass calculation";
  struct SCase {
    const char* name;
    // The counts are kept apart from the mesh, so that a count of 0 can be passed with arrays that
    // are otherwise valid.
    const SConvexTestMesh* mesh;
    int vertexCount, triangleCount;
    float fDensity;
    const char* error;
  } const cases[] = {
      {"no vertices", &cube, 0, 12, 1.0f, kCounts},
      {"no triangles", &cube, 8, 0, 1.0f, kCounts},
      {"zero density", &cube, 8, 12, 0.0f, kCounts},
      {"negative density", &cube, 8, 12, -1.0f, kCounts},
      {"flat", &flat, 3, 2, 1.0f, "Mesh mass calculation - the mesh encloses no volume"},
      {"missing vertex", &badIndex, 8, 12, 1.0f, "Mesh mass calculation - triangle 2 names vertex 40 of 8"},
  };
  for (const SCase& c : cases) {
    // Both entry points must refuse the same input with the same text; for the second one fDensity
    // serves as the total mass.
    for (int total = 0; total < 2; ++total) {
      Mass m;
      // A value that no case produces, so the zero found afterwards shows that a refused call
      // clears the record.
      m.mass = 99.0f;
      char szError[kGeomErrorTextSize] = "";
      const bool ok = total ? MassSetConvexTotal(&m, c.fDensity, c.mesh->vertices.data(), c.vertexCount,
                                                 c.mesh->tris.data(), c.triangleCount, szError)
                            : MassSetConvex(&m, c.fDensity, c.mesh->vertices.data(), c.vertexCount,
                                            c.mesh->tris.data(), c.triangleCount, szError);
      EXPECT_FALSE(ok) << c.name;
      EXPECT_STREQ(szError, c.error) << c.name;
      EXPECT_EQ(m.mass, 0.0f) << c.name << ": the record is zero";
    }
  }
}

// Gives each test a fresh scratch memory and one hull that overlaps y = 0 slightly. The scratch
// memory is set up before the first collider runs, and its stack pointer is compared with the base
// at the end, so a collider that leaves something on the stack fails whichever test called it.
class ConvexColliders : public ::testing::Test {
 protected:
  void SetUp() override {
    initScratchMemory();
    char szError[kGeomErrorTextSize] = "";
    // A unit cube whose bottom sinks 0.1 below y = 0.
    m_hull.reset(CreateConvex(nullptr, m_cube.vertices.data(), 8, m_cube.tris.data(), 12, szError, nullptr));
    ASSERT_NE(m_hull, nullptr) << szError;
    // Half the side is 0.5, so a centre at 0.4 puts the bottom face at -0.1 and the top at 0.9.
    GeomSetPosition(m_hull.get(), 0, 0.4f, 0);
    m_hull->computeAABB();
  }
  void TearDown() override {
    m_hull.reset();
    // Has to come before killScratchMemory, while the stack is still there to be compared.
    EXPECT_EQ(gScratchMemoryStackPtr, gScratchMemory) << "every collider pops what it pushed";
    killScratchMemory();
  }

  SConvexTestMesh m_cube = SConvexTestMesh::cube(-0.5f, 1.0f);
  ConvexGeomPtr m_hull;
};

TEST_F(ConvexColliders, EveryShapeUnderTheHull) {
  dxPlane plane(nullptr, 0, 1, 0, 0);
  ConvexGeomPtr box(CreateBox(nullptr, 4, 1, 4));
  GeomSetPosition(box.get(), 0, -0.5f, 0);
  ConvexGeomPtr sphere(CreateSphere(nullptr, 0.5f));
  GeomSetPosition(sphere.get(), 0, -0.55f, 0);
  ConvexGeomPtr capsule(CreateCapsule(nullptr, 0.5f, 2.0f));  // along z, under the hull
  GeomSetPosition(capsule.get(), 0, -0.55f, 0);
  char szError[kGeomErrorTextSize] = "";
  ConvexGeomPtr slab(CreateConvex(nullptr, m_cube.vertices.data(), 8, m_cube.tris.data(), 12, szError, nullptr));
  GeomSetPosition(slab.get(), 0, -0.5f, 0);
  slab->computeAABB();
  ConvexGeomPtr cylinder(CreateCylinder(nullptr, 0.5f, 1.0f));  // upright: its prism's top face is flat
  GeomSetPosition(cylinder.get(), 0, -0.5f, 0);
  // The box, the second hull and the cylinder have their top at y = 0, like the plane, so the
  // hull's bottom at -0.1 gives 0.1. The sphere and the capsule reach up to -0.55 + 0.5 = -0.05,
  // which leaves 0.05.
  struct SCase {
    const char* name;
    dxGeom* other;
    float fDepth;
    int minContacts;
  } const cases[] = {
      {"plane", &plane, 0.1f, 4}, {"box", box.get(), 0.1f, 4}, {"sphere", sphere.get(), 0.05f, 1},
      {"capsule", capsule.get(), 0.05f, 1}, {"hull", slab.get(), 0.1f, 4}, {"cylinder", cylinder.get(), 0.1f, 3},
  };
  for (const SCase& c : cases) {
    for (int order = 0; order < 2; ++order) {
      // Sized by the colliders' own maximum and not by the 1 that is passed below: they return
      // more contacts than that argument asks for, so an array of one would be overrun.
      ContactGeom contacts[kConvexMaxContacts];
      const int n = order == 0 ? Collide(m_hull.get(), c.other, 1, contacts, sizeof(ContactGeom))
                               : Collide(c.other, m_hull.get(), 1, contacts, sizeof(ContactGeom));
      ASSERT_GE(n, c.minContacts) << c.name << ": the maximum of 1 is not consulted";
      ASSERT_LE(n, kConvexMaxContacts) << c.name;
      // The normal points from the second geom into the first.
      const float fUp = order == 0 ? 1.0f : -1.0f;
      for (int i = 0; i < n; ++i) {
        EXPECT_NEAR(contacts[i].normal[1], fUp, 1e-3f) << c.name << " " << order;
        EXPECT_GE(contacts[i].depth, 0.0f) << c.name;
        EXPECT_NEAR(contacts[i].depth, c.fDepth, 1e-3f) << c.name;
      }
    }
  }
}

TEST_F(ConvexColliders, ApartShapesGiveNothing) {
  dxPlane low(nullptr, 0, 1, 0, -1);
  ConvexGeomPtr sphere(CreateSphere(nullptr, 0.5f));
  GeomSetPosition(sphere.get(), 0, 3, 0);
  ContactGeom contacts[kConvexMaxContacts];
  // The plane is at -1 and the hull's bottom at -0.1; the sphere's lowest point is 2.5 and the
  // hull's top 0.9.
  EXPECT_EQ(Collide(m_hull.get(), &low, 5, contacts, sizeof(ContactGeom)), 0);
  EXPECT_EQ(Collide(m_hull.get(), sphere.get(), 5, contacts, sizeof(ContactGeom)), 0);
  // A cylinder that touched and then moved away: its prism follows it in either order.
  ConvexGeomPtr cylinder(CreateCylinder(nullptr, 0.5f, 1.0f));
  GeomSetPosition(cylinder.get(), 0, -0.5f, 0);
  // The touching call comes first so that the cylinder has been through the collider in its old
  // place; only then can the next calls show a prism left behind.
  ASSERT_GT(Collide(m_hull.get(), cylinder.get(), 5, contacts, sizeof(ContactGeom)), 0);
  // The cylinder's top is now at -0.7 + 0.5 = -0.2, below the hull's bottom at -0.1.
  GeomSetPosition(cylinder.get(), 0, -0.7f, 0);
  EXPECT_EQ(Collide(m_hull.get(), cylinder.get(), 5, contacts, sizeof(ContactGeom)), 0);
  EXPECT_EQ(Collide(cylinder.get(), m_hull.get(), 5, contacts, sizeof(ContactGeom)), 0);
  GeomSetPosition(cylinder.get(), 1.6f, 0.4f, 0);  // beside the hull, clear of it by 0.1
  EXPECT_EQ(Collide(cylinder.get(), m_hull.get(), 5, contacts, sizeof(ContactGeom)), 0);
}
