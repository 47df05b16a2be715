// Spaces: geoms that hold other geoms in a list. `dxSpace` keeps the list and the boxes;
// the concrete spaces (the sweep-and-prune space, the debris chunk space) add the collide
// passes and keep their own bookkeeping in add, remove and dirty.
#pragma once

#include "physics/core/CollisionKernel.h"

struct dxSpace : dxGeom {
  int m_nCount;
  dxGeom* m_poFirst;
  int m_nCleanup;  // 1: destroying the space destroys its geoms; 0: it only removes them
  int m_nCachedIndex;
  dxGeom* m_poCachedGeom;
  int m_nLock;  // raised while a concrete space runs a pass over its members

  explicit dxSpace(dxSpace* parent);
  ~dxSpace() override;
  // The box around every member, all zeros when empty.
  void computeAABB() override;
  // The i-th geom of the list, null past the end; i, i + 1 ... walks the list once.
  virtual dxGeom* getGeom(int i);
  virtual void add(dxGeom* g);
  virtual void remove(dxGeom* g);
  // Moves g to the head of the list, where the dirty geoms gather.
  virtual void dirty(dxGeom* g);
  virtual void cleanGeoms() {}
  virtual int getSizeInBytes() const { return static_cast<int>(sizeof(dxSpace)); }
  // Hands each candidate pair to the callback.
  virtual void collide(void* data, dNearCallback callback) {}
  // Hands each candidate pair of g against the members to the callback.
  virtual void collide2(void* data, dxGeom* g, dNearCallback callback) {}

 protected:
  // Destroys or removes every member by the clean-up flag. Each concrete space calls it
  // from its own destructor, while its own remove still answers.
  void clearMembers();
  void unlink(dxGeom* g);
  void linkAtHead(dxGeom* g);
};

void SpaceAdd(dxSpace* space, dxGeom* g);
void SpaceRemove(dxSpace* space, dxGeom* g);
void SpaceCollide(dxSpace* space, void* data, dNearCallback callback);
void SpaceDestroy(dxSpace* space);

// Takes the geom out of the broadphase's object set; it comes back when the sweep space
// cleans it as a dirty geom or its island is activated.
void GeomLeaveBroadphase(dxGeom* g);
