// The script machine and the actor classes every placed actor stands on (the entity, the
// actor base with its properties, the actor), for fuzz targets that read actors as text.
#pragma once

#include "entity/EntityClassType.h"
#include "entity/EntityClassTypeRegistry.h"
#include "game/actors/Actor.h"
#include "script/OstrelVirtualMachine.h"

inline void fuzzRegisterActorBaseClasses() {
  OstrelVirtualMachine::init();
  CEntity::registryEntry().registerClass(gActorClassRegistry);
  if (CActorBase::registryEntry().registerClass(gActorClassRegistry))
    CActorBase::initProperties(CActorBase::registryEntry());
  CActor::registryEntry().registerClass(gActorClassRegistry);
}
