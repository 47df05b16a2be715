// The rooms and doorways of the level's geometry set. Both are visibility nodes: links to
// the nodes the portal walk may pass to (a room or a doorway index with bit 31 set), and
// the points that are projected to find the node on screen (a room's box corners, a
// doorway's vertices).
//
// A room owns its render parts (meshes the renderer draws), its collision parts (named
// pieces of its triangle tree), its texture slots and its lists of doorways, adjacent
// rooms, potentially visible rooms, lights and probes. Each record has its reader here,
// which the set file's reader calls in file order; every count is checked against the
// list it fills and against what the rest of the file can hold.
#pragma once

#include "core/math/BoundingBox3D.h"
#include "core/math/Vector.h"
#include "render/Mesh.h"
#include "world/StreamingTexture.h"

#include <cstdint>

class CActorBase;
class CPortalSet;
class CStrList;
class CBoundingVolumeTree;
class CInStream;
class CXForm;
struct SGen2SimpleLightContext;
class String;

// A link is a room index, or a doorway index with this bit set.
const uint32_t kDoorwayLinkBit = 0x80000000u;

inline uint32_t roomLink(int room) { return static_cast<uint32_t>(room); }
inline uint32_t doorwayLink(int doorway) { return static_cast<uint32_t>(doorway) | kDoorwayLinkBit; }
inline bool isDoorwayLink(uint32_t link) { return (link & kDoorwayLinkBit) != 0; }
inline int linkIndex(uint32_t link) { return static_cast<int>(link & ~kDoorwayLinkBit); }

// Room-part flag bits.
const uint32_t kRoomPartDisabled = 0x1000;
const uint32_t kRoomPartBrushInstance = 0x20000;
const uint32_t kRoomPartSwitchable = 0x100000;
const uint32_t kRoomPartBackdrop = 0x80000000u;
const uint32_t kRenderPartPolyFlag40 = 0x40000000u;  // drawn with polygon flag 0x40
// A render part of this type marks its room as showing the sky; it is not drawn as geometry.
const int kRenderPartTypeSky = 5;

struct SVisibilityNode {
  static constexpr int kMaxLinks = 30;
  static constexpr int kMaxPoints = 32;

  int m_nLinkCount;
  uint32_t m_anLinks[kMaxLinks];
  int m_nPointCount;
  CVector m_avPoints[kMaxPoints];

  void clearNode() {
    m_nLinkCount = 0;
    m_nPointCount = 0;
  }
  // False, leaving the node as it was, when the node is full.
  bool addLink(uint32_t link);
  bool addPoint(const CVector& point);
  bool hasLink(uint32_t link) const;
};

// A mesh of a room, or a placed copy of one of the set's brush meshes.
class CRenderPart : public CMesh {
 public:
  uint32_t m_nFlags;
  int32_t m_nPartType;  // 1 by default; kRenderPartTypeSky marks a sky part
  int16_t m_nMaterialIndex;
  int16_t m_nRenderIndex;
  uint32_t m_nNameHash;
  CBoundingBox3D m_oWorldBox;
  int32_t m_nBrushIndex;  // -1 unless the part is a brush instance
  CXForm* m_poBreakerXForm;  // set while a debris chunk carries the part
  int32_t m_nProbeIndex;
  int32_t m_nProbeBlend;
  int32_t m_nSortValue;  // 0: derived from the box
  float m_fDepthBias;
  // Kept by the level's render passes: the chain of a material bucket, the display-list
  // node's value and the part's light context (null until it is first lit).
  CRenderPart* m_poNextPart = nullptr;
  void* m_pNodeUserData = nullptr;
  SGen2SimpleLightContext* m_poLightContext = nullptr;

  CRenderPart();
  bool isBrushInstance() const { return (m_nFlags & kRoomPartBrushInstance) != 0; }
  // The render part record. False with the reason when it ends early or, for a part that
  // is no brush instance, when the mesh header's reader refuses its header.
  bool loadBinaryBasic(CInStream& stream, String& error);
};

