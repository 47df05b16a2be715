/*
 * Aims homing waves at the submarine part closest to the muzzle's heading. For each shot,
 * vOverrideShotInfo asks poGetHomingTarget for a part and writes it with its offset into the
 * launch data, while vShotSpawned marks the shot as homing. The cone is a tweak that initClass
 * binds.
 */
#include "game/weapons/GunSonicCannon.h"

#include "core/math/MathUtil.h"
#include "entity/EntityClassType.h"
#include "framework/GameBase.h"
#include "framework/GlobalVarTable.h"
#include "game/enemies/MorthaneSubPart.h"
#include "game/weapons/ShotBase.h"
#include "game/weapons/WeaponKinds.h"

#include <cmath>

int CGunSonicCannon::fileVersion = 1;
float CGunSonicCannon::sGVar_fMaxAutoTargetHeading = 10.0f;

namespace {

const char* const kSonicCannonMuzzleTag = "muzzle";
// The tweak is in degrees but headings are compared in radians: 10 degrees becomes about 0.1745.
const float kSonicCannonDegToRad = 0.01745329238f;

}  // namespace

CEntityClassType& CGunSonicCannon::registryEntry() {
  static CEntityClassType type("CGunSonicCannon", &CGunSonicCannon::CreateFunc, &fileVersion, 1,
                               &CWeaponBase::registryEntry(), sizeof(CGunSonicCannon), nullptr);
  return type;
}

void CGunSonicCannon::initClass(CEntityClassTypeRegistry* registry) {
  vRegisterWeaponClass(registryEntry(), registry);
  gGVars->insertPersistentFloat("Weapon_GunSonicCannon", "MaxAutoTargetHeading", &sGVar_fMaxAutoTargetHeading, 0.0f,
                                180.0f, 2.0f, eUnitDimensionNone);
}

CGunSonicCannon::CGunSonicCannon() {
  vSetTweakPage(eWeaponTweakPage_GunSonicCannon);
  m_oGameModelInstance.setModelName("Weapons\\canon\\canon.dfm");
  m_szShotClass = "CGunSonicCannonShot";
  m_szVFXMuzzleFlash = "Weapon\\Muzzle\\Sonic\\SonicMuzzle.lxa";
}

void CGunSonicCannon::vShotSpawned(CShotBase* shot) {
  if (shot != nullptr) shot->m_nShotType = eShotType_Homing;
}

CActor* CGunSonicCannon::poGetHomingTarget(bool, CActor*) {
  CVector origin;
  CEulerAngles angles;
  const bool bTag = m_oGameModelInstance.getModelPtr() != nullptr &&
                    m_oGameModelInstance.bTag_GetWorldPos(kSonicCannonMuzzleTag, origin) &&
                    m_oGameModelInstance.bTag_GetWorldOrient(kSonicCannonMuzzleTag, angles);
  // Position and orientation are replaced together, so a half-read tag never mixes the muzzle's
  // place with the hero's heading.
  if (!bTag) {
    CActor* hero = gHeroList[0];
    if (hero == nullptr) return nullptr;
    origin = hero->getBoundsCenter();
    angles = hero->getOrientation();
  }
  if (gGameBase == nullptr) return nullptr;
  const float cone = sGVar_fMaxAutoTargetHeading * kSonicCannonDegToRad;
  CActor* best = nullptr;
  // Read only once best is set, so the zero start can't shut out the first candidate.
  float bestDiff = 0.0f;
  for (CActor* actor = gGameBase->m_pFirstActor; actor != nullptr; actor = actor->getNextActor()) {
    CMorthaneSubPart* part = dynamic_cast<CMorthaneSubPart*>(actor);
    if (part == nullptr || !part->isEnabled()) continue;
    CVector d = part->getWorldPosition() - origin;
    d.y = 0.0f;
    // Wrapping keeps the seam at half a turn harmless: headings of 176 and -176 degrees are 8
    // apart, not 352, and pass a 10 degree cone.
    const float diff = std::fabs(wrapPi(angles.heading - delta2Orient(d).heading));
    if (diff > cone) continue;
    if (best == nullptr || diff < bestDiff) {
      best = part;
      bestDiff = diff;
    }
  }
  return best;
}

void CGunSonicCannon::vOverrideShotInfo(SShotInfo* info) {
  if (info == nullptr) return;
  CActor* target = poGetHomingTarget();
  info->hTarget = CEntityHandle<CActor>(target);
  // The cast of a null target gives null, so the offset is left as it came.
  if (CMorthaneSubPart* part = dynamic_cast<CMorthaneSubPart*>(target))
    info->vecTargetOffset = part->vecGetHomingOffset();
}
