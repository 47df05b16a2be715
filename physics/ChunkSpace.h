// The debris world's space: the simplest broadphase there is. A debris chunk only ever
// collides with the level's triangle set (odeSetID), never with another chunk, a body of
// the main world or an actor, so each collide is one pass over the chunks with a box test
// against the set geom.
#pragma once

#include "physics/core/CollisionSpace.h"

struct dxChunkSpace : dxSpace {
  explicit dxChunkSpace(dxSpace* parent);
  ~dxChunkSpace() override { clearMembers(); }
  // The boxes of the moved geoms (they gather at the head of the list) brought up to date.
  void cleanGeoms() override;
  int getSizeInBytes() const override { return static_cast<int>(sizeof(dxChunkSpace)); }
  // Each enabled chunk whose box meets the set geom's, through the pair filters: (set,
  // chunk) for a conveyor chunk, else (chunk, set).
  void collide(void* data, dNearCallback callback) override;
  // Not supported: fatal.
  void collide2(void* data, dxGeom* g, dNearCallback callback) override;
};

dxSpace* dChunkSpaceCreate(dxSpace* parent);
