// The level's geometry set: its rooms and doorways, the lights and lighting probes of the
// rooms, the moon, and the binary space partition that finds the room of a point and holds
// the actors, which world queries walk.
//
// The set file's reader allocates the tables (setupRooms, setupLighting), reads each
// record with its own reader (CRoom::loadBinaryBasic, SDoorway::loadBinary,
// CPortalLight::loadBinary, CLightingProbe::loadBinary, loadBspBinary), checks every index
// across the tables (checkLoadedIndices) and then derives the run-time data
// (finishedLoading). Sets built in memory fill the same tables.
#pragma once

#include "core/math/BoundingBox3D.h"
#include "core/math/Vector.h"
#include "render/BasicLightInfo.h"
#include "world/BspNode.h"
#include "world/LightingProbe.h"
#include "world/PortalLight.h"
#include "world/Room.h"

class CActor;
class CActorBase;
class CCollisionInfo;
class CDisplayList;
class CInStream;
class CPortalVisibility;
class String;

class CPortalSet {
 public:
  static constexpr int kMaxQueuedEnablePart = 128;
  // The set box of a set without rooms: 32767 quarter feet each way.
  static constexpr float kEmptySetExtent = 8191.75f;

  CPortalSet();
  ~CPortalSet();
  CPortalSet(const CPortalSet&) = delete;
  CPortalSet& operator=(const CPortalSet&) = delete;

  // ---- The partition and the actors in it (PortalSetBsp.cpp) ----
  // Actors of every kind live in the tree, world actors (which derive from the engine's
  // actor base) as well as the game's. A set without a partition keeps them in one leaf
  // of no room.
  // Drops every actor entry (the actors' own records stay) and the partition.
  void resetBsp();
  // The partition block: node count, root, 48-byte nodes, after the rooms. False with the
  // reason, leaving the set without a partition, when the block ends early, the count is
  // negative or more than the rest of the stream holds, the root is not a node, a node
  // names a room the set does not have or a child that is not a node, or the nodes do not
  // form a tree below the root.
  bool loadBspBinary(CInStream& stream, String& error);
  bool hasBsp() const { return m_bBspLoaded; }
  int getBspNodeCount() const { return m_bBspLoaded ? m_nBspNodeCount : 0; }
  int getBspRoot() const { return m_bBspLoaded ? m_nBspRoot : -1; }
  const SBspNode* getBspNode(int node) const {
    return node >= 0 && node < m_nBspNodeCount ? &m_aoBspNodes[node] : nullptr;
  }
  // Files (or refreshes) the actor in the first node whose plane it crosses, or the leaf
  // it reaches; sets its node, its room and up to 8 rooms its bounds touch.
  void putActorIntoBsp(CActorBase* actor);
  // Takes the actor out of its node and clears its node and rooms; nothing for an actor
  // that is not in it. Afterwards the tree holds no link to it.
  void removeActorFromBsp(CActorBase* actor);
  // Up to maxRooms distinct rooms whose leaves the box touches, front subtrees first.
  int findRoomsForBoundingBox(const CBoundingBox3D& box, int* rooms, int maxRooms) const;
  // The actors whose filed sphere overlaps the sphere (centre, radius), whose flags share a
  // bit with flagMask (any with 0xFFFFFFFF) and that pass the filter (when there is one);
  // at most maxActors, each once.
  int findActorsInVicinity(const CVector& centre, float radius, CActorBase** out, int maxActors, uint32_t flagMask,
                           bool (*filter)(CActorBase*)) const;
  // The same for actors of a class, or of a class expression (with any of "(|&!*" or a
  // space); a null class takes every class.
  int findActorsInVicinity(const CVector& centre, float radius, CActorBase** out, int maxActors, const char* classText,
                           uint32_t flagMask) const;
  // Tells every actor whose filed sphere lies wholly within radius + 50 of the centre.
  void notifyActorsGeometryChanged(const CVector& centre, float radius);
  // True when the box (a position, an orientation, half extents, a bounding radius)
  // cannot be seen through the rooms the visibility shows: off one side of the screen, or
  // on screen only where every room of the partition it reaches shows nothing. False
  // without a partition or when a corner cannot be projected.
  bool cullOrientedBoxWithPortalVisibility(const CVector& position, const CMatrix& orientation,
                                           const CVector& halfExtents, float radius,
                                           const CPortalVisibility& visibility) const;
  int getActorsInNodesCount() const { return m_nActorsInNodesCount; }
  // ---- World collision queries (PortalSetCollision.cpp) ----
  // Runs the query against the rooms (unless it asks for actors only) and against the
  // actors (unless its ignore count is negative, or they are ignored); true on
  // a hit. With anyHit it ends at the first hit. Counts the partition nodes it visits in
  // the query's counter.
  bool collisionDetection(CCollisionInfo& info);
  // The room containing the point, or -1: the partition's leaf, a point on a plane going
  // to the front. A set built in memory without a partition takes the first room (by
  // index) whose bounding box holds the point.
  int findRoomForPoint(const CVector& point) const;
  // The room-part flags the query's triangle tests ignore: its own override when it is not
  // -1, else the entry of ignoreRoomPartFlagsForPurposeTable for its purpose (0 for a
  // purpose outside the table).
  static int roomPartFlagsToIgnore(const CCollisionInfo& info);

