/*
 * Defines the melee weapons as separate classes that share all their behaviour through
 * CWeaponBase. For each one, registryEntry builds the class entry with its name, factory and
 * parent, initClass hands that entry to the registry, and the constructor fills in the tweak page,
 * the impact effect and the hit sound. Once a class is registered, a weapon can be made from its
 * name through the factory. No state is shared between the classes except the parent entry they
 * all refer to.
 */
#include "game/weapons/MeleeWeapons.h"

#include "entity/EntityClassType.h"
#include "game/weapons/WeaponKinds.h"

// ---- CAssassinSword ----

int CAssassinSword::fileVersion = 1;

// The static local is built on the first call, and building it calls the parent's registryEntry.
// The parent's entry therefore exists first, whatever order the program's source files are
// initialised in. Later calls return the same object, so its address can identify the class.
CEntityClassType& CAssassinSword::registryEntry() {
  // The name, the factory and the size must all belong to this class. A block copied for a new
  // weapon with one of them left unchanged still compiles, but would describe the wrong type.
  static CEntityClassType type("CAssassinSword", &CAssassinSword::CreateFunc, &fileVersion, 1,
                               &CWeaponBase::registryEntry(), sizeof(CAssassinSword), nullptr);
  return type;
}

// Registration goes through the helper shared by the weapon classes, so a step added there reaches
// every weapon in this file.
void CAssassinSword::initClass(CEntityClassTypeRegistry* registry) { vRegisterWeaponClass(registryEntry(), registry); }

// The CWeaponBase constructor has already run when this body starts, so the values set here
// replace whatever it put in these fields.
CAssassinSword::CAssassinSword() {
  vSetTweakPage(eWeaponTweakPage_AssassinSword);
  m_szVFXImpact = "Hits\\ImpactFlash\\ImpactFlash.lxa";
  // The one hit sound in this file that is neither the punch nor the kick.
  m_szSndHit = "Play_Skorva_Sword_Hit";
}

// ---- CBaton ----

int CBaton::fileVersion = 1;

// The version is passed by address, so the entry refers to CBaton::fileVersion itself; each class
// has to pass its own counter.
CEntityClassType& CBaton::registryEntry() {
  static CEntityClassType type("CBaton", &CBaton::CreateFunc, &fileVersion, 1, &CWeaponBase::registryEntry(),
                               sizeof(CBaton), nullptr);
  return type;
}

void CBaton::initClass(CEntityClassTypeRegistry* registry) { vRegisterWeaponClass(registryEntry(), registry); }

CBaton::CBaton() {
  vSetTweakPage(eWeaponTweakPage_Baton);
  // The baton has its own impact effect; the other weapons in this file share the ImpactFlash one.
  m_szVFXImpact = "Characters\\Baton\\Hit1.lxa";
  m_szSndHit = "Play_Punch";
}

// ---- CMeleeBerserker ----

int CMeleeBerserker::fileVersion = 1;

// Each class needs its own static entry: one shared by two classes could hold only one name and
// one factory.
CEntityClassType& CMeleeBerserker::registryEntry() {
  static CEntityClassType type("CMeleeBerserker", &CMeleeBerserker::CreateFunc, &fileVersion, 1,
                               &CWeaponBase::registryEntry(), sizeof(CMeleeBerserker), nullptr);
  return type;
}

void CMeleeBerserker::initClass(CEntityClassTypeRegistry* registry) { vRegisterWeaponClass(registryEntry(), registry); }

// The shared flash and punch sound make this weapon look and sound like most of the strikes below;
// the tweak page is what sets it apart.
CMeleeBerserker::CMeleeBerserker() {
  vSetTweakPage(eWeaponTweakPage_MeleeBerserker);
  m_szVFXImpact = "Hits\\ImpactFlash\\ImpactFlash.lxa";
  m_szSndHit = "Play_Punch";
}

// ---- CMeleeHarvik ----

int CMeleeHarvik::fileVersion = 1;

// The parent is CWeaponBase, not another melee class, so the entries form a flat list under one
// base.
CEntityClassType& CMeleeHarvik::registryEntry() {
  static CEntityClassType type("CMeleeHarvik", &CMeleeHarvik::CreateFunc, &fileVersion, 1,
                               &CWeaponBase::registryEntry(), sizeof(CMeleeHarvik), nullptr);
  return type;
}

void CMeleeHarvik::initClass(CEntityClassTypeRegistry* registry) { vRegisterWeaponClass(registryEntry(), registry); }

