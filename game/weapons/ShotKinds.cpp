/*
 * Gives eleven shot classes their assets and makes them known to the class registry and the script
 * side. Each class follows one pattern: initClass hands its registryEntry to vRegisterShotClass,
 * and the constructor fills an SShotAssets and passes it through vSetShotAssets to the CShotBase
 * part of the shot. The classes add no flight code, so how they move and hit is left to CShotBase.
 * A new kind needs the whole pattern with its own name, CreateFunc, fileVersion and sizeof, since
 * a value left over from a copied block would describe the wrong class.
 */
#include "game/weapons/ShotKinds.h"

#include "entity/EntityClassType.h"
#include "script/OstrelVirtualMachine.h"

// Returns the table by value, but its fields only point at their text. szFireSound goes straight
// into the last field, so it has to outlive the shots that use it, as a string literal does. A
// path changed here changes each kind built on this table, such as CMachineTurretShot, CLugerShot
// and CMP40Shot.
SShotAssets oBulletShotAssets(const char* szFireSound) {
  return {"weapons\\Turret_Bullet\\TurretBullet.smf", "Projectiles\\MachineGunProjectile\\MachineGunProjectile.lxa",
          "Weapon\\Hits\\Bullet\\BulletHit_1.lxa",    "Hits\\Block\\Block_impact.lxa",
          "Weapon\\Hits\\Bullet\\Ricochet1.lxa",      szFireSound};
}

// Unpacks the table into the six arguments of vSetAssets. All six are plain const char*, so the
// compiler cannot notice two that are swapped: the field order of SShotAssets, the braced tables
// in the constructors and this call must agree. Null fields are passed on as they are, with no
// default put in.
void vSetShotAssets(CShotBase& shot, const SShotAssets& assets) {
  shot.vSetAssets(assets.szModel, assets.szTrailVFX, assets.szImpactVFX, assets.szShieldImpactVFX, assets.szReflectVFX,
                  assets.szFireSound);
}

// Name and size are both read from the type, so the script class cannot disagree with the
// registered one. The script parent is fixed, which suits only classes that derive directly from
// CShotBase.
void vRegisterShotClass(CEntityClassType& type, CEntityClassTypeRegistry* registry) {
  type.registerClass(registry);
  OstrelVirtualMachine::exportClass(type.getName(), "CShotBase", type.getInstanceSize());
}

// ---- CMachineTurretShot ----

int CMachineTurretShot::fileVersion = 1;

// The entry is a function-local static, built on the first call and shared by each later one,
// including those from getClassType. Asking for CShotBase::registryEntry() among the arguments
// builds the parent's entry first, so the order in which globals of different source files are set
// up does not matter.
CEntityClassType& CMachineTurretShot::registryEntry() {
  static CEntityClassType type("CMachineTurretShot", &CMachineTurretShot::CreateFunc, &fileVersion, 1,
                               &CShotBase::registryEntry(), sizeof(CMachineTurretShot), nullptr);
  return type;
}

void CMachineTurretShot::initClass(CEntityClassTypeRegistry* registry) {
  vRegisterShotClass(registryEntry(), registry);
}

// The base constructor has already run here, so these names replace whatever it left in the asset
// fields.
CMachineTurretShot::CMachineTurretShot() { vSetShotAssets(*this, oBulletShotAssets("Play_Turret_Shoot")); }

// ---- CHeatSeekingTurretShot ----

int CHeatSeekingTurretShot::fileVersion = 1;

CEntityClassType& CHeatSeekingTurretShot::registryEntry() {
  static CEntityClassType type("CHeatSeekingTurretShot", &CHeatSeekingTurretShot::CreateFunc, &fileVersion, 1,
                               &CShotBase::registryEntry(), sizeof(CHeatSeekingTurretShot), nullptr);
  return type;
}

void CHeatSeekingTurretShot::initClass(CEntityClassTypeRegistry* registry) {
  vRegisterShotClass(registryEntry(), registry);
}

CHeatSeekingTurretShot::CHeatSeekingTurretShot() {
  // The table itself is gone when the constructor returns, but its fields point at string
  // literals, which last for the whole run, so the pointers stay valid. Shield impact and
  // reflection share one explosion, while the ordinary impact has its own burst.
  const SShotAssets assets = {"fx\\weapons\\Projectiles\\missle\\missle.smf",
                              "weapon\\Projectiles\\Homing\\Homing1.lxa",
                              "weapon\\Hits\\Homing\\HeatBurst.lxa",
                              "Explosion\\CombustA.lxa",
                              "Explosion\\CombustA.lxa",
                              "Play_Rocket_Shoot"};
  vSetShotAssets(*this, assets);
}

