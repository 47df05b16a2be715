#include "world/PortalSet.h"

#include "core/Fatal.h"
#include "core/String.h"
#include "entity/ActorBase.h"
#include "render/DisplayList.h"
#include "render/Water.h"

#include <cstdio>
#include <cstring>
#include <new>

CPortalSet gPortalSet;

CPortalSet::CPortalSet()
    : m_nLargeAllOutdoorSetFlag(0), m_nVisibilityRoom(-1), m_nVisibleRoomCount(0), m_nTreeActorCount(0),
      m_nRoomCount(0), m_aoRooms(nullptr), m_nDoorwayCount(0), m_aoDoorways(nullptr), m_nLightCount(0),
      m_aoLights(nullptr), m_nProbeCount(0), m_aoProbes(nullptr) {}

CPortalSet::~CPortalSet() { unloadRooms(); }

bool CPortalSet::getWaterEnable() const { return m_oWater.bHasWater && gWater && gWater->m_bEnabled; }

int CPortalSet::findTreeActor(const CActorBase* actor) const {
  for (int i = 0; i < m_nTreeActorCount; ++i)
    if (m_apoTreeActors[i] == actor) return i;
  return -1;
}

void CPortalSet::putActorIntoBsp(CActorBase* base) {
  if (!base) return;
  // An actor's node is set exactly while it is in the tree, so a re-insertion (every move
  // of a placed actor) needs no search.
  if (base->m_bspNode < 0) {
    if (m_nTreeActorCount >= kMaxTreeActors) GTFO("CPortalSet::putActorIntoBsp - too many actors in the tree");
    m_apoTreeActors[m_nTreeActorCount++] = base;
  }
  // Without rooms every actor lives in the root and touches no room.
  base->m_bspNode = 0;
  base->m_room = findRoomForPoint(base->getBoundsCenter());
  base->m_roomCount = 0;
}

void CPortalSet::removeActorFromBsp(CActorBase* actor) {
  if (!actor || actor->m_bspNode < 0) return;
  int index = findTreeActor(actor);
  if (index >= 0) {
    m_apoTreeActors[index] = m_apoTreeActors[--m_nTreeActorCount];
    m_apoTreeActors[m_nTreeActorCount] = nullptr;
  }
  actor->m_bspNode = -1;
  actor->m_room = -1;
  actor->m_roomCount = 0;
}

int CPortalSet::findRoomForPoint(const CVector& point) const {
  for (int i = 0; i < m_nRoomCount; ++i)
    if (m_aoRooms[i].m_oBoundingBox.codePoint(point) == 0) return i;  // inside or on the box
  return -1;
}

bool CPortalSet::isActorInBsp(const CActorBase* actor) const { return findTreeActor(actor) >= 0; }

// Rooms and doorways ---------------------------------------------------------------------------

bool CPortalSet::setupRooms(int roomCount, int doorwayCount, String& error) {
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
  m_aoRooms = roomCount > 0 ? new (std::nothrow) CRoom[roomCount] : nullptr;
  m_aoDoorways = doorwayCount > 0 ? new (std::nothrow) SDoorway[doorwayCount] : nullptr;
  if ((roomCount > 0 && m_aoRooms == nullptr) || (doorwayCount > 0 && m_aoDoorways == nullptr)) {
    unloadRooms();
    error = "Out of memory for the set's rooms";
    return false;
  }
  m_nRoomCount = roomCount;
  m_nDoorwayCount = doorwayCount;
  return true;
}

void CPortalSet::unloadRooms() {
  delete[] m_aoRooms;
  delete[] m_aoDoorways;
  delete[] m_aoLights;
  delete[] m_aoProbes;
  m_aoRooms = nullptr;
  m_aoDoorways = nullptr;
  m_aoLights = nullptr;
  m_aoProbes = nullptr;
  m_nRoomCount = m_nDoorwayCount = m_nLightCount = m_nProbeCount = 0;
  m_nVisibilityRoom = -1;
  m_nVisibleRoomCount = 0;
}

