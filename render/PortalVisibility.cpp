/*
 * Works out which rooms can be seen from the view position and through which screen rectangle.
 * computeVisibility picks a mode; the full one clears all records, projects the start room's
 * potentially visible set to make candidates, then walks the links from room to doorway to room,
 * narrowing the rectangle at each step. Every mode fills the visible room list and ends in finish,
 * which derives the side planes, the potentially visible list and the visible volume from it.
 * setVisPos, setClipRegion2D and the clip volume must be set beforehand, as the modes read them
 * without checking.
 */
#include "render/PortalVisibility.h"

#include "core/Fatal.h"
#include "core/math/BoundingBox3D.h"
#include "core/math/ConvexPolyhedron.h"
#include "world/PortalSet.h"

#include <cstring>

namespace {

// The walk's queue: two parallel rings shared by every instance, so only one walk runs at a
// time.
const SVisibilityNode* queueNodeList[CPortalVisibility::kQueueSize];
SPortalVisInfo* queueInfoList[CPortalVisibility::kQueueSize];

}  // namespace

// Zeroed records read as hidden, since kPortalVisHidden is 0, so isRoomVisible answers false for
// every room until a mode has run.
CPortalVisibility::CPortalVisibility() : m_nVisibleRoomCount(0), m_nPvsRoomCount(0), m_nVisibilityRoom(-1) {
  std::memset(static_cast<void*>(m_aoDoorwayInfo), 0, sizeof m_aoDoorwayInfo);
  std::memset(static_cast<void*>(m_aoRoomInfo), 0, sizeof m_aoRoomInfo);
  m_oVisibleVolume.setUnrestricted();
  m_oClipVolume.setUnrestricted();
  m_afClipRegion[0] = m_afClipRegion[1] = m_afClipRegion[2] = m_afClipRegion[3] = 0.0f;
  m_vVisibilityPosition = CVector(0.0f, 0.0f, 0.0f);
}

// The room is looked up here and not in computeVisibility, so moving the view without calling this
// keeps the old start room.
void CPortalVisibility::setVisPos(const CVector& position) {
  m_vVisibilityPosition = position;
  m_nVisibilityRoom = gPortalSet.findRoomForPoint(position);
}

void CPortalVisibility::setClipRegion2D(float left, float top, float right, float bottom) {
  m_afClipRegion[0] = left;
  m_afClipRegion[1] = top;
  m_afClipRegion[2] = right;
  m_afClipRegion[3] = bottom;
}

// For a clip region of 0, 0, 640, 480 this stores 640, 480, 0, 0. The first minimum and maximum
// taken against such a rectangle therefore replace its edges, without a separate "empty" flag.
void CPortalVisibility::setEmptyRegion(float* region) const {
  region[0] = m_afClipRegion[2];
  region[1] = m_afClipRegion[3];
  region[2] = m_afClipRegion[0];
  region[3] = m_afClipRegion[1];
}

void CPortalVisibility::setRegionToClip(float* region) const {
  for (int i = 0; i < 4; ++i) region[i] = m_afClipRegion[i];
}

// Does not look whether the room is already listed; a second call would list it again. The list
// stops at kMaxRooms, while the room number itself must already be a valid index.
void CPortalVisibility::addWholeRoom(int room) {
  SPortalVisRoomInfo& info = m_aoRoomInfo[room];
  info.m_nState = kPortalVisVisible;
  setRegionToClip(info.m_afRegion);
  setRegionToClip(info.m_afVisibleRegion);
  if (m_nVisibleRoomCount < kMaxRooms) m_anVisibleRooms[m_nVisibleRoomCount++] = room;
}

