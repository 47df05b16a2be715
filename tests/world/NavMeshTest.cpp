// The navigation mesh: its block read field by field, bad blocks refused, closest-poly
// queries against a brute-force pass, part changes and their callbacks, embedding.
#include "core/CString.h"
#include "core/String.h"
#include "io/MemoryStream.h"
#include "tools/NavMeshWriter.h"
#include "world/NavMesh.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>

namespace {

// Writes descriptions of meshes to blocks, loads them and checks the CNavMesh that results, from
// single fields to searches and changes at run time. Most tests go through this helper, which
// wraps the bytes in a stream and passes the loader's verdict and message on. A load replaces what
// the mesh held, and a refused one leaves it empty, so one mesh can serve many loads. Searches
// share the global polyCache, so the tests also check that it follows changes to parts, a reset
// and the emptying of a mesh.
bool loadNavBlock(CNavMesh& mesh, const Bytes& bytes, DynamicString& error) {
  CInStreamMemory stream(bytes.data(), static_cast<int>(bytes.size()));
  return loadNavigationBlock(stream, mesh, error);
}

// A quad and a raised triangle joined edge to edge, with sub-records and a record.
SNavMeshWriterDesc navTwoPolyDesc() {
  SNavMeshWriterDesc desc;
  // Three floats a vertex: 0 to 3 are the corners of a 4 by 4 square at y 0, and 4 is the raised
  // tip at (8, 2, 2).
  desc.vertices = {0, 0, 0, 0, 0, 4, 4, 0, 4, 4, 0, 0, 8, 2, 2};
  SNavMeshWriterPoly quad;
  quad.component = 0;
  quad.centre[0] = 2;
  quad.centre[2] = 2;
  quad.minAltitude = -1;
  quad.maxAltitude = 10;
  quad.vertices = {0, 1, 2, 3};
  // Neighbour i lies across the edge from vertex i to the next. Edge 2 runs from vertex 2 to 3,
  // and the triangle runs along it the other way, from 3 to 2, as its edge 0.
  quad.neighbours = {-1, -1, 1, -1};
  quad.edgeWords = {11, 12, 13, 14};
  quad.part = 0;
  SNavMeshWriterPoly tri;
  tri.component = 0;
  tri.centre[0] = 5.3f;
  tri.centre[1] = 0.7f;
  tri.centre[2] = 2;
  // A tilted unit normal, so that the upper plane's constant depends on the centre's x as well as
  // on the altitude.
  tri.upperNormal[0] = 0.6f;
  tri.upperNormal[1] = 0.8f;
  tri.upperNormal[2] = 0;
  tri.maxAltitude = 6;
  tri.vertices = {3, 2, 4};
  tri.neighbours = {0, -1, -1};
  tri.part = 1;
  desc.polys = {quad, tri};
  desc.componentCount = 1;
  SNavMeshWriterPart floor;
  floor.name = "Floor";
  // Bit 8 is a further flag beside the basic bit 1, so a search with mask 1 does not accept this
  // part.
  floor.terrainType = 1 | 8;
  floor.costMultiplier = 1.5f;
  floor.subRecords = {{1, 2, 3, 4}, {5, 6, 7, 8}};
  SNavMeshWriterPart ramp;
  ramp.name = "ramp";
  ramp.terrainType = 5;
  desc.parts = {floor, ramp};
  desc.auxiliary = {{1, 2, 3, 4, 5, 6, 7}};
  return desc;
}

TEST(NavMesh, ABlockLoadsEveryField) {
  std::unique_ptr<CNavMesh> mesh(new CNavMesh);
  DynamicString error;
  ASSERT_TRUE(loadNavBlock(*mesh, writeNavMeshBlock(navTwoPolyDesc()), error)) << static_cast<const char*>(error);
  ASSERT_EQ(mesh->getVertexCount(), 5);
  ASSERT_EQ(mesh->getPolyCount(), 2);
  EXPECT_EQ(mesh->getComponentCount(), 1);
  ASSERT_EQ(mesh->getPartCount(), 2);
  ASSERT_EQ(mesh->getAuxiliaryCount(), 1);
  EXPECT_EQ(mesh->getVertex(4), CVector(8, 2, 2));
  const SNavPoly& quad = *mesh->getPoly(0);
  const SNavPoly& tri = *mesh->getPoly(1);
  EXPECT_EQ(quad.m_nVertexCount, 4);
  // The closing copy lets a walk over the edges read index i + 1 without wrapping round.
  EXPECT_EQ(quad.m_anVertexIndices[4], 0) << "the first index repeats at the end";
  EXPECT_EQ(quad.m_apoNeighbours[2], &tri);
  EXPECT_EQ(quad.m_apoNeighbours[0], nullptr);
  EXPECT_EQ(quad.m_anEdgeWords[3], 14);
  EXPECT_EQ(tri.m_apoNeighbours[0], &quad);
  EXPECT_EQ(quad.m_vecNormal, CVector(0, 1, 0));
  // From (4,0,0), (4,0,4) and (8,2,2) the cross product is (-8, 16, 0), which scales to (-1, 2, 0)
  // / sqrt 5.
  EXPECT_NEAR(tri.m_vecNormal.x, -0.4472136f, 1e-5f) << "Newell's normal of the raised corner";
  EXPECT_NEAR(tri.m_vecNormal.y, 0.8944272f, 1e-5f);
  EXPECT_FLOAT_EQ(quad.m_afBounds[0], 0);
  EXPECT_FLOAT_EQ(quad.m_afBounds[1], 4);
  EXPECT_FLOAT_EQ(tri.m_afBounds[5], 2) << "max y";
  EXPECT_FLOAT_EQ(quad.m_fMinAltitude, -1);
  EXPECT_FLOAT_EQ(quad.m_fLowerPlaneConstant, -1) << "(centre x, min altitude, centre z) . up";
  // The centre's height is replaced by the maximum altitude before the dot product with the upper
  // normal: 3.18 + 4.8 = 7.98.
  EXPECT_FLOAT_EQ(tri.m_fUpperPlaneConstant, 5.3f * 0.6f + 6 * 0.8f);
  EXPECT_EQ(quad.m_nHeapIndex, -1);
  EXPECT_EQ(quad.m_afPrecomputedDistance[15], kNavUnreachable);
  const SNavPartInfo& floor = *mesh->getPart(0);
  // The name was written as "Floor"; the hash ignores case, which is what makes lookups by name do
  // so too.
  EXPECT_EQ(floor.m_nNameHash, static_cast<int>(computeStringHashIgnoreCase("FLOOR", 0)));
  EXPECT_EQ(floor.m_nTerrainType, 9);
  // The loaded type is kept beside the current one so that reset() can restore it.
  EXPECT_EQ(floor.m_nLoadedTerrainType, 9);
  EXPECT_FLOAT_EQ(floor.m_fCostMultiplier, 1.5f);
  EXPECT_EQ(floor.m_nSubRecordCount, 2);
  EXPECT_EQ(floor.m_aoSubRecords[1].m_anLoaded[0], 5);
  EXPECT_EQ(floor.m_aoSubRecords[1].m_anCurrent[2], 8);
  EXPECT_EQ(floor.m_aoSubRecords[2].m_anLoaded[2], -1) << "unused sub-records keep their defaults";
  // The part's box covers its own polys only, here the quad, and so stops at x 4.
  EXPECT_EQ(floor.m_oBounds.max, CVector(4, 0, 4));
  EXPECT_TRUE(floor.m_bEnabled);
  EXPECT_FLOAT_EQ(mesh->getAuxiliary(0)->m_afCurrent[6], 7);
  EXPECT_EQ(mesh->getComponent(0)->m_avecTargets[3], kUnusedSlot);
  ASSERT_NE(mesh->getSearchList(), nullptr);
  EXPECT_EQ(mesh->getSearchList()->m_nEntryCount, 2);
  // The sum has no term for the auxiliary record, so a change to the layout or to what is counted
  // must be carried over here.
  EXPECT_EQ(mesh->getMemoryUsage(), static_cast<int>(sizeof(CNavMesh) + 2 * sizeof(SNavPoly) + 5 * sizeof(CVector) +
                                                     sizeof(SNavComponent) + 2 * sizeof(SNavPartInfo) +
                                                     3 * sizeof(SNavPoly*)));
  // A box picks the polys whose bounds overlap it.
  const CBoundingBox3D box(CVector(5, -1, 0), CVector(6, 1, 1));
  // The box spans x 5..6: the quad ends at x 4, while the triangle's bounds cover x 4..8 and y
  // 0..2.
  CNavMesh::SFastSearchPolyList* list = mesh->buildFastSearchPolyList(&box);
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->m_nEntryCount, 1);
  // A list built on request belongs to the caller and is freed apart from the mesh's own, which
  // goes with empty().
  CNavMesh::freeFastSearchPolyList(list);
  mesh->empty();
  EXPECT_EQ(mesh->getPolyCount(), 0);
  EXPECT_EQ(mesh->getSearchList(), nullptr);
}

