/*
 * Finds geoms whose boxes overlap and hands the pairs to a near callback, keeping endpoint lists
 * sorted on three axes between calls. A geom that enters is checked through the quadtree and
 * linked into the lists; one that moves slides its endpoints past its neighbours, and a crossing
 * may add or remove a stored pair. A collide updates boxes and lists first, then filters and
 * buffers the stored pairs and calls back. The same pairs form the graph along which sleeping
 * bodies are woken. The spaces share one global object set, whose scratch heap must be locked
 * before geoms enter.
 */
#include "physics/Sweep.h"

#include "core/Array.h"
#include "core/Fatal.h"
#include "physics/Body.h"
#include "physics/Physics.h"
#include "physics/PhysicsProcessContacts.h"
#include "sdk/os/OS.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

CSweepObjects ourSweepObjects;
CSweepObjects* gSweepObjects = &ourSweepObjects;
dNearCallback sweepCallback = nullptr;
void* sweepData = nullptr;

namespace {

// Number of filled rows in m_apoPairs; collide and collideGeoms both start it again from zero.
int geomPairCount = 0;
// The axis addObjects is sorting on; its capture-free comparison lambda reads it from here.
int sortAxis = 0;

// Keys of the list ends. Usable boxes lie strictly between minus and plus this value, so a walk
// along a list meets an end before it runs out of links.
const float kSweepListEnd = 1e31f;
const float kSweepUnsetMarker = -1e30f;

// Geom box layout (min x, max x, min y, ...) to an axis's min and max.
float boxMin(const float* box, int axis) { return box[2 * axis]; }
float boxMax(const float* box, int axis) { return box[2 * axis + 1]; }

// Refuses NaN, infinity, magnitudes from kSweepListEnd up and boxes with min above max. An
// endpoint at or past a list end would let the loops in updateObject walk off the list.
bool sweepBoxIsUsable(const float* box) {
  for (int i = 0; i < 6; ++i) {
    if (!std::isfinite(box[i]) || std::fabs(box[i]) >= kSweepListEnd) return false;
  }
  for (int a = 0; a < 3; ++a) {
    if (boxMin(box, a) > boxMax(box, a)) return false;
  }
  return true;
}

// Expects the counter already incremented, so only the first event prints while the caller's
// counter goes on counting.
void warnSweepOnce(int count, const char* szWhat) {
  if (count == 1) OSReport("Warning: sweep - %s (counted from now on)\n", szWhat);
}

// Overlap on all three axes, in the order x, z, y, inclusive.
bool sweepKeysOverlap(const uint32_t* minA, const uint32_t* maxA, const uint32_t* minB, const uint32_t* maxB) {
  static const int order[3] = {0, 2, 1};
  for (int a : order) {
    if (maxA[a] < minB[a] || maxB[a] < minA[a]) return false;
  }
  return true;
}

bool sweepObjectsOverlap(const CSweepAABB& a, const CSweepAABB& b) {
  return sweepKeysOverlap(a.min.key, a.max.key, b.min.key, b.max.key);
}

// The stored-pair test: two different geoms whose masks meet both ways, on different bodies.
bool sweepMayPair(int id1, int id2) {
  if (id1 == id2) return false;
  dxGeom* g1 = gSweepObjects->m_apoSlots[id1];
  dxGeom* g2 = gSweepObjects->m_apoSlots[id2];
  if (!g1 || !g2 || !gSweepObjects->m_abInUse[id1] || !gSweepObjects->m_abInUse[id2]) return false;
  if (!(g1->m_nCategoryBits & g2->m_nCollideBits) || !(g2->m_nCategoryBits & g1->m_nCollideBits)) return false;
  // Two geoms without a body compare equal here too, null against null, so such a pair is not
  // stored.
  return g1->m_poBody != g2->m_poBody;
}

// Only next needs a null test: the head stays in front of every marker and object endpoint, so
// prev is set. The links inside e are left stale until it is linked again.
void unlinkEndpoint(SEndpoint* e, int a) {
  e->prev[a]->next[a] = e->next[a];
  if (e->next[a]) e->next[a]->prev[a] = e->prev[a];
}

void linkEndpointAfter(SEndpoint* e, SEndpoint* after, int a) {
  e->prev[a] = after;
  e->next[a] = after->next[a];
  if (e->next[a]) e->next[a]->prev[a] = e;
  after->next[a] = e;
}

void setEndpointKeys(SEndpoint* e, float f) {
  for (uint32_t& k : e->key) k = sweepKeyFromFloat(f);
}

// A temporary list of n pointers from the locked scratch heap.
template <class T>
T** sweepTakeList(int n) {
  return static_cast<T**>(gSweepObjects->m_oHeap.alloc(n * static_cast<int>(sizeof(T*))));
}

// The broadphase takes geoms that are enabled, not the world set, and collide with more
// than the world.
bool sweepWantsGeom(const dxGeom* g) {
  return (g->m_nFlags & GEOM_ENABLED) && g->m_nType != dSetClass && g->m_nCollideBits != 1u;
}

}  // namespace

// Maps a float to an unsigned key with the same order, so the lists compare integers. Negative
// values have all bits flipped, others get the top bit set: -2 gives 0x3fffffff, -1 gives
// 0x407fffff and 1 gives 0xbf800000. Zero has two neighbouring keys, -0 just below +0.
uint32_t sweepKeyFromFloat(float f) {
  uint32_t bits;
  std::memcpy(&bits, &f, sizeof bits);
  return (bits & 0x80000000u) ? ~bits : (bits | 0x80000000u);
}

// Undoes sweepKeyFromFloat: a key with the top bit set came from a non-negative float and loses
// that bit, any other is flipped back, so 0x407fffff becomes -1 again.
float sweepFloatFromKey(uint32_t key) {
  uint32_t bits = (key & 0x80000000u) ? (key & 0x7fffffffu) : ~key;
  float f;
  std::memcpy(&f, &bits, sizeof f);
  return f;
}

// ---- Pair store ---------------------------------------------------------------------------

void CPairManager::reset() {
  m_nHeadCount = 0;
  std::memset(m_heads, 0, sizeof m_heads);
  std::memset(m_items, 0, sizeof m_items);
  // Item 0 means "none", so usable items run from 1 to kSweepMaxPairs. Free items are chained
  // through kNextLow, the last one ending in 0.
  for (int i = 1; i < kSweepMaxPairs; ++i) m_items[i][kNextLow] = static_cast<uint16_t>(i + 1);
  m_items[kSweepMaxPairs][kNextLow] = 0;
  m_nFreeHead = 1;
  m_nPairCount = 0;
}

