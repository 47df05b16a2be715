// Shooting: the automatic fire of the shoot window, one shot at a time aimed along the
// muzzle and described to the shot class from the weapon's page, the muzzle effects and
// the wind-up.
#include "game/weapons/WeaponBase.h"

#include "anim/DeformableModel.h"
#include "core/StrList.h"
#include "core/String.h"
#include "core/math/Matrix.h"
#include "core/math/XForm.h"
#include "game/weapons/ShotBase.h"
#include "render/ParticleFx.h"

const char* const CWeaponBase::c_szMuzzleTag = "muzzle";

namespace {

// The axis value whose bone orientation turns into the muzzle-flash direction.
const CGameModelInstance::EAxis kShootBoneFlashAxis = CGameModelInstance::eAxisPBH;

// The world transform of the model's "muzzle" tag; false when the model has none.
bool bWeaponMuzzleToWorld(const CGameModelInstance& model, const CActor& actor, CXForm& out) {
  const CDeformableModel* data = model.getModelPtr();
  if (data == nullptr || data->findTagByName(CWeaponBase::c_szMuzzleTag) < 0) return false;
  CXForm tagToBody;
  if (!model.getTagToBodyMatrix(CWeaponBase::c_szMuzzleTag, &tagToBody, nullptr, -1)) return false;
  CXForm bodyToWorld;
  bodyToWorld.setupLocalToParent(actor.getWorldPosition(), actor.getOrientationMatrix());
  out = tagToBody * bodyToWorld;
  return true;
}

}  // namespace

// ---- Page values -----------------------------------------------------------------------------

EDamageType CWeaponBase::eGetShootDamageType() const {
  if (m_eShootDamageTypeOverride != eDamageNone) return m_eShootDamageTypeOverride;
  return static_cast<EDamageType>(poGetTweaks()->m_eShoot_DamageType);
}

float CWeaponBase::fComputeShootDamage() const { return m_fShootDamageMultiplier * poGetTweaks()->m_fShoot_Damage; }

// ---- The shoot window ----------------------------------------------------------------------

void CWeaponBase::vAnimationRangeStart_Shoot(float dt) {
  // The window driver runs the frame right after opening: the first shot leaves now.
  m_fShootTimer = dt;
  if (m_szVFXMuzzle != nullptr) vVFXKillAndPlay(m_nVFX, m_szVFXMuzzle, getWorldPosition(), getOrientation());
  if (m_szAnimShoot != nullptr)
    m_oGameModelInstance.bAnimation_PlayByName(m_szAnimShoot, 0, false, 0.0f, 0.0f, false, 1.0f, -3);
}

void CWeaponBase::vAnimationRangeProcess_Shoot(float dt) {
  m_fShootTimer -= dt;
  if (m_fShootTimer <= 0.0f) {
    // At most one shot a frame: an interval shorter than the frame leaves the timer below
    // zero, and a shot leaves every frame.
    m_fShootTimer += poGetTweaks()->m_fShoot_TimeBetweenAuto;
    poAttackOnce_Shoot(m_hActor_Owner.ptr());
  }
  if (m_nVFX == 0) return;
  CVector position = getWorldPosition();
  CEulerAngles angles = getOrientation();
  const CGameModelInstance* model = &m_oGameModelInstance;
  if (model->getModelPtr() == nullptr || model->getModelPtr()->findTagByName(c_szMuzzleTag) < 0) {
    CActor* owner = m_hActor_Owner.ptr();
    model = owner != nullptr ? owner->poGetGameModelInstance() : nullptr;
  }
  // A model without the tag leaves the weapon's own placement (its query would answer
  // its actor's position).
  CVector tagPosition;
  CEulerAngles tagAngles;
  if (model != nullptr && model->bTag_GetWorldPos(c_szMuzzleTag, tagPosition)) position = tagPosition;
  if (model != nullptr && model->bTag_GetWorldOrient(c_szMuzzleTag, tagAngles)) angles = tagAngles;
  gFx.setEffectPosition(m_nVFX, position);
  gFx.setEffectOrientation(m_nVFX, angles);
}

void CWeaponBase::vAnimationRangeEnd_Shoot() {
  vVFXKill(m_nVFX);
  if (m_szAnimShootEnd != nullptr &&
      m_oGameModelInstance.bAnimation_PlayByName(m_szAnimShootEnd, 0, true, 0.0f, 0.0f, false, 1.0f, -2))
    return;
  if (m_szAnimIdle != nullptr)
    m_oGameModelInstance.bAnimation_PlayByName(m_szAnimIdle, 0, false, 0.0f, 0.0f, false, 1.0f, -3);
}

