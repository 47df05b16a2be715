// The brute whose answer to the hero's shield is to take it: it catches the thrown shield
// out of the air, or tears it from a blocking hero in a paired animation, then throws it to
// the throw node (of the nearest CBerserkerNodeGroup) best lined up with the hero, where it
// lies until the hero pulls it back or it returns by itself. Bullets do nothing to it, a
// stealth or sync kill becomes sync damage it survives unless the damage kills it, it
// charges after getting up and the ground-game finisher hurts it more. Machine:
// SM_Character; the shield's side of the catch and throw is CShield's.
#pragma once

#include "entity/EntityHandle.h"
#include "game/actors/LinePath.h"
#include "game/ai/AICharacter.h"
#include "game/ai/AICharacterTweaks.h"

class CShield;

// A line path whose keys are the brute's throw nodes: each key's world position and
// stored orientation is a drop point for the shield.
class CBerserkerNodeGroup : public CLinePath {
 public:
  static CEntity* CreateFunc();
  static CEntityClassType& registryEntry();
  static void initClass(CEntityClassTypeRegistry* registry);
  static int fileVersion;
  CEntityClassType* getClassType() const override { return &registryEntry(); }
};

class CBerserker : public CAICharacter {
 public:
  static CEntity* CreateFunc();
  static CEntityClassType& registryEntry();
  // Registers the class and its page "Enemy_Berserker": the standard set, then the
  // brute's own entries.
  static void initClass(CEntityClassTypeRegistry* registry);
  static int fileVersion;
  static SAICharacterTweaks sGVar_oTweaks;
  static float sGVar_fCatch_MaxDistance;             // feet, from its bounds centre
  static bool sGVar_bDebug_NodeGroup;                // read by nothing
  static bool sGVar_bDebug_ShieldGrab;               // read by nothing
  static float sGVar_fDebug_ShieldGrabLineRadius;    // read by nothing
  static float sGVar_fGrab_MaxAngle;                 // degrees off its facing
  static float sGVar_fGrab_MaxDistance;              // feet
  static float sGVar_fGroundGame_DamageMultiplier;
  static float sGVar_fGroundGame_DisableTime;        // share of the time on the ground
  static const char* const kModelName;
  static const char* const kVFX_Back;
  static const char* const kVFX_ShieldIndicator;
  static const CGameModelInstance::SAnimationLookup s_aoAnimationLookup[];
  static const int s_nAnimationLookupCount;  // 50

  CBerserker();
  ~CBerserker() override;
  CEntityClassType* getClassType() const override { return &registryEntry(); }
  int getMemorySizeInBytes() override;
  const SAICharacterTweaks* poGetAICharacterTweaks() const override { return &sGVar_oTweaks; }

  // Its two effects cached (either missing fails it before anything is built), the AI
  // character's set-up, its ground blast's assets; no shield held.
  bool setup(String& error, CStrList& warnings) override;
  // The back effect and the catch test, then the AI character's frame.
  void process(float dt) override;
  void onEnabled(bool bEnabled) override;
  void vDead(bool bSilent) override;
  // Fists, the body throw and both charge weapons, before the first frame only.
  void vWeaponSetup() override;
  // 819 sets off the power smash's ground blast at its right hand; the rest as the AI
  // character's.
  void processAnimationSignal(const SAnimationEvent* event) override;
  // The brute's own hurt rules (see the source), then the AI character's unless stopped.
  void vAdjustHurtValues(float& fDamage, EDamageType& eType, EEvent& eEvent, bool& bNotify, const SDamageInfo& damage,
                         bool bTestOnly) override;
  void vSetupState() override;
  void vProcessState(float dt) override;
  void vExitState() override;
  void vStateSetup_Melee() override;
  // A strike signal in its punch tries the shield grab first.
  void vStateProcess_Melee(float dt) override;
  void vStateProcess_Countered(float dt) override;
  void vStateSetup_Ground() override;
  // Getting up, a living brute charges.
  void vStateProcess_GetUp(float dt) override;
  // A blocked charge tries the shield grab; nothing else happens to a blocked brute.
  void vBlocked(CActor* poBlocker, const SDamageInfo& damage) override;
  // A stealth or sync kill only ever becomes sync damage.
  bool bAttemptStealthKill(CActor* poKiller, const char*& szOther, const char*& szMine) override;
  bool bAttemptSyncKill(CActor* poKiller) override;
  // The lethal finishers (48, 49) when the hero's damage would kill, else the others.
  bool bGetAnimations_FinalSync(const char*& szOther, const char*& szMine) override;
  // Not during the last part of its time on the ground.
  bool bGroundGameable() override;
  bool bGroundGameTargeted() override { return false; }
  bool bSonicBlast(CActor* poActor) override { return false; }
  bool bRemoveCharacterCollisionOnDeath() override { return false; }
  int eGetAnimation_Hurt(int eReaction) override;

  // The throw node of the nearest node group best lined up with the hero and clear of
  // the level from the brute; -1 and no group when the level has none.
  int nGetBestThrowNode(CBerserkerNodeGroup*& poGroup);
  // The grab's reach: the hero strictly within "Grab_MaxDistance" and strictly within
  // "Grab_MaxAngle" of its facing.
  bool bGrabReaches(const CVector& vecHero) const;
  // The catch test of each frame: fighting, in a state that takes the catch, with the
  // hero's shield in flight, grenade-free, within "Catch_MaxDistance" of its bounds
  // centre. True when it caught it.
  bool bTryCatch();
  // The whole grab test; true when it sent itself E_BERSERKERGRAB.
  bool bTryShieldGrab();
  CShield* poGetHeldShield() const;

  bool m_bGrabTaken = false;
  // The shield held between the catch or grab and the throw. Held by handle: the hero's
  // shield may be killed and respawned meanwhile.
  CEntityHandle<CActor> m_hHeldShield;
  CVector m_vecThrowPos = CVector(0.0f, 0.0f, 0.0f);
  CEulerAngles m_oThrowOrient = CEulerAngles(0.0f, 0.0f, 0.0f);
  bool m_bThrowNode = false;
  float m_fThrowHeadingOffset = 0.0f;
  int m_nVFX_Back = 0;
  float m_fGroundGameDisableTime = 0.0f;

 private:
  void vTakeShield(CShield* poShield);
  void vStateSetup_BerserkerThrow();
  void vStateProcess_BerserkerThrow(float dt);
  void vStateSetup_BerserkerGrab();
  void vStateProcess_BerserkerGrab(float dt);
  void vStateProcess_SyncDamage(float dt);
};
