// The rooms and doorways of the level's geometry set, as visibility and lighting read them.
// Both are visibility nodes: links to the nodes the walk may pass to, and the points that
// are projected to find the node on screen.
#pragma once

#include "core/math/BoundingBox3D.h"
#include "core/math/Vector.h"
#include "render/TextureStruct.h"

#include <cstdint>

class CRoomPart;

// A link is a room index, or a doorway index with this bit set.
const uint32_t kDoorwayLinkBit = 0x80000000u;

inline uint32_t roomLink(int room) { return static_cast<uint32_t>(room); }
inline uint32_t doorwayLink(int doorway) { return static_cast<uint32_t>(doorway) | kDoorwayLinkBit; }
inline bool isDoorwayLink(uint32_t link) { return (link & kDoorwayLinkBit) != 0; }
inline int linkIndex(uint32_t link) { return static_cast<int>(link & ~kDoorwayLinkBit); }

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

class CRoom : public SVisibilityNode {
 public:
  static constexpr int kMaxPvsLinks = 200;
  static constexpr int kMaxLights = 64;
  static constexpr int kMaxProbes = 16;

  // The potentially visible set: rooms and doorways that may be seen from this room.
  int m_nPvsCount;
  uint32_t m_anPvs[kMaxPvsLinks];
  CBoundingBox3D m_oBoundingBox;
  // Visibility of this room is its potentially visible set alone, without the portals.
  uint8_t m_nSimpleVisibility;
  bool m_bShowSky;
  int m_nSkyIndex;
  bool m_bOutdoor;
  // Adjacent rooms that both carry this are linked to each other without a doorway.
  bool m_bDirectLink;
  int m_nLightCount;
  int m_anLights[kMaxLights];  // indices into the set's lights
  int m_nProbeCount;
  int m_anProbes[kMaxProbes];  // indices into the set's lighting probes

  // The room's render parts, owned by the set's geometry; the light map of its
  // light-mapped parts; the render stamp the lit pass sets to 3 and the streaming counts
  // down.
  int m_nPartCount = 0;
  CRoomPart* m_aoParts = nullptr;
  textureStruct m_oLightMap;
  bool m_bLightMapLoaded = false;
  int m_nRenderStamp = 0;
  bool m_bStreamingGeometryLoaded = true;
  bool isStreamingGeometryLoaded() const { return m_bStreamingGeometryLoaded; }

  CRoom() { clear(); }
  // No links, points, potentially visible rooms, lights or probes; an empty box.
  void clear();
  // The points become the 8 corners of the bounding box, none when the box is empty.
  void computeBoundingBox();
  // Each false when its list is full.
  bool addPvsLink(uint32_t link);
  bool addLight(int light);
  bool addProbe(int probe);
};

struct SDoorway : SVisibilityNode {
  int m_anRooms[2];  // the two rooms the doorway joins, -1 for none
  int m_nBlockerTotal;
  int m_nClosedBlockers;

  SDoorway() { clear(); }
  void clear();
  bool isBlocked() const { return m_nBlockerTotal > 0 && m_nClosedBlockers == m_nBlockerTotal; }
};
