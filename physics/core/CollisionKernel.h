// Collision geoms as the bodies and the step see them: a geom rides on at most one body,
// shares its pose, and is marked moved when the body moves. Contact points and the
// contact callbacks of a geom live here too.
#pragma once

#include "physics/core/MathAndRotation.h"

class CActor;
struct dxBody;
struct dxSpace;
struct dxJointContactGroup;

// Geom flag bits.
enum {
  GEOM_DIRTY = 0x01,
  GEOM_AABB_BAD = 0x02,
  GEOM_PLACEABLE = 0x08,
  GEOM_ENABLED = 0x10,
  GEOM_MOVED = 0x20,
};

// Called after a step with a contact group of this geom (Part of the game's contact pass).
typedef void (*GeomContactCallback)(void* pContext, dxJointContactGroup* group);

struct dxGeom {
  int m_nType;
  int m_nFlags;
  dxBody* m_poBody;
  dxGeom* m_poBodyNext;  // next geom of the same body
  dxSpace* m_poSpace;
  unsigned m_nCategoryBits;
  unsigned m_nCollideBits;
  void* m_pNotifyContext;
  GeomContactCallback m_pfnContactCallback;
  float m_fContactThreshold;  // impact speed below which the callback is not called
  CActor* m_poActor;          // the actor the geom belongs to, null for none
};

// A point of contact between two geoms.
struct ContactGeom {
  dVector3 pos;
  dVector3 normal;
  float depth;
  dxGeom* g1;
  dxGeom* g2;
};

// Puts the geom on a body (at the head of its geom list), or takes it off with null.
void GeomSetBody(dxGeom* g, dxBody* b);
dxBody* GeomGetBody(const dxGeom* g);
void GeomSetActor(dxGeom* g, CActor* actor);
CActor* GeomGetActor(const dxGeom* g);
// Marks the geom's box out of date so the next collision pass re-reads its pose.
void GeomMoved(dxGeom* g);
// 1 when the geom has an offset from its body.
int GeomIsTransformed(dxGeom* g);
