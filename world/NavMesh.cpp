/*
 * Loads a navigation mesh from a stream, checks its indices, and answers which poly lies nearest a
 * point. loadBinary fills the arrays, calculateRuntimePolyData derives bounds, normals and plane
 * constants, and reset restores the loaded part state and packs the search list. Queries try a
 * small cache of found polys shared between meshes, then the packed list; both run the same test,
 * which keeps the best answer so far in SFindClosestPolyInfo. The list holds copies of part state,
 * so a change to a part has to be followed by rebuildSearchList.
 */
#include "world/NavMesh.h"

#include "core/CString.h"
#include "core/Fatal.h"
#include "core/Heap.h"
#include "core/String.h"
#include "io/FixBytes.h"
#include "io/InStream.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <new>

CNavMesh theNavMesh;
CNavMesh* gNavMesh = &theNavMesh;
// Shared by all meshes and holds plain pointers into their poly arrays. Each cached poly points
// back at its node through m_poCacheNode, and the two links must be set and cleared together.
StaticHeap<SNavPoly*, kNavPolyCacheSize> polyCache;

// Read when a SFindClosestPolyInfo is constructed, so a change affects later queries and not one
// already set up.
float SFindClosestPolyInfo::defaultHDistTol = 2.0f;
float SFindClosestPolyInfo::defaultVDistBelowPolyTol = 2.0f;
float SFindClosestPolyInfo::defaultVDistAbovePolyTol = 8.0f;
float SFindClosestPolyInfo::defaultVDistAboveAltBoundsTol = 2.0f;
float SFindClosestPolyInfo::defaultVDistBelowAltBoundsTol = 2.0f;

