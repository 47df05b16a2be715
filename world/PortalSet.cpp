/*
 * Owns a level's rooms, doorways, lights and probes, and joins rooms and doorways into the graph
 * that visibility uses. setupRooms has to come before setupLighting, because it unloads the whole
 * set, lights included. Once the tables are filled, checkLoadedIndices compares the numbers they
 * hold with the table sizes, and finishedLoading then builds the doorway lists, the links and the
 * bounding box from them. During play, part switches are collected in a queue and applied together
 * by processQueuedEnableRoomParts.
 */
#include "world/PortalSet.h"

#include "core/Fatal.h"
#include "core/String.h"
#include "entity/ActorBase.h"
#include "render/DisplayList.h"
#include "render/SkyBox.h"
#include "render/Water.h"

#include <cstdio>
#include <cstring>
#include <new>

CPortalSet gPortalSet;

CPortalSet::CPortalSet()
    : m_nLargeAllOutdoorSetFlag(0), m_nVisibilityRoom(-1), m_nVisibleRoomCount(0), m_aoBspNodes(nullptr),
      m_nBspNodeCount(0), m_nBspRoot(-1), m_bBspLoaded(false), m_nActorsInNodesCount(0),
      m_nQueuedEnablePartCount(0), m_nRoomCount(0), m_aoRooms(nullptr), m_nDoorwayCount(0), m_aoDoorways(nullptr),
      m_nLightCount(0), m_aoLights(nullptr), m_nProbeCount(0), m_aoProbes(nullptr) {
  m_oBoundingBox.setToEmpty();
  resetBsp();
}

CPortalSet::~CPortalSet() {
  unloadRooms();
  allocBreakerMemory(0);
  // unloadRooms touches the partition only when one was loaded, so the node array is freed here in
  // either case.
  delete[] m_aoBspNodes;
}

void CPortalSet::init() {
  // The sky box is a shared global; another CPortalSet must not set it up again.
  if (this == &gPortalSet && gSkyBox) gSkyBox->init();
}

// Needs both water in this set and the global water object, present and switched on.
bool CPortalSet::getWaterEnable() const { return m_oWater.bHasWater && gWater && gWater->m_bEnabled; }

// Rooms and doorways ---------------------------------------------------------------------------

bool CPortalSet::setupRooms(int roomCount, int doorwayCount, String& error) {
  // The old set goes before the counts are checked, so a refused call leaves an empty set, not the
  // previous one.
  unloadRooms();
  char text[128];
  if (roomCount < 0 || roomCount > kMaxRooms) {
    std::snprintf(text, sizeof text, "The set has %d rooms; at most %d are allowed", roomCount, kMaxRooms);
    error = text;
    return false;
  }
  if (doorwayCount < 0 || doorwayCount > kMaxDoorways) {
    std::snprintf(text, sizeof text, "The set has %d doorways; at most %d are allowed", doorwayCount, kMaxDoorways);
    error = text;
    return false;
  }
  // A count of zero leaves the pointer null, which is why the failure test below looks at the
  // counts too.
  m_aoRooms = roomCount > 0 ? new (std::nothrow) CRoom[roomCount] : nullptr;
  m_aoDoorways = doorwayCount > 0 ? new (std::nothrow) SDoorway[doorwayCount] : nullptr;
  if ((roomCount > 0 && m_aoRooms == nullptr) || (doorwayCount > 0 && m_aoDoorways == nullptr)) {
    unloadRooms();
    error = "Out of memory for the set's rooms";
    return false;
  }
  for (int r = 0; r < roomCount; ++r) m_aoRooms[r].m_poOwner = this;
  // Set only once both arrays exist, so a loop over the counts cannot meet a missing array.
  m_nRoomCount = roomCount;
  m_nDoorwayCount = doorwayCount;
  return true;
}

