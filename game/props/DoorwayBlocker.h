// How a prop that stands in a world doorway (a door, an animated switch) counts among the
// doorway's blockers: the doorway it registered with, whether it is registered and
// whether it currently counts as closing the doorway.
#pragma once

class CActorBase;
class CStrList;

class CDoorwayBlocker {
 public:
  // Offers the actor as a blocker to the remembered doorway, or to every doorway when
  // none is remembered; each doorway that accepts it becomes the remembered one. Answers
  // how many accepted; bRemembered tells whether a doorway was remembered at the first
  // acceptance or any later one.
  int offer(CActorBase* actor, bool& bRemembered);
  // Leaves the doorway's blockers; with bForget the remembered doorway too.
  void leave(bool bForget);
  // Closes or opens the doorway for this blocker; nothing unregistered or unchanged.
  void block(bool bBlock);

  int m_nDoorway = -1;
  bool m_bInDoorway = false;
  bool m_bBlockingPortal = false;
};

// Warns when the probes in front of and behind the actor's box (offset beyond its faces
// along its local z, at middle height and local x 0) lie in the same room, or in none.
void warnDoorwayRooms(const CActorBase& actor, float offset, CStrList& warnings);
