#include "script/OstrelCast.h"

#include "core/Address32.h"
#include "entity/Entity.h"
#include "entity/EntityHandleBase.h"

CEntity* findEntityByReference(uint32_t reference) {
  if (reference == 0) return nullptr;
  // Script words are outside data: the word is compared with the live entities, never
  // followed, so a forged one names nothing.
  for (int slot = 1; slot < CEntityHandleBase::kMaxEntities; ++slot) {
    CEntity* entity = CEntityHandleBase::getEntityInSlot(slot);
    if (entity && address32ToPointer(reference) == entity) return entity;
  }
  return nullptr;
}

uint32_t castEntityReference(uint32_t reference, int32_t classHash) {
  CEntity* entity = findEntityByReference(reference);
  return entity && entity->isOfTypeHash(classHash) ? reference : 0;
}