// One item sits in the lists of both its ids. With pairs (3,7), (5,7) and (7,9), the list of 7
// first runs through (3,7) and (5,7) by kNextHigh, then reaches (7,9) and goes on by kNextLow. The
// ids must differ; a stored pair is left as it is.
void CPairManager::addPair(int a, int b) {
  const int lo = std::min(a, b), hi = std::max(a, b);
  while (m_nHeadCount <= hi) m_heads[m_nHeadCount++] = 0;
  // In hi's list, the items where hi is the high id come first, by low id.
  uint16_t* pHiLink = &m_heads[hi];
  // Stops at the link where the new item belongs, or at the item itself if the pair is already
  // stored. Holding the address of the link makes head and middle insertion the same.
  while (*pHiLink && m_items[*pHiLink][kHigh] == hi && m_items[*pHiLink][kLow] < lo) {
    pHiLink = &m_items[*pHiLink][kNextHigh];
  }
  if (*pHiLink && m_items[*pHiLink][kHigh] == hi && m_items[*pHiLink][kLow] == lo) return;
  // In lo's list the new item belongs to the second part: skip the items where lo is the high id,
  // then go on in ascending order of the high id.
  uint16_t* pLoLink = &m_heads[lo];
  while (*pLoLink && m_items[*pLoLink][kHigh] == lo) pLoLink = &m_items[*pLoLink][kNextHigh];
  while (*pLoLink && m_items[*pLoLink][kHigh] <= hi) pLoLink = &m_items[*pLoLink][kNextLow];
  const uint16_t item = m_nFreeHead;
  if (!item) {
    warnSweepOnce(++m_nDropped, "pair store full, overlapping pairs dropped");
    return;
  }
  // Must be read before kNextLow is overwritten below, since the free chain uses the same field.
  m_nFreeHead = m_items[item][kNextLow];
  m_items[item][kLow] = static_cast<uint16_t>(lo);
  m_items[item][kHigh] = static_cast<uint16_t>(hi);
  m_items[item][kNextLow] = *pLoLink;
  *pLoLink = item;
  m_items[item][kNextHigh] = *pHiLink;
  *pHiLink = item;
  m_nPairCount++;
}

// Takes the item out of id's list only, so a full removal needs one call for each of its two ids.
// Which link to follow depends on whether id is the low or the high one in the item at hand.
void CPairManager::removePairItem(int id, int item) {
  uint16_t* pLink = &m_heads[id];
  while (*pLink && *pLink != item) pLink = &m_items[*pLink][m_items[*pLink][kLow] == id ? kNextLow : kNextHigh];
  // Link 0 means the item was not in this list, and nothing changes.
  if (*pLink) *pLink = m_items[item][m_items[item][kLow] == id ? kNextLow : kNextHigh];
}

namespace {
// Call only after both removePairItem calls: it overwrites kNextLow, which they still need to
// close the low id's list.
void freePairItem(CPairManager& pm, int item) {
  pm.m_items[item][CPairManager::kNextLow] = pm.m_nFreeHead;
  pm.m_nFreeHead = static_cast<uint16_t>(item);
  pm.m_nPairCount--;
}
}  // namespace

// Removing a pair that is not stored does nothing, so updateObject need not ask first.
void CPairManager::removePair(int a, int b) {
  const int lo = std::min(a, b), hi = std::max(a, b);
  if (hi >= m_nHeadCount) return;
  // Only the first part of hi's list can hold the pair, so the loop ends at the first item where
  // hi is the low id.
  for (int item = m_heads[hi]; item && m_items[item][kHigh] == hi; item = m_items[item][kNextHigh]) {
    if (m_items[item][kLow] != lo) continue;
    removePairItem(hi, item);
    removePairItem(lo, item);
    freePairItem(*this, item);
    // The item's links now belong to the free chain, so the loop must not step on from it.
    return;
  }
}

void CPairManager::removePairsContainingId(int id) {
  if (id >= m_nHeadCount) return;
  // The head is read afresh each round because the item just handled has been unlinked and freed;
  // the loop ends when the list is empty.
  while (int item = m_heads[id]) {
    const int partner = partnerOf(id, item);
    removePairItem(id, item);
    removePairItem(partner, item);
    freePairItem(*this, item);
  }
}

bool CPairManager::hasPair(int a, int b) const {
  const int lo = std::min(a, b), hi = std::max(a, b);
  if (hi >= m_nHeadCount) return false;
  for (int item = m_heads[hi]; item; item = nextInList(hi, item)) {
    if (m_items[item][kLow] == lo && m_items[item][kHigh] == hi) return true;
  }
  return false;
}

// ---- Quadtree -----------------------------------------------------------------------------

namespace {
SQuadnode* gQuadNodes = nullptr;  // the nodes objects record their index into

// The quadrant's box: bit 0 the greater-x half, bit 1 the greater-z half.
void computeChildBoundingBox(int quadrant, const float* box, const float* centre, float* out) {
  std::copy(box, box + 6, out);
  if (quadrant & 1) {
    out[0] = centre[0];
  } else {
    out[1] = centre[0];
  }
  if (quadrant & 2) {
    out[4] = centre[2];
  } else {
    out[5] = centre[2];
  }
}

// Stores keys in another order than the float box: the three minimums at 0 to 2, the three
// maximums at 3 to 5. quadnodeHolds depends on that order.
void setNodeBox(SQuadnode& node, const float* box, const float* centre) {
  for (int a = 0; a < 3; ++a) {
    node.box[a] = sweepKeyFromFloat(boxMin(box, a));
    node.box[3 + a] = sweepKeyFromFloat(boxMax(box, a));
    node.centre[a] = sweepKeyFromFloat(centre[a]);
  }
}

// Keys of the x-z box of o inside the node's.
bool quadnodeHolds(const SQuadnode& n, const CSweepAABB& o) {
  return o.min.key[0] >= n.box[0] && o.max.key[0] <= n.box[3] && o.min.key[2] >= n.box[2] && o.max.key[2] <= n.box[5];
}
}  // namespace

// May be called for an object that is in no node, or after the nodes are gone; then only the index
// is cleared.
void CSweepAABB::removeFromQuadtree() {
  if (node < 0 || !gQuadNodes) {
    node = -1;
    return;
  }
  // No predecessor means the object heads its node's list, so the node itself must be pointed at
  // the next one.
  if (quadPrev) {
    quadPrev->quadNext = quadNext;
  } else {
    gQuadNodes[node].objects = quadNext;
  }
  if (quadNext) quadNext->quadPrev = quadPrev;
  quadNext = quadPrev = nullptr;
  node = -1;
}

// Lays the tree out by index: the children of node n are 4n + 1 to 4n + 4, so node 0 has 1 to 4
// and node 1 has 5 to 8. Nodes of the last level keep the -1 children that init gave them.
int CQuadtree::buildFullTree(int n, int level, const float* box) {
  SQuadnode& node = m_poNodes[n];
  float centre[3] = {0.5f * (box[0] + box[1]), 0.5f * (box[2] + box[3]), 0.5f * (box[4] + box[5])};
  setNodeBox(node, box, centre);
  if (level == m_nLevelCount) return n;
  for (int i = 0; i < 4; ++i) {
    float child[6];
    computeChildBoundingBox(i, box, centre, child);
    node.child[i] = static_cast<int16_t>(buildFullTree(4 * n + 1 + i, level + 1, child));
  }
  return n;
}