TEST(NavMesh, AnEmptyBlockLoadsAndFindsNothing) {
  std::unique_ptr<CNavMesh> mesh(new CNavMesh);
  SNavMeshWriterDesc desc;
  SNavMeshWriterPart part;
  part.subRecords = {{1, 2, 3, 4}};
  desc.parts = {part};
  desc.auxiliary = {{1, 2, 3, 4, 5, 6, 7}};
  Bytes bytes = writeNavMeshBlock(desc);
  // This byte is not part of the block. It can only be read back below if the loader stopped
  // exactly at the block's end.
  bytes.push_back(0x5A);
  CInStreamMemory stream(bytes.data(), static_cast<int>(bytes.size()));
  DynamicString error;
  ASSERT_TRUE(loadNavigationBlock(stream, *mesh, error));
  EXPECT_EQ(stream.getChar(), 0x5A) << "the parts and records of an empty block are still consumed";
  EXPECT_EQ(mesh->getPolyCount(), 0);
  SFindClosestPolyInfo info;
  info.m_vecPoint = CVector(0, 0, 0);
  EXPECT_FALSE(mesh->findClosestPoly(info));
  // The pointer starts as something other than null and is never followed, so the check below
  // proves that a failed search clears it.
  SNavPoly* poly = reinterpret_cast<SNavPoly*>(&info);
  EXPECT_FALSE(mesh->findClosestPoly(CVector(0, 0, 0), 100.0f, -1, &poly, nullptr, 1, false, nullptr, nullptr, 0));
  EXPECT_EQ(poly, nullptr);
}