namespace {

// The fixed head of a search-list entry; the (n + 1) vertices follow it as 3 floats each.
// Every field is 4 bytes wide, so entries stay 4-byte aligned back to back.
struct SNavSearchEntryHead {
  int32_t nEnabled;
  int32_t nTerrainType;
  int32_t nComponent;
  float afNormal[3];
  float afCentre[3];
  float fMinX, fMaxX, fMinZ, fMaxZ;
  float fMinAltitude, fMaxAltitude;
  int32_t nPolyIndex;
  int32_t nVertexCount;
};
static_assert(sizeof(SNavSearchEntryHead) == 68, "the packed entry head is 68 bytes");

// Also the step from one entry to the next. The extra vertex repeats the first one to close the
// outline: a triangle takes 68 + 4 * 12 = 116 bytes.
int navSearchEntryBytes(int vertexCount) {
  return static_cast<int>(sizeof(SNavSearchEntryHead)) + (vertexCount + 1) * 3 * static_cast<int>(sizeof(float));
}

// Smallest stored sizes, for checking counts against the bytes the stream still holds.
const int64_t kNavVertexBytes = 12;
// A poly record has 56 bytes of fixed fields (component 4, centre 12, two altitudes 8, two normals
// 24, vertex count 4, part 4) and 12 for each vertex: index, neighbour and edge word. The reader
// accepts no fewer than one vertex.
const int64_t kNavLeastPolyBytes = 56 + 12;
const int64_t kNavLeastPartBytes = 16;
const int64_t kNavAuxiliaryBytes = 4 * kNavAuxiliaryFloats;

bool navReadInt(CInStream& stream, int* value) {
  int32_t word = 0;
  if (!readBinary(stream, &word)) return false;
  *value = word;
  return true;
}

bool navReadFloat(CInStream& stream, float* value) { return readBinary(stream, value); }

bool navReadVector(CInStream& stream, CVector* value) {
  return navReadFloat(stream, &value->x) && navReadFloat(stream, &value->y) && navReadFloat(stream, &value->z);
}

// The part's enabled flag and terrain type are copied by value, so a list goes stale when either
// changes. nPolyIndex leads back from a packed entry to its SNavPoly.
void navFillHead(const SNavPoly& poly, int polyIndex, const SNavPartInfo& part, SNavSearchEntryHead* head) {
  head->nEnabled = part.m_bEnabled ? 1 : 0;
  head->nTerrainType = part.m_nTerrainType;
  head->nComponent = poly.m_nComponent;
  head->afNormal[0] = poly.m_vecNormal.x;
  head->afNormal[1] = poly.m_vecNormal.y;
  head->afNormal[2] = poly.m_vecNormal.z;
  head->afCentre[0] = poly.m_vecCentre.x;
  head->afCentre[1] = poly.m_vecCentre.y;
  head->afCentre[2] = poly.m_vecCentre.z;
  head->fMinX = poly.m_afBounds[0];
  head->fMaxX = poly.m_afBounds[1];
  head->fMinZ = poly.m_afBounds[2];
  head->fMaxZ = poly.m_afBounds[3];
  head->fMinAltitude = poly.m_fMinAltitude;
  head->fMaxAltitude = poly.m_fMaxAltitude;
  head->nPolyIndex = polyIndex;
  head->nVertexCount = poly.m_nVertexCount;
}

// Includes slot m_nVertexCount, which repeats the first index, so edge i runs from vertex i to i +
// 1 without a wrap. navSearchEntryBytes makes room for exactly these vertices.
void navFillVertices(const SNavPoly& poly, const CVector* vertices, float* out) {
  for (int i = 0; i <= poly.m_nVertexCount; ++i) {
    const CVector& v = vertices[poly.m_anVertexIndices[i]];
    out[i * 3 + 0] = v.x;
    out[i * 3 + 1] = v.y;
    out[i * 3 + 2] = v.z;
  }
}

// Vertex i of a packed entry, or of a poly through the mesh's vertex table: the test reads
// them in place, only once the cheap checks have passed.
struct SNavPackedVertices {
  const float* pfVertices;
  CVector operator()(int i) const { return CVector(pfVertices[i * 3], pfVertices[i * 3 + 1], pfVertices[i * 3 + 2]); }
};
struct SNavPolyVertices {
  const SNavPoly* poPoly;
  const CVector* pVertices;
  const CVector& operator()(int i) const { return pVertices[poPoly->m_anVertexIndices[i]]; }
};

// The closest-point test over one shape; the caller maps the answer to its poly.
template <class VertexAt>
int navTestClosest(const SNavSearchEntryHead& e, const VertexAt& vertexAt, SFindClosestPolyInfo& info) {
  // Returns -1 when a filter excludes the shape, -2 when it is out of reach or farther than the
  // answer in info, 1 when it became the new answer and 2 when it fits exactly. info changes only
  // for 1 and 2, so it can be carried over many shapes.
  if (!e.nEnabled || !terrainTypePasses(e.nTerrainType, info.m_nTerrainMask)) return -1;
  if (info.m_nComponent != -1 && e.nComponent != info.m_nComponent) return -1;
  const CVector& p = info.m_vecPoint;
  // The reach shrinks to the best horizontal distance so far. Not in altitude mode: there a
  // poly farther away may still be closer once the height correction counts.
  const float r = !info.m_bAltitudeMode && info.m_fHorizontalDistance < info.m_fSearchDistance
                      ? info.m_fHorizontalDistance
                      : info.m_fSearchDistance;
  // A cheap reject on the XZ bounds grown by the reach. As r falls with better finds, later shapes
  // drop out here without their vertices being read.
  if (p.x < e.fMinX - r || p.x > e.fMaxX + r || p.z < e.fMinZ - r || p.z > e.fMaxZ + r) return -2;
  const CVector normal(e.afNormal[0], e.afNormal[1], e.afNormal[2]);
  // Rejects vertical and downward-facing shapes, and keeps the division by normal.y below from
  // blowing up.
  if (normal.y < 0.001f) return -2;
  const CVector centre(e.afCentre[0], e.afCentre[1], e.afCentre[2]);
  // Height of the point above the plane, measured straight up and not along the normal. With
  // centre (0, 0, 0), normal (0.6, 0.8, 0) and point (4, 0, 0) the dot product is 2.4 and d = 2.4
  // / 0.8 = 3: the plane lies at y = -3 there.
  const float d = (p.dotProduct(normal) - centre.dotProduct(normal)) / normal.y;
  if (d < -info.m_fBelowPlaneTol) return -2;
  float v;
  if (info.m_bAltitudeMode) {
    // a is the centre's height plus the height above the plane, so the band follows the poly's
    // slope. v is the shortest move back into the band: for a band of 10 to 20, a = 25 gives -5
    // and a = 7 gives 3.
    const float a = centre.y + d;
    if (a > e.fMaxAltitude) v = e.fMaxAltitude - a;
    else if (a < e.fMinAltitude) v = e.fMinAltitude - a;
    else v = 0.0f;
  } else {
    if (d > info.m_fAbovePlaneTol) return -2;
    v = d;
  }
  bool bOutside = false;
  float bestSq = 0.0f;
  CVector best(0.0f, 0.0f, 0.0f), edgeA(0.0f, 0.0f, 0.0f), edgeB(0.0f, 0.0f, 0.0f);
  for (int i = 0; i < e.nVertexCount; ++i) {
    const CVector a = vertexAt(i);
    const CVector b = vertexAt(i + 1);
    const float ex = b.x - a.x, ez = b.z - a.z;
    // Positive on the outer side, for the winding that gives an upward normal. For an edge from
    // (0, 0) to (0, 1) in x and z and a point at (0.5, 0.5) it is 0 * 0.5 - 1 * 0.5 = -0.5,
    // inside. A point exactly on the line counts as inside.
    const float cross = ex * (p.z - a.z) - ez * (p.x - a.x);
    if (cross <= 0.0f) continue;
    const float lengthSq = ex * ex + ez * ez;
    CVector candidate;
    // Dividing by the squared length of an edge this short, under about 0.0032, would be unstable,
    // so its midpoint stands for it.
    if (lengthSq < 0.00001f) {
      candidate = (a + b) * 0.5f;
    } else {
      const float t = (ex * (p.x - a.x) + ez * (p.z - a.z)) / lengthSq;
      candidate = t >= 1.0f ? b : t <= 0.0f ? a : a + (b - a) * t;
    }
    const float dx = candidate.x - p.x, dz = candidate.z - p.z;
    const float distanceSq = dx * dx + dz * dz;
    if (!bOutside || distanceSq < bestSq) {
      bOutside = true;
      bestSq = distanceSq;
      best = candidate;
      edgeA = a;
      edgeB = b;
    }
  }
  if (!bOutside) {
    best = p;
    bestSq = 0.0f;
  } else if (bestSq > r * r) {
    return -2;
  }
  const float combined = info.m_bAltitudeMode ? bestSq + v * v : bestSq;
  // A tie passes, so the later of two equally near shapes wins, and a cached poly can be found
  // again in the list at the same distance.
  if (combined > info.m_fCombinedDistanceSq) return -2;
  info.m_fHorizontalDistance = sqrtf(bestSq);
  info.m_fVerticalOffset = v;
  info.m_vecClosestPoint = CVector(best.x, info.m_bAltitudeMode ? p.y + v : p.y, best.z);
  info.m_fCombinedDistanceSq = combined;
  if (bOutside) {
    info.m_vecEdgeStart = edgeA;
    info.m_vecEdgeEnd = edgeB;
  } else {
    info.m_vecEdgeStart = kUnusedSlot;
    info.m_vecEdgeEnd = kUnusedSlot;
  }
  // Outside altitude mode 2 means the point is inside the outline or on its edge, at whatever
  // height the tolerances let through. The caller may stop there, as no shape can be nearer.
  return combined == 0.0f ? 2 : 1;
}

}  // namespace

// ---- Records -------------------------------------------------------------------------------

