// A wall cage that keeps the actor behind it invulnerable to everything but shots, which
// pass through the bars: a shot's query makes the protected actor vulnerable and finds
// nothing, any other query makes it invulnerable again and meets the bars' box. A blow that
// meets the bars and would have reached the protected actor is turned from it: the bars' job.
// The bars' states do nothing.
#pragma once

#include "entity/EntityHandle.h"
#include "game/props/InertSwitch.h"

class CProtectiveBars : public CInertSwitch {
 public:
  static CEntity* create();
  static CEntityClassType& registryEntry();
  // Registers the class (after CMultiStateSwitch) with its property and exports
  // "setProtectedActor".
  static void initClass(CEntityClassTypeRegistry* registry);
  static int fileVersion;
  CEntityClassType* getClassType() const override { return &registryEntry(); }

  // The switch's set-up; the protected actor made invulnerable.
  bool setup(String& error, CStrList& warnings) override;
  bool collideWithMe(CCollisionInfo& info) override;
  // The switch's state and the actor kept behind the bars ("protecting nothing" without).
  bool bReportState(String& state) const override;

  // The script's "setProtectedActor": the actor kept behind the bars, made invulnerable.
  void setProtectedActor(CActor* actor);

  // ---- Property ----
  CEntityHandle<CActor> containedActor;
};
