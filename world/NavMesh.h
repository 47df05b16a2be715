// The navigation mesh: planar polys laid over the walkable, flyable and swimmable space of
// a level, joined edge to edge, grouped into named parts (terrain type, travel cost, on or
// off) and into connected components. It answers closest-poly queries and, with
// NavMeshPath.cpp, path queries (SNavMeshPathQuery).
//
// One mesh, theNavMesh, reached through gNavMesh (the script global of the same name). The
// set file's navigation block fills it (loadNavigationBlock); the level's AI set-up resets
// it; level unload empties it. Everything runs on the main thread, one query at a time: the
// search state lives in the polys and the mesh's open list.
#pragma once

#include "core/StaticHeap.h"
#include "core/math/BoundingBox3D.h"
#include "core/math/Vector.h"

#include <cstdint>

class CInStream;
class String;
struct SNavMeshPathQuery;
struct STerminalEdgeQuery;
struct SNavPoly;

// Terrain bits: 0 land, 1 air, 2 sea; bits 3 and up are further flags the data may carry.
enum ETerrainBits { eTerrainLand = 1, eTerrainAir = 2, eTerrainSea = 4, eTerrainBasicMask = 7 };

// The terrain rule: the part's type and the mask share a basic bit, and when the type has
// further flags the mask shares one of them too.
inline bool terrainTypePasses(int terrainType, int mask) {
  if ((terrainType & mask & eTerrainBasicMask) == 0) return false;
  const int further = terrainType & ~eTerrainBasicMask;
  return further == 0 || (further & mask) != 0;
}

const int kNavBlockVersion = 62;
const int kNavMaxPolyVertices = 12;
const int kNavTargetSlots = 16;
const int kNavMaxPartSubRecords = 4;
const int kNavAuxiliaryFloats = 7;
const int kNavMaxChangedCallbacks = 128;
const int kNavPolyCacheSize = 1024;
// A distance that no route reaches; also the unbounded edge of a poly's default bounds.
constexpr float kNavUnreachable = 2147483648.0f;
constexpr float kNavFloatMax = 3.4028235e38f;
// An unused target slot of a component.
inline constexpr CVector kUnusedSlot(kNavFloatMax, kNavFloatMax, kNavFloatMax);

// Search bookkeeping every poly begins with; written only by the path search.
struct SNavObject {
  float m_fEstimate;    // cost so far plus heuristic; orders the open list
  float m_fCostSoFar;   // from the search's origin poly
  float m_fHeuristic;   // estimated remaining cost
  int m_nListState;     // 0 not seen, 1 open, 2 closed
  SNavPoly* m_poParent; // the poly this one was reached from
};

struct SNavPoly : SNavObject {
  float m_afPrecomputedDistance[kNavTargetSlots];   // kNavUnreachable: no route to the slot's target
  SNavPoly* m_apoPrecomputedNext[kNavTargetSlots];  // null when this poly holds the target
  int m_nHeapIndex;                                 // slot on the open list, -1 when off it
  int m_nVertexCount;                               // 1 to 12
  int m_anVertexIndices[kNavMaxPolyVertices + 1];   // entry n repeats entry 0: edge i runs i -> i + 1
  SNavPoly* m_apoNeighbours[kNavMaxPolyVertices];   // across edge i, or null
  int m_anEdgeWords[kNavMaxPolyVertices];           // kept as loaded; nothing reads them
  int m_nComponent;
  CVector m_vecCentre;
  CVector m_vecNormal;                              // unit; zero for a degenerate poly
  float m_afBounds[6];                              // min x, max x, min z, max z, min y, max y
  float m_fMinAltitude;
  float m_fMaxAltitude;
  CVector m_vecLowerAltitudeNormal;
  CVector m_vecUpperAltitudeNormal;
  float m_fLowerPlaneConstant;
  float m_fUpperPlaneConstant;
  int m_nPart;
  SHeapNode<SNavPoly*>* m_poCacheNode;

