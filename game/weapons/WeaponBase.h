// The base of every weapon actor: fists and feet, swords and batons, guns, boss guns and a
// thrown grenade. A character (the owner) creates its weapon through poCreate, which
// takes a parked one of the class from the game base's transient recycler first, and
// seats it on one of its model tags or bones; the owner's attack animations then drive
// it: while the owner's animation is inside the weapon's melee range the weapon keeps a
// melee window open that hurts what its sphere touches; inside the shoot range it fires.
// Let go, a weapon drops as a rigid body, settles, lies on the ground, fades and goes back
// to the recycler.
//
// A weapon kind's numbers live in one of the 28 shared tweak pages (WeaponTweaks.h); the
// instance stores only its page. The owner may adjust its own weapon for the current
// attack through the vOverrideSet_ calls and clears them with vClearOverrides; only the
// owner may: every operation that takes the calling actor first checks it with
// bValidateOwner and does nothing (after its warning) for anyone else.
//
// Main thread only: the actors' frame, the owner's placement after posing, the display
// list build. Nothing here allocates per frame.
#pragma once

#include "collision/CollisionInfo.h"
#include "entity/EntityHandle.h"
#include "game/actors/Actor.h"
#include "game/actors/GameModelInstance.h"
#include "game/flow/DamageInfo.h"
#include "game/flow/SM.h"
#include "game/weapons/WeaponTweaks.h"
#include "platform/sound/HSound.h"

#include <cstdint>

class CShotBase;
struct SShotInfo;
struct dxBody;
struct dxGeom;
struct dxJointContactGroup;

// Where on its owner's body a weapon is carried (the combat character's enumeration).
enum EWeaponLocation : int32_t;

class CWeaponBase : public CActor, public CSM_Owner {
 public:
  typedef SWeaponTweaks STweaks;

  // Weapon flag bits (m_nWeaponFlags).
  enum EWeaponFlags : int16_t {
    kFlagMeleeClearAfterHit = 0x01,   // the open melee window hurt a combat character; clear
    kFlagOnceClearAfterHit = 0x02,    // the last one-frame attack did
    kFlagShootDirection = 0x04,       // the shoot direction override is set
    kFlagInMeleeRange = 0x10,         // the melee window is open
    kFlagInShootRange = 0x20,         // the shoot window is open
    kFlagClearOverrideSet = 0x40,     // the clear-after-first-hit override is set...
    kFlagClearOverrideValue = 0x80    // ...with this value
  };

  static const int kNameSize = 64;
  // The most victims one melee window remembers; a window that remembers this many hurts
  // no new ones (none is ever hit twice).
  static const int kMaxWindowVictims = 128;

  static CEntityClassType& registryEntry();
  // Registers the class, exports the script class "CWeaponBase" under "CActor" and
  // registers the 28 tweak pages.
  static void initClass(CEntityClassTypeRegistry* registry);
  static int fileVersion;

  CWeaponBase();
  // Releases the machine, the muzzle effect, the dropped body and geom, the hit sound and
  // the model instance.
  ~CWeaponBase() override;

  // ---- Inherited operations ----
  CEntityClassType* getClassType() const override { return &registryEntry(); }
  int getMemorySizeInBytes() override;
  // Disabling forgets the owner and destroys the dropped body and geom.
  void onEnabled(bool bEnabled) override;
  // Model, effects, shot class and hit sound cached; every per-owner value back to its
  // neutral value; the machine set up. False with the reason.
  bool setup(String& error, CStrList& warnings) override;
  // Follows the owner, steps the machine, animates the model.
  void process(float dt) override;
  // The model, drawn transparent through the opacity chain while the opacity is below 1.
  CDisplayListNode* addToDisplayList(CDisplayList& displayList) override;
  // An actor that accepted a hit of this weapon reports it: hit effect and sound, the
  // window's memory of its victims, the first-hit rule, and the report passed to the owner.
  void notifyYouHurtMe(CActor* victim, const SDamageInfo& damage) override;
  using CActor::notifyYouHurtMe;
  // A blow of its own (its window's or its single attack's) that the guard's guard turned
  // aside: it struck all the same, when its team rule lets it hurt the guard. Damage of its
  // shots and beams is not its blow.
  void vBlowTurnedAside(const SDamageInfo& damage, const CActor* guard);
  // A weapon that has struck anything ends the run with the number of its hits (and of its
  // shots that struck the hero's body, not his shield, when any did) and its owner; one that
  // never struck says nothing.
  bool bReportState(String& state) const override;
  // One of its shots struck the hero's body.
  void vNoteHeroWounded() { ++m_nHeroWounds; }
  CGameModelInstance* poGetGameModelInstance() override { return &m_oGameModelInstance; }
  CDeformableModelInstance* getDFMInstancePtr() override { return &m_oGameModelInstance; }

