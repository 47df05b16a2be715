// The two guns the hero's shield can knock out of an enemy's hands: the advanced rifle and
// the sub-machine gun. Once the hero has unlocked the disarm upgrade, a gun held by a live
// owner is a shield target: it answers the hero's aimed shield throw, and a disarm hit on
// it is passed to its owner (whose reaction drops the gun). Every other hit is refused.
#pragma once

#include "game/weapons/WeaponBase.h"

class CEntityClassTypeRegistry;

class CAdvancedRifle : public CWeaponBase {
 public:
  static CEntity* CreateFunc() { return new CAdvancedRifle; }
  static CEntityClassType& registryEntry();
  static void initClass(CEntityClassTypeRegistry* registry);
  static int fileVersion;
  CAdvancedRifle();
  CEntityClassType* getClassType() const override { return &registryEntry(); }

  // The base set-up; then a shield target when the disarm upgrade is unlocked.
  bool setup(String& error, CStrList& warnings) override;
  // Whether the gun is a shield target now (and collidable with it); then the base frame.
  void process(float dt) override;
  // Only the hero's aimed shield throw (general queries) meets a shield-target gun.
  bool collideWithMe(CCollisionInfo& info) override;
  // A disarm hit the gun can still drop for is its owner's hurt; every other is refused.
  bool getHurt(SDamageInfo& damage) override;
  // Its shots are laser bolts.
  void vOverrideShotInfo(SShotInfo* info) override;
};

class CMP40 : public CWeaponBase {
 public:
  static CEntity* CreateFunc() { return new CMP40; }
  static CEntityClassType& registryEntry();
  static void initClass(CEntityClassTypeRegistry* registry);
  static int fileVersion;
  CMP40();
  CEntityClassType* getClassType() const override { return &registryEntry(); }

  // As the advanced rifle's.
  bool setup(String& error, CStrList& warnings) override;
  void process(float dt) override;
  bool collideWithMe(CCollisionInfo& info) override;
  bool getHurt(SDamageInfo& damage) override;
};

// The shared rules of the two guns.
// Whether the hero has unlocked the disarm upgrade (upgrade 1 of the working save slot).
bool bDisarmUpgradeUnlocked();
// Sets the shield-target flag (and collidability) from the gun's state, owner and upgrade.
void vUpdateDisarmableGunTarget(CWeaponBase& gun);
// The query meets the gun: a shield target, a general query, and the hero aiming his shield.
bool bDisarmableGunCollides(CWeaponBase& gun, CCollisionInfo& info);
// A disarm hit on a shield target that can still be dropped goes to the owner's getHurt.
bool bDisarmableGunHurt(CWeaponBase& gun, SDamageInfo& damage);
