// A tree of axis-aligned boxes whose leaves hold small packed triangle lists: the collision
// geometry of a room or of a model's collision mesh, built offline and read from the file,
// and the queries that run one collision query against it.
//
// A tree lives in one block: nodes, leaves and their arrays in reading order, the two
// children of a node side by side. Over the rooms of the set one more tree is built at
// load time, the set tree, whose inner nodes are its own and whose leaves are the roots of
// the rooms' trees.
//
// The queries keep their state at file level (the modes, the best ray hit, the triangle
// cache), so they are not re-entrant: no query may start from inside another's callbacks.
#pragma once

#include "collision/CollisionPrimitive.h"
#include "core/math/BoundingBox3D.h"

#include <cstdint>

class CBoundingVolumeTree;
class CBreaker;
class CCollisionInfo;
class CDisplayList;
class CInStream;
class CRoom;
class String;
struct SCollisionInfoODE;
struct dxGeom;
struct SBvtCacheEntry;
struct SBvtRayInfo;

// Face word: three 5-bit corner indices, six edge and corner flags, an 11-bit part index.
inline int bvtFaceCorner(uint32_t face, int corner) { return static_cast<int>((face >> (5 * corner)) & 31u); }
inline uint32_t bvtFaceFlags(uint32_t face) { return (face >> 15) & 0x3Fu; }
inline int bvtFacePart(uint32_t face) { return static_cast<int>(face >> 21); }

struct CBoundingVolumeLeaf {
  static constexpr int kMaxVertices = 32;
  static constexpr int kMaxFaces = 16;
  static constexpr int kJobThreads = 2;

  int16_t vertexCount;
  int16_t faceCount;
  CVector* vertices;
  uint32_t* faces;
  SBvtCacheEntry* cachedList[kJobThreads];
  uint16_t cacheTag[kJobThreads];

  // Face f as a collision triangle: its corners, the unit normal of (p1 - p0) x (p2 - p0)
  // (zero for a degenerate face) and the face's flags as the triangle's flags.
  void getTri(int f, SCollisionTri& out) const;
  // The leaf's triangles that the query may hit, built once and reused while the modes
  // and the part generation stay (the query is not part of the key; it may be null).
  const SBvtCacheEntry* cacheTriList(const CCollisionInfo* query);
  // The hit fraction of face f along the ray, or 1e30 for a miss.
  float raytraceFace(int f, const SBvtRayInfo& ray) const;
};

struct CBoundingVolumeNode {
  CBoundingVolumeNode* child0;
  CBoundingVolumeNode* child1;
  CBoundingVolumeLeaf* leaf;  // leaves only
  CRoom* room;                // null for trees without a room
  CBoundingBox3D box;
  bool setNode;               // an inner node of the set tree: never a leaf

  bool isLeaf() const { return leaf != nullptr && !setNode; }

  // ---- Queries: each starts at this node and returns whether a hit was recorded ----
  // The ray from origin along delta, up to the fraction t: near child first, the far one
  // only while it can still beat the best hit. The best hit is recorded (every hit, in
  // keep-best mode).
  bool raytrace(CCollisionInfo* query, const CVector& origin, const CVector& delta, float t);
  // Leaves whose box overlaps the box (closed) run the query's triangle tests.
  bool intersectAABB(CCollisionInfo* query, const CBoundingBox3D& bounds);
  bool intersectSphere(CCollisionInfo* query, const CVector& centre, float radius);
  bool intersectMovingSphere(CCollisionInfo* query, const CVector& centre, float radius, const CVector& motion);
  bool intersectParticle(CCollisionInfo* query);
  // Queries against a tree of the AI: always a miss.
  bool intersectAIBVT(CCollisionInfo*, const CBoundingVolumeTree*) { return false; }
  // The leaf nodes whose boxes overlap the box, appended from out up to 400 entries
  // (further leaves are dropped); returns the end of the filled part.
  CBoundingVolumeNode** intersectAABBCreateTriListList(const CBoundingBox3D& bounds, CBoundingVolumeNode** out);
  // The physics form over leaves gathered by intersectAABBCreateTriListList: each leaf's
  // list goes to the physics shape's tests under the room-part mask set last, and every
  // contact learns its face and room part. True when a contact was made.
  static bool intersectTriListODE(SCollisionInfoODE* query, CBoundingVolumeNode* const* first,
                                  CBoundingVolumeNode* const* end);

