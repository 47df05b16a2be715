#include "game/actors/Actor.h"

#include "entity/EntityClassType.h"
#include "script/OstrelVirtualMachine.h"

int CActor::fileVersion = 1;

CEntityClassType& CActor::registryEntry() {
  static CEntityClassType type("CActor", &CActor::create, &fileVersion, 1, &CActorBase::registryEntry(),
                               sizeof(CActor), nullptr);
  return type;
}

void CActor::initClass(CEntityClassTypeRegistry* registry) {
  registryEntry().registerClass(registry);
  OstrelVirtualMachine::exportClass("CActor", "CActorBase", sizeof(CActor));
}

int CActor::getSaveStateSize() { return 0; }
void CActor::saveState(COutStream&) {}
bool CActor::loadState(CInStream&, String&) { return true; }
