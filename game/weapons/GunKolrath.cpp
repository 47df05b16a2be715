/*
 * Sets up a gun whose shots are switched to homing and given random turning. The constructor picks
 * the tweak page and the shot class, initClass binds two variance values to the tweak table, and
 * the two overrides then adjust the spawned shot and its launch data.
 */
#include "game/weapons/GunKolrath.h"

#include "core/math/MathUtil.h"
#include "entity/EntityClassType.h"
#include "framework/GlobalVarTable.h"
#include "game/weapons/ShotBase.h"
#include "game/weapons/WeaponKinds.h"

int CGunKolrath::fileVersion = 1;
// At zero the variance adds nothing, so waves turn exactly as their launch data says until the
// tweak is raised.
float CGunKolrath::sGVar_fShoot_TurnSpeedInitialVariance = 0.0f;
float CGunKolrath::sGVar_fShoot_TurnTimeMidVariance = 0.0f;

CEntityClassType& CGunKolrath::registryEntry() {
  static CEntityClassType type("CGunKolrath", &CGunKolrath::CreateFunc, &fileVersion, 1, &CWeaponBase::registryEntry(),
                               sizeof(CGunKolrath), nullptr);
  return type;
}

void CGunKolrath::initClass(CEntityClassTypeRegistry* registry) {
  vRegisterWeaponClass(registryEntry(), registry);
  gGVars->insertPersistentFloat("Weapon_GunKolrath", "Shoot_TurnSpeedInitialVariance",
                                &sGVar_fShoot_TurnSpeedInitialVariance, 0.0f, 10800.0f, 10.0f, eUnitDimensionNone);
  gGVars->insertPersistentFloat("Weapon_GunKolrath", "Shoot_TurnTimeMidVariance", &sGVar_fShoot_TurnTimeMidVariance,
                                0.0f, 10.0f, 0.1f, eUnitDimensionNone);
}

CGunKolrath::CGunKolrath() {
  vSetTweakPage(eWeaponTweakPage_GunKolrath);
  m_szShotClass = "CShotKolrath";
}

void CGunKolrath::vShotSpawned(CShotBase* shot) {
  if (shot != nullptr) shot->m_nShotType = eShotType_Homing;
}

void CGunKolrath::vOverrideShotInfo(SShotInfo* info) {
  if (info == nullptr) return;
  // Added to the value already there: a base of 90 with variance 20 and a draw of 0.5 gives 100.
  // The next line makes its own draw, so the two variances are independent.
  info->fTurnSpeedInitial += sGVar_fShoot_TurnSpeedInitialVariance * fRandUnit();
  info->fTurnTimeMid += sGVar_fShoot_TurnTimeMidVariance * fRandUnit();
}
