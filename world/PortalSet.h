// The level's geometry set: its rooms and the spatial tree that holds the actors, which
// world queries walk.
//
// The least form the actor base asks of it: a tree of one node (a level without rooms)
// that knows which actors it holds, and a level query that finds nothing to hit.
#pragma once

#include "core/math/Vector.h"

class CActor;
class CActorBase;
class CCollisionInfo;

class CPortalSet {
 public:
  // Every entity slot may hold an actor.
  static const int kMaxTreeActors = 8000;

  CPortalSet();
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
  // Runs a query against the level's geometry.
  bool collisionDetection(CCollisionInfo& info);
  // The room containing the point, or -1.
  int findRoomForPoint(const CVector& point) const;

  bool isActorInBsp(const CActorBase* actor) const;
  int getBspActorCount() const { return m_nTreeActorCount; }
  int getRoomCount() const { return 0; }

 private:
  int findTreeActor(const CActorBase* actor) const;

  int m_nTreeActorCount;
  CActorBase* m_apoTreeActors[kMaxTreeActors];
};

extern CPortalSet gPortalSet;