// Measures the box along each slab's normal by picking, per axis, the corner that gives the
// smallest or largest product. For normal (1, 0, 0) and a box from x 2 to 5 that is 2 and 5; a
// slab ending at 2 culls it, because touching counts as outside. Without slabs nothing is culled.
bool CPortalVisibility::boxCulledByClipVolume(const CBoundingBox3D& box) const {
  for (int i = 0; i < m_oClipVolume.m_nSlabs; ++i) {
    const SClipSlab& s = m_oClipVolume.m_slabs[i];
    const CVector& n = s.vecNormal;
    const float lowest = (n.x >= 0.0f ? box.min.x : box.max.x) * n.x + (n.y >= 0.0f ? box.min.y : box.max.y) * n.y +
                         (n.z >= 0.0f ? box.min.z : box.max.z) * n.z;
    const float highest = (n.x >= 0.0f ? box.max.x : box.min.x) * n.x +
                          (n.y >= 0.0f ? box.max.y : box.min.y) * n.y + (n.z >= 0.0f ? box.max.z : box.min.z) * n.z;
    if (lowest >= s.fMax || highest <= s.fMin) return true;
  }
  return false;
}

// Modes ----------------------------------------------------------------------------------------

void CPortalVisibility::computeVisibility() {
  const int roomCount = gPortalSet.getRoomCount();
  const CRoom* start = gPortalSet.getRoom(m_nVisibilityRoom);
  // Tested before the other modes because they read the start room or count on one.
  if (start == nullptr) {
    computeTrivialVisibility();
    return;
  }
  if (start->m_nSimpleVisibility) {
    computeSimpleVisibility();
    return;
  }
  if (gPortalSet.m_nLargeAllOutdoorSetFlag) {
    computeAllOutdoorVisibility();
    return;
  }
  const int doorwayCount = gPortalSet.getDoorwayCount();
  // The rectangles must be inverted again before seeding, because projectNode only widens what it
  // finds in the record. Clearing m_nQueued also removes marks left by a walk that stopped early.
  for (int i = 0; i < roomCount; ++i) {
    SPortalVisRoomInfo& info = m_aoRoomInfo[i];
    info.m_nState = kPortalVisHidden;
    setEmptyRegion(info.m_afRegion);
    setEmptyRegion(info.m_afVisibleRegion);
    info.m_nQueued = 0;
  }
  for (int i = 0; i < doorwayCount; ++i) {
    SPortalVisInfo& info = m_aoDoorwayInfo[i];
    info.m_nState = kPortalVisHidden;
    setEmptyRegion(info.m_afRegion);
    setEmptyRegion(info.m_afVisibleRegion);
    info.m_nQueued = 0;
  }
  m_nVisibleRoomCount = 0;
  // The start room gets the whole clip region and the first place in the list; its rectangle is
  // what the walk narrows on the way out.
  addWholeRoom(m_nVisibilityRoom);
  seedFromPvs(roomCount, doorwayCount);
  // The trivial mode restarts the visible list and rewrites every room's state and rectangles, so
  // nothing of the half-finished walk remains in the room results.
  if (!walk(roomCount, doorwayCount)) {
    REDTEXT("Visibility", "CPortalSet::computeVisibleRoomList - queue full; every room in view is drawn");
    computeTrivialVisibility();
    return;
  }
  finish(false);
}

bool CPortalVisibility::projectNode(const SVisibilityNode& node, SPortalVisInfo& info) const {
  // Starting with all bits set, andCode keeps those shared by all points, while orCode collects
  // those of at least one. A node without points leaves -1 and is therefore reported as off
  // screen.
  int andCode = -1;
  int orCode = 0;
  float* r = info.m_afRegion;
  for (int p = 0; p < node.m_nPointCount; ++p) {
    float screen[2];
    const int code = worldToScreen(screen, &node.m_avPoints[p].x);
    andCode &= code;
    orCode |= code;
    // A point with a negative code adds no screen position, but its side bits are already in
    // orCode and can still widen the rectangle below.
    if (code < 0) continue;
    if (screen[0] < r[0]) r[0] = screen[0];
    if (screen[1] < r[1]) r[1] = screen[1];
    if (screen[0] > r[2]) r[2] = screen[0];
    if (screen[1] > r[3]) r[3] = screen[1];
  }
  // All points beyond one side, all beyond the far plane or all behind the camera.
  if ((andCode & ~kVisOutNear) != 0) return false;
  // A node that reaches past an edge is taken up to that edge. With a clip region ending at x 640
  // and points at 600 and 900, the latter flagged kVisOutRight, the right side becomes 640 and the
  // left stays 600.
  if (orCode & kVisOutRight) r[2] = m_afClipRegion[2];
  if (orCode & kVisOutLeft) r[0] = m_afClipRegion[0];
  if (orCode & kVisOutAbove) r[1] = m_afClipRegion[1];
  if (orCode & kVisOutBelow) r[3] = m_afClipRegion[3];
  return true;
}

