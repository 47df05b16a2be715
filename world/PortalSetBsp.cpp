// The set's binary space partition: loading it, the room of a point and the rooms of a
// box, and the actors filed in its nodes.
#include "world/PortalSet.h"

#include "core/String.h"
#include "core/math/XForm.h"
#include "entity/ActorBase.h"
#include "entity/EntityClassTypeRegistry.h"
#include "io/FixBytes.h"
#include "render/PortalVisibility.h"
#include "world/SetFileRead.h"

#include <cstring>
#include <initializer_list>
#include <new>

namespace {

// Lets the loader compare the declared node count with the stream before it allocates anything.
const int kBspNodeRecordBytes = static_cast<int>(sizeof(SBspNodeStored));

template <typename T>
bool readBspValue(CInStream& stream, T* value) {
  return readBinary(stream, value);
}

// Reads one record field by field in file order. Once a read fails, the && chain skips the
// remaining reads, and the node is written only after the whole record has arrived. The reserved
// field is read just to keep the stream in step, then dropped.
bool readBspNode(CInStream& stream, SBspNode& node) {
  SBspNodeStored stored;
  bool whole = true;
  for (float& value : stored.afNormal) whole = whole && readBspValue(stream, &value);
  whole = whole && readBspValue(stream, &stored.fDistance) && readBspValue(stream, &stored.nRoom) &&
          readBspValue(stream, &stored.nFront) && readBspValue(stream, &stored.nBack) &&
          readBspValue(stream, &stored.nReserved);
  for (float& value : stored.afBoxMin) whole = whole && readBspValue(stream, &value);
  for (float& value : stored.afBoxMax) whole = whole && readBspValue(stream, &value);
  if (!whole) return false;
  node.vNormal = CVector(stored.afNormal[0], stored.afNormal[1], stored.afNormal[2]);
  node.fDistance = stored.fDistance;
  node.nRoom = stored.nRoom;
  node.nFront = stored.nFront;
  node.nBack = stored.nBack;
  node.oBox = CBoundingBox3D(CVector(stored.afBoxMin[0], stored.afBoxMin[1], stored.afBoxMin[2]),
                             CVector(stored.afBoxMax[0], stored.afBoxMax[1], stored.afBoxMax[2]));
  return true;
}

}  // namespace

// Loading ----------------------------------------------------------------------------------

void CPortalSet::resetBsp() {
  // Frees the nodes together with the entry lists in them, but does not touch the actors that were
  // filed there. Their node index and hints may therefore be stale, which is why the lookups check
  // the range and compare the actor pointer.
  delete[] m_aoBspNodes;
  m_aoBspNodes = nullptr;
  m_nBspNodeCount = 0;
  m_nActorsInNodesCount = 0;
  m_nBspRoot = -1;
  m_bBspLoaded = false;
  setupUnpartitioned();
}

// Overwrites the node pointer without freeing it, so the old array must already be gone, as in
// resetBsp. The loaded flag stays false, which sends the room queries to the rooms' boxes instead
// of this leaf.
void CPortalSet::setupUnpartitioned() {
  // One leaf of no room holds every actor, so that the actors can still be found and hit.
  m_aoBspNodes = new (std::nothrow) SBspNode[1];
  if (!m_aoBspNodes) GTFO("Out of memory");
  m_aoBspNodes[0].nRoom = m_aoBspNodes[0].nFront = m_aoBspNodes[0].nBack = -1;
  // It holds all space, so that the world query's box test lets every ray into it.
  const float kUnpartitionedExtent = 1e18f;
  m_aoBspNodes[0].oBox = CBoundingBox3D(CVector(-kUnpartitionedExtent, -kUnpartitionedExtent, -kUnpartitionedExtent),
                                        CVector(kUnpartitionedExtent, kUnpartitionedExtent, kUnpartitionedExtent));
  m_nBspNodeCount = 1;
  m_nBspRoot = 0;
}