// One way to spoil a good description, and a fragment that the loader's message must contain. The
// lambdas capture nothing, so they convert to plain function pointers.
struct SNavBadBlockCase {
  const char* szName;
  void (*pfnSpoil)(SNavMeshWriterDesc&);
  const char* szMessage;
};

TEST(NavMesh, BadBlocksAreRefusedAndLeaveTheMeshEmpty) {
  // The description has 5 vertices, 2 polys, 2 parts and 1 component, so the bad indices 5, 2, 2
  // and 1 are the first ones out of range. A neighbour of -1 means none and is valid, which makes
  // -2 the first bad value below. The overrides write a count that disagrees with the data after
  // it.
  const SNavBadBlockCase cases[] = {
      {"version", [](SNavMeshWriterDesc& d) { d.version = 61; },
       "Bad Navigation data file version. Current version is 62"},
      {"negative vertex count", [](SNavMeshWriterDesc& d) { d.countOverride[0] = INT32_MIN; }, "negative count"},
      {"poly count beyond the block", [](SNavMeshWriterDesc& d) { d.countOverride[1] = 1000000; }, "too short"},
      {"huge record count", [](SNavMeshWriterDesc& d) { d.countOverride[4] = 0x7FFFFFFF; }, "too short"},
      {"components beyond memory", [](SNavMeshWriterDesc& d) { d.componentCount = 3000000; }, "Out of memory"},
      {"components beyond any memory", [](SNavMeshWriterDesc& d) { d.componentCount = 0x7FFFFFFF; }, "too large"},
      {"component index", [](SNavMeshWriterDesc& d) { d.polys[1].component = 1; }, "component 1"},
      {"negative component", [](SNavMeshWriterDesc& d) { d.polys[0].component = -1; }, "component -1"},
      {"component count 0", [](SNavMeshWriterDesc& d) { d.componentCount = 0; }, "component 0 is not below 0"},
      {"no vertices", [](SNavMeshWriterDesc& d) { d.polys[0].vertexCountOverride = 0; }, "vertex count 0"},
      {"13 vertices", [](SNavMeshWriterDesc& d) { d.polys[0].vertices.assign(13, 0); }, "vertex count 13"},
      {"vertex index", [](SNavMeshWriterDesc& d) { d.polys[1].vertices[2] = 5; }, "vertex index 5"},
      {"negative vertex index", [](SNavMeshWriterDesc& d) { d.polys[1].vertices[0] = -3; }, "vertex index -3"},
      {"neighbour index", [](SNavMeshWriterDesc& d) { d.polys[0].neighbours[1] = 2; }, "neighbour 2"},
      {"neighbour below -1", [](SNavMeshWriterDesc& d) { d.polys[0].neighbours[1] = -2; }, "neighbour -2"},
      {"part index", [](SNavMeshWriterDesc& d) { d.polys[1].part = 2; }, "part 2"},
      {"negative part", [](SNavMeshWriterDesc& d) { d.polys[1].part = -1; }, "part -1"},
      {"five sub-records", [](SNavMeshWriterDesc& d) { d.parts[1].subRecords.assign(5, {1, 2, 3, 4}); },
       "sub-record count 5"},
      {"negative sub-records", [](SNavMeshWriterDesc& d) { d.parts[0].subRecordCountOverride = -16; },
       "sub-record count -16"},
  };
  std::unique_ptr<CNavMesh> mesh(new CNavMesh);
  for (const SNavBadBlockCase& c : cases) {
    SNavMeshWriterDesc desc = navTwoPolyDesc();
    // Each case starts from a new copy of the good description and changes one thing, so the
    // message can be tied to that change.
    c.pfnSpoil(desc);
    DynamicString error;
    // A good mesh first: the refusal must not leave half of a new one behind.
    ASSERT_TRUE(loadNavBlock(*mesh, writeNavMeshBlock(navTwoPolyDesc()), error));
    EXPECT_FALSE(loadNavBlock(*mesh, writeNavMeshBlock(desc), error)) << c.szName;
    EXPECT_NE(strstr(error, c.szMessage), nullptr) << c.szName << ": " << static_cast<const char*>(error);
    EXPECT_EQ(mesh->getPolyCount(), 0) << c.szName;
    EXPECT_EQ(mesh->getSearchList(), nullptr) << c.szName;
    // The ramp triangle of the mesh loaded before is 2 away and its type 5 passes mask 1, so a
    // poly left behind would be within reach.
    EXPECT_FALSE(mesh->findClosestPoly(CVector(2, 0, 2), 10.0f, -1, nullptr, nullptr, 1, false, nullptr, nullptr, 0));
  }
}