// Decides where the walk may go: nodes outside the start room's set stay hidden from the reset,
// and the walk skips hidden nodes.
void CPortalVisibility::seedFromPvs(int roomCount, int doorwayCount) {
  const CRoom* start = gPortalSet.getRoom(m_nVisibilityRoom);
  for (int i = 0; i < start->m_nPvsCount; ++i) {
    const uint32_t link = start->m_anPvs[i];
    const int index = linkIndex(link);
    if (isDoorwayLink(link)) {
      if (index >= doorwayCount) continue;
      const SDoorway& doorway = *gPortalSet.getDoorway(index);
      SPortalVisInfo& info = m_aoDoorwayInfo[index];
      // A blocked doorway stays hidden, so the walk cannot pass through it to the rooms behind.
      if (doorway.isBlocked() || !projectNode(doorway, info)) {
        info.m_nState = kPortalVisHidden;
        continue;
      }
      info.m_nState = kPortalVisCandidate;
      continue;
    }
    if (index >= roomCount) continue;
    const CRoom& room = *gPortalSet.getRoom(index);
    SPortalVisRoomInfo& info = m_aoRoomInfo[index];
    if (!projectNode(room, info)) {
      info.m_nState = kPortalVisHidden;
      continue;
    }
    // Such a room is listed at once with its full projected rectangle. Since the walk can only
    // offer parts of that rectangle, it never grows, is never queued, and the walk does not
    // continue through it.
    if (room.m_nSimpleVisibility) {
      info.m_nState = kPortalVisVisible;
      std::memcpy(info.m_afVisibleRegion, info.m_afRegion, sizeof info.m_afRegion);
      if (m_nVisibleRoomCount < kMaxRooms) m_anVisibleRooms[m_nVisibleRoomCount++] = index;
    } else {
      info.m_nState = kPortalVisCandidate;
    }
  }
}

