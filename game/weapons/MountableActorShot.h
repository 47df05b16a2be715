// The shot the mountable gun fires.
#pragma once

#include "game/weapons/ShotBase.h"

class CMountableActorShot : public CShotBase {
 public:
  static CEntity* CreateFunc() { return new CMountableActorShot; }
  static CEntityClassType& registryEntry();
  static void initClass(CEntityClassTypeRegistry* registry);
  static int fileVersion;
  CEntityClassType* getClassType() const override { return &registryEntry(); }
};
