// The sweep-and-prune broadphase of the main world. Every enabled geom of the sweep space
// is an object with a box whose end points sit in three sorted lists (x, y, z); the set
// of overlapping pairs is kept up to date as end points pass each other, and each collide
// reports the stored pairs that pass the filters. Entering objects find their first
// overlaps through the level quadtree; grid markers shorten their walk into the lists.
//
// Limits: 1536 objects, 1199 stored pairs, 4000 pairs reported per collide, 400 leaves of
// a quadtree built from the level's content. What a limit drops is counted, and the first
// drop of each kind is reported once.
//
// Temporary lists come from the scratch heap, which CSweepObjects::init sets up once at
// start-up; a broadphase change before that is fatal ("Heap not initialized").
#pragma once

#include "core/math/BoundingBox3D.h"
#include "physics/SweepHeap.h"
#include "physics/core/CollisionSpace.h"

#include <cstdint>

struct CBoundingVolumeNode;
struct Contact;

const int kSweepMaxObjects = 1536;
const int kSweepMaxPairs = 1199;
const int kSweepMaxReportedPairs = 4000;
const int kSweepMaxMarkers = 31;
const float kSweepGridSpacing = 50.0f;
// The scratch heap holds either three geom lists at once or one geom list with the end
// points of a whole table entering at once, whichever is more.
const int kSweepHeapSize = (3 * kSweepMaxObjects + 1) * static_cast<int>(sizeof(void*));

// Unsigned keys that order as the floats they come from.
uint32_t sweepKeyFromFloat(float f);
float sweepFloatFromKey(uint32_t key);

struct CSweepAABB;

enum { kEndpointMin = 0, kEndpointMax = 1, kEndpointMarker = 2, kEndpointListEnd = 3 };

struct SEndpoint {
  uint32_t key[3];
  SEndpoint* prev[3];
  SEndpoint* next[3];
  CSweepAABB* owner;  // none for markers and list ends
  uint8_t kind;
};

struct CSweepAABB {
  SEndpoint min;
  SEndpoint max;
  CSweepAABB* quadNext;
  CSweepAABB* quadPrev;
  int16_t node;  // quadtree node, -1 in none
  uint16_t id;   // 0xFFFF while the slot is free

  void removeFromQuadtree();
};

// The overlapping pairs: each stored once (low id < high id) and linked into both ids'
// lists, each list sorted by partner id.
class CPairManager {
 public:
  void reset();
  void addPair(int a, int b);
  void removePair(int a, int b);
  void removePairItem(int id, int item);
  void removePairsContainingId(int id);
  bool hasPair(int a, int b) const;

  enum { kLow = 0, kHigh = 1, kNextLow = 2, kNextHigh = 3 };
  int m_nHeadCount;
  uint16_t m_items[kSweepMaxPairs + 1][4];  // item 0 means none
  uint16_t m_nFreeHead;
  int m_nPairCount;
  uint16_t m_heads[kSweepMaxObjects];
  int m_nDropped;  // pairs refused because the store was full

  // The item after `item` in id's list.
  int nextInList(int id, int item) const { return m_items[item][m_items[item][kLow] == id ? kNextLow : kNextHigh]; }
  int partnerOf(int id, int item) const { return m_items[item][m_items[item][kLow] == id ? kHigh : kLow]; }
};

struct SQuadnode {
  int16_t child[4];
  uint32_t box[6];  // min x, min y, min z, max x, max y, max z
  uint32_t centre[3];
  CSweepAABB* objects;
};

// A quadtree over the level's x-z box. The full build is complete, 256 leaves in 5 levels;
// the content-driven build (chosen by clearing m_bFullBuild before init; freeing the tree
// sets it again) splits only where the level's collision parts lie, down to 50 ft.
class CQuadtree {
 public:
  static const int kFullNodes = 341;
  static const int kFullLevels = 5;
  // The content-driven build's limits: at most this many leaves, and no deeper than the
  // query's fixed stack can walk (each level pushes at most three nodes more). A split
  // that would pass either is not made, counted and reported once; the node stays a leaf,
  // which holds everything that reaches it.
  static constexpr int kMaxDynamicLeaves = 400;
  static constexpr int kMaxDynamicLevels = 11;
  static constexpr float kDynamicLeafWidth = 50.0f;

