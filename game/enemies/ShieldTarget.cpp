// The weak spot: its class, its place on the owner's bone, and the strike it hands over.
#include "game/enemies/ShieldTarget.h"

#include "anim/DeformableModelInstance.h"
#include "anim/Skeleton.h"
#include "collision/CollisionInfo.h"
#include "entity/EntityClassType.h"
#include "framework/GameBase.h"
#include "game/actors/BCCharacter.h"
#include "game/flow/DamageInfo.h"
#include "game/hero/Shield.h"
#include "script/OstrelVirtualMachine.h"

#include <new>

// Carries a small box along on a bone of its owner and turns a shield strike on it into a
// callback. setup leaves it switched off until the owner has filled in the handle, bone and
// callback and raised the flag. process then refreshes the collision bits and moves the box,
// collideWithMe answers the aiming ray, and getHurt reports the strike. Each of these reads the
// flag afresh, so lowering it silences them all.
int CShieldTarget::fileVersion = 1;

namespace {
// The general purpose: the hero's aiming ray and other plain queries.
const int kQueryPurposeGeneral = 0;
const uint32_t kCollisionBits = CActorBase::kFlagCollides | CActorBase::kFlagMayProcess;
}  // namespace

CEntity* CShieldTarget::CreateFunc() { return new (std::nothrow) CShieldTarget; }

CEntityClassType& CShieldTarget::registryEntry() {
  static CEntityClassType type("CShieldTarget", &CShieldTarget::CreateFunc, &fileVersion, 1, &CActor::registryEntry(),
                               sizeof(CShieldTarget), nullptr);
  return type;
}

void CShieldTarget::initClass(CEntityClassTypeRegistry* registry) {
  registryEntry().registerClass(registry);
  OstrelVirtualMachine::exportClass("CShieldTarget", "CActor", -1);
}

CShieldTarget::CShieldTarget() {}

CShieldTarget::~CShieldTarget() { m_hOwner = CEntityHandle<CActor>(); }

bool CShieldTarget::setup(String& error, CStrList& warnings) {
  if (!CActor::setup(error, warnings)) return false;
  setActorFlags(getActorFlags() & ~static_cast<uint32_t>(kFlagListedForRendering | kFlagMayProcess));
  vSetGameActorFlag(c_mGameActorFlag_ShieldTarget, false);
  return true;
}

void CShieldTarget::vRefreshCollisionBits() {
  const bool bBound = m_szBone != nullptr && m_hOwner.ptr() != nullptr && bActive();
  const uint32_t flags = getActorFlags();
  // Both bits change together and the other flags are kept. One of them is kFlagMayProcess, so
  // this also decides whether process goes past its first test.
  setActorFlags(bBound ? (flags | kCollisionBits) : (flags & ~kCollisionBits));
}

void CShieldTarget::process(float /*dt*/) {
  vRefreshCollisionBits();
  // Past this point the bone name is known to be non-null, which the lookup below relies on.
  if (!(getActorFlags() & kFlagMayProcess)) return;
  CActor* owner = m_hOwner.ptr();
  CDeformableModelInstance* model = owner ? owner->getDFMInstancePtr() : nullptr;
  if (!model || !model->hasSkeleton()) return;
  const int bone = model->getSkeletonPtr()->findBoneByName(m_szBone);
  if (bone < 0 || bone >= model->getBoneCount()) return;
  const CMatrix& orientation = owner->getOrientationMatrix();
  CVector position =
      model->getCanonicalToWorldTransform(bone, owner->getWorldPosition(), orientation).extractTrans();
  // The offset follows the owner's axes, not the bone's, so a twisting bone does not swing it:
  // (0.5, 0, 0) stays half a unit ahead of the bone.
  position += orientation.getBodyZAxisInInertialSpace() * m_vecOffset.x +
              orientation.getBodyYAxisInInertialSpace() * m_vecOffset.y +
              orientation.getBodyXAxisInInertialSpace() * m_vecOffset.z;
  const CEulerAngles zero(0.0f, 0.0f, 0.0f);
  setPosEulerAngles(&position, &zero);
}

bool CShieldTarget::getHurt(SDamageInfo& damage) {
  // The cast yields null for a hit without a weapon too, so that is refused as well.
  if (!bActive() || dynamic_cast<CShield*>(damage.getWeapon()) == nullptr) return false;
  // Struck by the shield: the weak spot tells its owner, which is what it is there for.
  vNoteAct(eActTriggered);
  damage.damageTaken = true;
  CActor* owner = m_hOwner.ptr();
  if (owner && m_pfnHurtCallback) m_pfnHurtCallback(owner, this);
  return true;
}

bool CShieldTarget::collideWithMe(CCollisionInfo& info) {
  if (!bActive() || info.m_nPurpose != kQueryPurposeGeneral) return false;
  CBCCharacter* hero = dynamic_cast<CBCCharacter*>(gHeroList[0]);
  if (!hero || !hero->bInState(S_SHIELDFOCUS)) return false;
  return collideWithMyBoundingBox(info);
}