TEST(NavMesh, ABlockCutAnywhereIsRefused) {
  const Bytes whole = writeNavMeshBlock(navTwoPolyDesc());
  std::unique_ptr<CNavMesh> mesh(new CNavMesh);
  // Covers every proper prefix, from no bytes at all to one byte short, so no field may be read
  // without a check that it is there.
  for (size_t cut = 0; cut < whole.size(); ++cut) {
    DynamicString error;
    EXPECT_FALSE(loadNavBlock(*mesh, Bytes(whole.begin(), whole.begin() + static_cast<long>(cut)), error)) << cut;
    EXPECT_FALSE(error.isEmpty()) << cut;
    EXPECT_EQ(mesh->getPolyCount(), 0) << cut;
  }
  DynamicString error;
  // The refusals leave the mesh fit for use: the whole block still loads into it.
  EXPECT_TRUE(loadNavBlock(*mesh, whole, error));
}

// A bumpy grid with holes: brute force over every poly in array order must agree with the
// list scan and with the cached search, point by point.
TEST(NavMesh, ClosestPolyAgreesWithBruteForce) {
  SNavMeshWriterDesc desc = navMeshFromCells({"aaaa.aaa", "aa.aaaab", "aaaa..bb", ".aaabbbb", "aaaa.bbb"});
  // The heights follow a slope plus a step of 0, 0.25 or 0.5 by vertex number, so the cells are
  // neither level nor quite flat.
  for (size_t i = 0; i + 2 < desc.vertices.size(); i += 3)
    desc.vertices[i + 1] = 0.3f * desc.vertices[i] - 0.2f * desc.vertices[i + 2] + ((i / 3) % 3) * 0.25f;
  for (SNavMeshWriterPoly& poly : desc.polys) {
    float y = 0;
    // The centre's height is the mean of the four corners, and the altitude band is laid around
    // it.
    for (int v : poly.vertices) y += desc.vertices[v * 3 + 1] / 4.0f;
    poly.centre[1] = y;
    poly.minAltitude = y - 1.0f;
    poly.maxAltitude = y + 3.0f;
  }
  std::unique_ptr<CNavMesh> mesh(new CNavMesh);
  DynamicString error;
  ASSERT_TRUE(loadNavBlock(*mesh, writeNavMeshBlock(desc), error)) << static_cast<const char*>(error);
  // A fixed seed makes a failing index repeatable with the same library.
  std::mt19937 random(1234);
  // The grid covers x 0..8 and z 0..5, so this range also gives points beside it, and the heights
  // give points well above and below.
  std::uniform_real_distribution<float> spread(-2.0f, 10.0f);
  std::uniform_real_distribution<float> height(-4.0f, 10.0f);
  int hits = 0, misses = 0;
  for (int i = 0; i < 600; ++i) {
    const float x = spread(random);
    const float y = height(random);
    const float z = spread(random);
    SFindClosestPolyInfo query;
    query.m_vecPoint = CVector(x, y, z);
    query.m_fSearchDistance = 1.5f;
    query.m_nTerrainMask = 1;
    // Every third point is searched in altitude mode, so both modes meet the same terrain.
    query.m_bAltitudeMode = i % 3 == 0;
    // The structure carries the best result so far as well as the question, so each method must
    // start from its own untouched copy.
    SFindClosestPolyInfo brute = query;
    for (int p = 0; p < mesh->getPolyCount(); ++p)
      if (mesh->getClosestPointOnPoly(mesh->getPoly(p), brute) == 2) break;
    // The brute pass stops at code 2, a point within the poly, just as the list scan does; without
    // that stop a later poly could replace the first hit.
    SFindClosestPolyInfo scanned = query;
    const bool bScanned = mesh->findClosestPoly(scanned, mesh->getSearchList());
    SFindClosestPolyInfo cached = query;
    const bool bCached = mesh->findClosestPoly(cached);
    ASSERT_EQ(bScanned, brute.m_poPoly != nullptr) << i;
    ASSERT_EQ(bCached, bScanned) << i;
    if (!bScanned) {
      ++misses;
      continue;
    }
    ++hits;
    // The list keeps the array's order, so even ties give the same poly. The cached search may
    // look at polys in another order, so below only its distance and point are compared.
    EXPECT_EQ(scanned.m_poPoly, brute.m_poPoly) << i;
    EXPECT_EQ(scanned.m_vecClosestPoint, brute.m_vecClosestPoint) << i;
    EXPECT_FLOAT_EQ(cached.m_fCombinedDistanceSq, brute.m_fCombinedDistanceSq) << i;
    EXPECT_EQ(cached.m_vecClosestPoint, brute.m_vecClosestPoint) << i;
  }
  // Guards the test itself: if nearly all the points hit or missed, the agreement above would
  // prove little.
  EXPECT_GT(hits, 100);
  EXPECT_GT(misses, 100);
}