  // levelBox: min x, max x, min y, max y, min z, max z. partBoxes (count of them) are the
  // level's collision parts, read only by the content-driven build.
  void init(const float* levelBox, const CBoundingBox3D* const* partBoxes = nullptr, int partCount = 0);
  void free();
  // Stores or re-homes the object at the deepest node whose x-z box holds it.
  void addObject(CSweepAABB* o, bool bStayIfItFits);
  // Every stored object that overlaps o, through the filter, into the pair store.
  void intersectObject(CSweepAABB* o);
  void clearObjects();
  bool isBuilt() const { return m_poNodes != nullptr; }
  // The deepest leaf level below node n (at level), and the sum of its leaves' levels.
  void getLevelInfoRecursive(int n, int level, int& deepest, int& leafLevelSum) const;

  bool m_bFullBuild = true;
  int m_nNodeCount = 0;
  SQuadnode* m_poNodes = nullptr;
  int m_nRoot = -1;
  int m_nLevelCount = 0;
  int m_nRefusedSplits = 0;  // content-driven splits the limits stopped, since start-up

 private:
  int buildFullTree(int n, int level, const float* box);
  // Appends the node for box (at level) to the working list and, unless it is narrow
  // enough or the limits stop it, a child for every quadrant the boxes reach; the node's
  // index. pendingLeaves counts the leaves the tree will have so far.
  int buildDynamicTree(const CBoundingBox3D* const* boxes, int count, const float* box, int level,
                       int& pendingLeaves);
  void initDynamic(const float* levelBox, const CBoundingBox3D* const* partBoxes, int partCount);
};

class CMultiBody;

// Grid markers in the sorted lists, and the lists' sentinels.
class CEmbeddedOctree {
 public:
  // levelBox as for CQuadtree::init, or null for no markers.
  void init(CMultiBody& mb, const float* levelBox);
  // The last marker below key on the axis, or the list's head sentinel.
  SEndpoint* findStart(CMultiBody& mb, int axis, uint32_t key) const;

  int m_anCount[3] = {0, 0, 0};
  uint32_t m_aTreeKey[3][kSweepMaxMarkers];
  SEndpoint* m_aTreeMarker[3][kSweepMaxMarkers];
  SEndpoint m_aMarkers[kSweepMaxMarkers];
  float m_afSpacing[3] = {0, 0, 0};

 private:
  int insertValues(int axis, int b, const float* values, int next);
  void validate(int axis, int b, uint32_t* last) const;
};

class CMultiBody {
 public:
  CPairManager m_pairs;
  SEndpoint* m_apoHead[3];
  SEndpoint m_head;
  SEndpoint m_tail;
  CSweepAABB* m_poObjects;
  int m_nStamp;

  void addObjects(dxGeom** geoms, int count);
  void removeObject(int id);
  void updateObject(int id, const float* box);
  void insertEndpoint(SEndpoint* e, int axis);
};

