// The hero's sniper ally: a marksman the level script keeps in one place with a rifle. The
// script names a target with vSnipe; the sniper plays its shot and, at the shot's signal,
// fires one shot that is sure to hit the target at the height given. No brain, no
// awareness, and no body: nothing collides with it.
#pragma once

#include "game/actors/BCCharacter.h"

class CPelko : public CBCCharacter {
 public:
  static CEntity* CreateFunc();
  static CEntityClassType& registryEntry();
  // Registers the class (no properties of its own, no page) and its script method.
  static void initClass(CEntityClassTypeRegistry* registry);
  static int fileVersion;
  static const char* const kModelName;

  enum EAnimation {
    eAnim_Idle = 0,
    eAnim_Shoot = 1,
  };
  static const CGameModelInstance::SAnimationLookup s_aoAnimationLookup[];
  static const int kAnimationLookupCount = 2;
  // The shot's signal in the shoot animation.
  static const int kSignalShot = 831;

  CPelko();
  ~CPelko() override;
  CEntityClassType* getClassType() const override { return &registryEntry(); }
  int getMemorySizeInBytes() override;
  void createNetworkEntity(ENetCreateMode mode, CEntity* owner) override;

  // The combat character's set-up; the first frame arms the sniper for good; no target.
  bool setup(String& error, CStrList& warnings) override;
  // Every frame without a body or geoms, then armed, then the combat character's frame.
  void process(float dt) override;
  // Signal 831 takes the shot.
  void processAnimationSignal(const SAnimationEvent* event) override;
  // Disabled, it holds no weapon.
  void onEnabled(bool bEnabled) override;
  // The rifle in slot 0 whenever it is empty.
  void vWeaponSetup() override;

  void vSetupState() override;
  void vProcessState(float dt) override;
  void vExitState() override;

  // A sniper has no page: a slim, low cylinder (below half its top, as every capsule must
  // be).
  float fGetTweak_CylinderTop() override { return 1.0f; }
  float fGetTweak_CollisionRadius() override { return 0.49f; }

  // What the level script calls: the target (its shot aimed fOffsetY feet above its
  // position) waits for the shoot state. A null or dead target is refused.
  void vSnipe(CActor* poTargetActor, float fOffsetY);
  // The pending shot, if its target still lives, fired from the rifle as a sure hit; the
  // pending target is dropped in every case.
  void vTakeShot();

  void vStateSetup_Idle();
  void vStateProcess_Idle(float dt);
  void vStateSetup_Shoot();
  void vStateProcess_Shoot(float dt);
  void vStateExit_Shoot();

  CEntityHandle<CActor> m_hActor_SnipeTarget;
  CEntityHandle<CActor> m_hActor_ShotTarget;
  float m_fSnipeOffsetY = 0.0f;
  float m_fShotOffsetY = 0.0f;
};
