// The consoles the hero smashes to complete objectives: the power box (also placed with
// radar-console models, which glow their own way), the steam valve and the serum station.
// Each starts active, is destroyed by the first valid hit or the script's "die", and keeps
// its "*dead*" parts hidden until then. A dying power box shakes the camera by its
// "PowerBox" tweak page, once.
#pragma once

#include "entity/net/RPC.h"
#include "game/props/DestructibleSwitch.h"

class CPowerBox : public CDestructibleSwitch {
 public:
  static CEntity* create();
  static CEntityClassType& registryEntry();
  // Registers the class, its "die" method and the "PowerBox" tweak page.
  static void initClass(CEntityClassTypeRegistry* registry);
  static void vSetupTweaks();
  static int fileVersion;

  static float s_fCameraShakeStrength;
  static float s_fCameraShakeDuration;
  static float s_fCameraShakeRampUp;
  static float s_fCameraShakeRampDown;
  static float s_fCameraShakeSpeed;

  CEntityClassType* getClassType() const override { return &registryEntry(); }
  // Effects by the model: a "*radar_console*" model glows as a radar console.
  bool setup(String& error, CStrList& warnings) override;
  void setupStateDead() override;

  // The "die" call of the replication layer.
  CRPC_NoData<CDestructibleSwitch, &CDestructibleSwitch::die> CPowerBox_CRPC_die{*this};
};

class CSteamValve : public CDestructibleSwitch {
 public:
  static CEntity* create();
  static CEntityClassType& registryEntry();
  static void initClass(CEntityClassTypeRegistry* registry);
  static int fileVersion;
  CEntityClassType* getClassType() const override { return &registryEntry(); }
  bool setup(String& error, CStrList& warnings) override;

  CRPC_NoData<CDestructibleSwitch, &CDestructibleSwitch::die> CSteamValve_CRPC_die{*this};
};

// Dies without any effect or sound of its own.
class CSerumStation : public CDestructibleSwitch {
 public:
  static CEntity* create();
  static CEntityClassType& registryEntry();
  static void initClass(CEntityClassTypeRegistry* registry);
  static int fileVersion;
  CEntityClassType* getClassType() const override { return &registryEntry(); }
  bool setup(String& error, CStrList& warnings) override;

  CRPC_NoData<CDestructibleSwitch, &CDestructibleSwitch::die> CSerumStation_CRPC_die{*this};
};