  bool isActorInBsp(const CActorBase* actor) const;
  int getBspActorCount() const { return m_nActorsInNodesCount; }

  // Rooms and doorways ---------------------------------------------------------------------
  static constexpr int kMaxRooms = 512;
  static constexpr int kMaxDoorways = 1000;

  // Replaces the rooms and doorways by that many empty ones. Refuses (false with the
  // reason, the set left without rooms) more than 512 rooms, more than 1000 doorways or
  // a negative count.
  bool setupRooms(int roomCount, int doorwayCount, String& error);
  // No rooms, doorways, lights or probes, nor a loaded partition (which names rooms).
  void unloadRooms();
  int getRoomCount() const { return m_nRoomCount; }
  int getDoorwayCount() const { return m_nDoorwayCount; }
  // Null for an index out of range.
  CRoom* getRoom(int room) const { return room >= 0 && room < m_nRoomCount ? &m_aoRooms[room] : nullptr; }
  SDoorway* getDoorway(int doorway) const {
    return doorway >= 0 && doorway < m_nDoorwayCount ? &m_aoDoorways[doorway] : nullptr;
  }
  // Links the nodes: each doorway to its two rooms, each room to its doorways, and each
  // outdoor room to the adjacent rooms that are outdoor too. A link that does not fit its
  // node is left out with a warning.
  void computeSceneGraph();
  // One of the doorway's blockers closed (or opened); the closed count stays within
  // 0 and the blocker total.
  void notifyDoorwayOfBlockingState(int doorway, bool closed);
  // False when a is no room; else whether b is in a's adjacent list.
  bool areRoomsAdjacent(int a, int b) const;
  // Every index the loaded tables hold, checked against the tables: the rooms' probes,
  // lights, adjacent rooms, potentially visible rooms and doorways, and brush instances;
  // the doorways' rooms; the partition's rooms and children, which must form a tree. False
  // with the first fault found.
  bool checkLoadedIndices(int brushInstanceCount, String& error) const;
  // After a load: the rooms' doorway lists, the scene graph, the rooms' corners and the
  // set box (the cube of +-8191.75 without rooms), then every part enabled. False with the
  // reason when a room joins more than 24 doorways.
  bool finishedLoading(String& error);
  const CBoundingBox3D& getBoundingBox() const { return m_oBoundingBox; }

  // Switching room parts by name, applied at one point of the frame. A full queue is
  // fatal.
  void queueEnableRoomPart(CRoom* room, uint32_t nameHash, bool enable);
  int getQueuedEnablePartCount() const { return m_nQueuedEnablePartCount; }
  void processQueuedEnableRoomParts();

  // Lights and probes ----------------------------------------------------------------------
  // Replaces the set's lights (with defaults) and probes. False with the reason for a
  // negative count or when memory is out.
  bool setupLighting(int lightCount, int probeCount, String& error);
  int getLightCount() const { return m_nLightCount; }
  int getProbeCount() const { return m_nProbeCount; }
  CPortalLight* getLight(int light) const {
    return light >= 0 && light < m_nLightCount ? &m_aoLights[light] : nullptr;
  }
  CLightingProbe* getProbe(int probe) const {
    return probe >= 0 && probe < m_nProbeCount ? &m_aoProbes[probe] : nullptr;
  }
  void setAmbient(bool outdoor, float red, float green, float blue);
  // The outdoor ambient for an outdoor room, the indoor one otherwise (also for an index
  // that is no room).
  void getAmbientForRoom(int room, float* red, float* green, float* blue) const;
  bool isOutdoorRoom(int room) const {
    const CRoom* r = getRoom(room);
    return r != nullptr && r->m_bOutdoor;
  }