// The punching half of a pair with CMeleeHarvikFoot, which uses another page and the kick sound.
CMeleeHarvik::CMeleeHarvik() {
  vSetTweakPage(eWeaponTweakPage_MeleeHarvik);
  m_szVFXImpact = "Hits\\ImpactFlash\\ImpactFlash.lxa";
  m_szSndHit = "Play_Punch";
}

// ---- CMeleeHarvikFoot ----

int CMeleeHarvikFoot::fileVersion = 1;

// A class apart from CMeleeHarvik, so the kick can be created by its own name and tuned on its own
// page.
CEntityClassType& CMeleeHarvikFoot::registryEntry() {
  static CEntityClassType type("CMeleeHarvikFoot", &CMeleeHarvikFoot::CreateFunc, &fileVersion, 1,
                               &CWeaponBase::registryEntry(), sizeof(CMeleeHarvikFoot), nullptr);
  return type;
}

void CMeleeHarvikFoot::initClass(CEntityClassTypeRegistry* registry) {
  vRegisterWeaponClass(registryEntry(), registry);
}

CMeleeHarvikFoot::CMeleeHarvikFoot() {
  vSetTweakPage(eWeaponTweakPage_MeleeHarvikFoot);
  m_szVFXImpact = "Hits\\ImpactFlash\\ImpactFlash.lxa";
  // Kick instead of punch; CMeleeThrowBody is the only other weapon here that uses this sound.
  m_szSndHit = "Play_Kick";
}

// ---- CMeleeTrumbolt ----

int CMeleeTrumbolt::fileVersion = 1;

// The quoted name is what creation by name has to match, and the compiler doesn't check it against
// the class.
CEntityClassType& CMeleeTrumbolt::registryEntry() {
  static CEntityClassType type("CMeleeTrumbolt", &CMeleeTrumbolt::CreateFunc, &fileVersion, 1,
                               &CWeaponBase::registryEntry(), sizeof(CMeleeTrumbolt), nullptr);
  return type;
}

void CMeleeTrumbolt::initClass(CEntityClassTypeRegistry* registry) { vRegisterWeaponClass(registryEntry(), registry); }

// Effect and sound are given as names in text, so a misspelt one still compiles.
CMeleeTrumbolt::CMeleeTrumbolt() {
  vSetTweakPage(eWeaponTweakPage_MeleeTrumbolt);
  m_szVFXImpact = "Hits\\ImpactFlash\\ImpactFlash.lxa";
  m_szSndHit = "Play_Punch";
}

// ---- CMeleeDirerEreduze ----

int CMeleeDirerEreduze::fileVersion = 1;

// The size is taken with sizeof, so it follows the class if members are added.
CEntityClassType& CMeleeDirerEreduze::registryEntry() {
  static CEntityClassType type("CMeleeDirerEreduze", &CMeleeDirerEreduze::CreateFunc, &fileVersion, 1,
                               &CWeaponBase::registryEntry(), sizeof(CMeleeDirerEreduze), nullptr);
  return type;
}

void CMeleeDirerEreduze::initClass(CEntityClassTypeRegistry* registry) {
  vRegisterWeaponClass(registryEntry(), registry);
}

// Only the page constant tells this constructor from the other punching ones, so check it first
// when copying the block.
CMeleeDirerEreduze::CMeleeDirerEreduze() {
  vSetTweakPage(eWeaponTweakPage_MeleeDirerEreduze);
  m_szVFXImpact = "Hits\\ImpactFlash\\ImpactFlash.lxa";
  m_szSndHit = "Play_Punch";
}

// ---- CMeleeStrongGrunt ----

int CMeleeStrongGrunt::fileVersion = 1;

CEntityClassType& CMeleeStrongGrunt::registryEntry() {
  static CEntityClassType type("CMeleeStrongGrunt", &CMeleeStrongGrunt::CreateFunc, &fileVersion, 1,
                               &CWeaponBase::registryEntry(), sizeof(CMeleeStrongGrunt), nullptr);
  return type;
}

void CMeleeStrongGrunt::initClass(CEntityClassTypeRegistry* registry) {
  vRegisterWeaponClass(registryEntry(), registry);
}

// Has the same effect and sound as CMeleeStrongEnraged; the two stay separate so that each has its
// own page.
CMeleeStrongGrunt::CMeleeStrongGrunt() {
  vSetTweakPage(eWeaponTweakPage_MeleeStrongGrunt);
  m_szVFXImpact = "Hits\\ImpactFlash\\ImpactFlash.lxa";
  m_szSndHit = "Play_Punch";
}