// ---- CAdvancedRifleShot ----

int CAdvancedRifleShot::fileVersion = 1;

CEntityClassType& CAdvancedRifleShot::registryEntry() {
  static CEntityClassType type("CAdvancedRifleShot", &CAdvancedRifleShot::CreateFunc, &fileVersion, 1,
                               &CShotBase::registryEntry(), sizeof(CAdvancedRifleShot), nullptr);
  return type;
}

void CAdvancedRifleShot::initClass(CEntityClassTypeRegistry* registry) {
  vRegisterShotClass(registryEntry(), registry);
}

CAdvancedRifleShot::CAdvancedRifleShot() {
  // The nulls count by position: the second field leaves out the trail and the fifth the reflect
  // effect. Dropping one instead of writing nullptr would shift the later names into the wrong
  // slots.
  const SShotAssets assets = {"fx\\Weapons\\Projectiles\\Laser\\Grunt_Laser.smf",
                              nullptr,
                              "Weapon\\Hits\\Adv\\AdvHit1.lxa",
                              "Hits\\Block\\AdvRifle_impact.lxa",
                              nullptr,
                              "Play_LaserRifle"};
  vSetShotAssets(*this, assets);
}

// ---- CGaussRifleShot ----

int CGaussRifleShot::fileVersion = 1;

CEntityClassType& CGaussRifleShot::registryEntry() {
  static CEntityClassType type("CGaussRifleShot", &CGaussRifleShot::CreateFunc, &fileVersion, 1,
                               &CShotBase::registryEntry(), sizeof(CGaussRifleShot), nullptr);
  return type;
}

void CGaussRifleShot::initClass(CEntityClassTypeRegistry* registry) { vRegisterShotClass(registryEntry(), registry); }

CGaussRifleShot::CGaussRifleShot() {
  // Only the model and the impact effect are given, so this kind brings no trail, no shield or
  // reflect effect and no fire sound of its own.
  const SShotAssets assets = {"fx\\Weapons\\Projectiles\\Laser\\Pelko_Laser.smf",
                              nullptr,
                              "Weapon\\Hits\\Laser\\PelkolaserHit1.lxa",
                              nullptr,
                              nullptr,
                              nullptr};
  vSetShotAssets(*this, assets);
}

// ---- CGunSyrelleShot ----

int CGunSyrelleShot::fileVersion = 1;

CEntityClassType& CGunSyrelleShot::registryEntry() {
  static CEntityClassType type("CGunSyrelleShot", &CGunSyrelleShot::CreateFunc, &fileVersion, 1,
                               &CShotBase::registryEntry(), sizeof(CGunSyrelleShot), nullptr);
  return type;
}

void CGunSyrelleShot::initClass(CEntityClassTypeRegistry* registry) { vRegisterShotClass(registryEntry(), registry); }

CGunSyrelleShot::CGunSyrelleShot() {
  // Model, trail and impact match oBulletShotAssets, but the shield impact differs and there is no
  // reflect effect, so the table is written out. A path changed in the helper does not reach this
  // copy.
  const SShotAssets assets = {"weapons\\Turret_Bullet\\TurretBullet.smf",
                              "Projectiles\\MachineGunProjectile\\MachineGunProjectile.lxa",
                              "Weapon\\Hits\\Bullet\\BulletHit_1.lxa",
                              "Hits\\Block\\Gun_impact_Syrell.lxa",
                              nullptr,
                              "Play_Syrell_Gun_Shot"};
  vSetShotAssets(*this, assets);
}

// ---- CGunMorthaneSubShot ----

int CGunMorthaneSubShot::fileVersion = 1;

CEntityClassType& CGunMorthaneSubShot::registryEntry() {
  static CEntityClassType type("CGunMorthaneSubShot", &CGunMorthaneSubShot::CreateFunc, &fileVersion, 1,
                               &CShotBase::registryEntry(), sizeof(CGunMorthaneSubShot), nullptr);
  return type;
}

void CGunMorthaneSubShot::initClass(CEntityClassTypeRegistry* registry) {
  vRegisterShotClass(registryEntry(), registry);
}

CGunMorthaneSubShot::CGunMorthaneSubShot() {
  // The same model, trail, impact and fire sound as CHeatSeekingTurretShot, but without its
  // shield-impact and reflect explosions.
  const SShotAssets assets = {"fx\\weapons\\Projectiles\\missle\\missle.smf",
                              "weapon\\Projectiles\\Homing\\Homing1.lxa",
                              "weapon\\Hits\\Homing\\HeatBurst.lxa",
                              nullptr,
                              nullptr,
                              "Play_Rocket_Shoot"};
  vSetShotAssets(*this, assets);
}