  // ---- The weapon's own virtual operations, in slot order ----
  virtual void vAnimationRangeStart_Melee();
  virtual void vAnimationRangeProcess_Melee(float dt);
  virtual void vAnimationRangeEnd_Melee() {}
  virtual void vAnimationRangeStart_Shoot(float dt);
  virtual void vAnimationRangeProcess_Shoot(float dt);
  virtual void vAnimationRangeEnd_Shoot();
  virtual void vStateSetup_Drop();
  virtual void vStateProcess_Drop(float dt);
  virtual void vStateExit_Drop();
  virtual void vStateSetup_Equip() {}
  virtual void vStateProcess_Equip(float dt);
  virtual void vStateExit_Equip();
  virtual void vStateSetup_Ground();
  virtual void vStateProcess_Ground(float dt);
  virtual void vStateExit_Ground() {}
  virtual void vStateSetup_Start() {}
  virtual void vStateProcess_Start(float dt);
  virtual void vShotSpawned(CShotBase* shot) {}
  // The machine's hooks: each runs the operation of the current state.
  void vSetupState() override;
  void vProcessState(float dt) override;
  void vExitState() override;
  // One melee hit now, for attacks driven by an animation signal; false for anyone but
  // the owner or a page without melee.
  virtual bool bAttackOnce_Melee(const CActor* poOwner);
  // One shot now, aimed along the muzzle and described from the page; null for anyone
  // but the owner, a page without shooting, no shot class or a shot the class refuses.
  virtual CShotBase* poAttackOnce_Shoot(const CActor* poOwner);
  // Sees the filled description just before the shot is created.
  virtual void vOverrideShotInfo(SShotInfo* info) {}

  // ---- Creation and release ----
  // A weapon of the class for the owner: taken from the recycler or created, set up,
  // enabled, given the owner's team bits, its location and the attachment and range names,
  // and placed at its attachment point. Null (after a warning) without an owner or when
  // the class cannot be created or set up.
  static CWeaponBase* poCreate(CActor* poOwner, const char* szClass, EWeaponLocation eLocation, const char* szTag,
                               const char* szBone, const char* szMeleeRange, const char* szShootRange);
  // Lets the weapon go: owner forgotten, detached, disabled, parked in the recycler when
  // created at run time, muzzle effect killed. The argument is not read.
  void vDestroy(CActor* poCaller);

  // ---- Tweak pages ----
  static STweaks sGVar_aoTweaks[eWeaponTweakPage_Count];
  // Registers page n's variables (the groups of def's flags) under def's name; an index
  // outside 0..27 or a missing name is fatal.
  static void vSetupTweakPage(int n, const SWeaponTweakPageDef& def);
  // A page outside 0..27 is refused with a warning; the page stays.
  void vSetTweakPage(EWeaponTweakPage e);
  EWeaponTweakPage eGetTweakPage() const { return m_eTweakPage; }
  const STweaks* poGetTweaks() const;
  bool bGetTweak_Shoot() const;
  // Writes the friendly-fire-only switch of the weapon's page: every weapon on the page
  // sees it.
  void vSetFriendlyFireOnly(bool on);