// Expects the node count, the root index and then the nodes. On every failure that returns false,
// the set is left with the single leaf from resetBsp and the error text is filled in.
bool CPortalSet::loadBspBinary(CInStream& stream, String& error) {
  resetBsp();
  int count = 0, root = -1;
  if (!readBspValue(stream, &count) || !readBspValue(stream, &root)) {
    error = "The file ends inside the partition block";
    return false;
  }
  if (!setFileCanHold(stream, count, kBspNodeRecordBytes)) {
    error.printf("The partition has %d nodes, more than the file holds", count);
    return false;
  }
  if (count == 0 && root == -1) return true;  // a set without a partition
  // This also stops a negative count: a root of zero or more is then not below the count, and a
  // negative root fails by itself.
  if (root < 0 || root >= count) {
    error.printf("The partition's root %d is not one of its %d nodes", root, count);
    return false;
  }
  // The nodes are read into an array of their own, so a record that fails halfway leaves the set's
  // present leaf in place.
  SBspNode* nodes = new (std::nothrow) SBspNode[count];
  if (!nodes) GTFO("Out of memory");
  for (int i = 0; i < count; ++i) {
    if (!readBspNode(stream, nodes[i])) {
      delete[] nodes;
      error.printf("Corrupt reading BSP node %d", i);
      return false;
    }
  }
  // Releases the single leaf that resetBsp had put there.
  delete[] m_aoBspNodes;
  m_aoBspNodes = nodes;
  m_nBspNodeCount = count;
  m_nBspRoot = root;
  // Must be set before the check below, which returns true at once for a set without a loaded
  // partition.
  m_bBspLoaded = true;
  // The rooms come before the partition in the file, so every index can be checked now.
  if (checkBspIndices(error)) return true;
  resetBsp();
  return false;
}

// Walks the tree from the root with its own list of pending nodes instead of recursion. Nodes that
// cannot be reached from the root are not checked, and the walks that start at the root do not
// meet them either.
bool CPortalSet::checkBspIndices(String& error) const {
  if (!m_bBspLoaded) return true;
  // Every node must be reached at most once from the root: a node named twice would make
  // the walks visit it twice, a cycle would never end them.
  Array<uint8_t> reached;
  reached.n(m_nBspNodeCount);
  for (int i = 0; i < m_nBspNodeCount; ++i) reached[i] = 0;
  Array<int> pending;
  pending.n(1);
  pending[0] = m_nBspRoot;
  // Nodes are marked when they are put on the list, not when they are taken off. A node whose
  // front and back are both 4 is thus caught at the second child, and a link back to the root is
  // caught too.
  reached[m_nBspRoot] = 1;
  while (pending.n() > 0) {
    const int index = pending[pending.n() - 1];
    pending.n(pending.n() - 1);
    const SBspNode& node = m_aoBspNodes[index];
    // A room of -1 is valid and means that the node names no room.
    if (node.nRoom < -1 || node.nRoom >= m_nRoomCount) {
      error.printf("BSP node %d names room %d; the set has %d", index, node.nRoom, m_nRoomCount);
      return false;
    }
    for (int child : {static_cast<int>(node.nFront), static_cast<int>(node.nBack)}) {
      // Any negative child stands for an empty side.
      if (child < 0) continue;
      if (child >= m_nBspNodeCount) {
        error.printf("BSP node %d has child %d; the partition has %d nodes", index, child, m_nBspNodeCount);
        return false;
      }
      if (reached[child]) {
        error.printf("BSP node %d is reached twice; the partition is no tree", child);
        return false;
      }
      reached[child] = 1;
      const int at = pending.n();
      pending.n(at + 1);
      pending[at] = child;
    }
  }
  return true;
}

// Rooms of points and boxes -------------------------------------------------------------------

int CPortalSet::findRoomForPoint(const CVector& point) const {
  if (!m_bBspLoaded) {
    for (int i = 0; i < m_nRoomCount; ++i)
      if (m_aoRooms[i].m_oBoundingBox.codePoint(point) == 0) return i;  // inside or on the box
    return -1;
  }
  // The loader made sure the nodes form a tree, so the walk ends.
  int index = m_nBspRoot;
  while (index >= 0) {
    const SBspNode& node = m_aoBspNodes[index];
    if (node.nRoom >= 0) return node.nRoom;
    // A point exactly on the plane goes to the front, the same choice that putActorIntoBsp makes
    // for the centre of the bounds.
    index = node.side(point) >= 0.0f ? node.nFront : node.nBack;
  }
  return -1;
}

