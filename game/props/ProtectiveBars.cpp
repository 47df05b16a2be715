#include "game/props/ProtectiveBars.h"

#include "collision/CollisionInfo.h"
#include "collision/ScratchCollisionInfo.h"
#include "entity/EntityClassType.h"
#include "game/flow/SMTables.h"
#include "game/weapons/ShotBase.h"
#include "script/OstrelArguments.h"
#include "script/OstrelVirtualMachine.h"

int CProtectiveBars::fileVersion = 1;

namespace {

// The purpose of a melee weapon's damage sweep (CWeaponBase).
const int kBarsQueryMelee = 2;

// The blow would have met the actor had the bars not kept it invulnerable: its query reaches
// the actor's box and has not passed it over.
bool bBlowReaches(const CCollisionInfo& blow, const CActor& actor) {
  if (!actor.isEnabled() || blow.isActorIgnored(&actor)) return false;
  CScratchCollisionInfo local;
  blow.instance(actor.getWorldPosition(), actor.getOrientationMatrix(), local.get());
  return !local->trivialRejectBox(actor.getBoundingBox());
}

void CProtectiveBars_setProtectedActor_proxy(void* block) {
  COstrelArguments args(block);
  if (CProtectiveBars* bars = args.thisEntity<CProtectiveBars>(0, "CProtectiveBars", "setProtectedActor"))
    bars->setProtectedActor(args.entity<CActor>(4));
}

}  // namespace

CEntityClassType& CProtectiveBars::registryEntry() {
  static CEntityClassType type("CProtectiveBars", &CProtectiveBars::create, &fileVersion, 1,
                               &CMultiStateSwitch::registryEntry(), sizeof(CProtectiveBars), nullptr);
  return type;
}

void CProtectiveBars::initClass(CEntityClassTypeRegistry* registry) {
  if (registryEntry().registerClass(registry))
    registryEntry().add(CEntityProperty::kTypeHActor, "Protected Actor", "containedActor",
                        ENTITY_MEMBER_OFFSET(CProtectiveBars, containedActor), true, sizeof(CEntityHandle<CActor>));
  OstrelVirtualMachine::exportClass("CProtectiveBars", "CMultiStateSwitch", -1);
  static const SOstrelNativeExport natives[] = {
      {"void setProtectedActor(@CActor poActor)", CProtectiveBars_setProtectedActor_proxy},
  };
  OstrelVirtualMachine::exportNativeFunctions("CProtectiveBars", natives);
}

CEntity* CProtectiveBars::create() {
  CProtectiveBars* bars = new CProtectiveBars;
  bars->modelFileName = "objects\\wall_cage\\wall_cage.dfm";
  return bars;
}

bool CProtectiveBars::setup(String& error, CStrList& warnings) {
  if (!CMultiStateSwitch::setup(error, warnings)) return false;
  if (CActor* actor = containedActor.ptr()) setActorInVulnerable(actor, true);
  return true;
}

void CProtectiveBars::setProtectedActor(CActor* actor) {
  containedActor = CEntityHandle<CActor>(actor);
  if (actor) setActorInVulnerable(actor, true);
}

bool CProtectiveBars::bReportState(String& state) const {
  const CActor* actor = containedActor.ptr();
  state.printf("%s protecting %s", szStateName(eGetCurrentState()), actor ? actor->getName() : "nothing");
  return true;
}

bool CProtectiveBars::collideWithMe(CCollisionInfo& info) {
  CActor* actor = containedActor.ptr();
  if (dynamic_cast<const CShotBase*>(info.m_poSourceActor)) {
    if (actor) setActorInVulnerable(actor, false);
    return false;
  }
  if (actor) setActorInVulnerable(actor, true);
  const bool bHit = collideWithMyBoundingBox(info);
  info.m_context.m_nSurface = 0;
  // A blow that meets the bars and would have reached what they keep is turned from it: their
  // job. One that only meets the bars protects nothing.
  if (bHit && actor && info.m_nPurpose == kBarsQueryMelee && bBlowReaches(info, *actor)) vNoteAct(eActBlocked);
  return bHit;
}