void SNavPoly::setDefaults() {
  // Zeroes the whole record, so the lines below set only the fields whose default is something
  // other than 0.
  std::memset(static_cast<void*>(this), 0, sizeof(*this));
  for (int i = 0; i < kNavTargetSlots; ++i) {
    m_afPrecomputedDistance[i] = kNavUnreachable;
    m_apoPrecomputedNext[i] = nullptr;
  }
  m_nHeapIndex = -1;
  // Pairs of minimum and maximum for x, z and y in that order, opened wide until
  // calculateRuntimePolyData fills them in.
  for (int i = 0; i < 6; i += 2) {
    m_afBounds[i] = -kNavUnreachable;
    m_afBounds[i + 1] = kNavUnreachable;
  }
  m_fMinAltitude = -kNavFloatMax;
  m_fMaxAltitude = kNavFloatMax;
  m_vecLowerAltitudeNormal = kUnitVectorY;
  m_vecUpperAltitudeNormal = kUnitVectorY;
  m_nPart = -1;
  m_poCacheNode = nullptr;
}

// Solves n . p = n . centre for y. A vertical plane has no single height, so the centre's is
// returned.
float SNavPoly::planeHeightAt(float x, float z) const {
  if (m_vecNormal.y == 0.0f) return m_vecCentre.y;
  return (m_vecCentre.dotProduct(m_vecNormal) - m_vecNormal.x * x - m_vecNormal.z * z) / m_vecNormal.y;
}

// calculateRuntimePolyData sets the constant so that the plane passes through the minimum altitude
// at the centre; with the normal straight up the result is that altitude everywhere. The normal's
// y must not be 0.
float SNavPoly::lowerAltitudeAt(float x, float z) const {
  const CVector& n = m_vecLowerAltitudeNormal;
  return (m_fLowerPlaneConstant - n.x * x - n.z * z) / n.y;
}

float SNavPoly::upperAltitudeAt(float x, float z) const {
  const CVector& n = m_vecUpperAltitudeNormal;
  return (m_fUpperPlaneConstant - n.x * x - n.z * z) / n.y;
}

void SNavPartInfo::reset() {
  m_nNameHash = 0;
  m_bEnabled = true;
  m_oBounds.setToEmpty();
  m_nLoadedTerrainType = m_nTerrainType = eTerrainLand | eTerrainAir;
  m_fCostMultiplier = m_fLoadedCostMultiplier = 1.0f;
  m_nSubRecordCount = 0;
  for (SNavPartSubRecord& sub : m_aoSubRecords) {
    sub.m_anLoaded[0] = 0;
    sub.m_anLoaded[1] = 0;
    sub.m_anLoaded[2] = -1;
    sub.m_anLoaded[3] = -1;
    // Word 0 has no current copy: current 0 to 2 come from loaded 1 to 3, so they start as 0, -1
    // and -1.
    for (int i = 0; i < 3; ++i) sub.m_anCurrent[i] = sub.m_anLoaded[i + 1];
    sub.m_nCurrentLast = 0;
  }
}

// A component of -1 switches the component filter off. The point starts as kUnusedSlot and has to
// be set by the caller.
SFindClosestPolyInfo::SFindClosestPolyInfo()
    : m_vecPoint(kUnusedSlot),
      m_fSearchDistance(defaultHDistTol),
      m_fBelowPlaneTol(defaultVDistBelowPolyTol),
      m_fAbovePlaneTol(defaultVDistAbovePolyTol),
      m_fAboveBandTol(defaultVDistAboveAltBoundsTol),
      m_fBelowBandTol(defaultVDistBelowAltBoundsTol),
      m_nComponent(-1),
      m_nTerrainMask(eTerrainLand | eTerrainSea),
      m_bAltitudeMode(false) {
  resetResult();
}

// The distances start at the largest float because the search accepts only what is no farther. An
// info used for a second point needs this call first, or the old distances would shut out good
// answers.
void SFindClosestPolyInfo::resetResult() {
  m_vecClosestPoint = CVector(-kNavFloatMax, -kNavFloatMax, -kNavFloatMax);
  m_fHorizontalDistance = kNavFloatMax;
  m_fVerticalOffset = -kNavFloatMax;
  m_fCombinedDistanceSq = kNavFloatMax;
  m_poPoly = nullptr;
  m_vecEdgeStart = kUnusedSlot;
  m_vecEdgeEnd = kUnusedSlot;
}

// ---- The mesh ----------------------------------------------------------------------------------

CNavMesh::CNavMesh()
    : m_nVertexCapacity(0), m_nVertexCount(0), m_avecVertices(nullptr),
      m_nPolyCapacity(0), m_nPolyCount(0), m_aoPolys(nullptr),
      m_nComponentCapacity(0), m_nComponentCount(0), m_aoComponents(nullptr),
      m_nPartCapacity(0), m_nPartCount(0), m_aoParts(nullptr),
      m_nAuxiliaryCapacity(0), m_nAuxiliaryCount(0), m_aoAuxiliary(nullptr),
      m_aoCallbacks(), m_nCallbackCount(0),
      m_nOpenListCapacity(0), m_nOpenListCount(0), m_apoOpenList(nullptr),
      m_pfnOpenListOrder(nullptr), m_poSearchList(nullptr) {}

CNavMesh::~CNavMesh() { freeMemory(); }

// Every cached poly belongs to a live mesh (a mesh clears the cache before its polys go),
// so each one's node link can be cleared.
static void navClearPolyCache() {
  while (SHeapNode<SNavPoly*>* node = polyCache.getFirst()) {
    node->value->m_poCacheNode = nullptr;
    polyCache._remove(node);
  }
}