  SNavPoly() { setDefaults(); }
  void setDefaults();
  // Height at (x, z) of the plane through the centre with the poly's normal; the centre's
  // height for a poly whose normal has no y.
  float planeHeightAt(float x, float z) const;
  // Heights at (x, z) of the altitude band's lower and upper planes.
  float lowerAltitudeAt(float x, float z) const;
  float upperAltitudeAt(float x, float z) const;
};

struct SNavPartSubRecord {
  int m_anLoaded[4];
  int m_anCurrent[3];  // the loaded second to fourth words
  int m_nCurrentLast;
};

struct SNavPartInfo {
  int m_nNameHash;  // computeStringHashIgnoreCase(name, 0)
  bool m_bEnabled;
  CBoundingBox3D m_oBounds;
  int m_nLoadedTerrainType;
  int m_nTerrainType;
  float m_fCostMultiplier;
  float m_fLoadedCostMultiplier;
  int m_nSubRecordCount;  // 0 to 4
  SNavPartSubRecord m_aoSubRecords[kNavMaxPartSubRecords];

  SNavPartInfo() { reset(); }
  void reset();
};

struct SNavComponent {
  CVector m_avecTargets[kNavTargetSlots];  // kUnusedSlot when unused
};

struct SNavAuxiliaryRecord {
  float m_afLoaded[kNavAuxiliaryFloats];
  float m_afCurrent[kNavAuxiliaryFloats];
};

// A closest-poly query and its result.
struct SFindClosestPolyInfo {
  static float defaultHDistTol;                // 2.0
  static float defaultVDistBelowPolyTol;       // 2.0
  static float defaultVDistAbovePolyTol;       // 8.0
  static float defaultVDistAboveAltBoundsTol;  // 2.0
  static float defaultVDistBelowAltBoundsTol;  // 2.0

  CVector m_vecPoint;
  float m_fSearchDistance;      // largest horizontal distance to an accepted poly
  float m_fBelowPlaneTol;       // how far the point may lie below a poly's plane
  float m_fAbovePlaneTol;       // how far above it (plane mode)
  // The band tolerances are carried for callers; a point outside the altitude band is
  // never refused for it, it only pays the correction squared in the combined distance
  // (refusing would lose flyers that drift just outside a band).
  float m_fAboveBandTol;
  float m_fBelowBandTol;
  int m_nComponent;             // -1 for any
  int m_nTerrainMask;
  bool m_bAltitudeMode;         // measure against the altitude band instead of the plane
  // Results.
  CVector m_vecClosestPoint;
  float m_fHorizontalDistance;  // also the shrinking radius during a scan
  float m_fVerticalOffset;
  float m_fCombinedDistanceSq;  // the best so far during a scan
  SNavPoly* m_poPoly;
  CVector m_vecEdgeStart;       // the nearest edge; all kNavFloatMax when the point is inside
  CVector m_vecEdgeEnd;

  SFindClosestPolyInfo();
  // The result fields as before a scan; the query fields stay.
  void resetResult();
};

typedef void (*NavMeshChangedCallback)(void* context);

// The three basic terrain bits as scripts set them; each a 32-bit truth value.
struct STerrainTypeInfo {
  int32_t land;
  int32_t air;
  int32_t sea;
  static void initClass();
};

class CNavMesh {
 public:
  // A packed copy of what a closest-poly scan tests, one entry after another in one block.
  struct SFastSearchPolyList {
    int m_nEntryCount;
    void* m_poEntries;  // second bank; the owner frees it with ourFree, then the record
  };

  CNavMesh();
  ~CNavMesh();
  CNavMesh(const CNavMesh&) = delete;
  CNavMesh& operator=(const CNavMesh&) = delete;