// Spreads breadth first, and a node returns to the queue whenever its visible rectangle has grown,
// since its neighbours may then show more. Rectangles only grow, and only within the node's own
// projection, so loops of rooms come to an end.
bool CPortalVisibility::walk(int roomCount, int doorwayCount) {
  int read = 0;
  int write = 0;
  queueNodeList[write] = gPortalSet.getRoom(m_nVisibilityRoom);
  queueInfoList[write] = &m_aoRoomInfo[m_nVisibilityRoom];
  queueInfoList[write]->m_nQueued = 1;
  write = 1;
  while (read != write) {
    const SVisibilityNode* node = queueNodeList[read];
    SPortalVisInfo* from = queueInfoList[read];
    read = (read + 1) % kQueueSize;
    // Cleared before the links are followed, so that this node can be queued again if a later one
    // widens it.
    from->m_nQueued = 0;
    const float* via = from->m_afVisibleRegion;
    for (int l = 0; l < node->m_nLinkCount; ++l) {
      const uint32_t link = node->m_anLinks[l];
      const int index = linkIndex(link);
      const bool doorway = isDoorwayLink(link);
      if (index >= (doorway ? doorwayCount : roomCount)) continue;
      SPortalVisInfo* target = doorway ? &m_aoDoorwayInfo[index] : static_cast<SPortalVisInfo*>(&m_aoRoomInfo[index]);
      if (target->m_nState == kPortalVisHidden) continue;
      const float* own = target->m_afRegion;
      // The overlap of the two rectangles: via 100, 100, 300, 300 and own 200, 50, 400, 250 give
      // 200, 100, 300, 250. An overlap without width or height lets nothing through.
      const float cut[4] = {via[0] > own[0] ? via[0] : own[0], via[1] > own[1] ? via[1] : own[1],
                            via[2] < own[2] ? via[2] : own[2], via[3] < own[3] ? via[3] : own[3]};
      if (cut[0] >= cut[2] || cut[1] >= cut[3]) continue;
      float* grown = target->m_afVisibleRegion;
      bool changed = false;
      // Handles a minimum edge and the matching maximum edge per round. The result is one
      // rectangle around all ways in, so it can cover screen area that none of them covers alone.
      for (int k = 0; k < 2; ++k) {
        if (cut[k] < grown[k]) {
          grown[k] = cut[k];
          changed = true;
        }
        if (cut[k + 2] > grown[k + 2]) {
          grown[k + 2] = cut[k + 2];
          changed = true;
        }
      }
      if (!changed) continue;
      if (target->m_nState != kPortalVisVisible) {
        target->m_nState = kPortalVisVisible;
        if (!doorway && m_nVisibleRoomCount < kMaxRooms) m_anVisibleRooms[m_nVisibleRoomCount++] = index;
      }
      // A waiting node needs no second entry: the queue holds a pointer to its record, so it will
      // use the widened rectangle when its turn comes.
      if (target->m_nQueued) continue;
      // A full ring would overwrite the oldest waiting node: refuse and let the caller
      // fall back to a walk-free mode.
      if ((write + 1) % kQueueSize == read) return false;
      queueNodeList[write] = doorway ? static_cast<const SVisibilityNode*>(gPortalSet.getDoorway(index))
                                     : static_cast<const SVisibilityNode*>(gPortalSet.getRoom(index));
      queueInfoList[write] = target;
      target->m_nQueued = 1;
      write = (write + 1) % kQueueSize;
    }
  }
  return true;
}

// Needs the finished visible list, since both the side planes and the visible volume are built
// from it.
void CPortalVisibility::finish(bool fullVolume) {
  computePvsRoomList();
  for (int i = 0; i < m_nVisibleRoomCount; ++i) {
    SPortalVisRoomInfo& info = m_aoRoomInfo[m_anVisibleRooms[i]];
    const float* r = info.m_afVisibleRegion;
    getSideClipPlanesFor2DRegion(r[0], r[1], r[2], r[3], info.m_avSideNormals, info.m_afSideDistances);
  }
  computeVisibleVolume(fullVolume);
}

// Needs no start room, which makes it the fallback for a view outside every room and for an
// overflowing walk.
void CPortalVisibility::computeTrivialVisibility() {
  m_nVisibleRoomCount = 0;
  m_nPvsRoomCount = 0;
  const int roomCount = gPortalSet.getRoomCount();
  for (int i = 0; i < roomCount; ++i) {
    if (boxCulledByClipVolume(gPortalSet.getRoom(i)->m_oBoundingBox)) {
      SPortalVisRoomInfo& info = m_aoRoomInfo[i];
      info.m_nState = kPortalVisHidden;
      setEmptyRegion(info.m_afRegion);
      setEmptyRegion(info.m_afVisibleRegion);
      continue;
    }
    addWholeRoom(i);
  }
  finish(true);
}