void CNavMesh::freeMemory() {
  // The cache points into m_aoPolys, so it is emptied while the polys still exist. A mesh without
  // polys has none in the cache and leaves the other meshes' entries alone.
  if (m_aoPolys) navClearPolyCache();
  freeFastSearchPolyList(m_poSearchList);
  m_poSearchList = nullptr;
  // Vertices and the open list come from ourMalloc2 and go back through ourFree; the other arrays
  // come from new[]. The two must not be mixed.
  ourFree(m_avecVertices);
  m_avecVertices = nullptr;
  delete[] m_aoPolys;
  m_aoPolys = nullptr;
  delete[] m_aoComponents;
  m_aoComponents = nullptr;
  delete[] m_aoParts;
  m_aoParts = nullptr;
  delete[] m_aoAuxiliary;
  m_aoAuxiliary = nullptr;
  ourFree(m_apoOpenList);
  m_apoOpenList = nullptr;
  m_nVertexCapacity = m_nVertexCount = 0;
  m_nPolyCapacity = m_nPolyCount = 0;
  m_nComponentCapacity = m_nComponentCount = 0;
  m_nPartCapacity = m_nPartCount = 0;
  m_nAuxiliaryCapacity = m_nAuxiliaryCount = 0;
  m_nOpenListCapacity = m_nOpenListCount = 0;
}

// False leaves the mesh empty. Each capacity is set only once its array exists, and the used
// counts stay 0 until readBlock has filled the arrays.
bool CNavMesh::initializeMemory(int vertexCount, int polyCount, int componentCount) {
  freeMemory();
  if (vertexCount < 0 || polyCount < 0 || componentCount < 0) return false;
  if (vertexCount > 0) {
    m_avecVertices = static_cast<CVector*>(ourMalloc2(vertexCount * static_cast<int>(sizeof(CVector))));
    if (!m_avecVertices) return freeMemory(), false;
    m_nVertexCapacity = vertexCount;
  }
  if (polyCount > 0) {
    m_aoPolys = new (std::nothrow) SNavPoly[polyCount];
    if (!m_aoPolys) return freeMemory(), false;
    m_nPolyCapacity = polyCount;
  }
  if (componentCount > 0) {
    m_aoComponents = new (std::nothrow) SNavComponent[componentCount];
    if (!m_aoComponents) return freeMemory(), false;
    m_nComponentCapacity = componentCount;
  }
  m_apoOpenList = static_cast<SNavPoly**>(ourMalloc2((polyCount + 1) * static_cast<int>(sizeof(SNavPoly*))));
  if (!m_apoOpenList) return freeMemory(), false;
  m_nOpenListCapacity = polyCount + 1;
  return true;
}

bool loadNavigationBlock(CInStream& stream, CNavMesh& mesh, String& error) {
  int version = 0;
  if (!navReadInt(stream, &version)) {
    mesh.empty();
    error.printf("Navigation block cut short before its version");
    return false;
  }
  if (version != kNavBlockVersion) {
    mesh.empty();
    error.printf("Bad Navigation data file version. Current version is %d", kNavBlockVersion);
    return false;
  }
  return mesh.loadBinary(stream, error);
}

// readBlock can fail with the arrays half filled; freeing here, in one place, means a failed load
// never leaves a partial mesh behind.
bool CNavMesh::loadBinary(CInStream& stream, String& error) {
  if (readBlock(stream, error)) return true;
  freeMemory();
  return false;
}