// Writes at most maxRooms distinct room indices and returns how many it wrote. Rooms beyond that
// limit are dropped without notice.
int CPortalSet::findRoomsForBoundingBox(const CBoundingBox3D& box, int* rooms, int maxRooms) const {
  int count = 0;
  if (!m_bBspLoaded) {
    // A set made in memory without a partition: the rooms whose boxes the box touches.
    for (int i = 0; i < m_nRoomCount && count < maxRooms; ++i) {
      if (m_aoRooms[i].m_oBoundingBox.overlaps(box)) rooms[count++] = i;
    }
    return count;
  }
  if (m_nRoomCount == 0) return 0;
  findRoomsForBoxRecursive(box, m_nBspRoot, rooms, &count, maxRooms);
  return count;
}

// Appends to the list, so the caller must start the count at zero. Where the box crosses a plane,
// the front side is handled by recursion and the back side by the loop.
void CPortalSet::findRoomsForBoxRecursive(const CBoundingBox3D& box, int index, int* rooms, int* count,
                                          int maxRooms) const {
  while (index >= 0) {
    const SBspNode& node = m_aoBspNodes[index];
    if (node.nRoom >= 0) {
      // Several nodes may name the same room, so it is listed just once.
      for (int i = 0; i < *count; ++i)
        if (rooms[i] == node.nRoom) return;
      if (*count < maxRooms) rooms[(*count)++] = node.nRoom;
      return;
    }
    const int side = box.classifyPlane(node.vNormal, node.fDistance);
    if (side == 0) findRoomsForBoxRecursive(box, node.nFront, rooms, count, maxRooms);
    index = side > 0 ? node.nFront : node.nBack;
  }
}

// Actors in the nodes ------------------------------------------------------------------------

int CPortalSet::findEntryIn(const Array<SActorPosRad>& entries, const CActorBase* actor, int hint) {
  if (hint >= 0 && hint < entries.n() && entries[hint].poActor == actor) return hint;
  for (int i = 0; i < entries.n(); ++i)
    if (entries[i].poActor == actor) return i;
  return -1;
}

int CPortalSet::findActorEntry(const SBspNode& node, const CActorBase* actor) {
  return findEntryIn(node.actors, actor, actor->m_bspEntry);
}

int CPortalSet::findColliderEntry(const SBspNode& node, const CActorBase* actor) {
  return findEntryIn(node.colliders, actor, actor->m_bspCollider);
}

// Closes the gap, keeping the order of the others, whose hints follow them; the last one
// out releases the storage.
void CPortalSet::removeEntryAt(Array<SActorPosRad>& entries, int index, TEntryHint hint) {
  const int count = entries.n();
  // The hint has to be cleared before the shift, because the shift overwrites this slot. Removing
  // index 1 from A, B, C, D gives B the hint -1, then moves C to 1 and D to 2.
  entries[index].poActor->*hint = -1;
  if (count == 1) {
    entries.allocate(0);
    return;
  }
  for (int i = index; i + 1 < count; ++i) {
    entries[i] = entries[i + 1];
    entries[i].poActor->*hint = i;
  }
  entries.n(count - 1);
}

int CPortalSet::appendEntry(Array<SActorPosRad>& entries, const SActorPosRad& entry, TEntryHint hint) {
  const int at = entries.n();
  entries.n(at + 1);
  entries[at] = entry;
  entry.poActor->*hint = at;
  return at;
}

// Brings the node's collider list in line with the actor's flags, so it has to be called after the
// flag has changed. It does nothing for an actor that is not in a node.
void CPortalSet::actorCollideFlagChanged(CActorBase* actor) {
  if (actor->m_bspNode < 0 || actor->m_bspNode >= m_nBspNodeCount) return;
  SBspNode* node = &m_aoBspNodes[actor->m_bspNode];
  const int entry = findActorEntry(*node, actor);
  const int collider = findColliderEntry(*node, actor);
  const bool collides = (actor->getActorFlags() & CActorBase::kFlagCollides) != 0;
  // An actor that no longer collides, or that has no entry in the node, must not stay among the
  // colliders.
  if (!collides || entry < 0) {
    if (collider >= 0) removeEntryAt(node->colliders, collider, &CActorBase::m_bspCollider);
    return;
  }
  if (collider >= 0) return;
  // Both lists keep the filing order: the entry goes after the colliders filed before it.
  int at = 0;
  // Since both lists share one order, a single pass finds the place. With actors A, B, C, D and
  // colliders A, D, switching on C matches A, passes B, and gives position 1, so the colliders
  // become A, C, D.
  for (int i = 0; i < entry && at < node->colliders.n(); ++i)
    if (node->colliders[at].poActor == node->actors[i].poActor) ++at;
  const int count = node->colliders.n();
  node->colliders.n(count + 1);
  // Runs from the end so that no entry is overwritten before it has moved, and updates the hint of
  // each one that moves.
  for (int i = count; i > at; --i) {
    node->colliders[i] = node->colliders[i - 1];
    node->colliders[i].poActor->m_bspCollider = i;
  }
  node->colliders[at] = node->actors[entry];
  actor->m_bspCollider = at;
}

