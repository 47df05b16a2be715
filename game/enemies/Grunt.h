// The soldiers' abstract base: the AI character with the soldier's animation tables by
// the kind of weapon held, the soldier's voice-over, and the mapping of the soldier's half
// of a paired finisher to the hero's half. The concrete soldiers follow one class pattern
// (see DirerEreduze.h).
#pragma once

#include "game/ai/AICharacter.h"

// Which of a soldier's animation tables fits the weapon he holds (the weapon's own set,
// CWeaponBase::nGetAnimationSet; CBCCharacter::eGetWeaponAnimationSet).
enum EWeaponAnimationSet : int {
  eWeaponAnimationSet_Empty = 0,
  eWeaponAnimationSet_OneHanded = 1,
  eWeaponAnimationSet_TwoHanded = 2,
};

class CGrunt : public CAICharacter {
 public:
  static CEntityClassType& registryEntry();
  // Registers the class (no factory: abstract) with its parent's properties; no page.
  static void initClass(CEntityClassTypeRegistry* registry);
  static int fileVersion;

  // The soldier's tables. Rows are looked up first to last; each model instance resolves
  // the names against its own skeleton when the table is installed.
  static const CGameModelInstance::SAnimationLookup s_aoAnimationLookup_Empty[];
  static const CGameModelInstance::SAnimationLookup s_aoAnimationLookup_OneHanded[];
  static const CGameModelInstance::SAnimationLookup s_aoAnimationLookup_TwoHanded[];
  static const int s_nAnimationLookupCount_Empty;      // 66
  static const int s_nAnimationLookupCount_OneHanded;  // 62
  static const int s_nAnimationLookupCount_TwoHanded;  // 62
  static SVoiceOver s_aoVoiceOver[];
  static const int s_nVoiceOverCount;  // 7

  CGrunt();
  ~CGrunt() override;
  CEntityClassType* getClassType() const override { return &registryEntry(); }
  void createNetworkEntity(ENetCreateMode mode, CEntity* owner) override;

  // With a two-handed gun the soldier's finisher "atk_finisher_2hgun_0N" (any case) pairs
  // with the hero's "atk_finisher_grunt_0N"; every other name is its own partner.
  const char* szGetAnimation_OtherSync(const char* szMine) override;
  EEvent eGetStateCompleteEvent_Countered() override { return E_DONE; }

  // Installs the table of the weapon set on this soldier's model instance (any value
  // other than one- and two-handed: the empty-handed table). Subclasses put their own
  // tables in front.
  virtual void vUseGruntAnimationLookupArray(EWeaponAnimationSet eSet);

 protected:
  // The soldiers' arming, with the class of fists and of enraged run given: the AI
  // character's preset, fists in slot 0 whenever it is empty (a disarmed soldier fights
  // with them from the next frame on); before his first frame the body throw, the enraged
  // run and the friendly-fire-only enraged run.
  void vWeaponSetup_Soldier(const char* szFists, const char* szEnraged);
  // The table of the weapon set held now.
  void vUseWeaponAnimationLookupArray();
  // The combat character's drop; when it succeeds the table follows the weapons left.
  bool bWeaponDrop_Soldier(int nSlot, CVector vecVelocity);
};