// ---- CGunSonicCannonShot ----

int CGunSonicCannonShot::fileVersion = 1;

CEntityClassType& CGunSonicCannonShot::registryEntry() {
  static CEntityClassType type("CGunSonicCannonShot", &CGunSonicCannonShot::CreateFunc, &fileVersion, 1,
                               &CShotBase::registryEntry(), sizeof(CGunSonicCannonShot), nullptr);
  return type;
}

void CGunSonicCannonShot::initClass(CEntityClassTypeRegistry* registry) {
  vRegisterShotClass(registryEntry(), registry);
}

CGunSonicCannonShot::CGunSonicCannonShot() {
  // With no model, the trail effect is the only visible part named for the flight. The fire sound
  // is the one CMachineTurretShot uses.
  const SShotAssets assets = {nullptr,
                              "Weapon\\Projectiles\\Sonic\\SonicShot.lxa",
                              "Weapon\\Hits\\Sonic\\SonicHit.lxa",
                              nullptr,
                              nullptr,
                              "Play_Turret_Shoot"};
  vSetShotAssets(*this, assets);
}

// ---- CGunDrevlinShot ----

int CGunDrevlinShot::fileVersion = 1;

CEntityClassType& CGunDrevlinShot::registryEntry() {
  static CEntityClassType type("CGunDrevlinShot", &CGunDrevlinShot::CreateFunc, &fileVersion, 1,
                               &CShotBase::registryEntry(), sizeof(CGunDrevlinShot), nullptr);
  return type;
}

void CGunDrevlinShot::initClass(CEntityClassTypeRegistry* registry) { vRegisterShotClass(registryEntry(), registry); }

CGunDrevlinShot::CGunDrevlinShot() {
  // Another kind without a model, seen in flight by its trail. The shield impact is the one in
  // oBulletShotAssets.
  const SShotAssets assets = {nullptr,
                              "Weapon\\Projectiles\\Electric\\Eball.lxa",
                              "Weapon\\Hits\\Electric\\ElectrictHit_1.lxa",
                              "Hits\\Block\\Block_impact.lxa",
                              nullptr,
                              "Play_Drevlin_Claw_Fire"};
  vSetShotAssets(*this, assets);
}

// ---- CLugerShot ----

int CLugerShot::fileVersion = 1;

CEntityClassType& CLugerShot::registryEntry() {
  static CEntityClassType type("CLugerShot", &CLugerShot::CreateFunc, &fileVersion, 1, &CShotBase::registryEntry(),
                               sizeof(CLugerShot), nullptr);
  return type;
}

void CLugerShot::initClass(CEntityClassTypeRegistry* registry) { vRegisterShotClass(registryEntry(), registry); }

// Has exactly the same assets as CMP40Shot, fire sound included; only the registered class tells
// the two apart.
CLugerShot::CLugerShot() { vSetShotAssets(*this, oBulletShotAssets("Play_Rifle_Shot")); }

// ---- CMP40Shot ----

int CMP40Shot::fileVersion = 1;

CEntityClassType& CMP40Shot::registryEntry() {
  static CEntityClassType type("CMP40Shot", &CMP40Shot::CreateFunc, &fileVersion, 1, &CShotBase::registryEntry(),
                               sizeof(CMP40Shot), nullptr);
  return type;
}

void CMP40Shot::initClass(CEntityClassTypeRegistry* registry) { vRegisterShotClass(registryEntry(), registry); }

CMP40Shot::CMP40Shot() { vSetShotAssets(*this, oBulletShotAssets("Play_Rifle_Shot")); }

// ---- CRocketTurretShot ----

int CRocketTurretShot::fileVersion = 1;

CEntityClassType& CRocketTurretShot::registryEntry() {
  static CEntityClassType type("CRocketTurretShot", &CRocketTurretShot::CreateFunc, &fileVersion, 1,
                               &CShotBase::registryEntry(), sizeof(CRocketTurretShot), nullptr);
  return type;
}

void CRocketTurretShot::initClass(CEntityClassTypeRegistry* registry) { vRegisterShotClass(registryEntry(), registry); }

CRocketTurretShot::CRocketTurretShot() {
  // One explosion serves for impact, shield impact and reflection, so the three cases look alike.
  const SShotAssets assets = {"fx\\weapons\\Projectiles\\Rocket\\Turret_rocket.smf",
                              "weapon\\Projectiles\\Rocket\\RocketSmoke1.lxa",
                              "Explosion\\CombustA.lxa",
                              "Explosion\\CombustA.lxa",
                              "Explosion\\CombustA.lxa",
                              "Play_Rocket_Shoot"};
  vSetShotAssets(*this, assets);
}
