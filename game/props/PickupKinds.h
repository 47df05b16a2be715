// The eight kinds of pickup: each names its kind, its tweak page, its look and trail
// effects and its collect sound. The challenge token lives only while a challenge runs,
// the relic rests until collected, and the relic and the three power-ups are not drawn by
// the hero's shield or his gather method (they still home in by themselves).
#pragma once

#include "game/props/Pickup.h"

class CPickupChallenge : public CPickup {
 public:
  static CEntity* create() { return new CPickupChallenge; }
  static CEntityClassType& registryEntry();
  static void initClass(CEntityClassTypeRegistry* registry);
  static int fileVersion;
  CPickupChallenge();
  CEntityClassType* getClassType() const override { return &registryEntry(); }
  // Without a running challenge the token is done at once.
  void process(float dt) override;
  // A resting token lasts as long as the running challenge, without blinking.
  void vStateSetup_Idle() override;
};

class CPickupExperience : public CPickup {
 public:
  static CEntity* create() { return new CPickupExperience; }
  static CEntityClassType& registryEntry();
  static void initClass(CEntityClassTypeRegistry* registry);
  static int fileVersion;
  CPickupExperience();
  CEntityClassType* getClassType() const override { return &registryEntry(); }
};

class CPickupFocus : public CPickup {
 public:
  static CEntity* create() { return new CPickupFocus; }
  static CEntityClassType& registryEntry();
  static void initClass(CEntityClassTypeRegistry* registry);
  static int fileVersion;
  CPickupFocus();
  CEntityClassType* getClassType() const override { return &registryEntry(); }
};

class CPickupHealth : public CPickup {
 public:
  static CEntity* create() { return new CPickupHealth; }
  static CEntityClassType& registryEntry();
  static void initClass(CEntityClassTypeRegistry* registry);
  static int fileVersion;
  CPickupHealth();
  CEntityClassType* getClassType() const override { return &registryEntry(); }
};

class CPickupRelic : public CPickup {
 public:
  static CEntity* create() { return new CPickupRelic; }
  static CEntityClassType& registryEntry();
  static void initClass(CEntityClassTypeRegistry* registry);
  static int fileVersion;
  CPickupRelic();
  CEntityClassType* getClassType() const override { return &registryEntry(); }
  // A relic never blinks or expires.
  void vStateProcess_Idle(float dt) override;
  void vForceSuck(CEntityHandle<CHarvik> hHero) override {}
};

class CPickupInvincible : public CPickup {
 public:
  static CEntity* create() { return new CPickupInvincible; }
  static CEntityClassType& registryEntry();
  static void initClass(CEntityClassTypeRegistry* registry);
  static int fileVersion;
  CPickupInvincible();
  CEntityClassType* getClassType() const override { return &registryEntry(); }
  void vForceSuck(CEntityHandle<CHarvik> hHero) override {}
};

class CPickupSonicBlast : public CPickup {
 public:
  static CEntity* create() { return new CPickupSonicBlast; }
  static CEntityClassType& registryEntry();
  static void initClass(CEntityClassTypeRegistry* registry);
  static int fileVersion;
  CPickupSonicBlast();
  CEntityClassType* getClassType() const override { return &registryEntry(); }
  void vForceSuck(CEntityHandle<CHarvik> hHero) override {}
};

class CPickupInvisible : public CPickup {
 public:
  static CEntity* create() { return new CPickupInvisible; }
  static CEntityClassType& registryEntry();
  static void initClass(CEntityClassTypeRegistry* registry);
  static int fileVersion;
  CPickupInvisible();
  CEntityClassType* getClassType() const override { return &registryEntry(); }
  void vForceSuck(CEntityHandle<CHarvik> hHero) override {}
};