class CCollisionPart {
 public:
  int32_t m_nGroundType;
  uint32_t m_nFlags;
  int32_t m_nBreakerIndex;  // -1, or the breaker that owns the part
  uint32_t m_nNameHash;
  CBoundingBox3D m_oBoundingBox;

  CCollisionPart();
  // False with the reason when the record ends early.
  bool loadBinary(CInStream& stream, String& error);
};

// Where one of a room's probes is, for picking the nearest: the probe's position, or far
// away (99999.9 on each axis) for a probe missing one of its cube textures.
struct SLightingProbePosAndIndex {
  CVector m_vPosition;
  int m_nIndex;  // into the set's lighting probes
};

class CRoom : public SVisibilityNode {
 public:
  static constexpr int kNameSize = 64;
  static constexpr int kMaxPvsLinks = 200;
  static constexpr int kMaxLights = 128;
  static constexpr int kMaxProbes = 64;
  static constexpr int kMaxDoorways = 24;
  static constexpr int kMaxAdjacentRooms = 32;

  char m_szName[kNameSize];
  // The potentially visible set: rooms, and doorways with bit 31 set.
  int m_nPvsCount;
  uint32_t m_anPvs[kMaxPvsLinks];
  CBoundingBox3D m_oBoundingBox;
  // Visibility of this room is its potentially visible set alone, without the portals.
  uint8_t m_nSimpleVisibility;
  bool m_bShowSky;
  int m_nSkyIndex;  // the sky box's layer for this room
  // Adjacent outdoor rooms are linked to each other without a doorway.
  bool m_bOutdoor;
  bool m_bInQueue;
  int m_nLightCount;
  int m_anLights[kMaxLights];  // indices into the set's lights
  int m_nProbeCount;
  int m_anProbes[kMaxProbes];  // indices into the set's lighting probes
  // One entry per listed probe, built when the set loads; null until then.
  SLightingProbePosAndIndex* m_aoProbePositions;
  int m_nDoorwayCount;
  int m_anDoorways[kMaxDoorways];
  int m_nAdjacentRoomCount;
  int m_anAdjacentRooms[kMaxAdjacentRooms];

  SStreamingTexture m_oLightmap;
  int m_nStreamingTextureCount;
  SStreamingTexture* m_aoStreamingTextures;
  int m_nRenderPartCount;
  CRenderPart* m_aoRenderParts;
  int m_nCollisionPartCount;
  CCollisionPart* m_aoCollisionParts;
  CBoundingVolumeTree* m_poTree;
  // Null for an index that names no part.
  const CCollisionPart* getCollisionPart(int part) const {
    return part >= 0 && part < m_nCollisionPartCount ? &m_aoCollisionParts[part] : nullptr;
  }

  float m_fSimulationDistance;
  CVector m_vSimulationPoint;
  int32_t m_nStreamDataOffset;  // -1 at reset
  int32_t m_nStreamDataSize;    // 0: nothing streams
  uint8_t* m_poStreamBlock;  // in the streaming heap while being read or resident
  bool m_bResident;
  bool m_bCinematicStreaming;
  // The free delay: the level's lit pass sets it to 3 when it draws the room, and each
  // streaming pass counts it down; the streamed data is not freed while it is positive.
  int m_nRenderStamp = 0;
  // The set whose queue takes the room's part switches (the global set when null).
  CPortalSet* m_poOwner;

  CRoom();
  ~CRoom();
  CRoom(const CRoom&) = delete;
  CRoom& operator=(const CRoom&) = delete;

