#include "entity/ActorBase.h"

#include "entity/EntityClassType.h"
#include "platform/sound/SoundEngineBase.h"

#include <cstring>

int CActorBase::fileVersion = 8;

CEntityClassType& CActorBase::registryEntry() {
  static CEntityClassType type("CActorBase", nullptr, &fileVersion, 8, &CEntity::registryEntry(), sizeof(CActorBase),
                               nullptr);
  return type;
}

CActorBase::CActorBase() : m_vecWorldPosition(0.0f, 0.0f, 0.0f), m_oOrientation(0.0f, 0.0f, 0.0f) { m_name[0] = 0; }

CActorBase::~CActorBase() { gSoundBase->unregisterActorGameObject(this); }

CEntityClassType* CActorBase::getClassType() const { return &registryEntry(); }

void CActorBase::setName(const char* name) {
  if (!name) name = "";
  std::strncpy(m_name, name, kNameSize - 1);
  m_name[kNameSize - 1] = 0;
}