  // ---- Owner ----
  // poOwner is not null and is the owner the handle resolves to; otherwise false with one
  // warning.
  bool bValidateOwner(const CActor* poOwner) const;
  CActor* poGetOwner() const { return m_hActor_Owner.ptr(); }
  // Places the weapon at its attachment point, turned as its tag or bone.
  void vMoveToBonePosition(const CActor* poOwner);
  // The weapon's team bits become those of team.
  void vSetTeam(CActor* poOwner, int team);
  bool bGetWeaponFlag(short mask) const { return (m_nWeaponFlags & mask) == mask; }
  int16_t nGetWeaponFlags() const { return m_nWeaponFlags; }
  void vSetOpacity(const CActor* poOwner, float opacity);
  float fGetOpacity() const { return m_fOpacity; }
  // The point on the owner the weapon sits at: its tag, else its bone, else the weapon's
  // own position.
  CVector vecGetAttachmentPoint() const;
  EWeaponLocation eGetLocation() const { return m_eLocation; }
  const char* szGetTag() const { return m_szTag; }
  const char* szGetBone() const { return m_szBone; }
  const char* szGetMeleeRange() const { return m_szMeleeRange; }
  const char* szGetShootRange() const { return m_szShootRange; }
  int nGetAnimationSet() const { return m_eAnimationSet; }
  SM* poGetSM() const { return m_poSM; }

  // ---- States (the machine's operations) ----
  // The owner lets go of the weapon with a velocity: the machine goes to S_DROP and the
  // dropped body spins. False for anyone but the owner and when already dropped.
  bool bDrop(const CActor* poOwner, CVector velocity);
  void vCreateGeom();
  void vDestroyBody();
  void vDestroyGeom();
  static void vNotifyContactCallback(void* context, const dxJointContactGroup* group);
  dxBody* poGetBody() const { return m_poBody; }
  dxGeom* poGetGeom() const { return m_poGeom; }
  float fGetGroundTime() const { return m_fGroundTime; }

  // ---- Melee windows ----
  // Opens and closes the melee (and shoot) window with the owner's animation ranges;
  // called by the Equip state each frame. A window whose owner or owner's model is gone
  // closes.
  void vAnimationRangeProcess(float dt);
  // Prepares a melee sphere query at the attachment point, ignoring the weapon, the owner
  // and what is attached to either.
  void vSetUpCollisionInfo(CCollisionInfo& ci);
  // Every melee hit is also dealt straight to this actor (the first argument is not read).
  void vSetForcedDamageActor(const CActor* poCaller, CActor* poActor);
  // A hit the damage query found: true where the rules let the query deal it (possibly with
  // its strength zeroed, a repeat blow of the window).
  bool bHandleMeleeDamagedActor(const CCollisionInfo& ci, SDamageInfo* pDamage);
  // What the victim of a blow bHandleMeleeDamagedActor let through took: the weapon's hit
  // where it changed a thing that is no fighter.
  void vMeleeBlowTaken(CActor* victim, const SDamageInfo& dealt);
  const SDamageInfo& oGetWindowDamage() const { return m_oDamageInfo; }
  const CCollisionInfo& oGetWindowQuery() const { return m_oCollisionInfo; }
  int nGetAttackOnceId() const { return m_nAttackOnceId; }
  // The sphere radius a melee query takes now.
  float fGetMeleeRadius() const;

  // ---- Shooting ----
  // The tag of the weapon's (or else its owner's) model that shots leave from.
  static const char* const c_szMuzzleTag;
  // Plays the wind-up animation on the weapon's model when the page shoots; nothing for
  // anyone but the owner.
  void vShootWindUp(const CActor* poOwner);
  // The owner's shoot damage type override, else the page's.
  EDamageType eGetShootDamageType() const;
  // The owner's shoot multiplier times the page's shot damage.
  float fComputeShootDamage() const;
  float fGetShootTimer() const { return m_fShootTimer; }
  int nGetVFX() const { return m_nVFX; }