  // ---- The set tree ----
  static constexpr int kMaxLeafList = 400;
  static CBoundingVolumeNode* root;
  static int maxDepth;
  static int leafCount;
  // Rebuilds the set tree over every room of the set whose tree has a root. False with
  // the reason (and no set tree) when rooms cannot be split or memory is out.
  static bool buildSetBVT(String& error);
  static void freeSetBVT();
  bool buildFromRoomListRecursive(const int* rooms, int count, int depth, String& error);
  // The tree keeps no per-geom state.
  static void resetGeomCache() {}
  static void releaseGeom(dxGeom*) {}
};

// The room (null for none) written into the node and every node below it.
void setNodeRoom(CBoundingVolumeNode* node, CRoom* room);
// Frees a subtree of set nodes; the rooms' own trees below it are left alone.
void freeSetNode(CBoundingVolumeNode* node);

// Room-part flags whose triangles the tree queries skip; set before every room test.
void bvt_setRoomPartFlagsToIgnore(int mask);
int bvt_getRoomPartFlagsToIgnore();
// Damage mode: only faces of enabled breakers are tested, and every breaker hit is listed
// (CBoundingVolumeTree::getIntersectedBreaker). Set and cleared around each damage test.
void bvt_setDamageWorldFlag(bool damage);
bool bvt_getDamageWorldFlag();
// Every cached triangle list filled before this is filled again on its next use.
void invalidateCollisionCache();

class CBoundingVolumeTree {
 public:
  static constexpr int kVersion = 4;
  static constexpr int kMaxDepth = 64;
  // The largest node memory a record may claim; trees of rooms and models are far smaller.
  static constexpr int kMaxStoredBytes = 1 << 24;
  // The breakers one damage test lists; further ones are dropped with one warning.
  static constexpr int kMaxIntersectedBreakers = 64;

  // The breakers hit in damage mode since the last reset, each once.
  static void resetIntersectedBreakerCount();
  static int getIntersectedBreakerCount();
  static CBreaker* getIntersectedBreaker(int i);

  CBoundingVolumeTree() {}
  ~CBoundingVolumeTree() { freeMemory(); }
  CBoundingVolumeTree(const CBoundingVolumeTree&) = delete;
  CBoundingVolumeTree& operator=(const CBoundingVolumeTree&) = delete;

  // One tree record. False with the reason, and the tree left empty, for a wrong version,
  // a bad count, a leaf of more than 32 vertices or 16 faces, a face naming a missing
  // vertex (or, with a room, a missing collision part), a tree deeper than kMaxDepth, node
  // memory that disagrees with the nodes read, or a record that ends early.
  bool loadBinary(CInStream& stream, CRoom* room, String& error);
  void freeMemory();
  bool isEmpty() const { return m_poRoot == nullptr; }
  CBoundingVolumeNode* getTree() const { return m_poRoot; }
  int getLeafCount() const { return m_nLeafCount; }
  // 8 for the tree, 36 per node and 20 + 12 V + 4 F per leaf, as the file counts it.
  int getMemoryUsage() const { return 8 + m_nStoredBytes; }

  // ---- Debug drawing of the collision geometry (BoundingVolumeTreeRender.cpp) ----
  struct SRenderOptions {
    int mode;                // 2: only faces of parts with flag 0x4000; else all
    int colourMode;          // 2 white, 3 per part, 4 per face, 5 by flags, 6 by ground type
    unsigned int flagMask;   // the part flags colour mode 5 marks in red
    bool drawEdges;          // also the edge and corner flags of each face
  };
  // A display-list node for the tree when its root box may be seen; it draws with the
  // collision-display values of the list's render options.
  void addToDisplayList(CDisplayList& list) const;
  void render(const SRenderOptions& options) const { render(m_poRoot, options); }
  // Flat-lit coloured faces and, when asked, their edge and corner flags as lines; the
  // device's lights and ambient are as they were afterwards.
  static void render(CBoundingVolumeNode* root, const SRenderOptions& options);
  static void renderRecursive(CBoundingVolumeNode* node, const SRenderOptions& options);
  static void renderEdgesRecursive(CBoundingVolumeNode* node);

 private:
  CBoundingVolumeNode* m_poRoot = nullptr;
  void* m_pMemory = nullptr;
  int m_nLeafCount = 0;
  int m_nStoredBytes = 0;
};