TEST(NavMesh, ClosestPointCodesAndTolerances) {
  SNavMeshWriterDesc desc = navMeshFromCells({"ab"});
  // A third poly standing on its side: its normal has no y.
  desc.vertices.insert(desc.vertices.end(), {5, 0, 0, 5, 4, 0, 5, 4, 1});
  // The two cells share an edge and so use six vertices, 0 to 5; the wall's three follow as 6 to
  // 8.
  SNavMeshWriterPoly wall;
  wall.vertices = {6, 7, 8};
  wall.centre[0] = 5;
  wall.component = 1;
  desc.polys.push_back(wall);
  desc.componentCount = 2;
  std::unique_ptr<CNavMesh> mesh(new CNavMesh);
  DynamicString error;
  ASSERT_TRUE(loadNavBlock(*mesh, writeNavMeshBlock(desc), error)) << static_cast<const char*>(error);
  // Code 2 is a point within the poly's outline and height tolerance, 1 a point beside it within
  // the search distance, and -2 one out of reach. A height of 7.9 is accepted and 9 is not, while
  // 3 below is already too far.
  struct {
    CVector point;
    int code;
  } cases[] = {
      {CVector(0.5f, 1, 0.5f), 2},    {CVector(0.5f, 9, 0.5f), -2}, {CVector(0.5f, -3, 0.5f), -2},
      {CVector(0.5f, 7.9f, 0.5f), 2}, {CVector(-1, 0, 0.5f), 1},     {CVector(-3, 0, 0.5f), -2},
  };
  for (const auto& c : cases) {
    SFindClosestPolyInfo info;
    info.m_vecPoint = c.point;
    info.m_nTerrainMask = 1;
    EXPECT_EQ(mesh->getClosestPointOnPoly(mesh->getPoly(0), info), c.code) << c.point.x << " " << c.point.y;
    if (c.code == 2) {
      // For a hit the point is returned as given, height included: 7.9 stays 7.9 and is not
      // dropped to the surface.
      EXPECT_EQ(info.m_vecClosestPoint, c.point);
      EXPECT_EQ(info.m_fHorizontalDistance, 0.0f);
      // No edge was needed for the answer, so both ends keep the unused marker.
      EXPECT_EQ(info.m_vecEdgeStart, kUnusedSlot);
      EXPECT_EQ(info.m_vecEdgeEnd, kUnusedSlot);
    }
    if (c.code == 1) {
      EXPECT_EQ(info.m_vecClosestPoint, CVector(0, 0, 0.5f));
      EXPECT_FLOAT_EQ(info.m_fHorizontalDistance, 1.0f);
      // The edge returned is the side x 0 of the cell, the one that the point at x -1 was
      // projected onto.
      EXPECT_EQ(info.m_vecEdgeStart, CVector(0, 0, 0));
      EXPECT_EQ(info.m_vecEdgeEnd, CVector(0, 0, 1));
    }
  }
  // The checks below reuse this query and change one filter at a time. The wide search distance
  // rules out distance as the cause of the first refusal.
  SFindClosestPolyInfo info;
  info.m_vecPoint = CVector(5, 1, 0.3f);
  info.m_fSearchDistance = 10;
  info.m_nTerrainMask = 1;
  EXPECT_EQ(mesh->getClosestPointOnPoly(mesh->getPoly(2), info), -2) << "a wall is never returned";
  // The wall belongs to component 1. A filter gives -1, unlike the -2 of a poly that passed the
  // filters and then failed on its shape or distance.
  info.m_nComponent = 0;
  EXPECT_EQ(mesh->getClosestPointOnPoly(mesh->getPoly(2), info), -1) << "another component";
  // Component -1 accepts any, so the terrain mask is now the only filter left to refuse the poly.
  info.m_nComponent = -1;
  info.m_nTerrainMask = 2;
  EXPECT_EQ(mesh->getClosestPointOnPoly(mesh->getPoly(0), info), -1) << "terrain rule";
  EXPECT_EQ(mesh->getClosestPointOnPoly(nullptr, info), -1);
  std::unique_ptr<CNavMesh> other(new CNavMesh);
  ASSERT_TRUE(loadNavBlock(*other, writeNavMeshBlock(navMeshFromCells({"a"})), error));
  info.m_nTerrainMask = 1;
  info.m_vecPoint = CVector(0.5f, 0, 0.5f);
  // The same query succeeds on the mesh that owns the poly, so the refusal that follows is about
  // ownership alone.
  EXPECT_EQ(other->getClosestPointOnPoly(other->getPoly(0), info), 2);
  EXPECT_EQ(mesh->getClosestPointOnPoly(other->getPoly(0), info), -1) << "a poly of another mesh";
  // On the shared edge the point lies in both; the scan stops at the first.
  SFindClosestPolyInfo edge;
  edge.m_vecPoint = CVector(1, 0, 0.5f);
  edge.m_nTerrainMask = 1;
  ASSERT_TRUE(mesh->findClosestPoly(edge, mesh->getSearchList()));
  EXPECT_EQ(edge.m_poPoly, mesh->getPoly(0));
  // Equally far from both, outside: the later one wins.
  SFindClosestPolyInfo between;
  // The nearest point of both cells is the corner (1, 0, 0), 0.5 away. An equal distance replaces
  // the earlier result, so the order of the polys decides.
  between.m_vecPoint = CVector(1, 0, -0.5f);
  between.m_nTerrainMask = 1;
  ASSERT_TRUE(mesh->findClosestPoly(between, mesh->getSearchList()));
  EXPECT_EQ(between.m_poPoly, mesh->getPoly(1));
}