  // No links, points, lists, parts or textures; an empty box; the stream offset -1.
  void clear();
  void reset() { clear(); }
  // Frees the parts, the tree and the texture slots, then reset.
  void freeMemory();
  // Replaces the parts and tree by that many empty parts and an empty tree.
  void allocGeometryMemory(int renderPartCount, int collisionPartCount);
  // The room record, after freeMemory; then resetState. False with the reason (the room
  // freed again) when the record ends early or a count exceeds its list or what the
  // rest of the stream can hold. Indices into the set's other tables are checked by the
  // set once everything is read.
  bool loadBinaryBasic(CInStream& stream, String& error);
  // Enables every part and clears the simulation distance and the cinematic mark.
  void resetState();
  // The points become the 8 corners of the bounding box, none when the box is not valid.
  void computeBoundingBox();
  // Queues a switch of the switchable parts of that name (mode 1 on, 0 off, others
  // nothing) and returns how many there are.
  int enableParts(const char* partName, int mode);
  // Each false when its list is full.
  bool addPvsLink(uint32_t link);
  bool addLight(int light);
  bool addProbe(int probe);
  // Adds a doorway index unless listed; false when the list is full.
  bool addDoorway(int doorway);
  // True when nothing streams for the room, else whether its streamed data is in memory.
  bool isStreamingGeometryLoaded() const { return m_nStreamDataSize <= 0 || m_bResident; }
  // Releases the streamed data (PortalSetStreaming.cpp): the parts forget their packet
  // data, the textures of a resident block are unbound, the block goes back to the
  // streaming heap; the free delay and the resident flag are cleared.
  void freeStreamingGeometry();
  // Caches the headers of the lightmap and of every present streaming texture; false when
  // any fails (its error added to the errors).
  bool cache(CStrList& errors, CStrList& warnings);
  // Registers the script class CRoom.
  static void initClass();

  // The room's memory in bytes (collision polygons are not counted by the room).
  struct SStats {
    int32_t nRenderPolygons;
    int32_t nRenderBytes;
    int32_t nCollisionPolygons;
    int32_t nCollisionBytes;
    int32_t nLightmapBytes;
    int32_t nProbeBytes;
    int32_t nStreamingTextureBytes;  // only platforms that stream room textures count them
    int32_t nOverhead;
  };
  // For the platform number (a negative one counts as 10).
  void getMemoryUsage(SStats& stats, int platform) const;

 private:
  bool loadRecord(CInStream& stream, String& error);
};

// A doorway as the file stores it: 70 words.
struct SDoorwayStored {
  int32_t nNodeCount;
  int32_t anNodes[30];
  int32_t nVertexCount;
  float afVertices[11][3];
  uint32_t nUnused;
  int32_t nRoomA;
  int32_t nRoomB;
  int32_t nBlockers;
  int32_t nClosedBlockers;
};
static_assert(sizeof(SDoorwayStored) == 280, "a stored doorway is 280 bytes");

struct SDoorway : SVisibilityNode {
  static constexpr int kMaxVertices = 11;

  int m_anRooms[2];  // the two rooms the doorway joins, -1 for none
  int m_nBlockerTotal;
  int m_nClosedBlockers;

  SDoorway() { clear(); }
  void clear();
  bool isBlocked() const { return m_nBlockerTotal > 0 && m_nClosedBlockers == m_nBlockerTotal; }
  // One stored doorway. The stored node list is read past (the scene graph rebuilds it)
  // and the blocker counts start at 0. False with the reason when the record ends early or
  // holds more than 11 vertices.
  bool loadBinary(CInStream& stream, String& error);
  // Counts the actor into the doorway's blockers when its rooms hold both of the doorway's
  // rooms; false otherwise.
  bool addBlockingActor(const CActorBase* actor, bool closed);
  void removeBlockingActor(bool closed);
  // The box of the vertices; with a matrix, the best oriented box and its orientation.
  void getBoundingBox(CBoundingBox3D* box, CMatrix* orientation) const;
  // True unless exactly one axis of the box is thinner than 0.5.
  static bool isDegenerate(const CBoundingBox3D& box);
  // Debug drawing: each vertex that projects onto the screen as a cluster of dots of the
  // colour (0xAARRGGBB) at its depth.
  void renderDebug(uint32_t colour) const;
};
