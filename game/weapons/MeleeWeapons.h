// The melee weapons that differ only in their tweak page, hit effect and hit sound: the
// invisible fists, feet and body strikes of the hero and the enemies, the assassin's sword
// and the baton. Each is its own registered class, created by name into an owner's slot.
// The friendly variants are those on which their carriers call vSetFriendlyFireOnly.
#pragma once

#include "game/weapons/WeaponBase.h"

// The registry is only passed on by pointer, here and in the source file, so neither needs its
// full definition.
class CEntityClassTypeRegistry;

// Adds no data members and overrides only getClassType, so all behaviour comes from CWeaponBase,
// steered by the values the constructor writes. The classes below follow the same pattern.
class CAssassinSword : public CWeaponBase {
 public:
  // Returns a new heap object as a CEntity pointer. Code that creates by name therefore has to
  // cast back to the type it wants and check the result.
  static CEntity* CreateFunc() { return new CAssassinSword; }
  // Returns a reference to one entry per class, so comparing addresses is enough to compare
  // classes.
  static CEntityClassType& registryEntry();
  // Has to run before the weapon can be created by its class name, since that lookup goes through
  // the registry.
  static void initClass(CEntityClassTypeRegistry* registry);
  // The class entry holds the address of this counter, so it must be one static object and not a
  // value per weapon.
  static int fileVersion;
  CAssassinSword();
  // Gives the entry of the real class when called through a CWeaponBase pointer, matching what the
  // static call returns.
  CEntityClassType* getClassType() const override { return &registryEntry(); }
};

// Uses the punch sound but an impact effect of its own.
class CBaton : public CWeaponBase {
 public:
  static CEntity* CreateFunc() { return new CBaton; }
  static CEntityClassType& registryEntry();
  static void initClass(CEntityClassTypeRegistry* registry);
  static int fileVersion;
  CBaton();
  CEntityClassType* getClassType() const override { return &registryEntry(); }
};

// A plain punch; the stronger form is the unrelated class CBerserkerEnraged.
class CMeleeBerserker : public CWeaponBase {
 public:
  static CEntity* CreateFunc() { return new CMeleeBerserker; }
  static CEntityClassType& registryEntry();
  static void initClass(CEntityClassTypeRegistry* registry);
  static int fileVersion;
  CMeleeBerserker();
  CEntityClassType* getClassType() const override { return &registryEntry(); }
};

// Punch and kick are two classes, so one owner can carry both with separate tuning.
class CMeleeHarvik : public CWeaponBase {
 public:
  static CEntity* CreateFunc() { return new CMeleeHarvik; }
  static CEntityClassType& registryEntry();
  static void initClass(CEntityClassTypeRegistry* registry);
  static int fileVersion;
  CMeleeHarvik();
  CEntityClassType* getClassType() const override { return &registryEntry(); }
};

// Derives from CWeaponBase and not from CMeleeHarvik, so changes to the punch don't reach it.
class CMeleeHarvikFoot : public CWeaponBase {
 public:
  static CEntity* CreateFunc() { return new CMeleeHarvikFoot; }
  static CEntityClassType& registryEntry();
  static void initClass(CEntityClassTypeRegistry* registry);
  static int fileVersion;
  CMeleeHarvikFoot();
  CEntityClassType* getClassType() const override { return &registryEntry(); }
};

// The melee side of the enemy whose gun is CGunTrumboltGrenade; the two classes share only their
// base.
class CMeleeTrumbolt : public CWeaponBase {
 public:
  static CEntity* CreateFunc() { return new CMeleeTrumbolt; }
  static CEntityClassType& registryEntry();
  static void initClass(CEntityClassTypeRegistry* registry);
  static int fileVersion;
  CMeleeTrumbolt();
  CEntityClassType* getClassType() const override { return &registryEntry(); }
};

// Has its own page, though effect and sound are those of the other punches.
class CMeleeDirerEreduze : public CWeaponBase {
 public:
  static CEntity* CreateFunc() { return new CMeleeDirerEreduze; }
  static CEntityClassType& registryEntry();
  static void initClass(CEntityClassTypeRegistry* registry);
  static int fileVersion;
  CMeleeDirerEreduze();
  CEntityClassType* getClassType() const override { return &registryEntry(); }
};

