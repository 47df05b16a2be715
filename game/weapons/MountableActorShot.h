// The shot the mountable gun fires: the pistol's bullet with the turret's fire sound.
#pragma once

#include "game/weapons/ShotBase.h"

class CMountableActorShot : public CShotBase {
 public:
  static CEntity* CreateFunc() { return new CMountableActorShot; }
  static CEntityClassType& registryEntry();
  static void initClass(CEntityClassTypeRegistry* registry);
  static int fileVersion;
  CMountableActorShot();
  CEntityClassType* getClassType() const override { return &registryEntry(); }
};
