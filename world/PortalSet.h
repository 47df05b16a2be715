// The level's geometry set: its rooms and doorways, the lights and lighting probes of the
// rooms, the moon, and the spatial tree that holds the actors, which world queries walk.
//
// The spatial tree is still a tree of one node that knows which actors it holds, and the
// level query finds nothing to hit. Rooms and doorways are built in memory (the set file's
// reader fills them the same way): set their counts, fill them, then computeSceneGraph.
#pragma once

#include "core/math/BoundingBox3D.h"
#include "core/math/Matrix.h"
#include "core/math/Vector.h"
#include "render/BasicLightInfo.h"
#include "world/LightingProbe.h"
#include "world/Room.h"

class CActor;
class CActorBase;
class CMaterial;
class CMesh;
struct SDisplayListCallbackInfo;
class CCollisionInfo;
class CDisplayList;
class CPortalVisibility;
class String;

class CPortalSet {
 public:
  // Every entity slot may hold an actor.
  static const int kMaxTreeActors = 8000;

  CPortalSet();
  ~CPortalSet();
  CPortalSet(const CPortalSet&) = delete;
  CPortalSet& operator=(const CPortalSet&) = delete;

  // Actors of every kind live in the tree, world actors (which derive from the engine's
  // actor base) as well as the game's.
  // Inserts or re-inserts the actor by its world bounds; sets its tree node, its room and
  // the rooms it touches.
  void putActorIntoBsp(CActorBase* actor);
  // Takes the actor out of the tree and clears its node and rooms; nothing for an actor
  // that is not in it. Afterwards the tree holds no link to it.
  void removeActorFromBsp(CActorBase* actor);
  // ---- World collision queries (PortalSetCollision.cpp) ----
  // Runs the query against the rooms (unless it asks for actors only) and against the
  // actors (unless its ignore count is negative, or they are ignored); true on
  // a hit. With anyHit it ends at the first hit. Counts the partition nodes it visits in
  // the query's counter.
  bool collisionDetection(CCollisionInfo& info);
  // The room containing the point, or -1. Until the set has its partition tree, the
  // first room (by index) whose bounding box holds the point.
  int findRoomForPoint(const CVector& point) const;
  // The room-part flags the query's triangle tests ignore: its own override when it is not
  // -1, else the entry of ignoreRoomPartFlagsForPurposeTable for its purpose (0 for a
  // purpose outside the table).
  static int roomPartFlagsToIgnore(const CCollisionInfo& info);

  bool isActorInBsp(const CActorBase* actor) const;
  int getBspActorCount() const { return m_nTreeActorCount; }

  // Rooms and doorways ---------------------------------------------------------------------
  static constexpr int kMaxRooms = 512;
  static constexpr int kMaxDoorways = 1000;

  // Replaces the rooms and doorways by that many empty ones. Refuses (false with the
  // reason, the set left without rooms) more than 512 rooms, more than 1000 doorways or
  // a negative count.
  bool setupRooms(int roomCount, int doorwayCount, String& error);
  // No rooms, doorways, lights or probes.
  void unloadRooms();
  int getRoomCount() const { return m_nRoomCount; }
  int getDoorwayCount() const { return m_nDoorwayCount; }
  // Null for an index out of range.
  CRoom* getRoom(int room) const { return room >= 0 && room < m_nRoomCount ? &m_aoRooms[room] : nullptr; }
  SDoorway* getDoorway(int doorway) const {
    return doorway >= 0 && doorway < m_nDoorwayCount ? &m_aoDoorways[doorway] : nullptr;
  }
  // Links the nodes: each doorway to its two rooms, each room to its doorways, and
  // adjacent (touching or overlapping) rooms both marked for it to each other. A link
  // that does not fit its node is left out with a warning.
  void computeSceneGraph();
  // One of the doorway's blockers closed (or opened); the closed count stays within
  // 0 and the blocker total.
  void notifyDoorwayOfBlockingState(int doorway, bool closed);

  // Lights and probes ----------------------------------------------------------------------
  // Replaces the set's lights (with defaults) and probes. False with the reason for a
  // negative count or when memory is out.
  bool setupLighting(int lightCount, int probeCount, String& error);
  int getLightCount() const { return m_nLightCount; }
  int getProbeCount() const { return m_nProbeCount; }
  CBasicLightInfo* getLight(int light) const {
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

  // Rendering (PortalSetRender.cpp) ---------------------------------------------------------
  // Hardware brushes: instanced meshes placed by a matrix and a position.
  struct SHardwareBrush {
    CMatrix oMatrix;
    CVector vPosition;
    CMesh* poMesh;
  };
  static constexpr int kMaxLightContexts = 1536;

  CBoundingBox3D m_oBoundingBox = CBoundingBox3D(CVector(1e37f, 1e37f, 1e37f), CVector(-1e37f, -1e37f, -1e37f));
  // The materials the parts name by index, and the brushes; owned by the set's geometry.
  int m_nMaterialCount = 0;
  CMaterial** m_apoMaterials = nullptr;
  int m_nBrushCount = 0;
  SHardwareBrush* m_aoBrushes = nullptr;
  // Light contexts taken by the lit passes; 0 whenever the level's scene is initialised.
  int m_nLightContextCount = 0;

  // The visible actors, one node for all opaque level geometry, one per visible
  // transparent part.
  void addToDisplayList(CDisplayList& list);
  // The level's opaque node: saves the device's states, draws the pass the info names and
  // restores them.
  static void opaqueDisplayListCallback(SDisplayListCallbackInfo* info);
  static void transparentDisplayListCallback(SDisplayListCallbackInfo* info);
  static void backdropDisplayListCallback(SDisplayListCallbackInfo* info);
  // The set's opaque parts inside the box (shadow receivers, dynamic lights); with
  // materials at most 256 of them, sorted by material.
  void renderSetWithinBox(const CBoundingBox3D& box, bool withMaterials);
  // Clears the depth and draws the sky of the first visible room that sees it; without a
  // sky the colour is cleared too.
  void clearDisplayList(SDisplayListCallbackInfo* info, bool drawSky);
  // The rooms whose boxes the box touches, at most capacity of them; their count.
  int findRoomsForBoundingBox(const CBoundingBox3D& box, int* rooms, int capacity) const;
  bool shouldRenderGlobalWater() const;
  // The set's lights are all enabled until its file carries the switch.
  bool isLightEnabled(int light) const { return getLight(light) != nullptr; }
  // The part's material, or null for an index outside the table.
  CMaterial* getPartMaterial(int index) const {
    return index >= 0 && index < m_nMaterialCount ? m_apoMaterials[index] : nullptr;
  }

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
  int findTreeActor(const CActorBase* actor) const;
  void linkRoomsDirectly();

  int m_nTreeActorCount;
  CActorBase* m_apoTreeActors[kMaxTreeActors];

  int m_nRoomCount;
  CRoom* m_aoRooms;
  int m_nDoorwayCount;
  SDoorway* m_aoDoorways;
  int m_nLightCount;
  CBasicLightInfo* m_aoLights;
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