void CQuadtree::init(const float* levelBox, const CBoundingBox3D* const* partBoxes, int partCount) {
  // Freeing selects the full build again: read the choice first.
  const bool bFull = m_bFullBuild;
  free();
  if (!bFull) {
    m_bFullBuild = false;
    initDynamic(levelBox, partBoxes, partCount);
    return;
  }
  m_poNodes = new (std::nothrow) SQuadnode[kFullNodes];
  if (!m_poNodes) GTFO("Out of memory");
  gQuadNodes = m_poNodes;
  for (int i = 0; i < kFullNodes; ++i) {
    for (int16_t& c : m_poNodes[i].child) c = -1;
    m_poNodes[i].objects = nullptr;
  }
  m_bFullBuild = true;
  m_nNodeCount = kFullNodes;
  m_nLevelCount = 0;
  // Counts levels by dividing by four: 85 nodes go 85, 21, 5, 1, which is 4 levels, matching 1 + 4
  // + 16 + 64. buildFullTree stops at this level, so it must be set first.
  for (int n = m_nNodeCount; n > 0; n /= 4) m_nLevelCount++;
  m_nRoot = buildFullTree(0, 1, levelBox);
}

// ---- Content-driven build -----------------------------------------------------------------

namespace {

// The query's stack must hold the deepest walk the build allows.
static_assert(3 * CQuadtree::kMaxDynamicLevels - 2 <= kSweepMaxMarkers, "the quadtree query's stack is too small");

// The nodes of the build in progress.
Array<SQuadnode> workingNodeList;

// The quadrants a box reaches from a node with the given centre (bit i: quadrant i); a box
// touching a centre line reaches both sides.
int quadrantMaskOf(const CBoundingBox3D& b, const float* centre) {
  int mask = 0xF;
  if (b.min.x > centre[0]) {
    // Bits 1 and 3 are the greater-x quadrants, 0x5 the lesser ones; below, 0xC and 0x3 split by z
    // the same way. A box greater in x and lesser in z leaves 0xA & 0x3 = 0x2, quadrant 1.
    mask &= 0xA;
  } else if (b.max.x < centre[0]) {
    mask &= 0x5;
  }
  if (b.min.z > centre[2]) {
    mask &= 0xC;
  } else if (b.max.z < centre[2]) {
    mask &= 0x3;
  }
  return mask;
}

}  // namespace

// Appends a node for this box, sorts the part boxes into the quadrants they reach and recurses
// into those that got some. A part on a centre line goes into several quadrants. Returns the
// node's index in the working list.
int CQuadtree::buildDynamicTree(const CBoundingBox3D* const* boxes, int count, const float* box, int level,
                                int& pendingLeaves) {
  const int n = workingNodeList.n();
  workingNodeList.n(n + 1);
  const float centre[3] = {0.5f * (box[0] + box[1]), 0.5f * (box[2] + box[3]), 0.5f * (box[4] + box[5])};
  {
    // The reference is confined to this block because the recursion below grows the list, which
    // may move its elements.
    SQuadnode& node = workingNodeList[n];
    for (int16_t& c : node.child) c = -1;
    node.objects = nullptr;
    setNodeBox(node, box, centre);
  }
  if (box[1] - box[0] <= kDynamicLeafWidth && box[5] - box[4] <= kDynamicLeafWidth) return n;
  Array<const CBoundingBox3D*> quadrant[4];
  for (int i = 0; i < count; ++i) {
    const int mask = quadrantMaskOf(*boxes[i], centre);
    for (int q = 0; q < 4; ++q) {
      if (!(mask & (1 << q))) continue;
      const int k = quadrant[q].n();
      quadrant[q].n(k + 1);
      quadrant[q][k] = boxes[i];
    }
  }
  int children = 0;
  for (const auto& list : quadrant) children += list.n() > 0 ? 1 : 0;
  // Happens only with an empty input list, which only the root can have, because empty quadrants
  // are not recursed into.
  if (children == 0) return n;
  // Splitting turns one leaf into as many leaves as there are children, hence the - 1: at 10
  // pending leaves, a split into 3 gives 12. A refused split keeps this node as a leaf covering
  // the whole box.
  if (level >= kMaxDynamicLevels || pendingLeaves + children - 1 > kMaxDynamicLeaves) {
    warnSweepOnce(++m_nRefusedSplits, "quadtree splits past the leaf or level limit not made");
    return n;
  }
  // Counted before the recursion, so deeper splits see the siblings that are still to be built.
  pendingLeaves += children - 1;
  for (int q = 0; q < 4; ++q) {
    if (quadrant[q].n() == 0) continue;
    float child[6];
    computeChildBoundingBox(q, box, centre, child);
    const int c = buildDynamicTree(&quadrant[q][0], quadrant[q].n(), child, level + 1, pendingLeaves);
    // Indexes the list again rather than keeping a reference across the recursive call.
    workingNodeList[n].child[q] = static_cast<int16_t>(c);
  }
  return n;
}

// Builds into the working list, whose final size is unknown beforehand, then copies it into an
// array of exact size. Without part boxes the tree is a single root.
void CQuadtree::initDynamic(const float* levelBox, const CBoundingBox3D* const* partBoxes, int partCount) {
  int pendingLeaves = 1;
  m_nRoot = buildDynamicTree(partBoxes, partBoxes ? partCount : 0, levelBox, 1, pendingLeaves);
  const int count = workingNodeList.n();
  m_poNodes = new (std::nothrow) SQuadnode[count];
  if (!m_poNodes) GTFO("Out of memory");
  for (int i = 0; i < count; ++i) {
    m_poNodes[i] = workingNodeList[i];
    SQuadnode& node = m_poNodes[i];
    // Marks a leaf with -2 in child 0. A plain -1 there only means that this one quadrant is empty
    // while others may exist.
    if (node.child[0] < 0 && node.child[1] < 0 && node.child[2] < 0 && node.child[3] < 0) node.child[0] = -2;
  }
  gQuadNodes = m_poNodes;
  m_nNodeCount = count;
  int deepest = 0, leafLevelSum = 0;
  getLevelInfoRecursive(m_nRoot, 1, deepest, leafLevelSum);
  m_nLevelCount = deepest;
  // The next build takes its root index from the list's length, so the list has to be left empty.
  workingNodeList.n(0);
  workingNodeList.allocate(0);
}

// Relies on the -2 leaf marks, so it can run only after initDynamic has set them.
void CQuadtree::getLevelInfoRecursive(int n, int level, int& deepest, int& leafLevelSum) const {
  const SQuadnode& node = m_poNodes[n];
  if (node.child[0] == -2) {
    if (level > deepest) deepest = level;
    leafLevelSum += level;
    return;
  }
  for (int16_t c : node.child)
    if (c >= 0) getLevelInfoRecursive(c, level + 1, deepest, leafLevelSum);
}

void CQuadtree::free() {
  delete[] m_poNodes;
  m_poNodes = nullptr;
  gQuadNodes = nullptr;
  m_nNodeCount = 0;
  m_nRoot = -1;
  m_nLevelCount = 0;
  m_bFullBuild = true;
}