// ---- CMeleeStrongEnraged ----

int CMeleeStrongEnraged::fileVersion = 1;

CEntityClassType& CMeleeStrongEnraged::registryEntry() {
  static CEntityClassType type("CMeleeStrongEnraged", &CMeleeStrongEnraged::CreateFunc, &fileVersion, 1,
                               &CWeaponBase::registryEntry(), sizeof(CMeleeStrongEnraged), nullptr);
  return type;
}

void CMeleeStrongEnraged::initClass(CEntityClassTypeRegistry* registry) {
  vRegisterWeaponClass(registryEntry(), registry);
}

// Takes nothing from CMeleeStrongGrunt: a change to one constructor has to be repeated in the
// other if both should follow.
CMeleeStrongEnraged::CMeleeStrongEnraged() {
  vSetTweakPage(eWeaponTweakPage_MeleeStrongEnraged);
  m_szVFXImpact = "Hits\\ImpactFlash\\ImpactFlash.lxa";
  m_szSndHit = "Play_Punch";
}

// ---- CMeleeDrevlin ----

int CMeleeDrevlin::fileVersion = 1;

CEntityClassType& CMeleeDrevlin::registryEntry() {
  static CEntityClassType type("CMeleeDrevlin", &CMeleeDrevlin::CreateFunc, &fileVersion, 1,
                               &CWeaponBase::registryEntry(), sizeof(CMeleeDrevlin), nullptr);
  return type;
}

void CMeleeDrevlin::initClass(CEntityClassTypeRegistry* registry) { vRegisterWeaponClass(registryEntry(), registry); }

// This is the melee weapon; CGunDrevlin is a separate class with its own name and entry, so the
// two can be registered side by side.
CMeleeDrevlin::CMeleeDrevlin() {
  vSetTweakPage(eWeaponTweakPage_MeleeDrevlin);
  m_szVFXImpact = "Hits\\ImpactFlash\\ImpactFlash.lxa";
  m_szSndHit = "Play_Punch";
}

// ---- CMeleeThrowBody ----

int CMeleeThrowBody::fileVersion = 1;

CEntityClassType& CMeleeThrowBody::registryEntry() {
  static CEntityClassType type("CMeleeThrowBody", &CMeleeThrowBody::CreateFunc, &fileVersion, 1,
                               &CWeaponBase::registryEntry(), sizeof(CMeleeThrowBody), nullptr);
  return type;
}

void CMeleeThrowBody::initClass(CEntityClassTypeRegistry* registry) { vRegisterWeaponClass(registryEntry(), registry); }

// Flash effect with the kick sound, the same pair as CMeleeHarvikFoot but on another page.
CMeleeThrowBody::CMeleeThrowBody() {
  vSetTweakPage(eWeaponTweakPage_MeleeThrowBody);
  m_szVFXImpact = "Hits\\ImpactFlash\\ImpactFlash.lxa";
  m_szSndHit = "Play_Kick";
}

// ---- CMeleeVexlerBot ----

int CMeleeVexlerBot::fileVersion = 1;

CEntityClassType& CMeleeVexlerBot::registryEntry() {
  static CEntityClassType type("CMeleeVexlerBot", &CMeleeVexlerBot::CreateFunc, &fileVersion, 1,
                               &CWeaponBase::registryEntry(), sizeof(CMeleeVexlerBot), nullptr);
  return type;
}

void CMeleeVexlerBot::initClass(CEntityClassTypeRegistry* registry) { vRegisterWeaponClass(registryEntry(), registry); }

// Matches CMeleeVexlerMecha in effect and sound, with a separate page for each form.
CMeleeVexlerBot::CMeleeVexlerBot() {
  vSetTweakPage(eWeaponTweakPage_MeleeVexlerBot);
  m_szVFXImpact = "Hits\\ImpactFlash\\ImpactFlash.lxa";
  m_szSndHit = "Play_Punch";
}

// ---- CMeleeVexlerMecha ----

int CMeleeVexlerMecha::fileVersion = 1;

CEntityClassType& CMeleeVexlerMecha::registryEntry() {
  static CEntityClassType type("CMeleeVexlerMecha", &CMeleeVexlerMecha::CreateFunc, &fileVersion, 1,
                               &CWeaponBase::registryEntry(), sizeof(CMeleeVexlerMecha), nullptr);
  return type;
}