bool CPortalSet::isActorInBsp(const CActorBase* actor) const {
  const SBspNode* node = actor ? getBspNode(actor->m_bspNode) : nullptr;
  return node != nullptr && findActorEntry(*node, actor) >= 0;
}

// Returns 1 for the front, -1 for the back and 0 when the actor crosses the plane. The cheap
// sphere test comes first: with radius 2, a centre at distance 3 is in front without looking at
// the box.
int CPortalSet::classifyActorOnPlane(const CActorBase* actor, const SBspNode& node) const {
  const float s = node.side(actor->getFilingCenter());
  const float r = actor->getFilingRadius();
  if (s <= -r) return -1;
  if (s >= r) return 1;
  // The sphere crosses: the oriented box may still lie on one side.
  const CBoundingBox3D& local = actor->getFilingBox();
  const CMatrix& orientation = actor->getOrientationMatrix();
  const CVector& position = actor->getWorldPosition();
  for (int i = 0; i < 8; ++i) {
    // The corner is rotated out of the actor's own frame before the position is added.
    const float d = node.side(orientation.xformB2I(local.corner(i)) + position);
    // One corner strictly on the other side from the centre means a crossing. With the centre at 1
    // and the radius 3, a corner at -0.5 gives 0, while corners from 0 to 2 give 1.
    if (s > 0.0f ? d < 0.0f : d > 0.0f) return 0;
  }
  return s > 0.0f ? 1 : -1;
}

// Files the actor in the deepest node whose region holds it whole, then works out its rooms. Call
// it again after the actor has moved: if the node is unchanged, the entry is updated in place and
// keeps its position in the lists.
void CPortalSet::putActorIntoBsp(CActorBase* actor) {
  if (!actor) return;
  int index = m_nBspRoot;
  for (;;) {
    const SBspNode& node = m_aoBspNodes[index];
    if (node.isLeaf()) break;
    const int side = classifyActorOnPlane(actor, node);
    if (side == 0) break;
    const int next = side > 0 ? node.nFront : node.nBack;
    // Nothing lies on that side, so the actor stays in this node.
    if (next < 0) break;
    index = next;
  }
  SBspNode& home = m_aoBspNodes[index];
  const int entry = actor->m_bspNode == index ? findActorEntry(home, actor) : -1;
  if (entry >= 0) {
    home.actors[entry].vCenter = actor->getFilingCenter();
    home.actors[entry].fRadius = actor->getFilingRadius();
    const int collider = findColliderEntry(home, actor);
    // The collider list holds copies of the entries, so the new centre and radius must be written
    // there as well.
    if (collider >= 0) home.colliders[collider] = home.actors[entry];
  } else {
    // Must come before the new node index is stored, because the removal uses the old index to
    // find the entry. It also lowers the count, so moving between nodes leaves the total
    // unchanged.
    removeActorFromBsp(actor);
    actor->m_bspNode = index;
    SActorPosRad filed;
    filed.poActor = actor;
    filed.vCenter = actor->getFilingCenter();
    filed.fRadius = actor->getFilingRadius();
    appendEntry(home.actors, filed, &CActorBase::m_bspEntry);
    // The newest entry of the node is the newest of its colliders too.
    if (actor->getActorFlags() & CActorBase::kFlagCollides) appendEntry(home.colliders, filed, &CActorBase::m_bspCollider);
    ++m_nActorsInNodesCount;
  }
  if (!m_bBspLoaded) {
    // Without a partition the rooms' boxes tell where the actor is, so that the rooms'
    // simulation distances still reach it.
    fileActorInRoomBoxes(actor);
    return;
  }
  // The room of the bounds' centre, from the filing node down.
  int walk = index;
  int room = -1;
  while (walk >= 0) {
    const SBspNode& node = m_aoBspNodes[walk];
    if (node.nRoom >= 0) {
      room = node.nRoom;
      break;
    }
    walk = node.side(actor->getBoundsCenter()) >= 0.0f ? node.nFront : node.nBack;
  }
  // This is the room of the centre alone. It can be -1 while the list below still names rooms that
  // the rest of the actor reaches.
  actor->m_room = room;
  // If the walk did not move, the filing node itself names a room, and the actor lies wholly
  // inside it.
  if (walk == index) {
    actor->m_roomCount = room >= 0 ? 1 : 0;
    actor->m_rooms[0] = room;
    return;
  }
  // The recursion appends to the list. An actor updated in place did not pass through the removal,
  // so its old rooms must be dropped here.
  actor->m_roomCount = 0;
  findActorRoomsRecursive(actor, index);
}

