#include "game/ai/AICharacter.h"

#include "entity/EntityClassType.h"
#include "script/OstrelVirtualMachine.h"

int CAICharacter::fileVersion = 1;

CEntityClassType& CAICharacter::registryEntry() {
  static CEntityClassType type("CAICharacter", nullptr, &fileVersion, 1, &CBCCharacter::registryEntry(),
                               sizeof(CAICharacter), nullptr);
  return type;
}

void CAICharacter::initClass(CEntityClassTypeRegistry* registry) {
  registryEntry().registerClass(registry);
  OstrelVirtualMachine::exportClass("CAICharacter", "CBCCharacter", -1);
}

void CAICharacter::vAlert(CActor* poActor) {
  if (poActor) m_nActiveBrainSlot = 1;
}

void CAICharacter::vDisable(bool bSilent) {
  if (getAttachParent()) detachMe();
}