  // Reads the block after its version word. Every count and index is checked: a count
  // out of range, an index outside its table, a vertex count outside 1 to 12, more than 4
  // sub-records or a block cut short refuses the block with the reason in error, and the
  // mesh is left empty. On success the runtime data is derived and the mesh reset. A
  // block without vertices and polys gives an empty mesh (its parts and auxiliary records
  // are still read, so the stream ends after the block).
  bool loadBinary(CInStream& stream, String& error);
  // Frees everything, then takes room for the vertices, polys, components and the open
  // list; false (all freed) when memory is out.
  bool initializeMemory(int vertexCount, int polyCount, int componentCount);
  void freeMemory();
  void empty() { freeMemory(); }
  int getMemoryUsage() const;
  // Restores the parts, components and auxiliary records as loaded, empties the poly
  // cache and rebuilds the search list. Calls no callback.
  void reset();
  void calculateRuntimePolyData();

  // A new list over every poly, or over those whose bounds overlap the box; null without
  // polys. The caller owns it (freeFastSearchPolyList).
  SFastSearchPolyList* buildFastSearchPolyList(const CBoundingBox3D* box) const;
  static void freeFastSearchPolyList(SFastSearchPolyList* list);

  // Tests one poly; updates the result when it is better. -1 excluded (null or not of this
  // mesh, disabled, terrain rule, other component), -2 not acceptable, 1 accepted with the point outside
  // the outline, 2 accepted with combined distance 0.
  int getClosestPointOnPoly(const SNavPoly* poly, SFindClosestPolyInfo& info) const;
  // Scans a list in order, stopping at the first exact hit; false for a null list or when
  // nothing is accepted.
  bool findClosestPoly(SFindClosestPolyInfo& info, SFastSearchPolyList* list) const;
  // The cached search: the recently found polys first, then the list.
  bool findClosestPolyFast(SFindClosestPolyInfo& info, SFastSearchPolyList* list);
  // The cached search over the mesh's own list; false when there is none.
  bool findClosestPoly(SFindClosestPolyInfo& info);
  // The form the AI uses: default plane tolerances, no band tolerances. The poly (null if
  // none), the point and the edge ends are written where their pointers are given (a miss
  // gives the values of a query before its scan).
  bool findClosestPoly(const CVector& point, float searchDistance, int component, SNavPoly** poly,
                       CVector* closestPoint, int terrainMask, bool altitudeMode, CVector* edgeStart,
                       CVector* edgeEnd, float unused);
  // A point inside the poly (one of this mesh's): the point itself when it lies deeper than the margin, else
  // pulled toward the centre. Altitude mode clamps its height into the band (absolute
  // heights, as everywhere else); plane mode puts it at the centre's height.
  CVector embedPointInPoly(const CVector& point, SNavPoly* poly, float margin, bool altitudeMode) const;

  // False when 128 are registered.
  bool addRuntimeDataChangedCallback(NavMeshChangedCallback function, void* context);
  // False when the pair is not registered; the last pair moves into its place.
  bool removeRuntimeDataChangedCallback(NavMeshChangedCallback function, void* context);
  int getCallbackCount() const { return m_nCallbackCount; }

  // Part changes by name; an unknown name changes nothing. A change calls every callback
  // once and rebuilds the search list.
  void enablePartByName(const char* name, bool enable);
  // False for an unknown part.
  bool getPartEnabledByName(const char* name) const;
  void setPartTerrainTypeByName(const char* name, const STerrainTypeInfo* info);
  // The first part whose name hash matches, or -1.
  int findPartByName(const char* name) const;

  static void initClass();

  // ---- Path finding (NavMeshPath.cpp) ----
  void solve(SNavMeshPathQuery* query);
  void solvePolys(SNavMeshPathQuery* query);
  void solvePolysPrecomputed(SNavMeshPathQuery* query);
  void solvePolysMainLoopWithForbiddenTransition(SNavMeshPathQuery* query, SNavPoly* start, SNavPoly* goal);
  bool extractEdges(SNavMeshPathQuery* query);
  bool buildShortestPath(SNavMeshPathQuery* query);
  bool buildShortestPath3D(SNavMeshPathQuery* query);
  bool buildShortestPathIterative(SNavMeshPathQuery* query);
  bool findTerminalEdgesInBox(STerminalEdgeQuery* query) const;
  // The open-list order: whether a's estimate is above b's.
  static int compFuncAStar(SNavObject* a, SNavObject* b);