// Clears the nodes' list heads only; the objects keep their own node index and links, which reset
// clears beside this call.
void CQuadtree::clearObjects() {
  for (int i = 0; i < m_nNodeCount; ++i) m_poNodes[i].objects = nullptr;
}

// Files the object in the deepest existing node it fits without touching a centre line. An object
// reaching outside the root's box is filed at the root, where each query looks.
void CQuadtree::addObject(CSweepAABB* o, bool bStayIfItFits) {
  if (!m_poNodes) return;
  // A moving object that still fits its node stays there, even if a deeper node would now hold it.
  // Queries still find it, as they pass through that node.
  if (bStayIfItFits && o->node >= 0 && quadnodeHolds(m_poNodes[o->node], *o)) return;
  int n = m_nRoot;
  if (quadnodeHolds(m_poNodes[n], *o)) {
    for (;;) {
      const SQuadnode& node = m_poNodes[n];
      if (node.child[0] == -2) break;
      int quadrant = 0;
      if (o->min.key[0] > node.centre[0]) {
        quadrant |= 1;
      } else if (!(o->max.key[0] < node.centre[0])) {
        // Neither wholly above nor wholly below the centre: the object straddles the line and
        // stays at this node.
        break;
      }
      if (o->min.key[2] > node.centre[2]) {
        quadrant |= 2;
      } else if (!(o->max.key[2] < node.centre[2])) {
        break;
      }
      // The content-driven build leaves out empty quadrants, and the full build's last level has
      // no children, so the object stops here.
      if (node.child[quadrant] < 0) break;
      n = node.child[quadrant];
    }
  }
  if (n == o->node) return;
  // Unfiles from the old node first, as this resets node and links that are set anew below.
  o->removeFromQuadtree();
  o->node = static_cast<int16_t>(n);
  o->quadPrev = nullptr;
  o->quadNext = m_poNodes[n].objects;
  if (o->quadNext) o->quadNext->quadPrev = o;
  m_poNodes[n].objects = o;
}

// Stores a pair for each filed object whose box overlaps o on all three axes and which passes
// sweepMayPair. o itself need not be filed and is never paired with itself.
void CQuadtree::intersectObject(CSweepAABB* o) {
  CPairManager& pairs = gSweepObjects->m_multiBody.m_pairs;
  if (!m_poNodes) {
    // No level: every entered object is a candidate.
    CSweepAABB* objects = gSweepObjects->m_multiBody.m_poObjects;
    for (int i = 0; i < kSweepMaxObjects; ++i) {
      if (objects[i].id != 0xFFFF && sweepObjectsOverlap(*o, objects[i]) && sweepMayPair(o->id, i)) {
        pairs.addPair(o->id, i);
      }
    }
    return;
  }
  int stack[kSweepMaxMarkers];
  int nTop = 0;
  stack[nTop++] = m_nRoot;
  while (nTop > 0) {
    const SQuadnode& node = m_poNodes[stack[--nTop]];
    // Objects at inner nodes are tested too, since those straddling a centre line are filed there.
    for (CSweepAABB* other = node.objects; other; other = other->quadNext) {
      if (sweepObjectsOverlap(*o, *other) && sweepMayPair(o->id, other->id)) pairs.addPair(o->id, other->id);
    }
    if (node.child[0] == -2) continue;
    // Narrows the children to the sides o reaches; if it touches a centre line, both sides stay
    // in.
    int mask = 0xF;
    if (o->min.key[0] > node.centre[0]) {
      mask &= 0xA;
    } else if (o->max.key[0] < node.centre[0]) {
      mask &= 0x5;
    }
    if (o->min.key[2] > node.centre[2]) {
      mask &= 0xC;
    } else if (o->max.key[2] < node.centre[2]) {
      mask &= 0x3;
    }
    for (int i = 3; i >= 0; --i) {
      // Pushed last, popped first: quadrant 0 is visited first.
      if ((mask & (1 << i)) && node.child[i] >= 0) stack[nTop++] = node.child[i];
    }
  }
}

// ---- Embedded octree ----------------------------------------------------------------------

int CEmbeddedOctree::insertValues(int axis, int b, const float* values, int next) {
  if (b >= m_anCount[axis]) return next;
  next = insertValues(axis, 2 * b + 1, values, next);
  const uint32_t key = sweepKeyFromFloat(values[next]);
  m_aTreeKey[axis][b] = key;
  m_aTreeMarker[axis][b] = &m_aMarkers[next];
  m_aMarkers[next].key[axis] = key;
  next++;
  return insertValues(axis, 2 * b + 2, values, next);
}

// Walks the tree in sorted order and stops the program's work through GTFO if a key is lower than
// the one before it; last carries the previous key along.
void CEmbeddedOctree::validate(int axis, int b, uint32_t* last) const {
  if (b >= m_anCount[axis]) return;
  validate(axis, 2 * b + 1, last);
  if (m_aTreeKey[axis][b] < *last) GTFO("Invalid BST");
  *last = m_aTreeKey[axis][b];
  validate(axis, 2 * b + 2, last);
}

// Rebuilds the three lists from nothing: head, evenly spaced markers, tail. Object endpoints are
// not carried over, so callers must let the objects enter again. Without a level box there are no
// markers.
void CEmbeddedOctree::init(CMultiBody& mb, const float* levelBox) {
  for (int a = 0; a < 3; ++a) {
    m_anCount[a] = 0;
    m_afSpacing[a] = kSweepGridSpacing;
    if (levelBox) {
      const float fExtent = boxMax(levelBox, a) - boxMin(levelBox, a);
      // An extent of 2.5 spacings gives 3 + 1 = 4 markers, the first on the lower edge and the
      // last at or past the upper one.
      m_anCount[a] = static_cast<int>(std::ceil(fExtent / kSweepGridSpacing) + 0.1f) + 1;
      if (m_anCount[a] > kSweepMaxMarkers) {
        m_anCount[a] = kSweepMaxMarkers;
        // With the count capped, the spacing is stretched so that the last marker still falls on
        // the upper edge.
        m_afSpacing[a] = fExtent / (kSweepMaxMarkers - 1);
      }
    }
    for (int k = 0; k < kSweepMaxMarkers; ++k) {
      m_aTreeKey[a][k] = sweepKeyFromFloat(kSweepUnsetMarker);
      m_aTreeMarker[a][k] = nullptr;
    }
  }
  for (SEndpoint& m : m_aMarkers) {
    std::memset(&m, 0, sizeof m);
    setEndpointKeys(&m, kSweepUnsetMarker);
    m.kind = kEndpointMarker;
  }
  for (int a = 0; a < 3; ++a) {
    float values[kSweepMaxMarkers];
    // Without a level box the count is 0, so the null pointer is not read.
    for (int k = 0; k < m_anCount[a]; ++k) values[k] = boxMin(levelBox, a) + k * m_afSpacing[a];
    insertValues(a, 0, values, 0);
    uint32_t last = 0;
    validate(a, 0, &last);
  }
  std::memset(&mb.m_head, 0, sizeof mb.m_head);
  std::memset(&mb.m_tail, 0, sizeof mb.m_tail);
  setEndpointKeys(&mb.m_head, -kSweepListEnd);
  setEndpointKeys(&mb.m_tail, kSweepListEnd);
  mb.m_head.kind = mb.m_tail.kind = kEndpointListEnd;
  for (int a = 0; a < 3; ++a) {
    mb.m_head.next[a] = &mb.m_tail;
    mb.m_tail.prev[a] = &mb.m_head;
    mb.m_apoHead[a] = &mb.m_head;
    // The markers come in tree order, not ascending, so insertEndpoint has to search for each
    // one's place.
    for (int b = 0; b < m_anCount[a]; ++b) mb.insertEndpoint(m_aTreeMarker[a][b], a);
  }
}

