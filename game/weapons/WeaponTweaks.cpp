/*
 * Keeps the numbers that weapons read while they run and exposes them as named, adjustable
 * variables. Static construction fills one record per page with defaults; vSetupTweakPage then
 * walks a single table of variables, picks those whose group the page's flags select and hands the
 * address of each field to the global variable table. A weapon chooses its record with
 * vSetTweakPage and reaches it through poGetTweaks. Because the records are static and shared, a
 * changed value shows at the next read in each weapon on that page.
 */
#include "game/weapons/WeaponTweaks.h"

#include "core/Fatal.h"
#include "framework/GlobalVarTable.h"
#include "game/flow/DamageInfo.h"
#include "game/weapons/WeaponBase.h"

#include <cstddef>

// Row order must follow EWeaponTweakPage, because the enum value is the index; a row out of place
// gives a page another weapon's name and groups. The flags add up SWeaponTweakPageDef's bits: 0x0B
// is melee, shoot and drop (1 + 2 + 8), 0x06 is shoot with acceleration (2 + 4).
const SWeaponTweakPageDef s_aoWeaponTweakPageDef[eWeaponTweakPage_Count] = {
    {"Weapon_AdvancedRifle", 0x0B},
    {"Weapon_AssassinSword", 0x01},
    {"Weapon_Baton", 0x01},
    {"Weapon_GaussRifle", 0x02},
    {"Weapon_GunKolrath", 0x06},
    {"Weapon_GunSyrelle", 0x02},
    {"Weapon_GunTrumboltGrenade", 0x02},
    {"Weapon_GunMorthaneSub", 0x06},
    {"Weapon_GunSonicCannon", 0x06},
    {"Weapon_GunDrevlin", 0x03},
    {"Weapon_SyrelleGrenade", 0x08},
    {"Weapon_MeleeBerserker", 0x01},
    {"Weapon_MeleeHarvik", 0x01},
    {"Weapon_MeleeHarvikFoot", 0x01},
    {"Weapon_MeleeTrumbolt", 0x01},
    {"Weapon_MeleeDirerEreduze", 0x01},
    {"Weapon_MeleeStrongGrunt", 0x01},
    {"Weapon_MeleeStrongEnraged", 0x01},
    {"Weapon_MeleeDrevlin", 0x01},
    {"Weapon_MeleeThrowBody", 0x01},
    {"Weapon_MeleeVexlerBot", 0x01},
    {"Weapon_MeleeVexlerMecha", 0x01},
    {"Weapon_MP40", 0x0B},
    {"Weapon_Thompson", 0x03},
    {"Weapon_MeleeEnraged", 0x01},
    {"Weapon_MeleeEnragedFriendly", 0x01},
    {"Weapon_BerserkerEnraged", 0x01},
    {"Weapon_BerserkerEnragedFriendly", 0x01},
};

// Both attack switches start off. A page that does not register the shoot group therefore keeps
// m_bShoot false, and poAttackOnce_Shoot returns null for its weapons unless other code writes the
// field.
void SWeaponTweaks::vInit() {
  m_bMelee = false;
  m_bMelee_ClearDamageAfterFirstHit = false;
  m_fMelee_Damage = 1.0f;
  m_eMelee_DamageType = eDamageBlunt;
  m_bMelee_FriendlyFire = false;
  m_bMelee_FriendlyFireOnly = false;
  m_fMelee_Radius = 1.0f;
  m_fMelee_Weight = 1.0f;
  m_bShoot = false;
  m_nShoot_Axis = 2;
  m_bShoot_Collide = true;
  m_fShoot_Damage = 1.0f;
  m_nShoot_MaxReflections = 5;
  m_eShoot_DamageType = eDamageBullet;
  m_bShoot_FriendlyFire = false;
  m_fShoot_LifeTime = 10.0f;
  m_fShoot_Offset = 0.0f;
  m_fShoot_Speed = 1.0f;
  // Seconds between shots, so the default gives five a second while the window stays open.
  m_fShoot_TimeBetweenAuto = 0.2f;
  m_fShoot_Acceleration = 0.0f;
  m_fShoot_TimeTillAccel = 0.0f;
  m_fShoot_TurnSpeedInitial = 0.0f;
  m_fShoot_TurnSpeedMid = 0.0f;
  m_fShoot_TurnSpeedFinal = 0.0f;
  m_fShoot_TurnWaitTime = 0.0f;
  m_fShoot_TurnTimeInitial = 0.0f;
  m_fShoot_TurnTimeMid = 0.0f;
  m_fShoot_TurnTimeFinal = 0.0f;
  m_fShoot_PushVelocity = 0.0f;
  m_fShoot_PushTime = 0.0f;
  m_fDrop_Weight = 5.0f;
  m_fDrop_BoxX = 1.0f;
  m_fDrop_BoxY = 1.0f;
  m_fDrop_BoxZ = 1.0f;
  m_fDrop_SphereRadius = 1.0f;
  // The variance is added on top of the minimum, never subtracted: the two defaults give 90 to 180
  // degrees per second on each axis.
  m_fDrop_AngularSpeedMin = 90.0f;
  m_fDrop_AngularSpeedVariance = 90.0f;
  // At 0 a contact takes no speed away in vStateProcess_Drop.
  m_fDrop_SpeedReductionPerContact = 0.0f;
  m_fGround_MinTime = 5.0f;
  m_fGround_FadeTime = 1.0f;
  m_bWeaponizable = false;
}