void CPortalSet::unloadRooms() {
  // Runs while the room table still exists; the arrays are deleted further down.
  releaseStreamedRooms();
  // Flying chunks carry breaker pieces and write the boxes of room parts.
  resetChunks();
  delete[] m_aoRooms;
  delete[] m_aoDoorways;
  delete[] m_aoLights;
  delete[] m_aoProbes;
  // Nulled so that unloading again, as the destructor does after an earlier unload, deletes
  // nothing twice.
  m_aoRooms = nullptr;
  m_aoDoorways = nullptr;
  m_aoLights = nullptr;
  m_aoProbes = nullptr;
  m_nRoomCount = m_nDoorwayCount = m_nLightCount = m_nProbeCount = 0;
  m_nVisibilityRoom = -1;
  m_nVisibleRoomCount = 0;
  // Queued switches hold pointers into the room array just deleted, so they must not be processed
  // any more.
  m_nQueuedEnablePartCount = 0;
  m_oBoundingBox.setToEmpty();
  // Breakers name rooms and their parts.
  allocBreakerMemory(0);
  // A loaded partition names rooms; it goes with them.
  if (m_bBspLoaded) resetBsp();
}

namespace {

void addSceneLink(SVisibilityNode& node, uint32_t link, const char* kind, int index) {
  // Keeps repeated links from using up places, for example when a doorway has the same room on
  // both sides.
  if (node.hasLink(link)) return;
  // A link too many is reported and left out; the rest of the graph is still built.
  if (!node.addLink(link)) {
    REDTEXT("Visibility", "CPortalSet::computeSceneGraph - %s %d has more than %d links", kind, index,
            SVisibilityNode::kMaxLinks);
  }
}

}  // namespace

void CPortalSet::computeSceneGraph() {
  // Clearing the counts first allows the graph to be computed again without piling up old links.
  for (int r = 0; r < m_nRoomCount; ++r) m_aoRooms[r].m_nLinkCount = 0;
  for (int d = 0; d < m_nDoorwayCount; ++d) {
    SDoorway& doorway = m_aoDoorways[d];
    doorway.m_nLinkCount = 0;
    for (int side = 0; side < 2; ++side) {
      CRoom* room = getRoom(doorway.m_anRooms[side]);
      if (room == nullptr) continue;
      // Links go both ways: if doorway 5 joins rooms 3 and 7, it links to both, and each of them
      // links back to doorway 5.
      addSceneLink(doorway, roomLink(doorway.m_anRooms[side]), "doorway", d);
      addSceneLink(*room, doorwayLink(d), "room", doorway.m_anRooms[side]);
    }
  }
  linkOutdoorRooms();
}

void CPortalSet::linkOutdoorRooms() {
  for (int a = 0; a < m_nRoomCount; ++a) {
    CRoom& room = m_aoRooms[a];
    if (!room.m_bOutdoor) continue;
    for (int i = 0; i < room.m_nAdjacentRoomCount; ++i) {
      const int b = room.m_anAdjacentRooms[i];
      // Adds the link from a to b only. The way back exists only if b's own list names a.
      if (isOutdoorRoom(b)) addSceneLink(room, roomLink(b), "room", a);
    }
  }
}

// Reads a's list alone, so swapping the arguments can change the answer.
bool CPortalSet::areRoomsAdjacent(int a, int b) const {
  const CRoom* room = getRoom(a);
  if (room == nullptr) return false;
  for (int i = 0; i < room->m_nAdjacentRoomCount; ++i)
    if (room->m_anAdjacentRooms[i] == b) return true;
  return false;
}

namespace {

// An index list of a room against a table size; prints the fault into the error.
bool checkRoomIndexList(const CRoom& room, const int* entries, int count, int tableSize, const char* what,
                        String& error) {
  for (int i = 0; i < count; ++i) {
    if (entries[i] < 0 || entries[i] >= tableSize) {
      error.printf("Room %s names %s %d; the set has %d", room.m_szName, what, entries[i], tableSize);
      return false;
    }
  }
  return true;
}

}  // namespace