// Binary search for the last marker strictly below key, so that an insertion starts nearby instead
// of at the head. When no marker is below it, the head is the start.
SEndpoint* CEmbeddedOctree::findStart(CMultiBody& mb, int axis, uint32_t key) const {
  // Markers are in the list in ascending order: marker k holds the k-th value.
  int lo = 0, hi = m_anCount[axis] - 1, found = -1;
  while (lo <= hi) {
    const int mid = (lo + hi) / 2;
    if (m_aMarkers[mid].key[axis] < key) {
      found = mid;
      lo = mid + 1;
    } else {
      hi = mid - 1;
    }
  }
  return found < 0 ? mb.m_apoHead[axis] : const_cast<SEndpoint*>(&m_aMarkers[found]);
}

// ---- Sorted lists -------------------------------------------------------------------------

void CMultiBody::insertEndpoint(SEndpoint* e, int axis) {
  // Walks from the head and stops before the first key that is not smaller, so a new endpoint goes
  // in front of equal ones.
  SEndpoint* p = m_apoHead[axis];
  while (p->next[axis] && p->next[axis]->key[axis] < e->key[axis]) p = p->next[axis];
  linkEndpointAfter(e, p, axis);
}

// Needs the scratch heap locked, slots already assigned and usable boxes. Pairs come from the
// quadtree here; linking the endpoints afterwards only sorts them in.
void CMultiBody::addObjects(dxGeom** geoms, int count) {
  if (count <= 0) return;
  SEndpoint** entering = sweepTakeList<SEndpoint>(2 * count + 1);
  int n = 0;
  for (int i = 0; i < count; ++i) {
    dxGeom* g = geoms[i];
    CSweepAABB& o = m_poObjects[g->m_nSweepSlot];
    o.min.owner = o.max.owner = &o;
    o.min.kind = kEndpointMin;
    o.max.kind = kEndpointMax;
    for (int a = 0; a < 3; ++a) {
      o.min.key[a] = sweepKeyFromFloat(boxMin(g->m_aabb, a));
      o.max.key[a] = sweepKeyFromFloat(boxMax(g->m_aabb, a));
    }
    o.id = static_cast<uint16_t>(g->m_nSweepSlot);
    // Queried before it is filed, so each object meets those already present and the earlier ones
    // of this batch, and a pair within the batch is found once.
    gSweepObjects->m_quadtree.intersectObject(&o);
    gSweepObjects->m_quadtree.addObject(&o, false);
    entering[n++] = &o.min;
    entering[n++] = &o.max;
  }
  entering[n] = nullptr;
  for (int a = 0; a < 3; ++a) {
    sortAxis = a;
    // Sorting the batch lets one forward walk per axis place all the endpoints.
    std::sort(entering, entering + n, [](const SEndpoint* x, const SEndpoint* y) {
      return x->key[sortAxis] < y->key[sortAxis];
    });
    SEndpoint* p = gSweepObjects->m_octree.findStart(*this, a, entering[0]->key[a]);
    for (int i = 0; i < n; ++i) {
      SEndpoint* e = entering[i];
      while (p->next[a] && p->next[a]->key[a] < e->key[a]) p = p->next[a];
      linkEndpointAfter(e, p, a);
      // The next endpoint is not smaller, so its search can go on from here rather than from the
      // start marker.
      p = e;
    }
  }
  gSweepObjects->m_oHeap.free(entering);
}

// Ids out of range and objects that have not entered are ignored. The id is marked free last, once
// lists, quadtree and pairs no longer hold the object.
void CMultiBody::removeObject(int id) {
  if (id < 0 || id >= kSweepMaxObjects || m_poObjects[id].id == 0xFFFF) return;
  CSweepAABB& o = m_poObjects[id];
  for (int a = 0; a < 3; ++a) {
    unlinkEndpoint(&o.min, a);
    unlinkEndpoint(&o.max, a);
  }
  o.removeFromQuadtree();
  m_pairs.removePairsContainingId(id);
  o.id = 0xFFFF;
}

// Slides the endpoints to their new places and corrects the pairs on the way. On each axis the
// outward moves come before the inward ones, so the object's minimum never has to pass its own
// maximum: a box going from 0..1 to 5..6 first moves its maximum to 6, then its minimum to 5.
void CMultiBody::updateObject(int id, const float* box) {
  CSweepAABB& o = m_poObjects[id];
  uint32_t oldMin[3], oldMax[3];
  for (int a = 0; a < 3; ++a) {
    oldMin[a] = o.min.key[a];
    oldMax[a] = o.max.key[a];
    o.min.key[a] = sweepKeyFromFloat(boxMin(box, a));
    o.max.key[a] = sweepKeyFromFloat(boxMax(box, a));
  }
  // All three axes already hold the new keys, so a crossing adds a pair only if the boxes overlap
  // as they are now, not merely on this axis.
  auto overlapsNew = [&](const CSweepAABB* other) { return sweepObjectsOverlap(o, *other); };
  // The old keys show whether a pair could have been stored at all, which spares a search in the
  // pair store for boxes that were apart anyway.
  auto overlapsOld = [&](const CSweepAABB* other) {
    return sweepKeysOverlap(oldMin, oldMax, other->min.key, other->max.key);
  };
  for (int a = 0; a < 3; ++a) {
    // Minimum end moving down: passed maximum ends may start overlaps.
    SEndpoint* e = &o.min;
    SEndpoint* p = e->prev[a];
    if (e->key[a] < p->key[a]) {
      while (e->key[a] < p->key[a]) {
        // Markers and list ends have no owner, so the kind must be tested before the owner is
        // used.
        if (p->kind == kEndpointMax && overlapsNew(p->owner) && sweepMayPair(id, p->owner->id)) {
          m_pairs.addPair(id, p->owner->id);
        }
        p = p->prev[a];
      }
      unlinkEndpoint(e, a);
      linkEndpointAfter(e, p, a);
    }
    // Maximum end moving up: passed minimum ends may start overlaps.
    e = &o.max;
    SEndpoint* q = e->next[a];
    if (e->key[a] > q->key[a]) {
      while (e->key[a] > q->key[a]) {
        if (q->kind == kEndpointMin && overlapsNew(q->owner) && sweepMayPair(id, q->owner->id)) {
          m_pairs.addPair(id, q->owner->id);
        }
        q = q->next[a];
      }
      unlinkEndpoint(e, a);
      // q is the first endpoint not below the new key, so the place is right before it. Unlinking
      // first keeps q's prev from naming e itself.
      linkEndpointAfter(e, q->prev[a], a);
    }
    // Minimum end moving up: passed maximum ends may end overlaps.
    e = &o.min;
    q = e->next[a];
    if (e->key[a] > q->key[a]) {
      while (e->key[a] > q->key[a]) {
        if (q->kind == kEndpointMax && q->owner->id != id && overlapsOld(q->owner)) m_pairs.removePair(id, q->owner->id);
        q = q->next[a];
      }
      unlinkEndpoint(e, a);
      linkEndpointAfter(e, q->prev[a], a);
    }
    // Maximum end moving down: passed minimum ends may end overlaps.
    e = &o.max;
    p = e->prev[a];
    if (e->key[a] < p->key[a]) {
      while (e->key[a] < p->key[a]) {
        if (p->kind == kEndpointMin && p->owner->id != id && overlapsOld(p->owner)) m_pairs.removePair(id, p->owner->id);
        p = p->prev[a];
      }
      unlinkEndpoint(e, a);
      linkEndpointAfter(e, p, a);
    }
  }
  // The object is filed again by its new keys, so later arrivals find it; the pairs are already
  // settled by the crossings above.
  gSweepObjects->m_quadtree.addObject(&o, true);
}

