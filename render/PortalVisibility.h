// One scene's room visibility. Starting in the room that holds the view position, the walk
// passes outward through doorways; every room and doorway is projected to the screen as a
// rectangle, and a room shows what of its rectangle lies inside the rectangle through
// which the walk reached it. The result: the visible rooms with a screen rectangle and four
// side clip planes each, the potentially visible rooms and the visible volume. Simpler
// modes (every room in the view volume, the start room's potentially visible set, the
// set-wide outdoor list) replace the walk where the level or the room asks for them.
//
// A scene computes, once per frame: set the camera, setVisPos, setClipRegion2D, the clip
// volume (from get3DClipVolumeFromViewFrustum without the near face), computeVisibility
// (or computeTrivialVisibility without portal visibility), then copyToPortalGlobals.
// Main thread only: the walk's queue is shared by every instance.
#pragma once

#include "core/math/ClipVolume.h"
#include "render/VisibilityCamera.h"

#include <cstdint>

class CBoundingBox3D;
struct SVisibilityNode;

// One node of the walk, a room or a doorway. Rectangles are minimum x, minimum y, maximum
// x, maximum y; an empty one is stored inverted against the clip region, so that the first
// union with a real rectangle yields that rectangle.
struct SPortalVisInfo {
  int m_nState;  // 0 hidden, 1 candidate (on screen, not yet reached), 2 visible
  float m_afRegion[4];         // the node's own projected rectangle
  float m_afVisibleRegion[4];  // union of the rectangles through which the walk reached it
  uint8_t m_nQueued;
};

struct SPortalVisRoomInfo : SPortalVisInfo {
  CVector m_avSideNormals[4];
  float m_afSideDistances[4];
};

enum : int { kPortalVisHidden = 0, kPortalVisCandidate = 1, kPortalVisVisible = 2 };

class CPortalVisibility : public CVisibilityCamera {
 public:
  static constexpr int kMaxRooms = 512;
  static constexpr int kMaxDoorways = 1000;
  // The walk's ring of 256 entries holds at most 255 waiting nodes.
  static constexpr int kQueueSize = 256;

  int m_nVisibleRoomCount;
  int m_anVisibleRooms[kMaxRooms];  // in the order they became visible
  int m_nPvsRoomCount;
  // The start room and its potentially visible set as stored (doorway links keep their
  // top bit), or a copy of the visible rooms without a start room.
  int m_anPvsRooms[kMaxRooms];
  SPortalVisInfo m_aoDoorwayInfo[kMaxDoorways];
  SPortalVisRoomInfo m_aoRoomInfo[kMaxRooms];
  // Where visible geometry lies; the scene culls its nodes against it.
  CClipVolume m_oVisibleVolume;
  float m_afClipRegion[4];  // left, top, right, bottom
  CVector m_vVisibilityPosition;
  int m_nVisibilityRoom;  // -1 outside every room
  // The view volume given by the caller.
  CClipVolume m_oClipVolume;

  // Both volumes without slabs, no rooms.
  CPortalVisibility();

  void setVisPos(const CVector& position);
  void setDefaultVisPos() { setVisPos(m_vPosition); }
  void setClipRegion2D(float left, float top, float right, float bottom);
  void setDefaultClipRegion2D() { setClipRegion2D(m_afWindow[0], m_afWindow[1], m_afWindow[2], m_afWindow[3]); }
  void get3DClipVolumeFromViewFrustum(CConvexPolyhedron* polyhedron, bool withNear) const {
    get3DVolumeForViewFrustum(polyhedron, withNear);
  }

  // Chooses the mode: trivial outside every room, simple for a start room marked for it,
  // the outdoor list for a large all-outdoor set, else the portal walk. A walk whose
  // queue would overflow falls back to the trivial mode with a warning.
  void computeVisibility();
  // Every room whose box reaches into the clip volume, each through the whole clip region.
  void computeTrivialVisibility();
  // The start room and the rooms of its potentially visible set in the clip volume.
  void computeSimpleVisibility();
  // The set's portal-globals list.
  void computeAllOutdoorVisibility();
  void computePvsRoomList(bool unused = false);
  // full: the clip volume; otherwise the box around the visible rooms cut by it.
  void computeVisibleVolume(bool full);
  // Publishes the visibility room and the visible rooms to the set.
  void copyToPortalGlobals() const;

  bool isRoomVisible(int room) const {
    return room >= 0 && room < kMaxRooms && m_aoRoomInfo[room].m_nState == kPortalVisVisible;
  }

 private:
  void setEmptyRegion(float* region) const;
  void setRegionToClip(float* region) const;
  // Marks the room visible through the whole clip region and lists it.
  void addWholeRoom(int room);
  bool boxCulledByClipVolume(const CBoundingBox3D& box) const;
  // Projects the node into its record; false when it is wholly off screen.
  bool projectNode(const SVisibilityNode& node, SPortalVisInfo& info) const;
  void seedFromPvs(int roomCount, int doorwayCount);
  // False when the queue overflowed.
  bool walk(int roomCount, int doorwayCount);
  void finish(bool fullVolume);
};