void CPortalSet::fileActorInRoomBoxes(CActorBase* actor) const {
  CXForm placement;
  placement.setupLocalToParent(actor->getWorldPosition(), actor->getOrientationMatrix());
  CBoundingBox3D world;
  // The oriented box is turned into an axis-aligned one around it in world space, so the list may
  // include rooms that the actor's own box does not touch.
  world.setToTransformedBox(actor->getFilingBox(), placement);
  actor->m_room = findRoomForPoint(actor->getBoundsCenter());
  actor->m_roomCount = findRoomsForBoundingBox(world, actor->m_rooms, CActorBase::kMaxRooms);
}

// Collects the distinct rooms below the node into the actor's list. Where the actor crosses a
// plane, the back is handled by recursion and the front by the loop.
void CPortalSet::findActorRoomsRecursive(CActorBase* actor, int index) const {
  while (index >= 0) {
    const SBspNode& node = m_aoBspNodes[index];
    if (node.nRoom >= 0) {
      const int room = node.nRoom;
      for (int i = 0; i < actor->m_roomCount; ++i)
        if (actor->m_rooms[i] == room) return;
      if (actor->m_roomCount < CActorBase::kMaxRooms) {
        actor->m_rooms[actor->m_roomCount++] = room;
        return;
      }
      // Keep the rooms nearest to the simulation's point of interest.
      const float distance = m_aoRooms[room].m_fSimulationDistance;
      int farthest = -1;
      // Picks the farthest listed room that is farther than the new one. With listed distances 10,
      // 40 and 25 and a new room at 20, the one at 40 is replaced; a new room at 50 would be
      // dropped.
      for (int i = 0; i < CActorBase::kMaxRooms; ++i) {
        const float listed = m_aoRooms[actor->m_rooms[i]].m_fSimulationDistance;
        if (listed > distance && (farthest < 0 || listed > m_aoRooms[actor->m_rooms[farthest]].m_fSimulationDistance))
          farthest = i;
      }
      if (farthest >= 0) actor->m_rooms[farthest] = room;
      return;
    }
    if (node.isLeaf()) return;
    const int side = classifyActorOnPlane(actor, node);
    if (side == 0) findActorRoomsRecursive(actor, node.nBack);
    index = side < 0 ? node.nBack : node.nFront;
  }
}

// May also be called for an actor that is not filed: the count is then left alone and only the
// actor's own fields are reset.
void CPortalSet::removeActorFromBsp(CActorBase* actor) {
  if (!actor) return;
  // The index may come from an earlier, larger partition, so it is checked against the present
  // node count.
  SBspNode* node = actor->m_bspNode >= 0 && actor->m_bspNode < m_nBspNodeCount ? &m_aoBspNodes[actor->m_bspNode] : nullptr;
  const int entry = node ? findActorEntry(*node, actor) : -1;
  if (entry >= 0) {
    removeEntryAt(node->actors, entry, &CActorBase::m_bspEntry);
    const int collider = findColliderEntry(*node, actor);
    if (collider >= 0) removeEntryAt(node->colliders, collider, &CActorBase::m_bspCollider);
    --m_nActorsInNodesCount;
  }
  actor->m_bspNode = -1;
  actor->m_room = -1;
  actor->m_roomCount = 0;
}

// Actors near a point ----------------------------------------------------------------------------

struct CPortalSet::SVicinityClassFilter {
  const char* szExpression;  // null: match by hash
  int nHash;
  bool matches(CActorBase* actor) const {
    return szExpression ? actor->isOfType(szExpression) : actor->isOfTypeHash(nHash);
  }
};

