// The shot kinds that differ from the base shot only in their assets: the model, the trail,
// the impact, shield-impact and reflect effects and the fire sound. Each is its own
// registered class, so that a launcher names the kind it wants and the transient recycler
// keeps the kinds apart. The kinds with behaviour of their own have their own files
// (ShotKolrath, ShotSyrelleDisc, TrumboltGrenade), as has the mountable gun's shot.
#pragma once

#include "game/weapons/ShotBase.h"

class CEntityClassTypeRegistry;

// One kind's assets (null for none); the names are static text, never copied.
struct SShotAssets {
  const char* szModel;
  const char* szTrailVFX;
  const char* szImpactVFX;
  const char* szShieldImpactVFX;
  const char* szReflectVFX;
  const char* szFireSound;
};

// The bullet the pistol, the sub-machine gun and the mountable gun fire; they differ only in
// the fire sound.
SShotAssets oBulletShotAssets(const char* szFireSound);
void vSetShotAssets(CShotBase& shot, const SShotAssets& assets);
// Registers a shot class (its parent's properties come with it) and declares its script
// class under "CShotBase".
void vRegisterShotClass(CEntityClassType& type, CEntityClassTypeRegistry* registry);

class CMachineTurretShot : public CShotBase {
 public:
  static CEntity* CreateFunc() { return new CMachineTurretShot; }
  static CEntityClassType& registryEntry();
  static void initClass(CEntityClassTypeRegistry* registry);
  static int fileVersion;
  CMachineTurretShot();
  CEntityClassType* getClassType() const override { return &registryEntry(); }
};

class CHeatSeekingTurretShot : public CShotBase {
 public:
  static CEntity* CreateFunc() { return new CHeatSeekingTurretShot; }
  static CEntityClassType& registryEntry();
  static void initClass(CEntityClassTypeRegistry* registry);
  static int fileVersion;
  CHeatSeekingTurretShot();
  CEntityClassType* getClassType() const override { return &registryEntry(); }
};

class CAdvancedRifleShot : public CShotBase {
 public:
  static CEntity* CreateFunc() { return new CAdvancedRifleShot; }
  static CEntityClassType& registryEntry();
  static void initClass(CEntityClassTypeRegistry* registry);
  static int fileVersion;
  CAdvancedRifleShot();
  CEntityClassType* getClassType() const override { return &registryEntry(); }
};

class CGaussRifleShot : public CShotBase {
 public:
  static CEntity* CreateFunc() { return new CGaussRifleShot; }
  static CEntityClassType& registryEntry();
  static void initClass(CEntityClassTypeRegistry* registry);
  static int fileVersion;
  CGaussRifleShot();
  CEntityClassType* getClassType() const override { return &registryEntry(); }
};

class CGunSyrelleShot : public CShotBase {
 public:
  static CEntity* CreateFunc() { return new CGunSyrelleShot; }
  static CEntityClassType& registryEntry();
  static void initClass(CEntityClassTypeRegistry* registry);
  static int fileVersion;
  CGunSyrelleShot();
  CEntityClassType* getClassType() const override { return &registryEntry(); }
};

class CGunMorthaneSubShot : public CShotBase {
 public:
  static CEntity* CreateFunc() { return new CGunMorthaneSubShot; }
  static CEntityClassType& registryEntry();
  static void initClass(CEntityClassTypeRegistry* registry);
  static int fileVersion;
  CGunMorthaneSubShot();
  CEntityClassType* getClassType() const override { return &registryEntry(); }
};

class CGunSonicCannonShot : public CShotBase {
 public:
  static CEntity* CreateFunc() { return new CGunSonicCannonShot; }
  static CEntityClassType& registryEntry();
  static void initClass(CEntityClassTypeRegistry* registry);
  static int fileVersion;
  CGunSonicCannonShot();
  CEntityClassType* getClassType() const override { return &registryEntry(); }
};

class CGunDrevlinShot : public CShotBase {
 public:
  static CEntity* CreateFunc() { return new CGunDrevlinShot; }
  static CEntityClassType& registryEntry();
  static void initClass(CEntityClassTypeRegistry* registry);
  static int fileVersion;
  CGunDrevlinShot();
  CEntityClassType* getClassType() const override { return &registryEntry(); }
};

class CLugerShot : public CShotBase {
 public:
  static CEntity* CreateFunc() { return new CLugerShot; }
  static CEntityClassType& registryEntry();
  static void initClass(CEntityClassTypeRegistry* registry);
  static int fileVersion;
  CLugerShot();
  CEntityClassType* getClassType() const override { return &registryEntry(); }
};

class CMP40Shot : public CShotBase {
 public:
  static CEntity* CreateFunc() { return new CMP40Shot; }
  static CEntityClassType& registryEntry();
  static void initClass(CEntityClassTypeRegistry* registry);
  static int fileVersion;
  CMP40Shot();
  CEntityClassType* getClassType() const override { return &registryEntry(); }
};

class CRocketTurretShot : public CShotBase {
 public:
  static CEntity* CreateFunc() { return new CRocketTurretShot; }
  static CEntityClassType& registryEntry();
  static void initClass(CEntityClassTypeRegistry* registry);
  static int fileVersion;
  CRocketTurretShot();
  CEntityClassType* getClassType() const override { return &registryEntry(); }
};
