/*
 * Puts a weapon class into the registry, then exports it to scripts by name and instance size.
 */
#include "game/weapons/WeaponKinds.h"

#include "entity/EntityClassType.h"
#include "script/OstrelVirtualMachine.h"

void vRegisterWeaponClass(CEntityClassType& type, CEntityClassTypeRegistry* registry) {
  type.registerClass(registry);
  OstrelVirtualMachine::exportClass(type.getName(), "CWeaponBase", type.getInstanceSize());
}
