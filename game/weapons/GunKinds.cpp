/*
 * Defines six guns whose code here is only a registry entry, its registration and a constructor;
 * firing and updating are left to CWeaponBase. The base constructor runs first, so each
 * constructor overrides just the settings it names and the rest keep the base's values. Those
 * settings pick the tweak page, the model, the shot class and the effects.
 */
#include "game/weapons/GunKinds.h"

#include "entity/EntityClassType.h"
#include "game/weapons/WeaponKinds.h"

// ---- CGaussRifle ----

int CGaussRifle::fileVersion = 1;

CEntityClassType& CGaussRifle::registryEntry() {
  // The name string, CreateFunc and sizeof must all speak of the same class. The compiler accepts
  // a mismatch, so check all three when copying this block for a new gun.
  static CEntityClassType type("CGaussRifle", &CGaussRifle::CreateFunc, &fileVersion, 1, &CWeaponBase::registryEntry(),
                               sizeof(CGaussRifle), nullptr);
  return type;
}

// Calling registryEntry() builds the entry if this is its first use, so no earlier step has to
// create it.
void CGaussRifle::initClass(CEntityClassTypeRegistry* registry) { vRegisterWeaponClass(registryEntry(), registry); }

// No effects or hit sound are set here, so they stay as the base left them.
CGaussRifle::CGaussRifle() {
  vSetTweakPage(eWeaponTweakPage_GaussRifle);
  m_oGameModelInstance.setModelName("Weapons\\gauss_rifle\\gauss_rifle.dfm");
  m_szShotClass = "CGaussRifleShot";
}

// ---- CGunSyrelle ----

int CGunSyrelle::fileVersion = 1;

CEntityClassType& CGunSyrelle::registryEntry() {
  static CEntityClassType type("CGunSyrelle", &CGunSyrelle::CreateFunc, &fileVersion, 1, &CWeaponBase::registryEntry(),
                               sizeof(CGunSyrelle), nullptr);
  return type;
}

void CGunSyrelle::initClass(CEntityClassTypeRegistry* registry) { vRegisterWeaponClass(registryEntry(), registry); }

// No model is named in this constructor, in contrast to the rifle above.
CGunSyrelle::CGunSyrelle() {
  vSetTweakPage(eWeaponTweakPage_GunSyrelle);
  m_szShotClass = "CGunSyrelleShot";
  m_szVFXMuzzleFlash = "Weapon\\Muzzle\\Bullet\\Single1.lxa";
}

// ---- CGunTrumboltGrenade ----

int CGunTrumboltGrenade::fileVersion = 1;

CEntityClassType& CGunTrumboltGrenade::registryEntry() {
  // The parent entry is fetched through a call, so it exists before this one is built, whichever
  // gun registers first.
  static CEntityClassType type("CGunTrumboltGrenade", &CGunTrumboltGrenade::CreateFunc, &fileVersion, 1,
                               &CWeaponBase::registryEntry(), sizeof(CGunTrumboltGrenade), nullptr);
  return type;
}

void CGunTrumboltGrenade::initClass(CEntityClassTypeRegistry* registry) {
  vRegisterWeaponClass(registryEntry(), registry);
}

CGunTrumboltGrenade::CGunTrumboltGrenade() {
  vSetTweakPage(eWeaponTweakPage_GunTrumboltGrenade);
  // This name does not follow the gun's own name plus "Shot", as the other shot classes in these
  // constructors do, so a shot class cannot be worked out from its gun.
  m_szShotClass = "CTrumboltGrenade";
}

// ---- CGunDrevlin ----

int CGunDrevlin::fileVersion = 1;

CEntityClassType& CGunDrevlin::registryEntry() {
  static CEntityClassType type("CGunDrevlin", &CGunDrevlin::CreateFunc, &fileVersion, 1, &CWeaponBase::registryEntry(),
                               sizeof(CGunDrevlin), nullptr);
  return type;
}

void CGunDrevlin::initClass(CEntityClassTypeRegistry* registry) { vRegisterWeaponClass(registryEntry(), registry); }

// The page and the shot class are all that sets this gun apart here.
CGunDrevlin::CGunDrevlin() {
  vSetTweakPage(eWeaponTweakPage_GunDrevlin);
  m_szShotClass = "CGunDrevlinShot";
}

// ---- CLuger ----

int CLuger::fileVersion = 1;

CEntityClassType& CLuger::registryEntry() {
  static CEntityClassType type("CLuger", &CLuger::CreateFunc, &fileVersion, 1, &CWeaponBase::registryEntry(),
                               sizeof(CLuger), nullptr);
  return type;
}

void CLuger::initClass(CEntityClassTypeRegistry* registry) { vRegisterWeaponClass(registryEntry(), registry); }

CLuger::CLuger() {
  // No page of its own: it keeps page 0, the advanced rifle's.
  m_oGameModelInstance.setModelName("Weapons\\luger\\luger.dfm");
  // The shot class is set even though the page is shared, so sharing a page does not make this gun
  // name the rifle's shot.
  m_szShotClass = "CLugerShot";
  m_szVFXMuzzleFlash = "Weapon\\Muzzle\\Bullet\\Single1.lxa";
  m_szVFXImpact = "Hits\\ImpactFlash\\ImpactFlash.lxa";
  m_szSndHit = "Play_Punch";
  // The advanced rifle and the MP40 use set 2; the other guns built in these constructors leave
  // the base's value.
  m_eAnimationSet = 1;
}

// ---- CThompson ----

int CThompson::fileVersion = 1;

CEntityClassType& CThompson::registryEntry() {
  static CEntityClassType type("CThompson", &CThompson::CreateFunc, &fileVersion, 1, &CWeaponBase::registryEntry(),
                               sizeof(CThompson), nullptr);
  return type;
}

void CThompson::initClass(CEntityClassTypeRegistry* registry) { vRegisterWeaponClass(registryEntry(), registry); }

// Beyond the page only the model is set: m_szShotClass, the effects, the hit sound and the
// animation set are left as the base constructor made them.
CThompson::CThompson() {
  // Its page has the shoot group but it names no shot, so it never fires.
  vSetTweakPage(eWeaponTweakPage_Thompson);
  m_oGameModelInstance.setModelName("Weapons\\tommy_gun\\tommy_gun.dfm");
}