  // ---- Reading the data ----
  int getVertexCount() const { return m_nVertexCount; }
  int getPolyCount() const { return m_nPolyCount; }
  int getComponentCount() const { return m_nComponentCount; }
  int getPartCount() const { return m_nPartCount; }
  int getAuxiliaryCount() const { return m_nAuxiliaryCount; }
  const CVector& getVertex(int index) const { return m_avecVertices[index]; }
  SNavPoly* getPoly(int index) const { return index >= 0 && index < m_nPolyCount ? &m_aoPolys[index] : nullptr; }
  SNavPartInfo* getPart(int index) const { return index >= 0 && index < m_nPartCount ? &m_aoParts[index] : nullptr; }
  SNavComponent* getComponent(int index) const {
    return index >= 0 && index < m_nComponentCount ? &m_aoComponents[index] : nullptr;
  }
  SNavAuxiliaryRecord* getAuxiliary(int index) const {
    return index >= 0 && index < m_nAuxiliaryCount ? &m_aoAuxiliary[index] : nullptr;
  }
  SFastSearchPolyList* getSearchList() const { return m_poSearchList; }
  int getPolyIndex(const SNavPoly* poly) const { return static_cast<int>(poly - m_aoPolys); }

 private:
  bool readBlock(CInStream& stream, String& error);
  void rebuildSearchList();
  void callChangedCallbacks();
  void openListPush(SNavPoly* poly);
  SNavPoly* openListPop();
  void openListMoveUp(SNavPoly* poly);
  bool placeEnds(SNavMeshPathQuery* query, SNavPoly** start, SNavPoly** goal, bool* startOff, bool* goalOff);
  void runSearch(SNavMeshPathQuery* query, SNavPoly* start, SNavPoly* goal, bool forbidden);
  bool buildGroundPath(SNavMeshPathQuery* query, bool altitudeBands);

  int m_nVertexCapacity, m_nVertexCount;
  CVector* m_avecVertices;
  int m_nPolyCapacity, m_nPolyCount;
  SNavPoly* m_aoPolys;
  int m_nComponentCapacity, m_nComponentCount;
  SNavComponent* m_aoComponents;
  int m_nPartCapacity, m_nPartCount;
  SNavPartInfo* m_aoParts;
  int m_nAuxiliaryCapacity, m_nAuxiliaryCount;
  SNavAuxiliaryRecord* m_aoAuxiliary;
  struct SChangedCallback {
    NavMeshChangedCallback m_pfnFunction;
    void* m_poContext;
  };
  SChangedCallback m_aoCallbacks[kNavMaxChangedCallbacks];
  int m_nCallbackCount;
  int m_nOpenListCapacity;
  int m_nOpenListCount;
  SNavPoly** m_apoOpenList;  // 1-based binary heap; slot 0 unused
  int (*m_pfnOpenListOrder)(SNavObject*, SNavObject*);
  SFastSearchPolyList* m_poSearchList;
};

extern CNavMesh theNavMesh;
extern CNavMesh* gNavMesh;
extern StaticHeap<SNavPoly*, kNavPolyCacheSize> polyCache;

// Reads the navigation block of a set file: its version word (kNavBlockVersion, else
// "Bad Navigation data file version. Current version is %d"), then the mesh. False with
// the reason, the mesh left empty.
bool loadNavigationBlock(CInStream& stream, CNavMesh& mesh, String& error);

// Segments a0-a1 and b0-b1 in the x-z plane: true only when they cross strictly inside
// both (parallel segments and touching ends do not). The point on a (its height
// interpolated along a) and its parameter on a go where given.
bool lineSegIntersectXZ(const CVector& a0, const CVector& a1, const CVector& b0, const CVector& b1, CVector* point,
                        float* t);
// The same, but segments that touch at an end point (of either) meet too.
bool lineSegMeetXZ(const CVector& a0, const CVector& a1, const CVector& b0, const CVector& b1, CVector* point,
                   float* t);
