// Six thin specialisations of the multi-state switch. Each sets its model, effects and
// activation in its factory (before the level's values are read, so those act as class
// defaults) and in its set-up, and overrides a few operations:
// - CFloorLever and CRelicChest: used by the hero with a paired animation; the chest gives
//   a relic when it opens and comes back dead when its level's relic was collected.
// - CToggleTimerButton: pressed by damage, never by an explosion; shooting a running timer
//   restarts its count-down.
// - CPressurePlate: pressed by standing on it.
// - CArmoredCase: keeps its protected actor invulnerable while closed.
// - CDispenser: destroyed by the first accepted hit.
#pragma once

#include "entity/EntityHandle.h"
#include "game/props/MultiStateSwitch.h"

class CFloorLever : public CMultiStateSwitch {
 public:
  static CEntity* create();
  static CEntityClassType& registryEntry();
  static void initClass(CEntityClassTypeRegistry* registry);
  static int fileVersion;
  CEntityClassType* getClassType() const override { return &registryEntry(); }
  bool setup(String& error, CStrList& warnings) override;
};

class CRelicChest : public CMultiStateSwitch {
 public:
  static CEntity* create();
  static CEntityClassType& registryEntry();
  static void initClass(CEntityClassTypeRegistry* registry);
  static int fileVersion;
  CEntityClassType* getClassType() const override { return &registryEntry(); }
  bool setup(String& error, CStrList& warnings) override;
  // A chest whose level relic was collected goes straight to S_DEAD, silently.
  bool loadState(CInStream& stream, String& error) override;
  // Opened: one relic thrown up, the chest no longer secret.
  void exitStateState1to2() override;
};

class CToggleTimerButton : public CMultiStateSwitch {
 public:
  static CEntity* create();
  static CEntityClassType& registryEntry();
  static void initClass(CEntityClassTypeRegistry* registry);
  static int fileVersion;
  CEntityClassType* getClassType() const override { return &registryEntry(); }
  bool setup(String& error, CStrList& warnings) override;
  // The switch's damage rules without explosions and without the actor base; a running
  // timer restarts its "idle_b" count-down instead of transitioning.
  bool getHurt(SDamageInfo& damage) override;

  bool m_bTimerSwitch;
};

class CPressurePlate : public CMultiStateSwitch {
 public:
  static CEntity* create();
  static CEntityClassType& registryEntry();
  static void initClass(CEntityClassTypeRegistry* registry);
  static int fileVersion;
  CEntityClassType* getClassType() const override { return &registryEntry(); }
  bool setup(String& error, CStrList& warnings) override;
};

class CArmoredCase : public CMultiStateSwitch {
 public:
  static CEntity* create();
  static CEntityClassType& registryEntry();
  static void initClass(CEntityClassTypeRegistry* registry);
  static int fileVersion;
  CEntityClassType* getClassType() const override { return &registryEntry(); }
  // The switch's set-up; the protected actor made invulnerable.
  bool setup(String& error, CStrList& warnings) override;
  void setupStateState2() override;
  void exitStateState2() override;

  CEntityHandle<CActor> containedActor;
};

class CDispenser : public CMultiStateSwitch {
 public:
  static CEntity* create();
  static CEntityClassType& registryEntry();
  static void initClass(CEntityClassTypeRegistry* registry);
  static int fileVersion;
  CEntityClassType* getClassType() const override { return &registryEntry(); }
  bool setup(String& error, CStrList& warnings) override;
  // The switch's damage rules without the state test and without the actor base; an
  // accepted hit destroys it.
  bool getHurt(SDamageInfo& damage) override;
};
