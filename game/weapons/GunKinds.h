// The guns that differ only in their tweak page, model, shot class and effects: the
// sniper's rifle, the disc boss's gun, the armoured enemy's grenade gun, the laser boss's
// gun, the pistol and the tommy gun.
#pragma once

#include "game/weapons/WeaponBase.h"

// The initClass declarations below pass the registry by pointer only, so this declaration is
// enough and its full definition isn't needed.
class CEntityClassTypeRegistry;

class CGaussRifle : public CWeaponBase {
 public:
  // Static and without arguments, so its address can serve as a factory; every call returns a new
  // heap object through the base pointer.
  static CEntity* CreateFunc() { return new CGaussRifle; }
  static CEntityClassType& registryEntry();
  static void initClass(CEntityClassTypeRegistry* registry);
  // A plain static member, so it needs exactly one definition in a source file; each gun has its
  // own.
  static int fileVersion;
  CGaussRifle();
  // Virtual, so code that holds only a CWeaponBase pointer still gets the entry of the real class.
  // A gun without this override would report the entry it inherits.
  CEntityClassType* getClassType() const override { return &registryEntry(); }
};

class CGunSyrelle : public CWeaponBase {
 public:
  static CEntity* CreateFunc() { return new CGunSyrelle; }
  static CEntityClassType& registryEntry();
  static void initClass(CEntityClassTypeRegistry* registry);
  static int fileVersion;
  CGunSyrelle();
  CEntityClassType* getClassType() const override { return &registryEntry(); }
};

class CGunTrumboltGrenade : public CWeaponBase {
 public:
  static CEntity* CreateFunc() { return new CGunTrumboltGrenade; }
  static CEntityClassType& registryEntry();
  static void initClass(CEntityClassTypeRegistry* registry);
  static int fileVersion;
  CGunTrumboltGrenade();
  CEntityClassType* getClassType() const override { return &registryEntry(); }
};

class CGunDrevlin : public CWeaponBase {
 public:
  static CEntity* CreateFunc() { return new CGunDrevlin; }
  static CEntityClassType& registryEntry();
  static void initClass(CEntityClassTypeRegistry* registry);
  static int fileVersion;
  CGunDrevlin();
  CEntityClassType* getClassType() const override { return &registryEntry(); }
};

class CLuger : public CWeaponBase {
 public:
  static CEntity* CreateFunc() { return new CLuger; }
  static CEntityClassType& registryEntry();
  static void initClass(CEntityClassTypeRegistry* registry);
  static int fileVersion;
  CLuger();
  CEntityClassType* getClassType() const override { return &registryEntry(); }
};

// A further gun of this kind repeats this block; CreateFunc and getClassType must name the new
// class, or the wrong type is built or reported.
class CThompson : public CWeaponBase {
 public:
  static CEntity* CreateFunc() { return new CThompson; }
  static CEntityClassType& registryEntry();
  static void initClass(CEntityClassTypeRegistry* registry);
  static int fileVersion;
  CThompson();
  CEntityClassType* getClassType() const override { return &registryEntry(); }
};
