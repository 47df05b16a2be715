// The soldier with the electric baton. Once aware of the hero he blocks the hero's blows
// and thrown shield in his idle, aim, stalk, chase, melee, go-to and block states, answers
// a blocked blow with a swing of his own, keeps a shock effect on the baton while he is
// alive and not passive, lands and gets up when thrown as a weapon, is stunned after a
// counter, and explodes when stomped like the advanced grunt. He can be neither disarmed
// nor enraged, and his animation table never changes.
#pragma once

#include "game/ai/AICharacterTweaks.h"
#include "game/enemies/Grunt.h"

class CBatonGrunt : public CGrunt {
 public:
  static CEntity* CreateFunc();
  static CEntityClassType& registryEntry();
  // Registers the class and its page "Enemy_BatonGrunt" with "Block_Damage" after the
  // standard set (registered for the tuners; nothing reads it).
  static void initClass(CEntityClassTypeRegistry* registry);
  static int fileVersion;
  static SAICharacterTweaks sGVar_oTweaks;
  static float sGVar_fBlock_Damage;
  static const char* const kModelName;
  static const char* const kBatonEffect;
  static const char* const kBatonBone;
  // The animation signal that lights the baton.
  static constexpr int kSignalBatonShock = 834;
  // 55 rows: the block (7), light hurts, the stomp sequence 63-65, no grab (126).
  static const CGameModelInstance::SAnimationLookup s_aoAnimationLookup[];
  static const int s_nAnimationLookupCount;

  CBatonGrunt();
  ~CBatonGrunt() override;
  CEntityClassType* getClassType() const override { return &registryEntry(); }
  int getMemorySizeInBytes() override;
  void createNetworkEntity(ENetCreateMode mode, CEntity* owner) override;
  // Disabled: the shock goes out.
  void onEnabled(bool bEnabled) override;
  // Refuses a character without his brains or the shock effect (before anything is made);
  // then the AI character's set-up. No behaviour flags.
  bool setup(String& error, CStrList& warnings) override;
  // Signal 834 lights the baton; malformed events are reported and ignored.
  void processAnimationSignal(const SAnimationEvent* event) override;
  // The block states; after every state change but into S_AI_ALERT the shock follows
  // whether he is alive and not passive.
  void vSetupState() override;
  // A block state ends with its animation.
  void vProcessState(float dt) override;
  // The baton and the body throw before his first frame only; the preset is ignored.
  void vWeaponSetup() override;
  // The block rules (see BatonGrunt.cpp), else the AI character's.
  void vAdjustHurtValues(float& fDamage, EDamageType& eType, EEvent& eEvent, bool& bNotify, const SDamageInfo& damage,
                         bool bQuery) override;
  // His finishers, grab-and-throw and surprises pair with the hero's; other names as CGrunt.
  const char* szGetAnimation_OtherSync(const char* szMine) override;
  // The pair ends, and he is stunned for his page's stun time on the difficulty's scale.
  void vStateExit_Countered() override;
  void vDead(bool bSilent) override;
  EEvent eGetStateCompleteEvent_WeaponizeThrow() override { return E_GROUND; }
  const SAICharacterTweaks* poGetAICharacterTweaks() const override { return &sGVar_oTweaks; }

  // The baton's shock effect; 0 when none burns.
  int m_nVFX_Baton = 0;

 private:
  // Lit on the baton's bone while he is alive and not passive, out otherwise.
  void vUpdateBatonEffect();
};
