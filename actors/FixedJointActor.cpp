/*
 * Welds two physics objects through one fixed joint. The set-up creates the joint empty and looks
 * up both objects; the first process call attaches their bodies, and breakJoint detaches them
 * again. The joint object itself lives until the next set-up or the destructor.
 */
#include "actors/FixedJointActor.h"

#include "actors/PhysicsObjectBase.h"
#include "entity/EntityClassType.h"
#include "framework/GameBase.h"
#include "physics/Body.h"
#include "physics/Physics.h"
#include "physics/core/Joint.h"
#include "physics/core/JointKinds.h"
#include "script/OstrelArguments.h"
#include "script/OstrelVirtualMachine.h"

int CFixedJointActor::fileVersion = 1;

namespace {

void CFixedJointActor_breakJoint_proxy(void* block) {
  COstrelArguments args(block);
  if (CFixedJointActor* a = args.thisEntity<CFixedJointActor>(0, "CFixedJointActor", "breakJoint")) a->breakJoint();
}

}  // namespace

CEntityClassType& CFixedJointActor::registryEntry() {
  static CEntityClassType type("CFixedJointActor", &CFixedJointActor::create, &fileVersion, 1,
                               &CActor::registryEntry(), sizeof(CFixedJointActor), nullptr);
  return type;
}

void CFixedJointActor::initProperties(CEntityClassType& type) {
  typedef CEntityProperty P;
  type.add(P::kTypeHActor, "Object 1", "hObject1", ENTITY_MEMBER_OFFSET(CFixedJointActor, m_hObject1), true, 4);
  type.add(P::kTypeHActor, "Object 2", "hObject2", ENTITY_MEMBER_OFFSET(CFixedJointActor, m_hObject2), true, 4);
}

void CFixedJointActor::initClass(CEntityClassTypeRegistry* registry) {
  CEntityClassType& type = registryEntry();
  if (type.registerClass(registry)) initProperties(type);
  OstrelVirtualMachine::exportClass("CFixedJointActor", "CActor", sizeof(CFixedJointActor));
  static const SOstrelNativeExport natives[] = {{"void breakJoint()", CFixedJointActor_breakJoint_proxy}};
  OstrelVirtualMachine::exportNativeFunctions("CFixedJointActor", natives);
}

CFixedJointActor::~CFixedJointActor() {
  if (m_poJoint) JointDestroy(m_poJoint);
}

bool CFixedJointActor::setup(String& error, CStrList& warnings) {
  if (!CActor::setup(error, warnings)) return false;
  // A repeated set-up destroys the earlier joint first, or it would stay behind in the physics
  // world.
  if (m_poJoint) {
    JointDestroy(m_poJoint);
    m_poJoint = nullptr;
  }
  m_actorFlags = (m_actorFlags & ~kFlagListedForRendering) | kFlagMayProcess;
  setBoundingBox(CBoundingBox3D(CVector(-0.25f, -1.0f, -0.25f), CVector(0.25f, 1.0f, 0.25f)));
  m_poJoint = JointCreateFixed(gPhysics->m_poWorld, nullptr);
  m_bNeedsAttaching = true;
  // A handle to an actor that is not a physics object casts to null and then counts as missing.
  m_poObject1 = dynamic_cast<CPhysicsObjectBase*>(m_hObject1.ptr());
  m_poObject2 = dynamic_cast<CPhysicsObjectBase*>(m_hObject2.ptr());
  return true;
}

void CFixedJointActor::process(float dt) {
  if (!m_bNeedsAttaching) return;
  // Cleared before anything else, so the attachment is tried once per set-up, even when no body is
  // found.
  m_bNeedsAttaching = false;
  dxBody* bodies[2] = {m_poObject1 ? m_poObject1->getODEBody(nullptr) : nullptr,
                       m_poObject2 ? m_poObject2->getODEBody(nullptr) : nullptr};
  for (dxBody* b : bodies) {
    if (!b) continue;
    BodyUnlock(b);
    BodyEnable(b);
  }
  if (!m_poJoint) return;
  // A weld needs at least one body; two missing objects leave the joint unattached.
  if (!bodies[0] && !bodies[1]) return;
  // The joint's first body must be a real one: if only object 2 has a body, it moves to the first
  // place and null, meaning the world, takes the second.
  JointAttach(m_poJoint, bodies[0] ? bodies[0] : bodies[1], bodies[0] ? bodies[1] : nullptr);
  // Records the bodies' current relative placement, so it has to follow the attachment.
  JointSetFixed(m_poJoint, -1.0f, -1.0f);
  vNoteAct(eActHeld);
}

void CFixedJointActor::breakJoint() {
  // Only detaches; the joint stays owned here for the destructor. Enabling the actor again does
  // not weld again, as m_bNeedsAttaching stays false until the next set-up.
  if (m_poJoint) JointAttach(m_poJoint, nullptr, nullptr);
  if (gGameBase) gGameBase->enableActor(this, false);
}