TEST(NavMesh, TheTerrainRuleNeedsABasicBitAndAFurtherFlag) {
  // The type and the mask must share one of the basic bits 1, 2 and 4. If the type has further
  // flags, those must meet the mask as well: 4 | 16 against 5 | 8 shares bit 4 but fails on 16. A
  // type of 8 has no basic bit and never passes, even against itself.
  struct {
    int type, mask;
    bool pass;
  } cases[] = {{1, 1, true}, {1, 2, false}, {3, 2, true}, {1 | 8, 1, false}, {1 | 8, 1 | 8, true}, {8, 8, false},
               {4 | 16, 5 | 8, false}, {4 | 16, 4 | 16, true}};
  for (const auto& c : cases) EXPECT_EQ(terrainTypePasses(c.type, c.mask), c.pass) << c.type << " " << c.mask;
}

// Counts calls per context, not per function: the tests register one function several times and
// tell the pairs apart by the index that the context points to.
int gnNavCallbackCalls[3];
void countNavCallback(void* context) { ++gnNavCallbackCalls[*static_cast<int*>(context)]; }

TEST(NavMesh, PartChangesCallEachCallbackOnceAndRebuildTheList) {
  std::unique_ptr<CNavMesh> mesh(new CNavMesh);
  DynamicString error;
  ASSERT_TRUE(loadNavBlock(*mesh, writeNavMeshBlock(navMeshFromCells({"aab"})), error));
  // The mesh hands these addresses back on each change, so the array must stay alive while the
  // callbacks are registered.
  int contexts[3] = {0, 1, 2};
  for (int& c : gnNavCallbackCalls) c = 0;
  ASSERT_TRUE(mesh->addRuntimeDataChangedCallback(countNavCallback, &contexts[0]));
  ASSERT_TRUE(mesh->addRuntimeDataChangedCallback(countNavCallback, &contexts[1]));
  ASSERT_TRUE(mesh->addRuntimeDataChangedCallback(countNavCallback, &contexts[2]));
  // The distance of 0.1 is too short to reach a neighbouring cell from a cell's middle, so a null
  // result means that the cell under x is out of the search.
  auto findsIn = [&](float x) {
    SNavPoly* poly = nullptr;
    mesh->findClosestPoly(CVector(x, 0, 0.5f), 0.1f, -1, &poly, nullptr, 1, false, nullptr, nullptr, 0);
    return poly;
  };
  // This search comes before the part is disabled on purpose: it gives the cache a chance to hold
  // the poly that must then vanish.
  ASSERT_EQ(findsIn(2.5f), mesh->getPoly(2));
  mesh->enablePartByName("PART_B", false);
  EXPECT_EQ(gnNavCallbackCalls[0] + gnNavCallbackCalls[1] + gnNavCallbackCalls[2], 3);
  EXPECT_EQ(gnNavCallbackCalls[1], 1);
  EXPECT_FALSE(mesh->getPartEnabledByName("part_b"));
  EXPECT_EQ(findsIn(2.5f), nullptr) << "the disabled part's polys are gone from every search at once";
  mesh->enablePartByName("part_b", false);
  // An unknown name is ignored without a callback, and asking for it below gives false.
  mesh->enablePartByName("no such part", true);
  EXPECT_EQ(gnNavCallbackCalls[0], 1) << "no change, no call";
  EXPECT_FALSE(mesh->getPartEnabledByName("no such part"));
  // The terrain keeps the part's further flags; the same type twice calls once.
  mesh->getPart(0)->m_nTerrainType = 1 | 16;
  // The flag 16 was written straight into the part, which calls nobody, so the counts are not
  // disturbed.
  STerrainTypeInfo sea = {0, 0, 1};
  mesh->setPartTerrainTypeByName("part_a", &sea);
  mesh->setPartTerrainTypeByName("part_a", &sea);
  // Only the basic bits are replaced: 1 | 16 becomes 4 | 16.
  EXPECT_EQ(mesh->getPart(0)->m_nTerrainType, 4 | 16);
  // One call for disabling part b and one for the first change to sea; the repeated change adds
  // none.
  EXPECT_EQ(gnNavCallbackCalls[2], 2);
  EXPECT_EQ(findsIn(0.5f), nullptr) << "a land query no longer finds the sea part";
  // Removing moves the last pair into the slot; a pair not registered is refused.
  EXPECT_TRUE(mesh->removeRuntimeDataChangedCallback(countNavCallback, &contexts[0]));
  EXPECT_FALSE(mesh->removeRuntimeDataChangedCallback(countNavCallback, &contexts[0]));
  // The third pair must survive its move into the freed slot, which its count after the next
  // change confirms.
  EXPECT_EQ(mesh->getCallbackCount(), 2);
  mesh->enablePartByName("part_b", true);
  EXPECT_EQ(gnNavCallbackCalls[0], 2) << "removed before this change";
  EXPECT_EQ(gnNavCallbackCalls[2], 3);
  // Reset undoes every change without calling anyone, and empties the cache.
  mesh->enablePartByName("part_b", false);
  // The disabling just before brought the third count to 4, and the reset must leave it there.
  mesh->reset();
  EXPECT_TRUE(mesh->getPartEnabledByName("part_b"));
  // The loaded type returns whole: the sea bit and the flag written by hand are both gone.
  EXPECT_EQ(mesh->getPart(0)->m_nTerrainType, 1);
  EXPECT_EQ(gnNavCallbackCalls[2], 4);
  EXPECT_EQ(polyCache.getCount(), 0);
  EXPECT_EQ(findsIn(0.5f), mesh->getPoly(0));
  EXPECT_EQ(polyCache.getCount(), 1);
  // The poly and its cache node point at each other, so dropping either one has to clear the link
  // in the other.
  EXPECT_EQ(mesh->getPoly(0)->m_poCacheNode, polyCache.getFirst());
  // The same pair is added over and over, which shows that duplicates are accepted and take a slot
  // each.
  while (mesh->getCallbackCount() < kNavMaxChangedCallbacks)
    ASSERT_TRUE(mesh->addRuntimeDataChangedCallback(countNavCallback, &contexts[0]));
  EXPECT_FALSE(mesh->addRuntimeDataChangedCallback(countNavCallback, &contexts[1])) << "the 129th";
  // The cache is shared and holds pointers into this mesh's polys, so emptying the mesh has to
  // remove its entries first.
  mesh->empty();
  EXPECT_EQ(polyCache.getCount(), 0) << "no cached poly outlives its mesh";
}

