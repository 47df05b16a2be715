#include "game/weapons/MountableActorShot.h"

#include "entity/EntityClassType.h"
#include "script/OstrelVirtualMachine.h"

int CMountableActorShot::fileVersion = 1;

CEntityClassType& CMountableActorShot::registryEntry() {
  static CEntityClassType type("CMountableActorShot", &CMountableActorShot::CreateFunc, &fileVersion, 1,
                               &CShotBase::registryEntry(), sizeof(CMountableActorShot), nullptr);
  return type;
}

void CMountableActorShot::initClass(CEntityClassTypeRegistry* registry) {
  registryEntry().registerClass(registry);
  OstrelVirtualMachine::exportClass("CMountableActorShot", "CShotBase", -1);
}