void CPortalVisibility::computeSimpleVisibility() {
  const int roomCount = gPortalSet.getRoomCount();
  for (int i = 0; i < roomCount; ++i) m_aoRoomInfo[i].m_nState = kPortalVisHidden;
  m_nVisibleRoomCount = 0;
  addWholeRoom(m_nVisibilityRoom);
  const CRoom* start = gPortalSet.getRoom(m_nVisibilityRoom);
  for (int i = 0; i < start->m_nPvsCount; ++i) {
    const uint32_t link = start->m_anPvs[i];
    // Doorways play no part here, as each room is taken whole and no rectangle is narrowed.
    if (isDoorwayLink(link)) continue;
    const CRoom* room = gPortalSet.getRoom(linkIndex(link));
    // A link to a room that the set does not have yields null and is passed over.
    if (room == nullptr || boxCulledByClipVolume(room->m_oBoundingBox)) continue;
    addWholeRoom(linkIndex(link));
  }
  finish(true);
}

void CPortalVisibility::computeAllOutdoorVisibility() {
  // Must run first: the loop below reads the list from gPortalSet, not a return value.
  gPortalSet.computeAllOutdoorVis(m_vVisibilityPosition, this);
  const int roomCount = gPortalSet.getRoomCount();
  for (int i = 0; i < roomCount; ++i) m_aoRoomInfo[i].m_nState = kPortalVisHidden;
  m_nVisibleRoomCount = 0;
  const int listed = gPortalSet.m_nVisibleRoomCount < kMaxRooms ? gPortalSet.m_nVisibleRoomCount : kMaxRooms;
  for (int i = 0; i < listed; ++i) {
    const int room = gPortalSet.m_anVisibleRooms[i];
    // The numbers come from outside this class and index m_aoRoomInfo, hence the range check.
    if (room >= 0 && room < roomCount) addWholeRoom(room);
  }
  finish(true);
}

void CPortalVisibility::computePvsRoomList(bool) {
  const CRoom* start = gPortalSet.getRoom(m_nVisibilityRoom);
  if (start == nullptr) {
    std::memcpy(m_anPvsRooms, m_anVisibleRooms, sizeof(int) * m_nVisibleRoomCount);
    m_nPvsRoomCount = m_nVisibleRoomCount;
    return;
  }
  // The start room goes first and the stored links follow one place later, so a set of three links
  // gives four entries.
  m_anPvsRooms[0] = m_nVisibilityRoom;
  for (int i = 0; i < start->m_nPvsCount; ++i) m_anPvsRooms[i + 1] = static_cast<int>(start->m_anPvs[i]);
  m_nPvsRoomCount = start->m_nPvsCount + 1;
}

void CPortalVisibility::computeVisibleVolume(bool full) {
  if (full) {
    m_oVisibleVolume = m_oClipVolume;
    return;
  }
  CBoundingBox3D box;
  box.setToEmpty();
  for (int i = 0; i < m_nVisibleRoomCount; ++i) {
    const CRoom* room = gPortalSet.getRoom(m_anVisibleRooms[i]);
    for (int p = 0; p < room->m_nPointCount; ++p) box.add(room->m_avPoints[p]);
  }
  // Still inverted means that no point was added, and no hull can be built from that.
  if (box.min.x > box.max.x || box.min.y > box.max.y || box.min.z > box.max.z) {
    m_oVisibleVolume = m_oClipVolume;
    return;
  }
  // Main thread only, as the walk: one polyhedron serves every scene.
  static CConvexPolyhedron s_oVisibleRoomsHull;
  s_oVisibleRoomsHull.setToBox(box);
  // If the cut leaves nothing or no volume can be made from the hull, the whole clip volume is
  // used, which culls less but hides nothing in view.
  if (!s_oVisibleRoomsHull.intersectClipVolume(m_oClipVolume) || !m_oVisibleVolume.setup(s_oVisibleRoomsHull))
    m_oVisibleVolume = m_oClipVolume;
}

// Call it after a compute method; until then the set keeps its former list.
void CPortalVisibility::copyToPortalGlobals() const {
  gPortalSet.m_nVisibilityRoom = m_nVisibilityRoom;
  gPortalSet.m_nVisibleRoomCount = m_nVisibleRoomCount;
  std::memcpy(gPortalSet.m_anVisibleRooms, m_anVisibleRooms, sizeof(int) * m_nVisibleRoomCount);
}
