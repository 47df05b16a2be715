// One damage event handed to each victim's getHurt: which attack it belongs to, its kind
// and strength, where it comes from, the weapon and the attacker, and the contact of the
// hit. The victim reads it and sets damageTaken.
//
// Every record draws its attack id from one counter that skips 0, so a victim reached twice
// by one attack can tell (CGameBase::actorDamagedByAttack); a copy carries the same id.
//
// The record is laid out as scripts address it: the members before collisionNotify are
// 32-bit script words at the positions initClass exports, so weapon and whoFired hold the
// actors' addresses (getWeapon/setWeapon and getWhoFired/setWhoFired go between the word
// and the actor; a word that names no live actor reads as null).
//
// Victims share one record: a victim that wants to change the strength it was dealt (a
// repeated attack counted as 0) works on its own copy of the value, so that the victims
// after it are still dealt the attack's strength.
#pragma once

#include "collision/CollisionNotify.h"
#include "core/math/Vector.h"

#include <cstdint>

class CActor;

// Kinds of death (0 to 3) and of damage (100 to 118).
enum EDamageType : int32_t {
  eDeathGeneric = 0,
  eDeathCrushed = 1,
  eDeathFallApart = 2,
  eDeathElectrocute = 3,
  eDamageNone = 100,
  eDamageGeneric = 101,
  eDamageBullet = 102,
  eDamageFire = 103,
  eDamageExplosion = 104,
  eDamageBlunt = 105,
  eDamageWater = 106,
  eDamageCrush = 107,
  eDamageSilent = 108,
  eDamageElectrocute = 109,
  eDamageStun = 110,
  eDamageKnockdown = 111,
  eDamageKnockdownKill = 112,
  eDamageHeavy = 113,
  eDamageFall = 114,
  eDamageGroundGame = 115,
  eDamageDisarm = 116,
  eDamageLaser = 117,
  eDamagePoison = 118,
};

struct SDamageInfo {
  int32_t attackId;
  EDamageType damageType;
  float strength;
  float continuousStrength;
  CVector wSourceOfDamage;
  uint32_t weapon;    // the weapon, shot or object that dealt the damage (its address)
  uint32_t whoFired;  // the actor responsible for the attack (its address)
  // Only scripts use it: reset keeps it and copies carry it; a new record starts at 0.
  float continuousDamageTime;
  uint32_t damageWhoFired;  // the attack may also hurt whoFired
  // The contact of the hit. reset clears its first two flags; an attacker that gives the
  // hit a physical push fills the impulse terms and sets the queue flag, and
  // CActorBase::convertDamageToCollision then queues the notify as a collision.
  SCollisionNotify collisionNotify;
  // Set by the victim when the hit changed it (its health, its state, a push, a break): a
  // strike counts only where it did. Left false by what a hit only touches.
  bool damageTaken;
  bool characterHit;  // set by a character's getHurt: the victim is a character

  // A fresh record: the notify constructed (valid), continuousDamageTime 0, then reset.
  SDamageInfo();
  SDamageInfo(const SDamageInfo& other) = default;
  SDamageInfo& operator=(const SDamageInfo& other) = default;

  // A fresh attack id and every member to its default (damage type 101, no strength, no
  // source, weapon or attacker, nothing taken), the notify reset with its first two flags
  // false. continuousDamageTime keeps its value.
  void reset();

  CActor* getWeapon() const;
  CActor* getWhoFired() const;
  void setWeapon(CActor* actor);
  void setWhoFired(CActor* actor);
  bool getDamageWhoFired() const { return damageWhoFired != 0; }

  // The next attack id: 1, 2, ... 2147483647, then -2147483648 up to -1, then 1 again;
  // never 0.
  static int32_t getNextAttackId();
  // Declares the class "SDamageInfo", its constructor and destructor and the members
  // scripts see. After GamesysGlobals::initClass.
  static void initClass();
};

// The team rule of melee hits: whether an attacker on the teams of attackerFlags may hurt a
// victim on the teams of victimFlags. Only the two team bits (0x2, 0x4) count. A victim on
// no team is always hurt; otherwise the attacker hurts the teams it is not on, and its own
// team too with friendly fire; friendly-fire-only hurts its own team alone. An attacker on
// no team hurts every team.
bool bDamageTeamRuleAllows(uint32_t victimFlags, uint32_t attackerFlags, bool bFriendlyFire, bool bFriendlyFireOnly);

// The natives of the script class.
void SDamageInfo_constructor_proxy(void* block);
void SDamageInfo_destructor_proxy(void* block);

// The counter behind the attack ids: the last id handed out (0 at start).
extern int32_t nextAttackId;