// Order in the stream: five counts, vertices, polys, parts, auxiliary records. Components have a
// count but no data. Indices are checked as they are read, because later code uses them unchecked.
bool CNavMesh::readBlock(CInStream& stream, String& error) {
  freeMemory();
  int counts[5];
  for (int& count : counts)
    if (!navReadInt(stream, &count)) return error.printf("Navigation block cut short in its header"), false;
  const int V = counts[0], P = counts[1], C = counts[2], R = counts[3], A = counts[4];
  if (V < 0 || P < 0 || C < 0 || R < 0 || A < 0)
    return error.printf("Navigation block has a negative count (%d vertices, %d polys, %d components, %d parts, "
                        "%d records)", V, P, C, R, A), false;
  // Counts that the block cannot hold are refused before anything is allocated for them.
  const int64_t leastBytes = V * kNavVertexBytes + P * kNavLeastPolyBytes + R * kNavLeastPartBytes +
                             A * kNavAuxiliaryBytes;
  // A negative value skips the length check below. The sum above is done in 64 bits, as its
  // constants are int64_t.
  const int bytesLeft = streamBytesLeft(stream);
  // ourMalloc2 is given its size as an int, so a larger vertex count would overflow the product in
  // initializeMemory.
  const bool bTooLarge = static_cast<int64_t>(V) > INT32_MAX / static_cast<int64_t>(sizeof(CVector)) ||
                         static_cast<int64_t>(P) >= INT32_MAX / static_cast<int64_t>(sizeof(SNavPoly)) ||
                         static_cast<int64_t>(C) > INT32_MAX / static_cast<int64_t>(sizeof(SNavComponent)) ||
                         static_cast<int64_t>(R) > INT32_MAX / static_cast<int64_t>(sizeof(SNavPartInfo)) ||
                         static_cast<int64_t>(A) > INT32_MAX / static_cast<int64_t>(sizeof(SNavAuxiliaryRecord));
  if (bytesLeft >= 0 && leastBytes > bytesLeft)
    return error.printf("Navigation block too short for its counts (%d vertices, %d polys, %d parts, %d records)", V,
                        P, R, A), false;
  if (bTooLarge)
    return error.printf("Navigation block counts too large (%d vertices, %d polys, %d components, %d parts, %d "
                        "records)", V, P, C, R, A), false;
  const bool bEmpty = V == 0 && P == 0;
  if (!bEmpty) {
    if (!initializeMemory(V, P, C)) return error.printf("Out of memory loading the navigation mesh"), false;
  }
  if (R > 0 && !bEmpty) {
    m_aoParts = new (std::nothrow) SNavPartInfo[R];
    if (!m_aoParts) return error.printf("Out of memory loading the navigation mesh"), false;
    m_nPartCapacity = R;
  }
  for (int i = 0; i < V; ++i)
    if (!navReadVector(stream, &m_avecVertices[i])) return error.printf("Navigation block cut short in vertex %d", i), false;
  m_nVertexCount = V;
  for (int i = 0; i < P; ++i) {
    SNavPoly& poly = m_aoPolys[i];
    poly.setDefaults();
    int n = 0;
    bool bRead = navReadInt(stream, &poly.m_nComponent) && navReadVector(stream, &poly.m_vecCentre) &&
                 navReadFloat(stream, &poly.m_fMinAltitude) && navReadFloat(stream, &poly.m_fMaxAltitude) &&
                 navReadVector(stream, &poly.m_vecLowerAltitudeNormal) &&
                 navReadVector(stream, &poly.m_vecUpperAltitudeNormal) && navReadInt(stream, &n);
    if (!bRead) return error.printf("Navigation block cut short in poly %d", i), false;
    if (poly.m_nComponent < 0 || poly.m_nComponent >= C)
      return error.printf("Navigation poly %d: component %d is not below %d", i, poly.m_nComponent, C), false;
    if (n < 1 || n > kNavMaxPolyVertices)
      return error.printf("Navigation poly %d: vertex count %d is not 1 to %d", i, n, kNavMaxPolyVertices), false;
    poly.m_nVertexCount = n;
    for (int k = 0; k < n; ++k) {
      if (!navReadInt(stream, &poly.m_anVertexIndices[k])) return error.printf("Navigation block cut short in poly %d", i), false;
      if (poly.m_anVertexIndices[k] < 0 || poly.m_anVertexIndices[k] >= V)
        return error.printf("Navigation poly %d: vertex index %d is not below %d", i, poly.m_anVertexIndices[k], V), false;
    }
    // Closes the outline, so that edge k can read index k + 1 even for the last vertex.
    poly.m_anVertexIndices[n] = poly.m_anVertexIndices[0];
    for (int k = 0; k < n; ++k) {
      int neighbour = 0;
      if (!navReadInt(stream, &neighbour)) return error.printf("Navigation block cut short in poly %d", i), false;
      if (neighbour < -1 || neighbour >= P)
        return error.printf("Navigation poly %d: neighbour %d is not -1 or below %d", i, neighbour, P), false;
      // May point at a poly not read yet: the array already has its full size and does not move.
      poly.m_apoNeighbours[k] = neighbour < 0 ? nullptr : &m_aoPolys[neighbour];
    }
    for (int k = 0; k < n; ++k)
      if (!navReadInt(stream, &poly.m_anEdgeWords[k])) return error.printf("Navigation block cut short in poly %d", i), false;
    if (!navReadInt(stream, &poly.m_nPart)) return error.printf("Navigation block cut short in poly %d", i), false;
    if (poly.m_nPart < 0 || poly.m_nPart >= R)
      return error.printf("Navigation poly %d: part %d is not below %d", i, poly.m_nPart, R), false;
  }
  m_nPolyCount = P;
  // With no polys the parts are still read (and dropped), so the stream ends after the block.
  SNavPartInfo dropped;
  for (int i = 0; i < R; ++i) {
    SNavPartInfo& part = bEmpty ? dropped : m_aoParts[i];
    int m = 0;
    bool bRead = navReadInt(stream, &part.m_nNameHash) && navReadInt(stream, &part.m_nLoadedTerrainType) &&
                 navReadFloat(stream, &part.m_fLoadedCostMultiplier) && navReadInt(stream, &m);
    if (!bRead) return error.printf("Navigation block cut short in part %d", i), false;
    if (m < 0 || m > kNavMaxPartSubRecords)
      return error.printf("Navigation part %d: sub-record count %d is not 0 to %d", i, m, kNavMaxPartSubRecords), false;
    part.m_nTerrainType = part.m_nLoadedTerrainType;
    part.m_fCostMultiplier = part.m_fLoadedCostMultiplier;
    part.m_nSubRecordCount = m;
    for (int s = 0; s < m; ++s) {
      SNavPartSubRecord& sub = part.m_aoSubRecords[s];
      for (int w = 0; w < 4; ++w)
        if (!navReadInt(stream, &sub.m_anLoaded[w])) return error.printf("Navigation block cut short in part %d", i), false;
      for (int w = 0; w < 3; ++w) sub.m_anCurrent[w] = sub.m_anLoaded[w + 1];
    }
  }
  m_nPartCount = bEmpty ? 0 : R;
  m_nComponentCount = bEmpty ? 0 : C;
  if (A > 0 && !bEmpty) {
    m_aoAuxiliary = new (std::nothrow) SNavAuxiliaryRecord[A];
    if (!m_aoAuxiliary) return error.printf("Out of memory loading the navigation mesh"), false;
    m_nAuxiliaryCapacity = A;
  }
  for (int i = 0; i < A; ++i) {
    SNavAuxiliaryRecord droppedRecord;
    SNavAuxiliaryRecord& record = bEmpty ? droppedRecord : m_aoAuxiliary[i];
    for (int f = 0; f < kNavAuxiliaryFloats; ++f)
      if (!navReadFloat(stream, &record.m_afLoaded[f])) return error.printf("Navigation block cut short in record %d", i), false;
    std::memcpy(record.m_afCurrent, record.m_afLoaded, sizeof(record.m_afCurrent));
  }
  // Parts and records may have been read to move the stream past the block, but none are kept, and
  // that counts as success.
  if (bEmpty) {
    freeMemory();
    return true;
  }
  m_nAuxiliaryCount = A;
  // The order matters: reset packs the search list from the bounds and normals that
  // calculateRuntimePolyData works out.
  calculateRuntimePolyData();
  reset();
  return true;
}