class CSweepObjects {
 public:
  CSweepObjects();
  ~CSweepObjects();
  // Sets up the scratch heap over its own block (fatal "Out of memory"); once at start-up.
  // A second call keeps the heap it has.
  void init();
  // Empties the broadphase; the level's quadtree keeps its nodes.
  void reset();
  // The level's quadtree (full, or from the part boxes when the tree's full-build flag is
  // clear), then the grid markers; objects already in the broadphase enter again.
  void initQuadtree(const float* levelBox, const CBoundingBox3D* const* partBoxes = nullptr, int partCount = 0);
  void freeQuadtree();
  // Enters one geom; false when it stays outside (no free slot, or a box that is not
  // finite).
  bool addObject(dxGeom* g);
  // 1 and the slot set to -1, or -2 for a slot past the table or not in use.
  int removeObject(int* pSlot);
  // Wakes every unlocked body reachable through stored pairs from the slot's geom.
  void activateIslandRecursive(int slot, bool bWorldTest);
  bool processIslandGeom(int slot, bool bWorldTest);
  void collidePair(int id1, int id2);
  void collideGeoms();
  // Takes slots for the geoms (as many as are free) and enters them together, with the
  // scratch heap locked. Geoms whose box is not finite stay outside.
  void enterGeoms(dxGeom** geoms, int count);
  // A moved geom's new box; one that is no longer finite leaves.
  void moveGeom(dxGeom* g);
  bool isInUse(int slot) const { return slot >= 0 && slot < kSweepMaxObjects && m_abInUse[slot]; }
  // The world-set pass of a collide: the space's moved geoms that may touch the level
  // become candidates (their boxes brought up to date, their moved marks cleared; those
  // the composite-body pass tested are skipped), bodies that did not move get last step's
  // level contacts back, and the candidates are tested against the world set.
  void collideWorldSet(dxSpace* space);
  // The candidates against the level's triangles: every candidate's tree leaves gathered
  // into one list, contacts made from them and handed to the physics manager; a candidate
  // that needs a tunnelling check goes through the near callback instead. True.
  bool collideGeomSet(int count);

  dxGeom* m_apoPairs[kSweepMaxReportedPairs][2];
  int m_nUsed;
  int m_nFreeHead;
  int m_anNextFree[kSweepMaxObjects];
  dxGeom* m_apoSlots[kSweepMaxObjects];
  uint8_t m_abInUse[kSweepMaxObjects];
  CMultiBody m_multiBody;
  CQuadtree m_quadtree;
  CEmbeddedOctree m_octree;
  float m_afLevelBox[6];  // the quadtree's level box, when built
  dxGeom* m_apoSetCandidates[kSweepMaxObjects];  // the world-set pass's, rebuilt every collide
  // What the limits dropped since start-up: geoms refused a slot, non-finite boxes,
  // reported pairs past the buffer (stored pairs are counted by the pair store).
  int m_nDroppedObjects;
  int m_nRefusedBoxes;
  int m_nDroppedReports;
  CSweepHeap m_oHeap;
};

extern CSweepObjects ourSweepObjects;
extern CSweepObjects* gSweepObjects;
// The running collide's callback and context (null outside a collide).
extern dNearCallback sweepCallback;
extern void* sweepData;

// The pair filter of the broadphases (and the island walk's world test): false when
// neither body is awake, both geoms share a body, either is disabled, the masks do not
// meet both ways, or either geom's collide filter refuses the pair.
bool sweepPairPasses(dxGeom* g1, dxGeom* g2);
// The geoms' boxes overlap (closed) on every axis.
bool sweepGeomBoxesOverlap(const dxGeom* a, const dxGeom* b);

// The most geoms of one body the composite-body pass orders; more are outside the design
// and left to the candidate pass.
const int kSweepMaxCompositeGeoms = 100;
// Geoms of moving bodies with two or more geoms that meet the level: each that moved far
// enough to pass through a surface goes to the near callback with the world set, leading
// geom (along the body's velocity) first, and is marked so that the candidate pass skips it.
void tunnelCompositeBodies();
// The candidate's leaves first to end through the physics query of its shape, as contacts
// (at most kSetMaxContacts) into the records; how many.
int collideGeomTriLists(dxGeom* g, CBoundingVolumeNode* const* first, CBoundingVolumeNode* const* end,
                        Contact* contacts);

// The main world's space: membership as a plain space, pairs through the broadphase.
struct dxSweepSpace : dxSpace {
  explicit dxSweepSpace(dxSpace* parent);
  ~dxSweepSpace() override { clearMembers(); }
  void add(dxGeom* g) override;
  void remove(dxGeom* g) override;
  void dirty(dxGeom* g) override;
  void cleanGeoms() override;
  int getSizeInBytes() const override { return static_cast<int>(sizeof(dxSweepSpace)); }
  // One substep's pass: brings the broadphase up to date and hands every accepted pair
  // to the callback, high id first, a conveyor geom second.
  void collide(void* data, dNearCallback callback) override;
  void collide2(void* data, dxGeom* g, dNearCallback callback) override;
};

dxSpace* dSweepSpaceCreate(dxSpace* parent);
