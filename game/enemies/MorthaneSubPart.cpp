// The submarine's hull panel: registration, set-up as an invulnerable rider, the ride to
// its tag, and its death told to the submarine.
#include "game/enemies/MorthaneSubPart.h"

#include "entity/EntityClassType.h"
#include "entity/EntityClassTypeRegistry.h"
#include "entity/EntityProperty.h"
#include "framework/GameBase.h"
#include "game/enemies/MorthaneSub.h"
#include "script/OstrelArguments.h"
#include "script/OstrelVirtualMachine.h"

#include <new>

// A hull panel that finds its own submarine: process hangs it on the tag named by m_szTag, and
// from then on it rides along. It starts invulnerable and is opened by the submarine's
// vSetVulnerable. When it dies it tells the submarine before the base class finishes the death,
// because the submarine's count depends on the panel's state at that moment.
int CMorthaneSubPart::fileVersion = 1;

namespace {

void CMorthaneSubPart_vSetAttachToActor_proxy(void* block) {
  COstrelArguments args(block);
  if (CMorthaneSubPart* part = args.thisEntity<CMorthaneSubPart>(0, "CMorthaneSubPart", "vSetAttachToActor"))
    part->vSetAttachToActor(args.entity<CActor>(4));
}

}  // namespace

CEntity* CMorthaneSubPart::CreateFunc() { return new (std::nothrow) CMorthaneSubPart; }

CEntityClassType& CMorthaneSubPart::registryEntry() {
  static CEntityClassType type("CMorthaneSubPart", &CMorthaneSubPart::CreateFunc, &fileVersion, 1,
                               &CPhysicsObject::registryEntry(), sizeof(CMorthaneSubPart), nullptr);
  return type;
}

void CMorthaneSubPart::initClass(CEntityClassTypeRegistry* registry) {
  typedef CEntityProperty P;
  CEntityClassType& type = registryEntry();
  if (type.registerClass(registry)) {
    type.add(P::kTypeString, "Submarine Tag", "m_szTag", ENTITY_MEMBER_OFFSET(CMorthaneSubPart, m_szTag), true,
             sizeof(DynamicString));
    type.add(P::kTypeVector, "Homing Offset", "m_vecHomingOffset",
             ENTITY_MEMBER_OFFSET(CMorthaneSubPart, m_vecHomingOffset), true, sizeof(CVector));
  }
  OstrelVirtualMachine::exportClass("CMorthaneSubPart", "CPhysicsObject", -1);
  static const SOstrelNativeExport natives[] = {
      {"void vSetAttachToActor(@CActor pNewAttachToActor)", &CMorthaneSubPart_vSetAttachToActor_proxy},
  };
  OstrelVirtualMachine::exportNativeFunctions("CMorthaneSubPart", natives);
}

CMorthaneSubPart::CMorthaneSubPart() {}

CMorthaneSubPart::~CMorthaneSubPart() {}

void CMorthaneSubPart::createNetworkEntity(ENetCreateMode mode, CEntity* owner) {
  CPhysicsObject::createNetworkEntity(mode, owner);
}

bool CMorthaneSubPart::setup(String& error, CStrList& warnings) {
  if (!CPhysicsObject::setup(error, warnings)) return false;
  // Until vSetVulnerable opens it, the panel is left out of the submarine's count. The processing
  // flag is set because the panel attaches itself in process.
  setAsInvulnerable(true);
  m_actorFlags |= kFlagMayProcess;
  return true;
}

// Searches the actor list on each call and takes the first submarine, so no pointer is kept that
// could outlive it. Null when there is none.
CMorthaneSub* CMorthaneSubPart::poFindSubmarine() {
  if (!gGameBase) return nullptr;
  for (CActor* actor = gGameBase->m_pFirstActor; actor; actor = actor->getNextActor())
    if (CMorthaneSub* sub = dynamic_cast<CMorthaneSub*>(actor)) return sub;
  return nullptr;
}

void CMorthaneSubPart::process(float dt) {
  // Tried each frame until the panel has a parent, so it may be placed before its submarine
  // exists. A panel with an empty tag, or one the script has already attached elsewhere, is left
  // alone.
  if (!getAttachParent() && !m_szTag.isEmpty())
    if (CMorthaneSub* sub = poFindSubmarine()) sub->attachActorToTag(this, m_szTag, false);
  CPhysicsObject::process(dt);
}

void CMorthaneSubPart::die() {
  // Torn off: the submarine hears that its panel is gone.
  vNoteAct(eActTriggered);
  if (CMorthaneSub* sub = poFindSubmarine()) sub->vPanelDestroyed(this);
  // Has to come after vPanelDestroyed, which takes the panel off the count only while getDieCalled
  // is still false.
  CPhysicsObject::die();
}

void CMorthaneSubPart::vSetAttachToActor(CActor* pNewAttachToActor) {
  // Uses the panel's own tag name on the new actor. Null is ignored and does not detach the panel.
  if (pNewAttachToActor) pNewAttachToActor->attachActorToTag(this, m_szTag, false);
}