// ---- The object set -----------------------------------------------------------------------

CSweepObjects::CSweepObjects() : m_nDroppedObjects(0), m_nRefusedBoxes(0), m_nDroppedReports(0) {
  m_multiBody.m_poObjects = new (std::nothrow) CSweepAABB[kSweepMaxObjects];
  if (!m_multiBody.m_poObjects) GTFO("Out of memory");
  m_multiBody.m_pairs.m_nDropped = 0;
  // reset reads these pointers to tell live geoms they are out, so they must be null before its
  // first call.
  std::memset(m_apoSlots, 0, sizeof m_apoSlots);
  m_octree.init(m_multiBody, nullptr);
  reset();
}

// reset comes first because it still writes to the objects and the nodes, and it tells geoms that
// are still filed that their slot is gone.
CSweepObjects::~CSweepObjects() {
  reset();
  m_quadtree.free();
  delete[] m_multiBody.m_poObjects;
  m_oHeap.kill();
}

// Aligned for pointers, since the temporary lists taken from this heap are arrays of pointers.
void CSweepObjects::init() { m_oHeap.init(kSweepHeapSize, static_cast<int>(alignof(void*))); }

void CSweepObjects::reset() {
  m_nUsed = 0;
  m_nFreeHead = 0;
  for (int i = 0; i < kSweepMaxObjects; ++i) {
    m_anNextFree[i] = i + 1 < kSweepMaxObjects ? i + 1 : -1;
    // A geom still filed here is live (leaving its space frees the slot): it learns that
    // it is out, so that it enters again instead of naming a slot that is gone.
    if (m_abInUse[i] && m_apoSlots[i]) m_apoSlots[i]->m_nSweepSlot = -1;
    m_abInUse[i] = 0;
    // Stale geom pointers would let a later pair walk reach a destroyed geom.
    m_apoSlots[i] = nullptr;
  }
  m_multiBody.m_pairs.reset();
  for (int i = 0; i < kSweepMaxObjects; ++i) {
    CSweepAABB& o = m_multiBody.m_poObjects[i];
    o.quadNext = o.quadPrev = nullptr;
    o.node = -1;
    o.id = 0xFFFF;
  }
  // The objects have just lost their links, so the nodes must forget them as well.
  m_quadtree.clearObjects();
  m_octree.init(m_multiBody, m_quadtree.isBuilt() ? m_afLevelBox : nullptr);
  m_multiBody.m_nStamp = 3;
}

// Replaces the tree and the markers while keeping the population: the geoms are noted, everything
// is reset, and then they enter again, possibly under other slots.
void CSweepObjects::initQuadtree(const float* levelBox, const CBoundingBox3D* const* partBoxes, int partCount) {
  std::copy(levelBox, levelBox + 6, m_afLevelBox);
  // The lists are rebuilt with the markers: objects already in them enter again.
  dxGeom* entered[kSweepMaxObjects];
  int n = 0;
  for (int i = 0; i < kSweepMaxObjects; ++i) {
    if (m_abInUse[i]) entered[n++] = m_apoSlots[i];
  }
  reset();
  m_quadtree.init(levelBox, partBoxes, partCount);
  // reset used markers only if a tree had already been built. This lays them out for the new box,
  // and has to come before the geoms enter because it empties the lists.
  m_octree.init(m_multiBody, levelBox);
  for (int i = 0; i < n; ++i) entered[i]->m_nSweepSlot = -1;
  m_oHeap.lock();
  enterGeoms(entered, n);
  m_oHeap.unlock();
}

void CSweepObjects::freeQuadtree() {
  // Objects leave their nodes while the nodes still exist. They stay in the sorted lists, and
  // intersectObject then falls back to scanning all slots.
  for (int i = 0; i < kSweepMaxObjects; ++i) m_multiBody.m_poObjects[i].removeFromQuadtree();
  m_quadtree.free();
}

// Gives each usable geom a slot and packs the accepted ones to the front of the caller's array,
// which is therefore changed. The heap must be locked, because addObjects takes a list from it.
void CSweepObjects::enterGeoms(dxGeom** geoms, int count) {
  int n = 0;
  for (int i = 0; i < count; ++i) {
    dxGeom* g = geoms[i];
    if (!sweepBoxIsUsable(g->m_aabb)) {
      warnSweepOnce(++m_nRefusedBoxes, "a geom with a box that is not finite stays outside");
      continue;
    }
    if (m_nFreeHead < 0) {
      warnSweepOnce(++m_nDroppedObjects, "object slots full, geoms stay outside");
      continue;
    }
    const int slot = m_nFreeHead;
    m_nFreeHead = m_anNextFree[slot];
    // -2 marks a slot in use; -1 is the end of the free chain.
    m_anNextFree[slot] = -2;
    m_nUsed++;
    g->m_nSweepSlot = slot;
    m_apoSlots[slot] = g;
    m_abInUse[slot] = 1;
    geoms[n++] = g;
  }
  m_multiBody.addObjects(geoms, n);
}

// The geom must hold a slot. If its box has become unusable it is taken out, which also removes
// its pairs and sets its slot to -1.
void CSweepObjects::moveGeom(dxGeom* g) {
  if (!sweepBoxIsUsable(g->m_aabb)) {
    warnSweepOnce(++m_nRefusedBoxes, "a geom with a box that is not finite stays outside");
    removeObject(&g->m_nSweepSlot);
    return;
  }
  m_abInUse[g->m_nSweepSlot] = 1;
  m_multiBody.updateObject(g->m_nSweepSlot, g->m_aabb);
}

bool CSweepObjects::addObject(dxGeom* g) {
  m_oHeap.lock();
  enterGeoms(&g, 1);
  m_oHeap.unlock();
  // A full table or a box that is not finite leaves the geom outside.
  return g->m_nSweepSlot >= 0;
}