// Kept apart from CMeleeStrongEnraged so that both can be tuned without affecting each other.
class CMeleeStrongGrunt : public CWeaponBase {
 public:
  static CEntity* CreateFunc() { return new CMeleeStrongGrunt; }
  static CEntityClassType& registryEntry();
  static void initClass(CEntityClassTypeRegistry* registry);
  static int fileVersion;
  CMeleeStrongGrunt();
  CEntityClassType* getClassType() const override { return &registryEntry(); }
};

// Not a subclass of CMeleeEnraged or CMeleeStrongGrunt, so it inherits from neither.
class CMeleeStrongEnraged : public CWeaponBase {
 public:
  static CEntity* CreateFunc() { return new CMeleeStrongEnraged; }
  static CEntityClassType& registryEntry();
  static void initClass(CEntityClassTypeRegistry* registry);
  static int fileVersion;
  CMeleeStrongEnraged();
  CEntityClassType* getClassType() const override { return &registryEntry(); }
};

// Shares no code with CGunDrevlin beyond the weapon base.
class CMeleeDrevlin : public CWeaponBase {
 public:
  static CEntity* CreateFunc() { return new CMeleeDrevlin; }
  static CEntityClassType& registryEntry();
  static void initClass(CEntityClassTypeRegistry* registry);
  static int fileVersion;
  CMeleeDrevlin();
  CEntityClassType* getClassType() const override { return &registryEntry(); }
};

// One of the two weapons here with the kick sound.
class CMeleeThrowBody : public CWeaponBase {
 public:
  static CEntity* CreateFunc() { return new CMeleeThrowBody; }
  static CEntityClassType& registryEntry();
  static void initClass(CEntityClassTypeRegistry* registry);
  static int fileVersion;
  CMeleeThrowBody();
  CEntityClassType* getClassType() const override { return &registryEntry(); }
};

// Paired with CMeleeVexlerMecha; each has its own name, entry and page.
class CMeleeVexlerBot : public CWeaponBase {
 public:
  static CEntity* CreateFunc() { return new CMeleeVexlerBot; }
  static CEntityClassType& registryEntry();
  static void initClass(CEntityClassTypeRegistry* registry);
  static int fileVersion;
  CMeleeVexlerBot();
  CEntityClassType* getClassType() const override { return &registryEntry(); }
};

// Must be requested by its own class name, since nothing turns a CMeleeVexlerBot into one.
class CMeleeVexlerMecha : public CWeaponBase {
 public:
  static CEntity* CreateFunc() { return new CMeleeVexlerMecha; }
  static CEntityClassType& registryEntry();
  static void initClass(CEntityClassTypeRegistry* registry);
  static int fileVersion;
  CMeleeVexlerMecha();
  CEntityClassType* getClassType() const override { return &registryEntry(); }
};

// The plain variant; it carries no team rule of its own.
class CMeleeEnraged : public CWeaponBase {
 public:
  static CEntity* CreateFunc() { return new CMeleeEnraged; }
  static CEntityClassType& registryEntry();
  static void initClass(CEntityClassTypeRegistry* registry);
  static int fileVersion;
  CMeleeEnraged();
  CEntityClassType* getClassType() const override { return &registryEntry(); }
};

// A sibling of CMeleeEnraged, not a subclass: a cast from one to the other fails, and shared
// changes must be made in both.
class CMeleeEnragedFriendly : public CWeaponBase {
 public:
  static CEntity* CreateFunc() { return new CMeleeEnragedFriendly; }
  static CEntityClassType& registryEntry();
  static void initClass(CEntityClassTypeRegistry* registry);
  static int fileVersion;
  CMeleeEnragedFriendly();
  CEntityClassType* getClassType() const override { return &registryEntry(); }
};

// The plain variant of the next class, on a page separate from CMeleeBerserker's.
class CBerserkerEnraged : public CWeaponBase {
 public:
  static CEntity* CreateFunc() { return new CBerserkerEnraged; }
  static CEntityClassType& registryEntry();
  static void initClass(CEntityClassTypeRegistry* registry);
  static int fileVersion;
  CBerserkerEnraged();
  CEntityClassType* getClassType() const override { return &registryEntry(); }
};

// Creating this class doesn't by itself spare anyone; that takes the carrier's
// vSetFriendlyFireOnly call.
class CBerserkerEnragedFriendly : public CWeaponBase {
 public:
  static CEntity* CreateFunc() { return new CBerserkerEnragedFriendly; }
  static CEntityClassType& registryEntry();
  static void initClass(CEntityClassTypeRegistry* registry);
  static int fileVersion;
  CBerserkerEnragedFriendly();
  CEntityClassType* getClassType() const override { return &registryEntry(); }
};
