// The level's triangle set as a geom (class 6): what bodies collide with when they touch the
// level. One exists while a level is loaded (the physics manager's set geom); it is never in
// a space's broadphase and its category is the world bit. It holds no data: its colliders
// pose a collision query like the other geom and run it on the room triangle trees
// (CBoundingVolumeNode::root). Before that each collider checks for tunnelling: a geom that
// moved far this step casts a ray from where it was to where it is, and a hit pulls its
// body back in front of the surface with one extra contact.
#pragma once

#include "physics/core/CollisionKernel.h"

class CCollisionInfo;
struct CBoundingVolumeNode;
struct SCollisionResult;

// The box every set geom has: the level's extent is not a broadphase matter.
const float kSetGeomExtent = 999999.0f;
// The contacts a set collider writes at most, whatever the caller's maximum.
const int kSetMaxContacts = 12;

struct dxSet : dxGeom {
  explicit dxSet(dxSpace* space);
  void computeAABB() override;
};

// Null when the memory for it cannot be had.
dxGeom* CreateSet(dxSpace* space);

// The outcome of a tunnelling check.
struct STunnelingData {
  int state;          // 0 none, 2 tunnelled and put back
  float position[3];  // where the geom was put back
  float normal[3];    // of the surface the ray hit
  float depth;        // half the geom's tunnelling size
};

// How far a geom of the class may move in a step before it could pass through a surface:
// sphere and capsule radius, half a box's smallest side, a hull's distance out, a
// cylinder's radius (or, with bSmallerCylinderParam, the smaller of its two parameters).
// -1 for the other classes, which never need the check.
float GeomTunnelingSize(const dxGeom* g, bool bSmallerCylinderParam);

// True when no tunnelling check is needed: no body, a body of low fidelity, a negative
// size, no move since the step began, or (for a size of 0.1 or more) a move of at most 0.9
// of the size.
bool checkTunnelingTrivialReject(const dxGeom* g, float fSize);
// The check and correction: a one-sided ray from the previous position along the move
// (lengthened by 0.01); a hit puts the body back that far less half the size and 0.02
// (never behind the start), moves the boxes (and a hull's world data) of every geom on
// the body by the same amount once, and marks the body as tunnelled until its next step.
// The query is reset afterwards.
void checkTunneling(CCollisionInfo* query, dxGeom* g, float fSize, STunnelingData& data);
// Runs the posed query on the room trees into the results (kSetMaxContacts of them) and
// writes every result as a contact (position, normal, depth as the result holds them,
// ground type, part index, room-part flags), the tunnelling contact added first when the
// check corrected the geom. The count written.
int createContactList(CCollisionInfo* query, SCollisionResult* results, dxGeom* g, dxGeom* set, ContactGeom* contact,
                      int skip, bool bUnused, STunnelingData& data);

// The colliders, primitive first and the set second.
int CollideSetSphere(dxGeom* o1, dxGeom* o2, int flags, ContactGeom* contact, int skip);
int CollideSetBox(dxGeom* o1, dxGeom* o2, int flags, ContactGeom* contact, int skip);
int CollideSetCapsule(dxGeom* o1, dxGeom* o2, int flags, ContactGeom* contact, int skip);
int CollideSetCylinder(dxGeom* o1, dxGeom* o2, int flags, ContactGeom* contact, int skip);
int CollideConvexSet(dxGeom* o1, dxGeom* o2, int flags, ContactGeom* contact, int skip);

// For the world-set pass of the sweep space: the tree leaves whose boxes overlap the
// geom's box, written from out on (at most CBoundingVolumeNode::kMaxLeafList); the end of
// what was written, or null when the geom needs a tunnelling check and so the full set
// collider.
CBoundingVolumeNode** CollideSetCreateTriList(dxGeom* g, CBoundingVolumeNode** out);

// The room-part flags the set colliders skip for the geom: its own filter when set, else
// those of purpose 10 (collide bit 0x20000) or 11.
int setGeomRoomPartFlagsToIgnore(const dxGeom* g);
// The query purpose of the geom's set queries: 10 with collide bit 0x20000, else 11.
int setGeomQueryPurpose(const dxGeom* g);
// Each result as one contact, in order and whether or not it is marked valid: position,
// normal and depth as the result holds them, ground type, part index and room-part flags.
int setContactsFromResults(const SCollisionResult* results, int count, ContactGeom* contact, int skip);
// The query's results whose normals oppose an earlier one's (the two sides of one thin
// surface) take their triangles' face normals, as does that earlier result and the
// results of its own triangle that follow it.
void opposingNormals(SCollisionResult* results, int count);