  // The moon ---------------------------------------------------------------------------------
  // Normalised; a zero vector stays zero.
  void setMoonDir(const CVector& direction);
  const CVector& getMoonDir() const { return m_vMoonDir; }
  void setMoonColor(int red, int green, int blue);
  void setMoonLightsActors(bool lights) { m_bMoonLightsActors = lights; }
  bool getMoonLightsActors() const { return m_bMoonLightsActors; }
  // Fills the display list's moon light, named "moon": directional along the moon
  // direction in the moon colour, lighting the set and (when the set says so) the actors,
  // casting actor shadows; the list's global-light switch follows enable.
  void getMoon(CDisplayList& list, bool enable) const;

  // The water ---------------------------------------------------------------------------------
  // The set's water values, as its file gives them.
  struct SWaterSettings {
    bool bHasWater = false;
    float fHeight = 0.0f;
    int anColor[3] = {0, 0, 0};  // 0 to 255
    float fOpacity = 1.0f;
    CVector vLightVector = CVector(0.0f, -1.0f, 0.0f);  // lights the water
    char szMaterialName[64] = "";
  };
  SWaterSettings m_oWater;
  float m_fBoundsMinY = 0.0f;  // the lowest y of the set's bounding box
  // True when the set has water and the water object is enabled.
  bool getWaterEnable() const;

  // Visibility ---------------------------------------------------------------------------------
  // Set-wide outdoor visibility: nothing to do in this system; the portal globals keep
  // what they hold.
  void computeAllOutdoorVis(const CVector& position, const CPortalVisibility* visibility) {}

  // A level too large and open for portals: its visibility is the portal globals' list.
  int m_nLargeAllOutdoorSetFlag;
  // The portal globals: the last visibility computed for the main view.
  int m_nVisibilityRoom;
  int m_nVisibleRoomCount;
  int m_anVisibleRooms[kMaxRooms];

 private:
  struct SQueuedEnablePart {
    CRoom* poRoom;
    uint32_t nNameHash;
    bool bEnable;
  };
  struct SVicinityClassFilter;

  void linkOutdoorRooms();
  void setupUnpartitioned();
  int findActorEntry(const SBspNode& node, const CActorBase* actor) const;
  int classifyActorOnPlane(const CActorBase* actor, const SBspNode& node) const;
  void findActorRoomsRecursive(CActorBase* actor, int node) const;
  void findRoomsForBoxRecursive(const CBoundingBox3D& box, int node, int* rooms, int* count, int maxRooms) const;
  int findActorsWalk(const CVector& centre, float radius, CActorBase** out, int maxActors, uint32_t flagMask,
                     bool (*filter)(CActorBase*), const SVicinityClassFilter* classFilter) const;
  void findActorsRecursive(int node, const CVector& centre, float radius, CActorBase** out, int maxActors,
                           uint32_t flagMask, bool (*filter)(CActorBase*), const SVicinityClassFilter* classFilter,
                           int* count) const;
  void notifyActorsRecursive(int node, const CVector& centre, float radius, float searchRadius);
  bool cullBoxRecursive(int node, const CVector& position, const CMatrix& orientation, const CBoundingBox3D& box,
                        float radius, const float* rectangle, const CPortalVisibility& visibility) const;
  bool checkBspIndices(String& error) const;

  SBspNode* m_aoBspNodes;
  int m_nBspNodeCount;
  int m_nBspRoot;
  bool m_bBspLoaded;
  int m_nActorsInNodesCount;
  CBoundingBox3D m_oBoundingBox;
  int m_nQueuedEnablePartCount;
  SQueuedEnablePart m_aoQueuedEnableParts[kMaxQueuedEnablePart];

  int m_nRoomCount;
  CRoom* m_aoRooms;
  int m_nDoorwayCount;
  SDoorway* m_aoDoorways;
  int m_nLightCount;
  CPortalLight* m_aoLights;
  int m_nProbeCount;
  CLightingProbe* m_aoProbes;
  float m_afIndoorAmbient[3];
  float m_afOutdoorAmbient[3];
  CVector m_vMoonDir;
  int m_anMoonColor[3];
  bool m_bMoonLightsActors;
};

extern CPortalSet gPortalSet;

// Room-part flags the world query ignores, indexed by the query's purpose.
const int kQueryPurposeCount = 16;
extern const int ignoreRoomPartFlagsForPurposeTable[kQueryPurposeCount];