void CNavMesh::calculateRuntimePolyData() {
  for (int i = 0; i < m_nPartCount; ++i) m_aoParts[i].m_oBounds.setToEmpty();
  for (int i = 0; i < m_nPolyCount; ++i) {
    SNavPoly& poly = m_aoPolys[i];
    const int n = poly.m_nVertexCount;
    poly.m_anVertexIndices[n] = poly.m_anVertexIndices[0];
    float* b = poly.m_afBounds;
    b[0] = b[2] = b[4] = kNavUnreachable;
    b[1] = b[3] = b[5] = -kNavUnreachable;
    CVector normal(0.0f, 0.0f, 0.0f);
    for (int k = 0; k < n; ++k) {
      const CVector& a = m_avecVertices[poly.m_anVertexIndices[k]];
      const CVector& c = m_avecVertices[poly.m_anVertexIndices[k + 1]];
      if (a.x < b[0]) b[0] = a.x;
      if (a.x > b[1]) b[1] = a.x;
      if (a.z < b[2]) b[2] = a.z;
      if (a.z > b[3]) b[3] = a.z;
      if (a.y < b[4]) b[4] = a.y;
      if (a.y > b[5]) b[5] = a.y;
      // Each edge adds its share of the outline's area as seen along each axis. A 2 by 2 square
      // through (x, z) = (0, 0), (0, 2), (2, 2), (2, 0) sums normal.y to 8, twice its area, and
      // points up; in the reverse order it would point down and navTestClosest would reject it.
      normal.x += (a.y - c.y) * (a.z + c.z);
      normal.y += (a.z - c.z) * (a.x + c.x);
      normal.z += (a.x - c.x) * (a.y + c.y);
    }
    if (poly.m_nPart >= 0 && poly.m_nPart < m_nPartCount)
      m_aoParts[poly.m_nPart].m_oBounds.add(CBoundingBox3D(CVector(b[0], b[4], b[2]), CVector(b[1], b[5], b[3])));
    normal.normalize();
    poly.m_vecNormal = normal;
    const CVector& lower = poly.m_vecLowerAltitudeNormal;
    const CVector& upper = poly.m_vecUpperAltitudeNormal;
    poly.m_fLowerPlaneConstant =
        poly.m_vecCentre.x * lower.x + poly.m_fMinAltitude * lower.y + poly.m_vecCentre.z * lower.z;
    poly.m_fUpperPlaneConstant =
        poly.m_vecCentre.x * upper.x + poly.m_fMaxAltitude * upper.y + poly.m_vecCentre.z * upper.z;
  }
}

// Needs no stream, since the loaded values are kept beside the current ones. The changed callbacks
// are not called.
void CNavMesh::reset() {
  for (int i = 0; i < m_nComponentCount; ++i)
    for (CVector& target : m_aoComponents[i].m_avecTargets) target = kUnusedSlot;
  for (int i = 0; i < m_nPartCount; ++i) {
    SNavPartInfo& part = m_aoParts[i];
    part.m_bEnabled = true;
    part.m_fCostMultiplier = part.m_fLoadedCostMultiplier;
    part.m_nTerrainType = part.m_nLoadedTerrainType;
    for (SNavPartSubRecord& sub : part.m_aoSubRecords) {
      for (int w = 0; w < 3; ++w) sub.m_anCurrent[w] = sub.m_anLoaded[w + 1];
      sub.m_nCurrentLast = 0;
    }
  }
  for (int i = 0; i < m_nAuxiliaryCount; ++i)
    std::memcpy(m_aoAuxiliary[i].m_afCurrent, m_aoAuxiliary[i].m_afLoaded, sizeof(m_aoAuxiliary[i].m_afCurrent));
  // The polys' links and the cache nodes go together: a link left on a removed node would make
  // findClosestPolyFast remove it a second time. The cache is emptied for every mesh, not just
  // this one.
  for (int i = 0; i < m_nPolyCount; ++i) m_aoPolys[i].m_poCacheNode = nullptr;
  navClearPolyCache();
  rebuildSearchList();
}

void CNavMesh::rebuildSearchList() {
  freeFastSearchPolyList(m_poSearchList);
  m_poSearchList = buildFastSearchPolyList(nullptr);
}

int CNavMesh::getMemoryUsage() const {
  return static_cast<int>(sizeof(CNavMesh) + sizeof(SNavPoly) * m_nPolyCount + sizeof(CVector) * m_nVertexCount +
                          sizeof(SNavComponent) * m_nComponentCount + sizeof(SNavPartInfo) * m_nPartCount +
                          sizeof(SNavPoly*) * (m_nPolyCount + 1));
}

// ---- Search lists ----------------------------------------------------------------------------

CNavMesh::SFastSearchPolyList* CNavMesh::buildFastSearchPolyList(const CBoundingBox3D* box) const {
  // Null means a mesh without polys; a box that no poly touches gives a list with 0 entries
  // instead, which still has to be freed.
  if (m_nPolyCount <= 0) return nullptr;
  SFastSearchPolyList* list = new (std::nothrow) SFastSearchPolyList;
  if (!list) GTFO("CNavMesh::buildFastSearchPolyList - Out of memory");
  list->m_nEntryCount = 0;
  list->m_poEntries = nullptr;
  auto bPolyInBox = [box](const SNavPoly& poly) {
    if (!box) return true;
    // Bounds are in the order x, z, y. Boxes that only touch count as overlapping.
    const float* b = poly.m_afBounds;
    return !(b[1] < box->min.x || b[0] > box->max.x || b[5] < box->min.y || b[4] > box->max.y ||
             b[3] < box->min.z || b[2] > box->max.z);
  };
  // Two passes: the first adds up the exact size, the second fills one block. Both must pick the
  // same polys, or the second would run past the end.
  int64_t total = 0;
  int count = 0;
  for (int i = 0; i < m_nPolyCount; ++i) {
    if (!bPolyInBox(m_aoPolys[i])) continue;
    ++count;
    total += navSearchEntryBytes(m_aoPolys[i].m_nVertexCount);
  }
  if (total == 0) return list;
  char* block = static_cast<char*>(total <= INT32_MAX ? ourMalloc2(static_cast<int>(total)) : nullptr);
  if (!block) GTFO("CNavMesh::buildPolyList - Out of memory");
  char* at = block;
  for (int i = 0; i < m_nPolyCount; ++i) {
    const SNavPoly& poly = m_aoPolys[i];
    if (!bPolyInBox(poly)) continue;
    SNavSearchEntryHead* head = new (at) SNavSearchEntryHead;
    navFillHead(poly, i, m_aoParts[poly.m_nPart], head);
    navFillVertices(poly, m_avecVertices, reinterpret_cast<float*>(at + sizeof(SNavSearchEntryHead)));
    at += navSearchEntryBytes(poly.m_nVertexCount);
  }
  list->m_nEntryCount = count;
  list->m_poEntries = block;
  return list;
}