int CPortalSet::findActorsInVicinity(const CVector& centre, float radius, CActorBase** out, int maxActors,
                                     uint32_t flagMask, bool (*filter)(CActorBase*)) const {
  return findActorsWalk(centre, radius, out, maxActors, flagMask, filter, nullptr);
}

int CPortalSet::findActorsInVicinity(const CVector& centre, float radius, CActorBase** out, int maxActors,
                                     const char* classText, uint32_t flagMask) const {
  if (!classText) return findActorsWalk(centre, radius, out, maxActors, flagMask, nullptr, nullptr);
  SVicinityClassFilter classFilter = {nullptr, 0};
  // Any of these characters marks the text as an expression, which is evaluated for each actor. A
  // plain name is hashed once here, and the walk then compares by hash.
  if (std::strpbrk(classText, "(|&!* ") != nullptr)
    classFilter.szExpression = classText;
  else
    classFilter.nHash = CEntityClassTypeRegistry::computeHash(classText);
  return findActorsWalk(centre, radius, out, maxActors, flagMask, nullptr, &classFilter);
}

int CPortalSet::findActorsWalk(const CVector& centre, float radius, CActorBase** out, int maxActors,
                               uint32_t flagMask, bool (*filter)(CActorBase*),
                               const SVicinityClassFilter* classFilter) const {
  int count = 0;
  if (maxActors <= 0) return 0;
  findActorsRecursive(m_nBspRoot, centre, radius, out, maxActors, flagMask, filter, classFilter, &count);
  return count;
}

void CPortalSet::findActorsRecursive(int index, const CVector& centre, float radius, CActorBase** out, int maxActors,
                                     uint32_t flagMask, bool (*filter)(CActorBase*),
                                     const SVicinityClassFilter* classFilter, int* count) const {
  // Actors are filed in inner nodes too, so each visited node's own list is tested before its
  // children. The shared count ends the walk at all depths once the output is full.
  while (index >= 0 && index < m_nBspNodeCount && *count < maxActors) {
    const SBspNode& node = m_aoBspNodes[index];
    for (int i = 0; i < node.actors.n(); ++i) {
      const SActorPosRad& entry = node.actors[i];
      const CVector d = entry.vCenter - centre;
      const float r = entry.fRadius;
      // Compares squared distances with the square of both radii added, which avoids a root. With
      // radii 1 and 2 the limit is 9, so spheres that just touch at distance 3 do not count.
      if (!(d * d < r * r + 2.0f * r * radius + radius * radius)) continue;
      // A mask with all bits set turns the test off, so even an actor without flags passes. With
      // any other mask, one shared bit is enough.
      if (flagMask != 0xFFFFFFFFu && !(entry.poActor->getActorFlags() & flagMask)) continue;
      if (filter && !filter(entry.poActor)) continue;
      if (classFilter && !classFilter->matches(entry.poActor)) continue;
      out[(*count)++] = entry.poActor;
      if (*count >= maxActors) return;
    }
    if (node.isLeaf()) return;
    // An actor filed below one side lies wholly on that side, so the search radius alone decides
    // which children matter. With radius 5, a distance of 8 visits only the front, -8 only the
    // back, and 3 visits both.
    const float s = node.side(centre);
    if (s <= radius) {
      if (s >= -radius)
        findActorsRecursive(node.nBack, centre, radius, out, maxActors, flagMask, filter, classFilter, count);
      else {
        index = node.nBack;
        continue;
      }
    }
    if (s < -radius) return;
    index = node.nFront;
  }
}

// The search reaches 50 units beyond the change, while the actors are told the radius that was
// passed in.
void CPortalSet::notifyActorsGeometryChanged(const CVector& centre, float radius) {
  notifyActorsRecursive(m_nBspRoot, centre, radius, radius + 50.0f);
}

