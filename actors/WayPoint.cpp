/*
 * Registers the way point class with the entity system and the script machine, and sets up a
 * marker that takes no part in collision or per-frame work.
 */
#include "actors/WayPoint.h"

#include "entity/EntityClassType.h"
#include "script/OstrelVirtualMachine.h"

int CWayPoint::fileVersion = 3;

CEntityClassType& CWayPoint::registryEntry() {
  static CEntityClassType type("CWayPoint", &CWayPoint::create, &fileVersion, 3, &CActor::registryEntry(),
                               sizeof(CWayPoint), nullptr);
  return type;
}

void CWayPoint::initClass(CEntityClassTypeRegistry* registry) {
  CEntityClassType& type = registryEntry();
  // The property is added just when registerClass reports success, while the script export below
  // runs on each call.
  if (type.registerClass(registry))
    type.add(CEntityProperty::kTypeHActor, "AutoJump To Waypoint", "m_hAutojumpToWaypoint",
             ENTITY_MEMBER_OFFSET(CWayPoint, m_hAutojumpToWaypoint), true, sizeof(CEntityHandle<CActor>));
  OstrelVirtualMachine::exportClass("CWayPoint", "CActor", sizeof(CWayPoint));
}

void CWayPoint::vNoteHandOn() {
  ++m_nHandOns;
  vNoteAct(eActTriggered);
}

bool CWayPoint::setup(String& error, CStrList& warnings) {
  // The base setup runs first, and its failure ends the call before flags or box are touched.
  if (!CActor::setup(error, warnings)) return false;
  m_actorFlags &= ~(0x2u | kFlagCollides | kFlagMayProcess);
  setBoundingBox(CBoundingBox3D(CVector(-0.5f, 0.0f, -0.5f), CVector(0.5f, 1.0f, 0.5f)));
  return true;
}