namespace {

// One registered variable of a page: its label, where it lives in the record, its type
// and range (ints step 1), and the group that registers it.
struct SWeaponTweakVar {
  const char* szLabel;
  // Byte offset from the start of a record, which lets one table serve all the pages.
  size_t nOffset;
  // Must agree with the field's real type, since vInsertPersistentTweak casts the bare address by
  // this letter alone.
  char cType;  // 'b' bool, 'i' int, 'f' float
  // The limits are ignored for bools and cut to whole numbers for ints.
  float fMin;
  float fMax;
  float fStep;
  uint8_t nGroup;  // 0: every page
};

// offsetof needs a standard-layout type, so SWeaponTweaks must not gain virtual functions or a mix
// of public and private fields.
#define WEAPON_TWEAK(field) offsetof(SWeaponTweaks, field)

// The groups reuse the page flag bits, so weaponPageHasGroup can compare them with a plain AND.
const uint8_t kWeaponGroupMelee = SWeaponTweakPageDef::kMelee;
const uint8_t kWeaponGroupShoot = SWeaponTweakPageDef::kShoot;
const uint8_t kWeaponGroupAccel = SWeaponTweakPageDef::kAcceleration;
const uint8_t kWeaponGroupDrop = SWeaponTweakPageDef::kDrop;

// In registration order.
const SWeaponTweakVar kWeaponTweakVars[] = {
    {"Melee", WEAPON_TWEAK(m_bMelee), 'b', 0, 0, 0, kWeaponGroupMelee},
    {"Melee_ClearDamageAfterFirstHit", WEAPON_TWEAK(m_bMelee_ClearDamageAfterFirstHit), 'b', 0, 0, 0,
     kWeaponGroupMelee},
    {"Melee_Damage", WEAPON_TWEAK(m_fMelee_Damage), 'f', 0, 10000, 100, kWeaponGroupMelee},
    {"Melee_DamageType", WEAPON_TWEAK(m_eMelee_DamageType), 'i', 100, 118, 1, kWeaponGroupMelee},
    {"Melee_FriendlyFire", WEAPON_TWEAK(m_bMelee_FriendlyFire), 'b', 0, 0, 0, kWeaponGroupMelee},
    {"Melee_Radius", WEAPON_TWEAK(m_fMelee_Radius), 'f', 0, 10, 0.1f, kWeaponGroupMelee},
    {"Melee_Weight", WEAPON_TWEAK(m_fMelee_Weight), 'f', 0, 1000, 1, kWeaponGroupMelee},
    {"Shoot", WEAPON_TWEAK(m_bShoot), 'b', 0, 0, 0, kWeaponGroupShoot},
    {"Shoot_Axis (+X,+Y,+Z,-X,-Y,-Z)", WEAPON_TWEAK(m_nShoot_Axis), 'i', 0, 5, 1, kWeaponGroupShoot},
    {"Shoot_Collide", WEAPON_TWEAK(m_bShoot_Collide), 'b', 0, 0, 0, kWeaponGroupShoot},
    {"Shoot_Damage", WEAPON_TWEAK(m_fShoot_Damage), 'f', 0, 10000, 100, kWeaponGroupShoot},
    {"Shoot_LifeTime", WEAPON_TWEAK(m_fShoot_LifeTime), 'f', 0, 20, 0.1f, kWeaponGroupShoot},
    {"Shoot_Offset", WEAPON_TWEAK(m_fShoot_Offset), 'f', -5, 5, 0.1f, kWeaponGroupShoot},
    {"Shoot_MaxReflections", WEAPON_TWEAK(m_nShoot_MaxReflections), 'i', 0, 100, 1, kWeaponGroupShoot},
    {"Shoot_DamageType", WEAPON_TWEAK(m_eShoot_DamageType), 'i', 100, 118, 1, kWeaponGroupShoot},
    {"Shoot_FriendlyFire", WEAPON_TWEAK(m_bShoot_FriendlyFire), 'b', 0, 0, 0, kWeaponGroupShoot},
    {"Shoot_Speed", WEAPON_TWEAK(m_fShoot_Speed), 'f', 0, 1000, 1, kWeaponGroupShoot},
    {"Shoot_TimeBetweenAuto", WEAPON_TWEAK(m_fShoot_TimeBetweenAuto), 'f', 0, 1, 0.01f, kWeaponGroupShoot},
    {"Shoot_PushVelocity", WEAPON_TWEAK(m_fShoot_PushVelocity), 'f', 0, 30, 0.1f, kWeaponGroupShoot},
    {"Shoot_PushTime", WEAPON_TWEAK(m_fShoot_PushTime), 'f', 0, 2, 0.1f, kWeaponGroupShoot},
    {"Shoot_Acceleration", WEAPON_TWEAK(m_fShoot_Acceleration), 'f', 0, 100, 1, kWeaponGroupAccel},
    {"Shoot_TimeTillAccel", WEAPON_TWEAK(m_fShoot_TimeTillAccel), 'f', 0, 10, 0.1f, kWeaponGroupAccel},
    {"Shoot_TurnSpeedInitial", WEAPON_TWEAK(m_fShoot_TurnSpeedInitial), 'f', 0, 10800, 10, kWeaponGroupAccel},
    {"Shoot_TurnSpeedMid", WEAPON_TWEAK(m_fShoot_TurnSpeedMid), 'f', 0, 10800, 10, kWeaponGroupAccel},
    {"Shoot_TurnSpeedFinal", WEAPON_TWEAK(m_fShoot_TurnSpeedFinal), 'f', 0, 10800, 10, kWeaponGroupAccel},
    {"Shoot_TurnWaitTime", WEAPON_TWEAK(m_fShoot_TurnWaitTime), 'f', 0, 10, 0.1f, kWeaponGroupAccel},
    {"Shoot_TurnTimeInitial", WEAPON_TWEAK(m_fShoot_TurnTimeInitial), 'f', 0, 10, 0.1f, kWeaponGroupAccel},
    {"Shoot_TurnTimeMid", WEAPON_TWEAK(m_fShoot_TurnTimeMid), 'f', 0, 10, 0.1f, kWeaponGroupAccel},
    {"Shoot_TurnTimeFinal", WEAPON_TWEAK(m_fShoot_TurnTimeFinal), 'f', 0, 10, 0.1f, kWeaponGroupAccel},
    {"Drop_Weight", WEAPON_TWEAK(m_fDrop_Weight), 'f', 0, 500, 5, kWeaponGroupDrop},
    {"Drop_BoxX", WEAPON_TWEAK(m_fDrop_BoxX), 'f', 0.01f, 10, 0.1f, kWeaponGroupDrop},
    {"Drop_BoxY", WEAPON_TWEAK(m_fDrop_BoxY), 'f', 0.01f, 10, 0.1f, kWeaponGroupDrop},
    {"Drop_BoxZ", WEAPON_TWEAK(m_fDrop_BoxZ), 'f', 0.01f, 10, 0.1f, kWeaponGroupDrop},
    {"Drop_SphereRadius", WEAPON_TWEAK(m_fDrop_SphereRadius), 'f', 0.01f, 10, 0.1f, kWeaponGroupDrop},
    {"Drop_AngularSpeedMin", WEAPON_TWEAK(m_fDrop_AngularSpeedMin), 'f', 0, 1080, 10, kWeaponGroupDrop},
    {"Drop_AngularSpeedVariance", WEAPON_TWEAK(m_fDrop_AngularSpeedVariance), 'f', 0, 1080, 10, kWeaponGroupDrop},
    {"Drop_SpeedReductionPerContact", WEAPON_TWEAK(m_fDrop_SpeedReductionPerContact), 'f', 0, 500, 5,
     kWeaponGroupDrop},
    {"Ground_MinTime", WEAPON_TWEAK(m_fGround_MinTime), 'f', 0, 30, 0.2f, kWeaponGroupDrop},
    {"Ground_FadeTime", WEAPON_TWEAK(m_fGround_FadeTime), 'f', 0, 5, 0.1f, kWeaponGroupDrop},
    {"Weaponizable", WEAPON_TWEAK(m_bWeaponizable), 'b', 0, 0, 0, 0},
};

#undef WEAPON_TWEAK

// Whether a page of these flags registers the group.
bool weaponPageHasGroup(uint8_t flags, uint8_t group) {
  // Group 0 is in no flag set and would fail the AND below, hence its own test. Acceleration needs
  // both bits: flags 0x06 pass, 0x04 alone does not.
  if (group == 0) return true;
  if (group == kWeaponGroupAccel) return (flags & kWeaponGroupShoot) && (flags & kWeaponGroupAccel);
  return (flags & group) != 0;
}

}  // namespace