void CPortalSet::notifyActorsRecursive(int index, const CVector& centre, float radius, float searchRadius) {
  while (index >= 0 && index < m_nBspNodeCount) {
    const SBspNode& node = m_aoBspNodes[index];
    for (int i = 0; i < node.actors.n(); ++i) {
      const SActorPosRad& entry = node.actors[i];
      if ((entry.vCenter - centre).length() < searchRadius - entry.fRadius)
        entry.poActor->notifySetGeometryChanged(centre, radius);
    }
    if (node.isLeaf()) return;
    const float s = node.side(centre);
    // Here the front is handled by recursion and the back by the loop. A side is skipped when the
    // search sphere does not reach across the plane.
    if (s > -searchRadius) {
      if (s < searchRadius) notifyActorsRecursive(node.nFront, centre, radius, searchRadius);
      else {
        index = node.nFront;
        continue;
      }
    }
    if (!(s < searchRadius)) return;
    index = node.nBack;
  }
}

// Culling against the visible rooms --------------------------------------------------------------

bool CPortalSet::cullOrientedBoxWithPortalVisibility(const CVector& position, const CMatrix& orientation,
                                                    const CVector& halfExtents, float radius,
                                                    const CPortalVisibility& visibility) const {
  const float* view = visibility.m_afClipRegion;  // minimum x, minimum y, maximum x, maximum y
  // Starts inside out, with the minimum at the view's maximum and the reverse, so that the corners
  // can only widen it.
  float rectangle[4] = {view[2], view[3], view[0], view[1]};
  int all = -1, any = 0;
  const CBoundingBox3D box(-halfExtents, halfExtents);
  for (int i = 0; i < 8; ++i) {
    const CVector corner = position + orientation.xformB2I(box.corner(i));
    float screen[2];
    const int code = visibility.worldToScreen(screen, &corner.x);
    // Keeps the bits shared by all corners, while the other variable gathers those set by at least
    // one. A negative code makes the gathered value negative too.
    all &= code;
    any |= code;
    // A corner with a negative code does not contribute its screen position to the rectangle.
    if (code < 0) continue;
    if (screen[0] < rectangle[0]) rectangle[0] = screen[0];
    if (screen[1] < rectangle[1]) rectangle[1] = screen[1];
    if (screen[0] > rectangle[2]) rectangle[2] = screen[0];
    if (screen[1] > rectangle[3]) rectangle[3] = screen[1];
  }
  // All corners are out on the same side, so the box cannot be seen; true means culled.
  if (all != 0) return true;
  // With a negative code among the corners the rectangle is incomplete, and without a partition
  // there are no rooms to compare with. In both cases the box counts as visible.
  if (any < 0 || !m_bBspLoaded) return false;
  // Where a corner lies outside the view, that edge of the rectangle is set to the view's edge.
  // With a view from 0 to 640 and a corner at 700, the right edge becomes 640.
  if (any & kVisOutRight) rectangle[2] = view[2];
  if (any & kVisOutLeft) rectangle[0] = view[0];
  if (any & kVisOutAbove) rectangle[1] = view[1];
  if (any & kVisOutBelow) rectangle[3] = view[3];
  return cullBoxRecursive(m_nBspRoot, position, orientation, box, radius, rectangle, visibility);
}

bool CPortalSet::cullBoxRecursive(int index, const CVector& position, const CMatrix& orientation,
                                  const CBoundingBox3D& box, float radius, const float* rectangle,
                                  const CPortalVisibility& visibility) const {
  while (index >= 0) {
    const SBspNode& node = m_aoBspNodes[index];
    if (node.nRoom >= 0) {
      // The visibility data has no slot for such a room, so it counts as not visible.
      if (node.nRoom >= CPortalVisibility::kMaxRooms) return true;
      const float* room = visibility.m_aoRoomInfo[node.nRoom].m_afVisibleRegion;
      // Regions that merely share an edge do not overlap, so the box is culled there.
      return rectangle[0] >= room[2] || rectangle[1] >= room[3] || rectangle[2] <= room[0] ||
             rectangle[3] <= room[1];
    }
    const float s = node.side(position);
    int side;
    // The radius must enclose the box around its position, since the box is tested only when this
    // sphere crosses the plane.
    if (s > radius)
      side = 1;
    else if (s < -radius)
      side = -1;
    else
      side = box.classifyPlane(orientation.xformI2B(node.vNormal), -s);
    if (side == 0) {
      // A crossing box is culled only if both sides cull it, so one visible room settles the
      // answer.
      if (!cullBoxRecursive(node.nFront, position, orientation, box, radius, rectangle, visibility)) return false;
      index = node.nBack;
    } else {
      index = side > 0 ? node.nFront : node.nBack;
    }
  }
  return true;  // an empty subtree shows nothing
}