namespace {

void addSceneLink(SVisibilityNode& node, uint32_t link, const char* kind, int index) {
  if (node.hasLink(link)) return;
  if (!node.addLink(link)) {
    REDTEXT("Visibility", "CPortalSet::computeSceneGraph - %s %d has more than %d links", kind, index,
            SVisibilityNode::kMaxLinks);
  }
}

bool roomBoxesTouch(const CBoundingBox3D& a, const CBoundingBox3D& b) {
  return a.min.x <= b.max.x && b.min.x <= a.max.x && a.min.y <= b.max.y && b.min.y <= a.max.y &&
         a.min.z <= b.max.z && b.min.z <= a.max.z;
}

}  // namespace

void CPortalSet::computeSceneGraph() {
  for (int r = 0; r < m_nRoomCount; ++r) m_aoRooms[r].m_nLinkCount = 0;
  for (int d = 0; d < m_nDoorwayCount; ++d) {
    SDoorway& doorway = m_aoDoorways[d];
    doorway.m_nLinkCount = 0;
    for (int side = 0; side < 2; ++side) {
      CRoom* room = getRoom(doorway.m_anRooms[side]);
      if (room == nullptr) continue;
      addSceneLink(doorway, roomLink(doorway.m_anRooms[side]), "doorway", d);
      addSceneLink(*room, doorwayLink(d), "room", doorway.m_anRooms[side]);
    }
  }
  linkRoomsDirectly();
}

void CPortalSet::linkRoomsDirectly() {
  for (int a = 0; a < m_nRoomCount; ++a) {
    if (!m_aoRooms[a].m_bDirectLink) continue;
    for (int b = a + 1; b < m_nRoomCount; ++b) {
      if (!m_aoRooms[b].m_bDirectLink) continue;
      if (!roomBoxesTouch(m_aoRooms[a].m_oBoundingBox, m_aoRooms[b].m_oBoundingBox)) continue;
      addSceneLink(m_aoRooms[a], roomLink(b), "room", a);
      addSceneLink(m_aoRooms[b], roomLink(a), "room", b);
    }
  }
}

void CPortalSet::notifyDoorwayOfBlockingState(int doorway, bool closed) {
  SDoorway* d = getDoorway(doorway);
  if (d == nullptr) return;
  if (closed && d->m_nClosedBlockers < d->m_nBlockerTotal) ++d->m_nClosedBlockers;
  if (!closed && d->m_nClosedBlockers > 0) --d->m_nClosedBlockers;
}

// Lights, probes and the moon ---------------------------------------------------------------

bool CPortalSet::setupLighting(int lightCount, int probeCount, String& error) {
  delete[] m_aoLights;
  delete[] m_aoProbes;
  m_aoLights = nullptr;
  m_aoProbes = nullptr;
  m_nLightCount = m_nProbeCount = 0;
  if (lightCount < 0 || probeCount < 0) {
    error = "The set's light or probe count is negative";
    return false;
  }
  m_aoLights = lightCount > 0 ? new (std::nothrow) CBasicLightInfo[lightCount] : nullptr;
  m_aoProbes = probeCount > 0 ? new (std::nothrow) CLightingProbe[probeCount] : nullptr;
  if ((lightCount > 0 && m_aoLights == nullptr) || (probeCount > 0 && m_aoProbes == nullptr)) {
    delete[] m_aoLights;
    delete[] m_aoProbes;
    m_aoLights = nullptr;
    m_aoProbes = nullptr;
    error = "Out of memory for the set's lights";
    return false;
  }
  for (int i = 0; i < lightCount; ++i) m_aoLights[i].setDefaults();
  for (int i = 0; i < probeCount; ++i) std::memset(static_cast<void*>(&m_aoProbes[i]), 0, sizeof m_aoProbes[i]);
  m_nLightCount = lightCount;
  m_nProbeCount = probeCount;
  return true;
}