TEST(NavMesh, EmbeddingAPointAndCrossingSegments) {
  std::unique_ptr<CNavMesh> mesh(new CNavMesh);
  DynamicString error;
  SNavMeshWriterDesc desc = navMeshFromCells({"a"});
  // The writer's unit cell is scaled by hand, so the centre must be moved to match, as the
  // embedding falls back on it.
  for (size_t i = 0; i < desc.vertices.size(); ++i) desc.vertices[i] *= 8.0f;  // one 8 ft cell at y 0
  desc.polys[0].centre[0] = desc.polys[0].centre[2] = 4.0f;
  desc.polys[0].minAltitude = 2.0f;
  desc.polys[0].maxAltitude = 5.0f;
  ASSERT_TRUE(loadNavBlock(*mesh, writeNavMeshBlock(desc), error));
  SNavPoly* poly = mesh->getPoly(0);
  // The point is more than the margin of 1 from every side, so x and z stay and only the height
  // drops to the surface.
  EXPECT_EQ(mesh->embedPointInPoly(CVector(3, 0.5f, 4.5f), poly, 1.0f, false), CVector(3, 0, 4.5f));
  // With altitude on, the height is brought into the band 2..5 instead, so 0.5 rises to its lower
  // limit.
  EXPECT_EQ(mesh->embedPointInPoly(CVector(3, 0.5f, 4.5f), poly, 1.0f, true), CVector(3, 2, 4.5f)) << "into the band";
  EXPECT_EQ(mesh->embedPointInPoly(CVector(7.5f, 0, 4), poly, 1.0f, false), CVector(7, 0, 4)) << "pulled in by the margin";
  // A margin of 6 would put x at 8 - 6 = 2, beyond the middle of the cell, and the result is the
  // centre instead.
  EXPECT_EQ(mesh->embedPointInPoly(CVector(7.5f, 0, 4), poly, 6.0f, false), CVector(4, 0, 4)) << "margin past the edge";
  CVector at;
  float t = 0;
  // The crossing is found in x and z alone. Its height comes from the first segment, halfway from
  // 0 to 4, and t is measured along that segment too.
  EXPECT_TRUE(lineSegIntersectXZ(CVector(0, 0, 0), CVector(2, 4, 0), CVector(1, 0, -1), CVector(1, 0, 1), &at, &t));
  EXPECT_EQ(at, CVector(1, 2, 0));
  EXPECT_FLOAT_EQ(t, 0.5f);
  // The segments meet at x 2, the very end of the first, which does not count as a crossing. Null
  // is accepted for both outputs when only the answer is wanted.
  EXPECT_FALSE(lineSegIntersectXZ(CVector(0, 0, 0), CVector(2, 0, 0), CVector(2, 0, -1), CVector(2, 0, 1), nullptr,
                                  nullptr))
      << "touching an end";
  EXPECT_FALSE(lineSegIntersectXZ(CVector(0, 0, 0), CVector(2, 0, 0), CVector(0, 0, 1), CVector(2, 0, 1), nullptr,
                                  nullptr))
      << "parallel";
}

}  // namespace