void CWeaponBase::vShootWindUp(const CActor* poOwner) {
  if (!bValidateOwner(poOwner) || !poGetTweaks()->m_bShoot) return;
  if (m_szAnimWindUp != nullptr)
    m_oGameModelInstance.bAnimation_PlayByName(m_szAnimWindUp, 0, true, 0.0f, 0.0f, false, 1.0f, -2);
}

// ---- One shot ------------------------------------------------------------------------------

CShotBase* CWeaponBase::poAttackOnce_Shoot(const CActor* poOwner) {
  if (!bValidateOwner(poOwner)) return nullptr;
  const STweaks* tweaks = poGetTweaks();
  if (!tweaks->m_bShoot) return nullptr;

  CXForm muzzle;
  muzzle.setupLocalToParent(getWorldPosition(), getOrientationMatrix());
  const bool bTag = bWeaponMuzzleToWorld(m_oGameModelInstance, *this, muzzle);
  CVector position = muzzle.extractTrans();

  CVector direction(0.0f, 0.0f, 0.0f);
  const int axis = tweaks->m_nShoot_Axis;
  const float sign = axis >= 3 ? -1.0f : 1.0f;
  if (m_nWeaponFlags & kFlagShootDirection) {
    direction = m_vecShootDirectionOverride;
  } else if (axis >= 0 && axis <= 5) {
    // The muzzle's rows are its axes; the actor's own axes start from its left, so axis 0
    // is the muzzle's +X but the body's -X.
    const int n = axis % 3;
    if (bTag)
      direction = muzzle.row(n) * sign;
    else
      direction = (n == 0 ? vecGetLeft() : (n == 1 ? vecGetUpward() : vecGetForward())) * sign;
  }
  direction.normalize();
  position += direction * tweaks->m_fShoot_Offset;
  muzzle.setupLocalToParent(position, direction);

  SShotInfo info;
  info.poWeapon = this;
  info.poShooter = m_hActor_Owner.ptr();
  info.xfMuzzle = muzzle;
  info.vecDirection = direction;
  info.eDamageType = eGetShootDamageType();
  info.fDamage = fComputeShootDamage();
  info.fSpeed = tweaks->m_fShoot_Speed;
  info.nMaxReflections = tweaks->m_nShoot_MaxReflections;
  info.fLifeTime = tweaks->m_fShoot_LifeTime;
  info.bCollide = tweaks->m_bShoot_Collide;
  info.fAcceleration = tweaks->m_fShoot_Acceleration;
  info.fTimeTillAccel = tweaks->m_fShoot_TimeTillAccel;
  info.fTurnSpeedInitial = tweaks->m_fShoot_TurnSpeedInitial;
  info.fTurnSpeedMid = tweaks->m_fShoot_TurnSpeedMid;
  info.fTurnSpeedFinal = tweaks->m_fShoot_TurnSpeedFinal;
  info.fTurnWaitTime = tweaks->m_fShoot_TurnWaitTime;
  info.fTurnTimeInitial = tweaks->m_fShoot_TurnTimeInitial;
  info.fTurnTimeMid = tweaks->m_fShoot_TurnTimeMid;
  info.fTurnTimeFinal = tweaks->m_fShoot_TurnTimeFinal;
  info.fPushVelocity = tweaks->m_fShoot_PushVelocity;
  info.fPushTime = tweaks->m_fShoot_PushTime;
  vOverrideShotInfo(&info);

  if (m_szShotClass == nullptr) return nullptr;
  DynamicString error;
  CStrList warnings;
  CShotBase* shot = CShotBase::poCreate(error, warnings, m_szShotClass, info);
  if (shot == nullptr) return nullptr;

  if (m_szVFXMuzzleFlash != nullptr) {
    CVector flashPosition = position;
    CVector flashDirection = direction;
    const int bone = m_szMuzzleBone != nullptr ? m_oGameModelInstance.nBone_GetIndex(m_szMuzzleBone) : -1;
    if (bone >= 0) {
      flashPosition = m_oGameModelInstance.vecBone_GetPos(bone);
      flashDirection = orient2Delta(m_oGameModelInstance.oBone_GetOrient(bone, kShootBoneFlashAxis));
    }
    vVFXPlayAndForget(m_szVFXMuzzleFlash, flashPosition, delta2Orient(flashDirection));
  }
  vShotSpawned(shot);
  return shot;
}
