/*
 * Registers a shot class that behaves as CShotBase does and differs in its assets.
 */
#include "game/weapons/MountableActorShot.h"

#include "entity/EntityClassType.h"
#include "game/weapons/ShotKinds.h"

int CMountableActorShot::fileVersion = 1;

CEntityClassType& CMountableActorShot::registryEntry() {
  static CEntityClassType type("CMountableActorShot", &CMountableActorShot::CreateFunc, &fileVersion, 1,
                               &CShotBase::registryEntry(), sizeof(CMountableActorShot), nullptr);
  return type;
}

void CMountableActorShot::initClass(CEntityClassTypeRegistry* registry) {
  vRegisterShotClass(registryEntry(), registry);
}

// The base part is fully built by now, so the helper can write its fields through the reference.
CMountableActorShot::CMountableActorShot() { vSetShotAssets(*this, oBulletShotAssets("Play_Turret_Shoot")); }
