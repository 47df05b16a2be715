/*
 * Registers the character class as a child of CActor, exports it to scripts and answers whether
 * its soft-body simulation runs.
 */
#include "actors/CharacterBase.h"

#include "entity/EntityClassType.h"
#include "physics/SoftBody.h"
#include "script/OstrelVirtualMachine.h"

int CCharacterBase::fileVersion = 1;

CEntityClassType& CCharacterBase::registryEntry() {
  // The create function is null because the class is abstract; only derived characters can be
  // made.
  static CEntityClassType type("CCharacterBase", nullptr, &fileVersion, 1, &CActor::registryEntry(),
                               sizeof(CCharacterBase), nullptr);
  return type;
}

void CCharacterBase::initClass(CEntityClassTypeRegistry* registry) {
  registryEntry().registerClass(registry);
  OstrelVirtualMachine::exportClass("CCharacterBase", "CActor", sizeof(CCharacterBase));
}

bool CCharacterBase::isSoftBodyActive() { return m_poSoftBodySim != nullptr && m_poSoftBodySim->isSBSActive(); }