// Returns 1 on success and -2 if the slot is not in use. The caller's slot number is set to -1 on
// success, so a second call with it finds nothing to remove.
int CSweepObjects::removeObject(int* pSlot) {
  const int slot = *pSlot;
  if (!isInUse(slot)) return -2;
  // Runs while the slot is still marked in use; only then does the slot go back to the front of
  // the free chain, to be reused first.
  m_multiBody.removeObject(slot);
  m_anNextFree[slot] = m_nFreeHead;
  m_nFreeHead = slot;
  m_nUsed--;
  m_apoSlots[slot] = nullptr;
  m_abInUse[slot] = 0;
  *pSlot = -1;
  return 1;
}

// The full test at report time. Stored pairs are checked again because bodies may have gone to
// sleep, geoms been disabled or masks changed since the pair was stored. Both filters must agree,
// each given its own geom first.
bool sweepPairPasses(dxGeom* g1, dxGeom* g2) {
  dxBody* b1 = g1->m_poBody;
  dxBody* b2 = g2->m_poBody;
  const bool bAwake1 = b1 && !(b1->m_nFlags & BODY_DISABLED);
  const bool bAwake2 = b2 && !(b2->m_nFlags & BODY_DISABLED);
  // At least one side needs an awake body, so two geoms without a body are never reported.
  if (!bAwake1 && !bAwake2) return false;
  if (b1 == b2) return false;
  if (!(g1->m_nFlags & GEOM_ENABLED) || !(g2->m_nFlags & GEOM_ENABLED)) return false;
  if (!(g1->m_nCategoryBits & g2->m_nCollideBits) || !(g2->m_nCategoryBits & g1->m_nCollideBits)) return false;
  if (g1->m_pfnCollideFilter && !g1->m_pfnCollideFilter(g1->m_pNotifyContext, g1, g2)) return false;
  return !g2->m_pfnCollideFilter || g2->m_pfnCollideFilter(g2->m_pNotifyContext, g2, g1);
}

bool sweepGeomBoxesOverlap(const dxGeom* a, const dxGeom* b) {
  for (int k = 0; k < 3; ++k) {
    if (a->m_aabb[2 * k + 1] < b->m_aabb[2 * k] || b->m_aabb[2 * k + 1] < a->m_aabb[2 * k]) return false;
  }
  return true;
}

// Puts the lower slot first, so the order does not depend on the caller; then a first geom with
// material 5 trades places with the second.
void CSweepObjects::collidePair(int id1, int id2) {
  dxGeom* g1 = m_apoSlots[std::min(id1, id2)];
  dxGeom* g2 = m_apoSlots[std::max(id1, id2)];
  if (!sweepPairPasses(g1, g2)) return;
  if (g1->m_eMaterial == 5) std::swap(g1, g2);
  if (geomPairCount >= kSweepMaxReportedPairs) {
    warnSweepOnce(++m_nDroppedReports, "pair buffer full, pairs not reported this collide");
    return;
  }
  m_apoPairs[geomPairCount][0] = g1;
  m_apoPairs[geomPairCount][1] = g2;
  geomPairCount++;
}

void CSweepObjects::collideGeoms() {
  geomPairCount = 0;
  const CPairManager& pm = m_multiBody.m_pairs;
  for (int id = 0; id < pm.m_nHeadCount; ++id) {
    if (!m_abInUse[id]) continue;
    // Follows only the items where id is the high one, so each pair is met once although it is in
    // two lists.
    for (int item = pm.m_heads[id]; item && pm.m_items[item][CPairManager::kHigh] == id;
         item = pm.m_items[item][CPairManager::kNextHigh]) {
      const int partner = pm.m_items[item][CPairManager::kLow];
      if (m_abInUse[partner]) collidePair(id, partner);
    }
  }
  // Callbacks run after the walk over the pair store has finished, so whatever they change in it
  // cannot disturb that walk.
  for (int i = 0; i < geomPairCount; ++i) {
    if (sweepCallback) sweepCallback(sweepData, m_apoPairs[i][0], m_apoPairs[i][1]);
  }
}

// Returns true if the walk should go on through this geom. Geoms already stamped, without a body
// or with a locked body stop it; a sleeping body is woken and lets it pass.
bool CSweepObjects::processIslandGeom(int slot, bool bWorldTest) {
  dxGeom* g = m_apoSlots[slot];
  if (g->m_nIslandStamp == m_multiBody.m_nStamp) return false;
  // Stamped before the other tests, so a geom is handled at most once per stamp, and a walk
  // started by the callback below cannot come back to it.
  g->m_nIslandStamp = m_multiBody.m_nStamp;
  dxBody* b = g->m_poBody;
  if (!b || (b->m_nFlags & BODY_LOCKED)) return false;
  if (!(b->m_nFlags & BODY_DISABLED)) return true;
  BodyEnable(b);
  // A freshly woken body meets the level in this very pass.
  if (bWorldTest && odeSetID && sweepCallback) {
    if (odeSetID->m_nFlags & GEOM_AABB_BAD) {
      odeSetID->computeAABB();
      odeSetID->m_nFlags &= ~GEOM_AABB_BAD;
    }
    // Relies on BodyEnable above: sweepPairPasses refuses a pair with no awake body. Outside a
    // collide sweepCallback is null and this test does not run.
    if (sweepPairPasses(g, odeSetID) && sweepGeomBoxesOverlap(g, odeSetID)) sweepCallback(sweepData, g, odeSetID);
  }
  return true;
}

// Wakes everything reachable from a slot over stored pairs, depth first, with an explicit stack in
// place of recursion.
void CSweepObjects::activateIslandRecursive(int slot, bool bWorldTest) {
  if (!isInUse(slot)) return;
  struct SIslandEntry {
    int id;
    int item;  // the next pair item to look at, 0 when the list is done
  };
  // On the call stack: a callback of the walk may start another walk.
  SIslandEntry stack[kSweepMaxObjects];
  const CPairManager& pm = m_multiBody.m_pairs;
  auto firstItem = [&](int id) { return id < pm.m_nHeadCount ? static_cast<int>(pm.m_heads[id]) : 0; };
  // The result is ignored: the walk goes out from the starting geom even if it has no body or was
  // stamped before.
  processIslandGeom(slot, bWorldTest);
  int nTop = 0;
  stack[nTop++] = {slot, firstItem(slot)};
  while (nTop > 0) {
    SIslandEntry& top = stack[nTop - 1];
    if (!top.item) {
      nTop--;
      continue;
    }
    const int partner = pm.partnerOf(top.id, top.item);
    // Moved on before the partner is pushed, so this entry resumes at its next pair when it is on
    // top again.
    top.item = pm.nextInList(top.id, top.item);
    if (!m_abInUse[partner] || !processIslandGeom(partner, bWorldTest)) continue;
    // A geom is pushed only when it is freshly stamped, so the depth should not exceed the number
    // of used slots.
    if (nTop >= m_nUsed) GTFO("ID stack overflow");
    stack[nTop++] = {partner, firstItem(partner)};
  }
}