bool CPortalSet::checkLoadedIndices(int brushInstanceCount, String& error) const {
  for (int r = 0; r < m_nRoomCount; ++r) {
    const CRoom& room = m_aoRooms[r];
    if (!checkRoomIndexList(room, room.m_anProbes, room.m_nProbeCount, m_nProbeCount, "probe", error) ||
        !checkRoomIndexList(room, room.m_anLights, room.m_nLightCount, m_nLightCount, "light", error) ||
        !checkRoomIndexList(room, room.m_anAdjacentRooms, room.m_nAdjacentRoomCount, m_nRoomCount, "adjacent room",
                            error))
      return false;
    for (int i = 0; i < room.m_nPvsCount; ++i) {
      const uint32_t link = room.m_anPvs[i];
      const int index = linkIndex(link);
      // The link itself says which kind it is, so the same number, say 12, is held against the
      // doorway count or the room count accordingly.
      const int tableSize = isDoorwayLink(link) ? m_nDoorwayCount : m_nRoomCount;
      if (index >= tableSize) {
        error.printf("Room %s sees %s %d; the set has %d", room.m_szName, isDoorwayLink(link) ? "doorway" : "room",
                     index, tableSize);
        return false;
      }
    }
    for (int p = 0; p < room.m_nRenderPartCount; ++p) {
      const CRenderPart& part = room.m_aoRenderParts[p];
      // The brush index is checked for brush instances only; other parts are passed over.
      if (part.isBrushInstance() && (part.m_nBrushIndex < 0 || part.m_nBrushIndex >= brushInstanceCount)) {
        error.printf("Room %s places brush %d; the set has %d", room.m_szName, part.m_nBrushIndex,
                     brushInstanceCount);
        return false;
      }
    }
  }
  for (int d = 0; d < m_nDoorwayCount; ++d) {
    for (int room : m_aoDoorways[d].m_anRooms) {
      // Both sides must name an existing room, so a doorway with an open side is refused.
      if (room < 0 || room >= m_nRoomCount) {
        error.printf("Doorway %d joins room %d; the set has %d", d, room, m_nRoomCount);
        return false;
      }
    }
  }
  return checkBspIndices(error);
}

bool CPortalSet::finishedLoading(String& error) {
  // addDoorway appends to the room's list, so a second run would otherwise add the doorways to the
  // old ones.
  for (int r = 0; r < m_nRoomCount; ++r) m_aoRooms[r].m_nDoorwayCount = 0;
  for (int d = 0; d < m_nDoorwayCount; ++d) {
    for (int room : m_aoDoorways[d].m_anRooms) {
      CRoom* r = getRoom(room);
      // A false result here means the room's list is full, and the whole load fails.
      if (r && !r->addDoorway(d)) {
        error.printf("Too many adjacent doorways in room %s", r->m_szName);
        return false;
      }
    }
  }
  computeSceneGraph();
  m_oBoundingBox.setToEmpty();
  for (int r = 0; r < m_nRoomCount; ++r) {
    CRoom& room = m_aoRooms[r];
    room.computeBoundingBox();
    const CBoundingBox3D& b = room.m_oBoundingBox;
    // A room without extent keeps an inverted box, with min above max. Adding its corners would
    // stretch the set's box to them.
    if (b.min.x <= b.max.x && b.min.y <= b.max.y && b.min.z <= b.max.z) {
      m_oBoundingBox.add(b.min);
      m_oBoundingBox.add(b.max);
    }
  }
  // Without rooms the box would stay empty; a wide one around the origin takes its place.
  if (m_nRoomCount == 0)
    m_oBoundingBox = CBoundingBox3D(CVector(-kEmptySetExtent, -kEmptySetExtent, -kEmptySetExtent),
                                    CVector(kEmptySetExtent, kEmptySetExtent, kEmptySetExtent));
  // When no room had a valid box, the set's box is still inverted and the earlier m_fBoundsMinY is
  // kept.
  if (m_oBoundingBox.min.y <= m_oBoundingBox.max.y) m_fBoundsMinY = m_oBoundingBox.min.y;
  m_nLargeAllOutdoorSetFlag = 0;
  for (int r = 0; r < m_nRoomCount; ++r) m_aoRooms[r].resetState();
  return true;
}

// Part switches -------------------------------------------------------------------------------

void CPortalSet::queueEnableRoomPart(CRoom* room, uint32_t nameHash, bool enable) {
  if (m_nQueuedEnablePartCount >= kMaxQueuedEnablePart) {
    // Scripts decide how many switches one frame queues: the excess is dropped, said once.
    static bool reported = false;
    if (!reported) REDTEXT("Set", "CPortalSet::queueEnableRoomPart - more than %d part switches in one frame; the rest are dropped", kMaxQueuedEnablePart);
    reported = true;
    return;
  }
  // Nothing is switched yet. The room pointer must stay valid until the queue is processed, and a
  // later entry for the same part wins because entries are applied in order.
  m_aoQueuedEnableParts[m_nQueuedEnablePartCount++] = {room, nameHash, enable};
}

