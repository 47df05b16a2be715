#include "game/props/DeflectiveProp.h"

#include "collision/CollisionInfo.h"
#include "entity/EntityClassType.h"
#include "script/OstrelVirtualMachine.h"

int CDeflectiveProp::fileVersion = 1;

CEntityClassType& CDeflectiveProp::registryEntry() {
  static CEntityClassType type("CDeflectiveProp", &CDeflectiveProp::create, &fileVersion, 1, &CProp::registryEntry(),
                               sizeof(CDeflectiveProp), nullptr);
  return type;
}

void CDeflectiveProp::initClass(CEntityClassTypeRegistry* registry) {
  if (registryEntry().registerClass(registry))
    registryEntry().add(CEntityProperty::kTypeBool, "Do we want to hide the model?", "m_bHideModel",
                        ENTITY_MEMBER_OFFSET(CDeflectiveProp, m_bHideModel), true, 1);
  OstrelVirtualMachine::exportClass("CDeflectiveProp", "CProp", -1);
}

bool CDeflectiveProp::setup(String& error, CStrList& warnings) {
  if (!CProp::setup(error, warnings)) return false;
  // Hidden, the prop is an invisible deflecting surface that answers at its box: it must be
  // filed among the world's colliders even when it gives no collision parts of its own, or
  // no query would ever reach it.
  if (m_bHideModel) m_actorFlags = (m_actorFlags & ~kFlagListedForRendering) | kFlagCollides;
  return true;
}

bool CDeflectiveProp::collideWithMe(CCollisionInfo& info) {
  const int previous = info.m_context.m_nSurface;
  info.m_context.m_nSurface = kDeflectContext;
  const bool bHit = m_bHideModel ? collideWithMyBoundingBox(info) : CProp::collideWithMe(info);
  info.m_context.m_nSurface = previous;
  return bHit;
}