void CNavMesh::freeFastSearchPolyList(SFastSearchPolyList* list) {
  if (!list) return;
  ourFree(list->m_poEntries);
  delete list;
}

// ---- Closest-poly queries ------------------------------------------------------------------

int CNavMesh::getClosestPointOnPoly(const SNavPoly* poly, SFindClosestPolyInfo& info) const {
  // A poly of another mesh would be read against this mesh's parts and vertices.
  if (!poly || poly < m_aoPolys || poly >= m_aoPolys + m_nPolyCount) return -1;
  // Packed on the stack from the live part, so this sees the part's current state and not the copy
  // in a search list built earlier.
  SNavSearchEntryHead head;
  navFillHead(*poly, getPolyIndex(poly), m_aoParts[poly->m_nPart], &head);
  const int code = navTestClosest(head, SNavPolyVertices{poly, m_avecVertices}, info);
  if (code > 0) info.m_poPoly = const_cast<SNavPoly*>(poly);
  return code;
}

// info is not reset here, so an earlier result limits this search too; false means that nothing in
// the list matched or beat it.
bool CNavMesh::findClosestPoly(SFindClosestPolyInfo& info, SFastSearchPolyList* list) const {
  if (!list) return false;
  bool bFound = false;
  const char* at = static_cast<const char*>(list->m_poEntries);
  for (int i = 0; i < list->m_nEntryCount; ++i) {
    const SNavSearchEntryHead* head = reinterpret_cast<const SNavSearchEntryHead*>(at);
    const float* vertices = reinterpret_cast<const float*>(at + sizeof(SNavSearchEntryHead));
    // Steps on before any continue, since entries differ in size and the next one is found only
    // from this one's vertex count.
    at += navSearchEntryBytes(head->nVertexCount);
    // A private list built over another (or an older) mesh names no poly of this one.
    if (head->nPolyIndex < 0 || head->nPolyIndex >= m_nPolyCount) continue;
    const int code = navTestClosest(*head, SNavPackedVertices{vertices}, info);
    if (code <= 0) continue;
    info.m_poPoly = &m_aoPolys[head->nPolyIndex];
    bFound = true;
    if (code == 2) break;
  }
  return bFound;
}

// A cached poly that fits exactly ends the search without a walk through the list. Otherwise the
// combined distance reached in the cache stays as a limit for the list.
bool CNavMesh::findClosestPolyFast(SFindClosestPolyInfo& info, SFastSearchPolyList* list) {
  const float searchStart = info.m_fHorizontalDistance;
  bool bExact = false;
  for (SHeapNode<SNavPoly*>* node = polyCache.getFirst(); node && !bExact; node = node->next) {
    SNavPoly* poly = node->value;
    // The cache is shared by every mesh; a poly of another one is excluded by the test.
    bExact = getClosestPointOnPoly(poly, info) == 2;
  }
  if (!bExact) {
    // The cache pass may have shortened the reach to a rounded square root. Going back to the
    // starting value lets the list search meet the same poly again at an equal combined distance.
    info.m_fHorizontalDistance = searchStart;
    if (!findClosestPoly(info, list)) return false;
  }
  SNavPoly* found = info.m_poPoly;
  // Taking out an existing node first keeps a poly in the cache at most once and makes room, so a
  // poly found again pushes no other out.
  if (found->m_poCacheNode) polyCache._remove(found->m_poCacheNode);
  if (polyCache.isFull()) {
    SHeapNode<SNavPoly*>* oldest = polyCache.getLast();
    oldest->value->m_poCacheNode = nullptr;
    polyCache._remove(oldest);
  }
  SHeapNode<SNavPoly*>* node = polyCache._add();
  node->value = found;
  found->m_poCacheNode = node;
  return true;
}

bool CNavMesh::findClosestPoly(SFindClosestPolyInfo& info) {
  if (!m_poSearchList) return false;
  return findClosestPolyFast(info, m_poSearchList);
}

// Each call starts from a fresh info. The out pointers may be null. Without a match the poly is
// null, the closest point has -kNavFloatMax in each axis and the edge is kUnusedSlot. The last,
// unnamed parameter is not read.
bool CNavMesh::findClosestPoly(const CVector& point, float searchDistance, int component, SNavPoly** poly,
                               CVector* closestPoint, int terrainMask, bool altitudeMode, CVector* edgeStart,
                               CVector* edgeEnd, float) {
  SFindClosestPolyInfo info;
  info.m_vecPoint = point;
  info.m_fSearchDistance = searchDistance;
  info.m_fBelowPlaneTol = SFindClosestPolyInfo::defaultVDistBelowPolyTol;
  info.m_fAbovePlaneTol = SFindClosestPolyInfo::defaultVDistAbovePolyTol;
  info.m_fAboveBandTol = 0.0f;
  info.m_fBelowBandTol = 0.0f;
  info.m_nComponent = component;
  info.m_nTerrainMask = terrainMask;
  info.m_bAltitudeMode = altitudeMode;
  const bool bFound = m_poSearchList != nullptr && findClosestPoly(info);
  if (poly) *poly = bFound ? info.m_poPoly : nullptr;
  if (closestPoint) *closestPoint = info.m_vecClosestPoint;
  if (edgeStart) *edgeStart = info.m_vecEdgeStart;
  if (edgeEnd) *edgeEnd = info.m_vecEdgeEnd;
  return bFound;
}