namespace {

// Sets or clears the disabled bit; true when it changed.
bool switchRoomPartFlags(uint32_t& flags, bool enable) {
  const bool disabled = (flags & kRoomPartDisabled) != 0;
  // Already in the wanted state: the false return spares the caller a needless notice to the
  // actors.
  if (enable == !disabled) return false;
  flags = enable ? flags & ~kRoomPartDisabled : flags | kRoomPartDisabled;
  return true;
}

}  // namespace

void CPortalSet::processQueuedEnableRoomParts() {
  // The game base's hook for a room whose parts changed does nothing here, so no room
  // needs to remember what changed.
  for (int q = 0; q < m_nQueuedEnablePartCount; ++q) {
    const SQueuedEnablePart& entry = m_aoQueuedEnableParts[q];
    CRoom& room = *entry.poRoom;
    for (int i = 0; i < room.m_nRenderPartCount; ++i) {
      CRenderPart& part = room.m_aoRenderParts[i];
      // The name need not be unique: each switchable part of the room with this hash is switched.
      if ((part.m_nFlags & kRoomPartSwitchable) && part.m_nNameHash == entry.nNameHash)
        switchRoomPartFlags(part.m_nFlags, entry.bEnable);
    }
    for (int i = 0; i < room.m_nCollisionPartCount; ++i) {
      CCollisionPart& part = room.m_aoCollisionParts[i];
      // Collision parts go on to the notice below only when their state really changed.
      if (!(part.m_nFlags & kRoomPartSwitchable) || part.m_nNameHash != entry.nNameHash ||
          !switchRoomPartFlags(part.m_nFlags, entry.bEnable))
        continue;
      const CBoundingBox3D& box = part.m_oBoundingBox;
      const CVector diagonal = box.max - box.min;
      // The sphere around the part's box: sides of 6, 0 and 8 feet have a diagonal of 10 and so a
      // radius of 5.
      notifyActorsGeometryChanged((box.min + box.max) * 0.5f, 0.5f * diagonal.length());
    }
  }
  m_nQueuedEnablePartCount = 0;
}

void CPortalSet::notifyDoorwayOfBlockingState(int doorway, bool closed) {
  SDoorway* d = getDoorway(doorway);
  if (d == nullptr) return;
  // The count stays between 0 and m_nBlockerTotal, so repeated messages cannot push it out of
  // range: with two blockers, a third closing leaves it at 2.
  if (closed && d->m_nClosedBlockers < d->m_nBlockerTotal) ++d->m_nClosedBlockers;
  if (!closed && d->m_nClosedBlockers > 0) --d->m_nClosedBlockers;
}

// Lights, probes and the moon ---------------------------------------------------------------

bool CPortalSet::setupLighting(int lightCount, int probeCount, String& error) {
  // The old tables go first, even if the new counts are then refused.
  delete[] m_aoLights;
  delete[] m_aoProbes;
  m_aoLights = nullptr;
  m_aoProbes = nullptr;
  m_nLightCount = m_nProbeCount = 0;
  if (lightCount < 0 || probeCount < 0) {
    error = "The set's light or probe count is negative";
    return false;
  }
  m_aoLights = lightCount > 0 ? new (std::nothrow) CPortalLight[lightCount] : nullptr;
  m_aoProbes = probeCount > 0 ? new (std::nothrow) CLightingProbe[probeCount] : nullptr;
  if ((lightCount > 0 && m_aoLights == nullptr) || (probeCount > 0 && m_aoProbes == nullptr)) {
    // If either array is missing both are released, so the set never has lights without the probes
    // it asked for, or the reverse.
    delete[] m_aoLights;
    delete[] m_aoProbes;
    m_aoLights = nullptr;
    m_aoProbes = nullptr;
    error = "Out of memory for the set's lights";
    return false;
  }
  m_nLightCount = lightCount;
  m_nProbeCount = probeCount;
  return true;
}