  // ---- Per-owner overrides ----
  void vOverrideSet_MeleeDamageTypeOverride(const CActor* poOwner, EDamageType e);
  // A negative multiplier is stored as 0 with a warning.
  void vOverrideSet_MeleeDamageMultiplier(const CActor* poOwner, float fMultiplier);
  void vOverrideSet_MeleeRadius(const CActor* poOwner, float radius);
  void vOverrideSet_ShootDirection(const CActor* poOwner, CVector direction);
  void vOverrideSet_ClearDamageAfterFirstHit(const CActor* poOwner, bool clear);
  // The weapon's team bits cleared, then team ORed in unmasked.
  void vOverrideSet_Team(const CActor* poOwner, int team);
  // The name must outlive the override (static text).
  void vOverrideSet_MeleeHitVFX(const CActor* poOwner, const char* name);
  // Every override back to neutral but the melee radius, which lasts until the next
  // set-up; the team bits back to those the owner gave.
  void vClearOverrides(const CActor* poOwner);
  EDamageType eGetMeleeDamageTypeOverride() const { return m_eMeleeDamageTypeOverride; }
  float fGetMeleeDamageMultiplier() const { return m_fMeleeDamageMultiplier; }
  float fGetMeleeRadiusOverride() const { return m_fMeleeRadiusOverride; }
  const CVector& vecGetShootDirectionOverride() const { return m_vecShootDirectionOverride; }
  const char* szGetVFXImpactOverride() const { return m_szVFXImpactOverride; }
  int nGetTeam() const { return m_mTeam; }

 protected:
  EWeaponTweakPage m_eTweakPage;
  // What the owner's frame clears and sets again every frame, side by side with the owner's
  // handle that every such call checks, so that a crowd's weapons cost a cache line each
  // for it rather than several.
  int16_t m_nWeaponFlags;
  float m_fMeleeDamageMultiplier;
  float m_fShootDamageMultiplier;
  EDamageType m_eMeleeDamageTypeOverride;
  EDamageType m_eShootDamageTypeOverride;
  int m_mTeam;
  CEntityHandle<CActor> m_hActor_Owner;
  const char* m_szVFXImpactOverride;
  CCollisionInfo m_oCollisionInfo;
  SDamageInfo m_oDamageInfo;
  int m_nAttackOnceId;
  int m_nVFX;
  float m_fMeleeRadiusOverride;
  CEntityHandle<CActor> m_hForcedDamageActor;
  float m_fShootTimer;
  CVector m_vecShootDirectionOverride;
  dxGeom* m_poGeom;
  float m_fGroundTime;
  int m_eDropShape;  // 1 sphere, anything else box
  int m_nHeroWounds = 0;
  CGameModelInstance m_oGameModelInstance;
  EWeaponLocation m_eLocation;
  SM* m_poSM;
  char m_szTag[kNameSize];
  char m_szBone[kNameSize];
  char m_szMeleeRange[kNameSize];
  char m_szShootRange[kNameSize];
  const char* m_szShotClass;
  const char* m_szAnimIdle;
  const char* m_szAnimWindUp;
  const char* m_szAnimShoot;
  const char* m_szAnimShootEnd;
  const char* m_szVFXMuzzleFlash;
  const char* m_szMuzzleBone;
  const char* m_szVFXMuzzle;
  const char* m_szVFXImpact;
  const char* m_szSndHit;
  HSound m_oSndHit;
  int m_eAnimationSet;  // 0 unarmed, 1 one-handed, 2 two-handed
  dxBody* m_poBody;
  bool m_bContact;
  float m_fOpacity;
  // The victims the open melee window has hit (compared, never followed).
  CActor* m_apoWindowVictims[kMaxWindowVictims];
  int m_nWindowVictimCount;
  bool m_bBlowRepeat = false;  // the blow the query deals now is a repeat, of no strength

 private:
  // The release steps of vDestroy, also run when the ground fade ends.
  void vRelease();
  // Closes an open melee or shoot window.
  void vCloseWindows();
  // The damage is a blow of its own: its window's or its single attack's.
  bool bOwnBlow(const SDamageInfo& damage) const;
  // The window's own victim memory.
  bool bWindowHasVictim(const CActor* victim) const;
  void vWindowAddVictim(CActor* victim);
  // A melee query and damage record as a window opens them.
  void vPrepareMelee(CCollisionInfo& ci, SDamageInfo& damage);
  // The forced actor hurt directly, then the world query run with the record.
  void vDealMelee(CCollisionInfo& ci, SDamageInfo& damage);
  // Copies a name into a member: null stores "", one too long stores "" with a warning.
  static void vCopyName(char* out, const char* name, const char* what);
};