CVector CNavMesh::embedPointInPoly(const CVector& point, SNavPoly* poly, float margin, bool altitudeMode) const {
  const CVector& centre = poly->m_vecCentre;
  // Stretched far beyond the point so that the ray reaches the outline from inside. A point
  // exactly at the centre gives no ray and no crossing, and the result is the centre.
  const CVector rayEnd = centre + (point - centre) * 10000.0f;
  CVector crossing;
  bool bCrossed = false;
  for (int k = 0; k < poly->m_nVertexCount && !bCrossed; ++k) {
    const CVector& a = m_avecVertices[poly->m_anVertexIndices[k]];
    const CVector& b = m_avecVertices[poly->m_anVertexIndices[k + 1]];
    bCrossed = lineSegIntersectXZ(a, b, centre, rayEnd, &crossing, nullptr);
  }
  if (!bCrossed) return centre;
  const float e = (crossing - centre).length();
  const float p = (point - centre).length();
  // e is the distance from the centre to the outline, p to the point. With e = 5 and margin 1, p =
  // 2 leaves 3 and only the point's height is adjusted; p = 4.5 leaves 0.5, and the result is put
  // 1 in from the crossing, 4 from the centre.
  if (e - p > margin) {
    CVector result = point;
    if (altitudeMode) {
      if (result.y < poly->m_fMinAltitude) result.y = poly->m_fMinAltitude;
      if (result.y > poly->m_fMaxAltitude) result.y = poly->m_fMaxAltitude;
    } else {
      result.y = centre.y;
    }
    return result;
  }
  // A margin larger than the whole distance would overshoot the centre to the far side.
  if (margin > e) return centre;
  return crossing + (centre - crossing) / e * margin;
}

// Cramer's rule with u and v kept multiplied by the determinant (made positive), so the
// range test needs no division.
static bool navCrossXZ(const CVector& a0, const CVector& a1, const CVector& b0, const CVector& b1, bool touching,
                       CVector* point, float* t) {
  // For a from (0, 0) to (4, 0) and b from (1, -1) to (1, 3) in x and z, det, u and v come out as
  // -16, -4 and -4. With the signs turned, u / det = 4 / 16 = 0.25 and the crossing is at x = 1.
  const float rx = a1.x - a0.x, rz = a1.z - a0.z;
  const float sx = b1.x - b0.x, sz = b1.z - b0.z;
  const float qx = b0.x - a0.x, qz = b0.z - a0.z;
  float det = sx * rz - rx * sz;
  float u = sx * qz - qx * sz;
  float v = rx * qz - qx * rz;
  // Parallel segments never cross here, not even when they lie on top of each other.
  if (det == 0.0f) return false;
  if (det < 0.0f) {
    det = -det;
    u = -u;
    v = -v;
  }
  const bool bCross = touching ? u >= 0.0f && u <= det && v >= 0.0f && v <= det
                               : u > 0.0f && u < det && v > 0.0f && v < det;
  if (!bCross) return false;
  const float param = u / det;
  if (t) *t = param;
  if (point) *point = a0 + (a1 - a0) * param;
  return true;
}

bool lineSegIntersectXZ(const CVector& a0, const CVector& a1, const CVector& b0, const CVector& b1, CVector* point,
                        float* t) {
  return navCrossXZ(a0, a1, b0, b1, false, point, t);
}

bool lineSegMeetXZ(const CVector& a0, const CVector& a1, const CVector& b0, const CVector& b1, CVector* point,
                   float* t) {
  return navCrossXZ(a0, a1, b0, b1, true, point, t);
}

// ---- Parts and callbacks ---------------------------------------------------------------------

bool CNavMesh::addRuntimeDataChangedCallback(NavMeshChangedCallback function, void* context) {
  // A pair added twice is called twice and has to be removed twice.
  if (m_nCallbackCount >= kNavMaxChangedCallbacks) return false;
  m_aoCallbacks[m_nCallbackCount].m_pfnFunction = function;
  m_aoCallbacks[m_nCallbackCount].m_poContext = context;
  ++m_nCallbackCount;
  return true;
}

bool CNavMesh::removeRuntimeDataChangedCallback(NavMeshChangedCallback function, void* context) {
  for (int i = 0; i < m_nCallbackCount; ++i) {
    if (m_aoCallbacks[i].m_pfnFunction != function || m_aoCallbacks[i].m_poContext != context) continue;
    // The last entry fills the gap, so the order of the calls can change after a removal.
    m_aoCallbacks[i] = m_aoCallbacks[--m_nCallbackCount];
    return true;
  }
  return false;
}

void CNavMesh::callChangedCallbacks() {
  for (int i = 0; i < m_nCallbackCount; ++i) m_aoCallbacks[i].m_pfnFunction(m_aoCallbacks[i].m_poContext);
}

int CNavMesh::findPartByName(const char* name) const {
  if (!name) return -1;
  // Cast to int because the stored hash is read as one. Only hashes are compared, and the first
  // part with the hash wins.
  const int hash = static_cast<int>(computeStringHashIgnoreCase(name, 0));
  for (int i = 0; i < m_nPartCount; ++i)
    if (m_aoParts[i].m_nNameHash == hash) return i;
  return -1;
}

void CNavMesh::enablePartByName(const char* name, bool enable) {
  SNavPartInfo* part = getPart(findPartByName(name));
  if (!part || part->m_bEnabled == enable) return;
  part->m_bEnabled = enable;
  // The callbacks see the new flag on the part while the search list is still the old one;
  // rebuildSearchList then replaces it.
  callChangedCallbacks();
  rebuildSearchList();
}

bool CNavMesh::getPartEnabledByName(const char* name) const {
  const SNavPartInfo* part = getPart(findPartByName(name));
  return part && part->m_bEnabled;
}

void CNavMesh::setPartTerrainTypeByName(const char* name, const STerrainTypeInfo* info) {
  SNavPartInfo* part = getPart(findPartByName(name));
  if (!part || !info) return;
  // Only the basic land, air and sea bits are replaced; other bits of the type survive. With all
  // three flags false no basic bit is left.
  int type = part->m_nTerrainType & ~eTerrainBasicMask;
  if (info->land) type |= eTerrainLand;
  if (info->air) type |= eTerrainAir;
  if (info->sea) type |= eTerrainSea;
  if (type == part->m_nTerrainType) return;
  part->m_nTerrainType = type;
  callChangedCallbacks();
  rebuildSearchList();
}
