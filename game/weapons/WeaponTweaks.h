// The weapons' shared tweak pages: one record of tunables per weapon kind (melee damage,
// radius and type, shot speed and homing, drop physics, ground fade), registered as a
// named page of persistent tweak variables that the tweak file "data\tweak.txt" sets at
// start-up. A weapon stores only its page index and reads the record whenever it needs a
// value, so every weapon of a kind shares the same numbers.
#pragma once

#include <cstdint>

// The 28 pages, indexed like s_aoWeaponTweakPageDef.
enum EWeaponTweakPage : int32_t {
  eWeaponTweakPage_AdvancedRifle = 0,
  eWeaponTweakPage_AssassinSword = 1,
  eWeaponTweakPage_Baton = 2,
  eWeaponTweakPage_GaussRifle = 3,
  eWeaponTweakPage_GunKolrath = 4,
  eWeaponTweakPage_GunSyrelle = 5,
  eWeaponTweakPage_GunTrumboltGrenade = 6,
  eWeaponTweakPage_GunMorthaneSub = 7,
  eWeaponTweakPage_GunSonicCannon = 8,
  eWeaponTweakPage_GunDrevlin = 9,
  eWeaponTweakPage_SyrelleGrenade = 10,
  eWeaponTweakPage_MeleeBerserker = 11,
  eWeaponTweakPage_MeleeHarvik = 12,
  eWeaponTweakPage_MeleeHarvikFoot = 13,
  eWeaponTweakPage_MeleeTrumbolt = 14,
  eWeaponTweakPage_MeleeDirerEreduze = 15,
  eWeaponTweakPage_MeleeStrongGrunt = 16,
  eWeaponTweakPage_MeleeStrongEnraged = 17,
  eWeaponTweakPage_MeleeDrevlin = 18,
  eWeaponTweakPage_MeleeThrowBody = 19,
  eWeaponTweakPage_MeleeVexlerBot = 20,
  eWeaponTweakPage_MeleeVexlerMecha = 21,
  eWeaponTweakPage_MP40 = 22,
  eWeaponTweakPage_Thompson = 23,
  eWeaponTweakPage_MeleeEnraged = 24,
  eWeaponTweakPage_MeleeEnragedFriendly = 25,
  eWeaponTweakPage_BerserkerEnraged = 26,
  eWeaponTweakPage_BerserkerEnragedFriendly = 27,
  eWeaponTweakPage_Count = 28
};

// One row of the page table: the page (category) name and the variable groups it
// registers.
struct SWeaponTweakPageDef {
  enum EGroup : uint8_t {
    kMelee = 0x01,
    kShoot = 0x02,
    kAcceleration = 0x04,  // registered only together with kShoot
    kDrop = 0x08
  };
  const char* szTweakPage;
  uint8_t nFlags;
};

extern const SWeaponTweakPageDef s_aoWeaponTweakPageDef[eWeaponTweakPage_Count];

// One page's record (CWeaponBase::STweaks). The constructor writes the defaults; groups a
// page does not register keep them.
struct SWeaponTweaks {
  SWeaponTweaks() { vInit(); }
  void vInit();

  // Melee group.
  bool m_bMelee;
  bool m_bMelee_ClearDamageAfterFirstHit;
  float m_fMelee_Damage;
  int32_t m_eMelee_DamageType;  // EDamageType
  bool m_bMelee_FriendlyFire;
  bool m_bMelee_FriendlyFireOnly;  // not a tweak: CWeaponBase::vSetFriendlyFireOnly writes it
  float m_fMelee_Radius;
  float m_fMelee_Weight;  // pounds
  // Shoot group.
  bool m_bShoot;
  int32_t m_nShoot_Axis;  // 0..5: +X, +Y, +Z, -X, -Y, -Z
  bool m_bShoot_Collide;
  float m_fShoot_Damage;
  int32_t m_nShoot_MaxReflections;
  int32_t m_eShoot_DamageType;  // EDamageType
  bool m_bShoot_FriendlyFire;
  float m_fShoot_LifeTime;
  float m_fShoot_Offset;
  float m_fShoot_Speed;
  float m_fShoot_TimeBetweenAuto;
  // Acceleration and homing group.
  float m_fShoot_Acceleration;
  float m_fShoot_TimeTillAccel;
  float m_fShoot_TurnSpeedInitial;  // degrees per second
  float m_fShoot_TurnSpeedMid;
  float m_fShoot_TurnSpeedFinal;
  float m_fShoot_TurnWaitTime;
  float m_fShoot_TurnTimeInitial;
  float m_fShoot_TurnTimeMid;
  float m_fShoot_TurnTimeFinal;
  // Shoot group again.
  float m_fShoot_PushVelocity;
  float m_fShoot_PushTime;
  // Drop and ground group.
  float m_fDrop_Weight;  // pounds
  float m_fDrop_BoxX;
  float m_fDrop_BoxY;
  float m_fDrop_BoxZ;
  float m_fDrop_SphereRadius;
  float m_fDrop_AngularSpeedMin;       // degrees per second
  float m_fDrop_AngularSpeedVariance;  // degrees per second
  float m_fDrop_SpeedReductionPerContact;
  float m_fGround_MinTime;
  float m_fGround_FadeTime;
  // Every page.
  bool m_bWeaponizable;
};

// Registers one persistent tweak variable of a page record: cType 'b' a bool, 'i' an int
// (step 1), anything else a float. Shared by the weapons' and the areas' pages.
void vInsertPersistentTweak(const char* szPage, const char* szLabel, void* field, char cType, float fMin, float fMax,
                            float fStep);
