/*
 * Decides which queries an invisible box stops, and registers that box with the engine and the
 * script machine. A query passes a chain of filters, and the first that applies lets it through by
 * reporting no hit; what is left is tested against the bounding box or by the engine barrier. The
 * filters go by the query's purpose, its source actor and the barrier's properties.
 */
#include "game/props/OrvantaBarrier.h"

#include "collision/CollisionInfo.h"
#include "entity/EntityClassType.h"
#include "framework/GameBase.h"
#include "game/weapons/BeamBase.h"
#include "game/weapons/ShotBase.h"
#include "script/OstrelVirtualMachine.h"

int COrvantaBarrier::fileVersion = 6;

namespace {

const int kBarrierQuerySight = 1;

}  // namespace

CEntityClassType& COrvantaBarrier::registryEntry() {
  static CEntityClassType type("COrvantaBarrier", &COrvantaBarrier::create, &fileVersion, 6,
                               &CBarrier::registryEntry(), sizeof(COrvantaBarrier), nullptr);
  return type;
}

void COrvantaBarrier::initClass(CEntityClassTypeRegistry* registry) {
  typedef CEntityProperty P;
  typedef COrvantaBarrier B;
  CEntityClassType& type = registryEntry();
  if (type.registerClass(registry)) {
    type.add(P::kTypeBool, "Block energy shots?", "m_bBlockEnergyShots", ENTITY_MEMBER_OFFSET(B, m_bBlockEnergyShots),
             true, 1);
    type.add(P::kTypeBool, "Only Block Heroes?", "m_bBlockOnlyHero", ENTITY_MEMBER_OFFSET(B, m_bBlockOnlyHero), true,
             1);
    type.add(P::kTypeBool, "Block lasers?", "m_bBlockLasers", ENTITY_MEMBER_OFFSET(B, m_bBlockLasers), true, 1);
  }
  OstrelVirtualMachine::exportClass("COrvantaBarrier", "CBarrier", -1);
}

bool COrvantaBarrier::collideWithMe(CCollisionInfo& info) {
  const int purpose = info.m_nPurpose;
  if (purpose == kBarrierQuerySight) return false;
  // An owned barrier does answer box queries once m_bOwnedBoxQueries is set.
  if (purpose == CCollisionInfo::kQueryActorBox && m_poOwner && !m_bOwnedBoxQueries) return false;
  CActor* source = info.m_poSourceActor;
  const CShotBase* shot = dynamic_cast<const CShotBase*>(source);
  if (shot && shot->getShotType() == eShotType_Laser && !m_bBlockEnergyShots) return false;
  if (dynamic_cast<const CBeamBase*>(source) && !m_bBlockLasers) return false;
  // Without a game object no source counts as a hero, so a hero-only barrier then stops nothing.
  // The filter stands before the box test because box queries must obey it too.
  if (m_bBlockOnlyHero && !(gGameBase && gGameBase->isHero(source))) return false;
  if (purpose == CCollisionInfo::kQueryActorBox) return collideWithMyBoundingBox(info);
  return CBarrier::collideWithMe(info);
}