void CMeleeVexlerMecha::initClass(CEntityClassTypeRegistry* registry) {
  vRegisterWeaponClass(registryEntry(), registry);
}

// The page is chosen at construction, so an owner that changes form needs a weapon of the other
// class to get the other page.
CMeleeVexlerMecha::CMeleeVexlerMecha() {
  vSetTweakPage(eWeaponTweakPage_MeleeVexlerMecha);
  m_szVFXImpact = "Hits\\ImpactFlash\\ImpactFlash.lxa";
  m_szSndHit = "Play_Punch";
}

// ---- CMeleeEnraged ----

int CMeleeEnraged::fileVersion = 1;

CEntityClassType& CMeleeEnraged::registryEntry() {
  static CEntityClassType type("CMeleeEnraged", &CMeleeEnraged::CreateFunc, &fileVersion, 1,
                               &CWeaponBase::registryEntry(), sizeof(CMeleeEnraged), nullptr);
  return type;
}

void CMeleeEnraged::initClass(CEntityClassTypeRegistry* registry) { vRegisterWeaponClass(registryEntry(), registry); }

// The counterpart of CMeleeEnragedFriendly, which repeats these values on its own page.
CMeleeEnraged::CMeleeEnraged() {
  vSetTweakPage(eWeaponTweakPage_MeleeEnraged);
  m_szVFXImpact = "Hits\\ImpactFlash\\ImpactFlash.lxa";
  m_szSndHit = "Play_Punch";
}

// ---- CMeleeEnragedFriendly ----

int CMeleeEnragedFriendly::fileVersion = 1;

CEntityClassType& CMeleeEnragedFriendly::registryEntry() {
  static CEntityClassType type("CMeleeEnragedFriendly", &CMeleeEnragedFriendly::CreateFunc, &fileVersion, 1,
                               &CWeaponBase::registryEntry(), sizeof(CMeleeEnragedFriendly), nullptr);
  return type;
}

void CMeleeEnragedFriendly::initClass(CEntityClassTypeRegistry* registry) {
  vRegisterWeaponClass(registryEntry(), registry);
}

// Nothing here limits whom the weapon hurts. The class supplies a separate name and page, and the
// friendly restriction is applied by the carrier.
CMeleeEnragedFriendly::CMeleeEnragedFriendly() {
  vSetTweakPage(eWeaponTweakPage_MeleeEnragedFriendly);
  m_szVFXImpact = "Hits\\ImpactFlash\\ImpactFlash.lxa";
  m_szSndHit = "Play_Punch";
}

// ---- CBerserkerEnraged ----

int CBerserkerEnraged::fileVersion = 1;

CEntityClassType& CBerserkerEnraged::registryEntry() {
  static CEntityClassType type("CBerserkerEnraged", &CBerserkerEnraged::CreateFunc, &fileVersion, 1,
                               &CWeaponBase::registryEntry(), sizeof(CBerserkerEnraged), nullptr);
  return type;
}

void CBerserkerEnraged::initClass(CEntityClassTypeRegistry* registry) {
  vRegisterWeaponClass(registryEntry(), registry);
}

// Distinct from both CMeleeBerserker and CMeleeEnraged, with a page of its own.
CBerserkerEnraged::CBerserkerEnraged() {
  vSetTweakPage(eWeaponTweakPage_BerserkerEnraged);
  m_szVFXImpact = "Hits\\ImpactFlash\\ImpactFlash.lxa";
  m_szSndHit = "Play_Punch";
}

// ---- CBerserkerEnragedFriendly ----

int CBerserkerEnragedFriendly::fileVersion = 1;

CEntityClassType& CBerserkerEnragedFriendly::registryEntry() {
  static CEntityClassType type("CBerserkerEnragedFriendly", &CBerserkerEnragedFriendly::CreateFunc, &fileVersion, 1,
                               &CWeaponBase::registryEntry(), sizeof(CBerserkerEnragedFriendly), nullptr);
  return type;
}

void CBerserkerEnragedFriendly::initClass(CEntityClassTypeRegistry* registry) {
  vRegisterWeaponClass(registryEntry(), registry);
}

// As with CMeleeEnragedFriendly, only the page differs from the plain variant; the carrier has to
// apply the restriction itself.
CBerserkerEnragedFriendly::CBerserkerEnragedFriendly() {
  vSetTweakPage(eWeaponTweakPage_BerserkerEnragedFriendly);
  m_szVFXImpact = "Hits\\ImpactFlash\\ImpactFlash.lxa";
  m_szSndHit = "Play_Punch";
}