// Registration passes out addresses inside this array, so the records must stay where they are.
CWeaponBase::STweaks CWeaponBase::sGVar_aoTweaks[eWeaponTweakPage_Count];

void vInsertPersistentTweak(const char* szPage, const char* szLabel, void* field, char cType, float fMin, float fMax,
                            float fStep) {
  switch (cType) {
    case 'b':
      gGVars->insertPersistentBool(szPage, szLabel, static_cast<bool*>(field));
      break;
    case 'i':
      // The damage type fields also come through here; they are declared int32_t rather than as
      // the enum, which is what makes this cast fit.
      gGVars->insertPersistentInt(szPage, szLabel, static_cast<int*>(field), static_cast<int>(fMin),
                                  static_cast<int>(fMax), 1);
      break;
    default:
      gGVars->insertPersistentFloat(szPage, szLabel, static_cast<float*>(field), fMin, fMax, fStep,
                                    eUnitDimensionNone);
      break;
  }
}

void CWeaponBase::vSetupTweakPage(int n, const SWeaponTweakPageDef& def) {
  // The unsigned cast turns a negative index into a huge one, so one comparison covers both ends.
  if (static_cast<unsigned>(n) > eWeaponTweakPage_Count - 1)
    GTFO("CWeaponBase::vSetupTweakPage: nTweakPage %d OOB (0-%d)\n", n, eWeaponTweakPage_Count - 1);
  if (def.szTweakPage == nullptr || def.szTweakPage[0] == '\0') GTFO("CWeaponBase::vSetupTweakPage: szTweakPage NULL");
  // A char pointer makes the table's offsets count in bytes.
  char* record = reinterpret_cast<char*>(&sGVar_aoTweaks[n]);
  for (const SWeaponTweakVar& var : kWeaponTweakVars) {
    if (!weaponPageHasGroup(def.nFlags, var.nGroup)) continue;
    vInsertPersistentTweak(def.szTweakPage, var.szLabel, record + var.nOffset, var.cType, var.fMin, var.fMax,
                           var.fStep);
  }
}

void CWeaponBase::vSetTweakPage(EWeaponTweakPage e) {
  // Unlike vSetupTweakPage, a bad page here is only logged, and the weapon keeps the page it had.
  if (static_cast<unsigned>(e) > eWeaponTweakPage_Count - 1) {
    REDTEXT("general", "CWeaponBase::vSetTweakPage: eTweakPage %d OOB (0-%d)\n", static_cast<int>(e),
            eWeaponTweakPage_Count - 1);
    return;
  }
  m_eTweakPage = e;
}

// The index is not checked again; vSetTweakPage stores nothing outside 0 to 27.
const CWeaponBase::STweaks* CWeaponBase::poGetTweaks() const { return &sGVar_aoTweaks[m_eTweakPage]; }

bool CWeaponBase::bGetTweak_Shoot() const { return poGetTweaks()->m_bShoot; }

// Writes the shared record, so the switch applies to every weapon on the same page, not just this
// one.
void CWeaponBase::vSetFriendlyFireOnly(bool on) { sGVar_aoTweaks[m_eTweakPage].m_bMelee_FriendlyFireOnly = on; }
