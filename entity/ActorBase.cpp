#include "entity/ActorBase.h"

#include "entity/EntityClassType.h"

#include <cstring>

int CActorBase::fileVersion = 8;

CEntityClassType& CActorBase::registryEntry() {
  static CEntityClassType type("CActorBase", nullptr, &fileVersion, 8, &CEntity::registryEntry(), sizeof(CActorBase),
                               nullptr);
  return type;
}

CActorBase::CActorBase() { m_name[0] = 0; }

CEntityClassType* CActorBase::getClassType() const { return &registryEntry(); }

void CActorBase::setName(const char* name) {
  if (!name) name = "";
  std::strncpy(m_name, name, kNameSize - 1);
  m_name[kNameSize - 1] = 0;
}
