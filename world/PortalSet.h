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
  // ---- World collision queries (PortalSetCollision.cpp) ----
  // Runs the query against the rooms (unless it asks for actors only) and against the
  // actors (unless its ignore count is negative, or they are ignored); true on
  // a hit. With anyHit it ends at the first hit. Counts the partition nodes it visits in
  // the query's counter.
  bool collisionDetection(CCollisionInfo& info);
  // The room of the partition leaf holding the point; -1 when it is in no room or the set
  // has no partition tree.
  int findRoomForPoint(const CVector& point) const;
  // The room-part flags the query's triangle tests ignore: its own override when it is not
  // -1, else the entry of ignoreRoomPartFlagsForPurposeTable for its purpose (0 for a
  // purpose outside the table).
  static int roomPartFlagsToIgnore(const CCollisionInfo& info);

  bool isActorInBsp(const CActorBase* actor) const;
  int getBspActorCount() const { return m_nTreeActorCount; }
  int getRoomCount() const { return 0; }

 private:
  int findTreeActor(const CActorBase* actor) const;

  int m_nTreeActorCount;
  CActorBase* m_apoTreeActors[kMaxTreeActors];
};

extern CPortalSet gPortalSet;

// Room-part flags the world query ignores, indexed by the query's purpose.
const int kQueryPurposeCount = 16;
extern const int ignoreRoomPartFlagsForPurposeTable[kQueryPurposeCount];
