// A weak spot for the hero's shield: a small invisible actor that follows one bone of its
// owner, answers the hero's aiming ray only while he aims a shield throw, and hands the
// shield's strike to its owner through a callback. The owner sets the members directly
// after creating it and decides when it is active (its ShieldTarget game actor flag).
#pragma once

#include "game/actors/Actor.h"

struct SDamageInfo;

class CShieldTarget : public CActor {
 public:
  typedef void (*FHurtCallback)(CActor* poOwner, CShieldTarget* poTarget);

  static CEntity* CreateFunc();
  static CEntityClassType& registryEntry();
  // Registers the class with CActor's properties and exports it; it adds none.
  static void initClass(CEntityClassTypeRegistry* registry);
  static int fileVersion;

  CShieldTarget();
  ~CShieldTarget() override;
  CEntityClassType* getClassType() const override { return &registryEntry(); }

  // A freshly set-up weak spot is inactive, invisible and not processed by its own flags.
  bool setup(String& error, CStrList& warnings) override;
  // Refreshes the collision bits and, while bound and active, sits on the owner's bone.
  void process(float dt) override;
  // The shield's strike on an active weak spot: the owner is told (when both it and the
  // callback exist) and the hit counts as taken. Anything else answers false.
  bool getHurt(SDamageInfo& damage) override;
  // Only the hero's aiming ray (general queries) during his aimed throw finds the box.
  bool collideWithMe(CCollisionInfo& info) override;

  bool bActive() const { return bGetGameActorFlag(c_mGameActorFlag_ShieldTarget); }
  // Collidable (and processed) only with a bone, a live owner and the flag set.
  void vRefreshCollisionBits();

  CEntityHandle<CActor> m_hOwner;
  FHurtCallback m_pfnHurtCallback = nullptr;
  const char* m_szBone = nullptr;  // not owned
  // In the owner's frame: x forward, y up, z side.
  CVector m_vecOffset = CVector(0.0f, 0.0f, 0.0f);
};