// ---- The sweep space ----------------------------------------------------------------------

dxSweepSpace::dxSweepSpace(dxSpace* parent) : dxSpace(parent) { m_nType = dSpaceClass; }

dxSpace* dSweepSpaceCreate(dxSpace* parent) {
  dxSpace* s = new (std::nothrow) dxSweepSpace(parent);
  if (!s) GTFO("Out of memory");
  return s;
}

void dxSweepSpace::add(dxGeom* g) {
  dxSpace::add(g);
  // -1 means the geom holds no slot; dirty, cleanGeoms or collide gives it one later.
  g->m_nSweepSlot = -1;
}

void dxSweepSpace::remove(dxGeom* g) {
  // A geom that names a slot the set does not know means the two are out of step, which is treated
  // as fatal.
  if (g->m_nSweepSlot != -1 && gSweepObjects->removeObject(&g->m_nSweepSlot) != 1) {
    GTFO("Error removing object from sweep and prune system");
  }
  dxSpace::remove(g);
}

// Entering and leaving happen at once, without waiting for the next collide. A geom that already
// holds a slot and stays enabled is only marked, and moves later.
void dxSweepSpace::dirty(dxGeom* g) {
  dxSpace::dirty(g);
  if ((g->m_nFlags & GEOM_ENABLED) && g->m_nSweepSlot < 0 && g->m_nCollideBits != 1u) {
    // The box has to be current before entering, as its endpoints are sorted by it.
    if (g->m_nFlags & GEOM_AABB_BAD) {
      g->computeAABB();
      g->m_nFlags &= ~GEOM_AABB_BAD;
    }
    gSweepObjects->addObject(g);
  } else if (!(g->m_nFlags & GEOM_ENABLED) && g->m_nSweepSlot >= 0) {
    gSweepObjects->removeObject(&g->m_nSweepSlot);
  }
}

namespace {
// The dirty geoms at the head of the list, their dirty flags cleared and, when asked, their
// boxes brought up to date: those the broadphase takes go to entering (no slot yet) or
// moving, the others that hold a slot to leaving. Without a moving or leaving list a
// geom moves or leaves at once. The lists hold kSweepMaxObjects each; the heap is locked.
void sweepSortDirtyGeoms(dxSpace* space, bool bRecomputeBoxes, dxGeom** entering, int& nEntering, dxGeom** moving,
                         int& nMoving, dxGeom** leaving, int& nLeaving) {
  // Dirty geoms stand together at the front, so the first clean one ends the walk.
  for (dxGeom* g = space->m_poFirst; g && (g->m_nFlags & GEOM_DIRTY); g = g->m_poNext) {
    if (bRecomputeBoxes && (g->m_nFlags & GEOM_AABB_BAD)) {
      g->computeAABB();
      g->m_nFlags &= ~GEOM_AABB_BAD;
    }
    g->m_nFlags &= ~GEOM_DIRTY;
    if (sweepWantsGeom(g)) {
      if (g->m_nSweepSlot < 0) {
        // A space may hold more geoms than there are slots, so this list needs a limit. The other
        // two take only geoms that hold a slot, which cannot outnumber the slots.
        if (nEntering < kSweepMaxObjects) {
          entering[nEntering++] = g;
        } else {
          warnSweepOnce(++gSweepObjects->m_nDroppedObjects, "object slots full, geoms stay outside");
        }
      } else if (moving) {
        moving[nMoving++] = g;
      } else {
        gSweepObjects->moveGeom(g);
      }
    } else if (g->m_nSweepSlot >= 0) {
      if (leaving)
        leaving[nLeaving++] = g;
      else
        gSweepObjects->removeObject(&g->m_nSweepSlot);
    }
  }
}
}  // namespace

// Brings the broadphase up to date without reporting pairs.
void dxSweepSpace::cleanGeoms() {
  m_nLock++;
  gSweepObjects->m_multiBody.m_nStamp += 2;
  CSweepHeap& heap = gSweepObjects->m_oHeap;
  heap.lock();
  dxGeom** entering = sweepTakeList<dxGeom>(kSweepMaxObjects);
  int nEntering = 0, nUnused = 0;
  // With no moving or leaving list these geoms are handled during the walk, so nUnused stays
  // untouched.
  sweepSortDirtyGeoms(this, true, entering, nEntering, nullptr, nUnused, nullptr, nUnused);
  // Must come before the free below, since it reads the list and packs it in place.
  gSweepObjects->enterGeoms(entering, nEntering);
  heap.free(entering);
  heap.unlock();
  m_nLock--;
}

// Runs one pass: level triangles, then leaving, moving and entering geoms, then the pair reports.
// data and callback are kept globally for that time, so wakes within the pass can use them too.
void dxSweepSpace::collide(void* data, dNearCallback callback) {
  m_nLock++;
  sweepData = data;
  sweepCallback = callback;
  geomPairCount = 0;
  CSweepHeap& heap = gSweepObjects->m_oHeap;
  // The level's triangles first: they hand their contacts to the physics manager, so only
  // its own pass (the near callback with its context) takes them; other callers get the
  // broadphase pairs alone.
  if (odeSetID && callback == nearCallback) {
    tunnelCompositeBodies();
    gSweepObjects->collideWorldSet(this);
  }
  heap.lock();
  dxGeom** entering = sweepTakeList<dxGeom>(kSweepMaxObjects);
  dxGeom** moving = sweepTakeList<dxGeom>(kSweepMaxObjects);
  dxGeom** leaving = sweepTakeList<dxGeom>(kSweepMaxObjects);
  int nEntering = 0, nMoving = 0, nLeaving = 0;
  // Without the world-set pass nothing else brings the moved geoms' boxes up to date.
  sweepSortDirtyGeoms(this, true, entering, nEntering, moving, nMoving, leaving, nLeaving);
  // Leaving goes first so that its slots are free for the entering geoms, and moves find no pairs
  // with objects that are on their way out.
  for (int i = 0; i < nLeaving; ++i) gSweepObjects->removeObject(&leaving[i]->m_nSweepSlot);
  for (int i = 0; i < nMoving; ++i) gSweepObjects->moveGeom(moving[i]);
  // These two lists go back before enterGeoms takes its own endpoint list from the same heap;
  // entering has to stay, as it is still read.
  heap.free(leaving);
  heap.free(moving);
  gSweepObjects->enterGeoms(entering, nEntering);
  heap.free(entering);
  heap.unlock();
  // A new stamp lets island walks started from the callbacks pass through geoms that were stamped
  // earlier.
  gSweepObjects->m_multiBody.m_nStamp += 2;
  gSweepObjects->collideGeoms();
  // The caller's context ends with its collide: no later world test may reach it.
  sweepCallback = nullptr;
  sweepData = nullptr;
  m_nLock--;
}

// Testing a single geom against this space is not supported; a call goes straight to GTFO.
void dxSweepSpace::collide2(void* data, dxGeom* g, dNearCallback callback) {
  GTFO("dxSweepSpace::collide2 - Not necessary");
}
