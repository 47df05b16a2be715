// The mountable gun: a fixed heavy gun the hero mounts. While he is on it the gun and the
// hero play paired animations, the attack (or action) button fires shots from the gun's
// "d_muzzle" bone at the "MountableActor" page's rate and speed, the hero's gun aim drives
// the gun's "Aim" animation variable, and the block button dismounts.
//
// The hero finds the gun among the activatable actors, asks bCanSync, and calls vActivate
// with himself; leaving his mounted state he calls vDeactivate. The gun keeps no saved
// state: a reloaded level finds it unmounted.
#pragma once

#include "core/String.h"
#include "game/actors/AnimatedActor.h"
#include "game/flow/SMTables.h"

class CCharacter;
struct dxGeom;
struct SAnimationVarDef;

class CMountableActor : public CAnimatedActor, public CSM_Owner {
 public:
  static CEntity* create() { return new CMountableActor; }
  static CEntityClassType& registryEntry();
  // Registers the class (after CAnimatedActor) with its properties, the "MountableActor"
  // tweak page, and the script class under "CAnimatedActor" (it has no methods of its own).
  static void initClass(CEntityClassTypeRegistry* registry);
  static void initProperties(CEntityClassType& type);
  static int fileVersion;

  // The "MountableActor" page: shots per second and their speed.
  static float s_fFireRate;
  static float s_fShotSpeed;
  static void vSetupTweaks();

  static const int kMaxGeoms = 10;
  static const char* const kMuzzleFlash;
  static const char* const kShotClass;

  CMountableActor();
  ~CMountableActor() override;
  CEntityClassType* getClassType() const override { return &registryEntry(); }
  int getMemorySizeInBytes() override;

  // ---- Inherited operations ----
  // The animated actor's set-up, the machine, flags, events, collision boxes of the
  // "*_col*" parts, the muzzle flash and one shot cached; false at the first failure.
  bool setup(String& error, CStrList& warnings) override;
  // The machine, the aim, the collision boxes, then the animated actor's frame.
  void process(float dt) override;
  void processAutonomy(float dt) override {}
  // Melee and shot queries mark their hit as a prop's model; every query but a floor probe
  // tests the model: the barrel and mount reaching over the crew beside it are no floor for
  // them to stand on.
  bool collideWithMe(CCollisionInfo& info) override;
  void notifyContact(const dxJointContactGroup* group) override {}
  // How often a hero took the gun and how many shots left its muzzle.
  bool bReportState(String& state) const override;

  // ---- The hero's side ----
  // Remembers who mounts and starts the mounted idle.
  void vActivate(CCharacter* character);
  void vDeactivate();
  // Free to be mounted: nobody is on it.
  bool bCanSync() const;

  // ---- The machine's hooks ----
  void vSetupState() override;
  void vProcessState(float dt) override;
  void vExitState() override;

  // Writes the mounting hero's gun aim into the skeleton's "Aim" variable.
  virtual void processAnimationVariables(float dt);
  // One shot from the muzzle, aimed at the hero's aim target when that lies within the
  // muzzle's cone; nothing without a muzzle bone.
  virtual void fireProjectile();

  // Read by the hero and the tests.
  const SM& stateMachine() const { return *m_poStateMachine; }
  SM& stateMachine() { return *m_poStateMachine; }
  CCharacter* poGetMounter() const { return m_poMounter; }
  int getGeomCount() const { return m_nGeomCount; }
  dxGeom* poGetGeom(int n) const { return n >= 0 && n < kMaxGeoms ? m_apoGeom[n] : nullptr; }

  // ---- Properties ----
  DynamicString syncedAnim0to1;
  DynamicString syncedAnim1to0;
  CEventCommand zeroStateEvent;
  CEventCommand oneStateEvent;

 private:
  // The direction of a shot from the muzzle: its first axis reversed, or the flat way to
  // the hero's aim target when that is within the cone.
  CVector vecShotDirection(const CXForm& muzzle) const;
  bool setupCollision();
  void destroyGeoms();
  void updateGeoms();
  // The logical control's state on the player's control instance.
  static bool bControlHeld(int control);
  static bool bControlJustPressed(int control);

  int m_nMuzzleBone;
  float m_fFireCooldown;
  SM_MountableActor* m_poStateMachine;
  CCharacter* m_poMounter;
  const SAnimationVarDef* m_poAimVar;
  dxGeom* m_apoGeom[kMaxGeoms];
  int m_nAnimChannel;
  float m_fAnimProgress;
  float m_fAnimEndFrame;
  int m_nGeomCount;
  int m_nMountings;
};
