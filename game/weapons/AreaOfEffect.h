// An area of effect: a short-lived, invisible actor that marks a spot (the telegraph: a
// marker effect and a countdown), then hurts everything inside a sphere that grows from a
// start radius toward an end radius for a set time, with an explosion effect and a camera
// shake. Mortar shells, grenades, ground pounds and artillery land as areas of effect.
//
// Creators call poCreate with a class name, the creating actor, a position and angles;
// the area then runs by itself and returns to the game base's transient recycler when it
// dies. Launchers pre-create one at their set-up (bCreateTempAndCache) so that the
// area's effects are loaded before the first use.
//
// The base is abstract: each area class (AreaOfEffectKinds.h) picks one of the fifteen
// shared tweak pages, whose numbers every area of the class reads live, and its effects.
// Main thread only.
#pragma once

#include "collision/CollisionInfo.h"
#include "core/math/EulerAngles.h"
#include "entity/EntityHandle.h"
#include "game/actors/Actor.h"
#include "game/flow/DamageInfo.h"

#include <cstdint>

class CStrList;
class String;

// The fifteen tweak pages, one per area class, indexed like s_aszAreaOfEffectTweakPage.
enum EAreaOfEffectTweakPage : int32_t {
  eAreaOfEffectTweakPage_AdvancedGrunt = 0,
  eAreaOfEffectTweakPage_Berserker = 1,
  eAreaOfEffectTweakPage_KolrathGroundPound = 2,
  eAreaOfEffectTweakPage_KolrathJetBootCrush = 3,
  eAreaOfEffectTweakPage_Syrelle = 4,
  eAreaOfEffectTweakPage_SyrelleGrenade = 5,
  eAreaOfEffectTweakPage_Mortar = 6,
  eAreaOfEffectTweakPage_TrumboltGrenade = 7,
  eAreaOfEffectTweakPage_TrumboltMortar = 8,
  eAreaOfEffectTweakPage_MorthaneSub = 9,
  eAreaOfEffectTweakPage_Drevlin = 10,
  eAreaOfEffectTweakPage_DrevlinWounded = 11,
  eAreaOfEffectTweakPage_VexlerArtillery = 12,
  eAreaOfEffectTweakPage_VexlerCavalry = 13,
  eAreaOfEffectTweakPage_VexlerSpotlight = 14,
  eAreaOfEffectTweakPage_Count = 15
};

extern const char* const s_aszAreaOfEffectTweakPage[eAreaOfEffectTweakPage_Count];

// One page's record (CAreaOfEffect::STweaks); the constructor writes the defaults.
struct SAreaOfEffectTweaks {
  SAreaOfEffectTweaks() { vInit(); }
  void vInit();

  int32_t m_nUnused;             // no tweak variable covers it
  float m_fRadiusStart;          // feet, when the damage begins
  float m_fRadiusEnd;            // feet, what the sphere grows toward
  float m_fLerp;                 // fraction of the remaining growth covered each frame
  float m_fDamageTime;           // seconds (0: one frame)
  float m_fDamage;
  int32_t m_eDamageType;         // EDamageType
  bool m_bFriendlyFire;          // false: the owner's teammates are spared
  float m_fTelegraphTime;        // seconds (0: no telegraph)
  float m_fTelegraphVFXOffsetY;  // height of the marker above the area's point
  bool m_bTelegraphMoveWithOwner;
  float m_fWeight;               // pounds: the record's impulse scale
  float m_fCameraShakeStrength;  // 0 or less: no shake
  float m_fCameraShakeTime;
  float m_fCameraShakeRampUpTime;
  float m_fCameraShakeRampDownTime;
  float m_fCameraShakeSpeed;
};

class CAreaOfEffect : public CActor {
 public:
  typedef SAreaOfEffectTweaks STweaks;

  // The states of an area's life.
  enum EState {
    eState_SetUp = -1,      // set up, not started (momentarily)
    eState_Waiting = 0,     // waiting for its first frame
    eState_Telegraph = 1,   // marker shown, countdown
    eState_Damage = 2,      // the sphere grows and hurts each frame
    eState_Dead = 3         // disabled and recycled
  };

  // The most victims one area remembers beyond its query's ignore list; a victim over
  // that is still hurt once per frame at most.
  static const int kMaxVictims = 64;

  static CEntityClassType& registryEntry();
  // Registers the abstract class "CAreaOfEffect" under "CActor", its fifteen tweak pages
  // and the debug variables of the page "AreaOfEffect".
  static void initClass(CEntityClassTypeRegistry* registry);
  static int fileVersion;

  CAreaOfEffect();
  // Clears the owner handle and the query.
  ~CAreaOfEffect() override;

  // ---- Inherited operations ----
  CEntityClassType* getClassType() const override { return &registryEntry(); }
  // Run on every creation and every reuse: timer, radius, query and record afresh, the
  // effects cached (false when one cannot be), state 0.
  bool setup(String& error, CStrList& warnings) override;
  // One frame of the current state.
  void process(float dt) override;
  // The area hurt the victim: it is not hurt again by this area, and the owner is told.
  void notifyYouHurtMe(CActor* victim, const SDamageInfo& damage) override;
  using CActor::notifyYouHurtMe;
  // An area that has gone off ends the run with the number of its blasts over its life,
  // recycled or not; one still cached unused says nothing.
  bool bReportState(String& state) const override;

  // ---- The area's own virtual operations ----
  // Begins the damage: explosion effect and camera shake.
  virtual void vStateSetup_Damage();
  // Begins the telegraph: countdown and marker effect.
  virtual void vStateSetup_Telegraph();
  // One telegraph frame: follows the owner when the page says so, counts down.
  virtual void vStateProcess_Telegraph(float dt);
  // The strength of the damage record, read at set-up: the page's "Damage".
  virtual float fGetAOEDamage();

  // ---- Creation ----
  // An area of the class, taken from the recycler or created, set up, enabled, given the
  // owner's team bits and placed; null (after a warning) when the class cannot be created
  // or set up. The owner (may be null) is never hurt by it.
  static CAreaOfEffect* poCreate(const char* szClassName, CActor* poOwner, CVector position, CEulerAngles angles);
  // One area of the class created, set up and parked in the recycler; true at once when
  // the recycler already holds one.
  static bool bCreateTempAndCache(String& error, CStrList& warnings, const char* szClassName);
  // Ends the area at once.
  void vDie();
  // The area will not hurt the actor (null changes nothing); no one is told of a hit.
  void vIgnoreActor(CActor* poActor);

  // ---- Tweak pages ----
  static STweaks sGVar_aoTweaks[eAreaOfEffectTweakPage_Count];
  // Registers page n's variables under the name; a page outside 0..14 or an empty name
  // is fatal.
  static void vSetupTweakPage(int nTweakPage, const char* szTweakPage);
  // A page outside 0..14 is refused with a warning; the page stays.
  void vSetTweakPage(EAreaOfEffectTweakPage eTweakPage);
  EAreaOfEffectTweakPage eGetTweakPage() const { return m_eTweakPage; }
  const STweaks* poGetTweaks() const { return &sGVar_aoTweaks[m_eTweakPage]; }

  // ---- Queries ----
  // The ground point up to 29 ft below the point (characters and the area ignored), or
  // the point itself when there is no ground there.
  CVector vecGetGroundPos(CVector point);
  // The damage query's filter: whether the actor the query reached now is hurt.
  static bool bDamageWorldCallback(const CCollisionInfo& query, SDamageInfo* damage, void* area);

  int nGetState() const { return m_nState; }
  float fGetRadius() const { return m_fRadius; }
  float fGetTimer() const { return m_fTimer; }
  int nGetVFX() const { return m_nVFX; }
  CActor* poGetOwner() const { return m_hOwner.ptr(); }
  bool bGetSnapToGround() const { return m_bSnapToGround; }
  const char* szGetDamageVFX() const { return m_szDamageVFX; }
  const char* szGetTelegraphVFX() const { return m_szTelegraphVFX; }
  const SDamageInfo& oGetDamageInfo() const { return m_oDamageInfo; }
  const CCollisionInfo& oGetDamageQuery() const { return m_oDamageQuery; }

 protected:
  // The point the marker and the explosion sit at: the position, dropped to the ground
  // when the class snaps to it.
  CVector vecGetEffectPoint();
  // The class factories name the effects (static text, not copied) and the ground snap.
  void vSetEffects(const char* szDamageVFX, const char* szTelegraphVFX, bool bSnapToGround);
  // The hero is told he stands in the danger area while he is within the current radius
  // plus the page's end radius of the area.
  void vWarnHeroInside();
  // Enemies within the blast's hearing radius hear it.
  void vAlertExplosion();

  int m_nState;
  CCollisionInfo m_oDamageQuery;
  SDamageInfo m_oDamageInfo;
  float m_fRadius;
  EAreaOfEffectTweakPage m_eTweakPage;
  CEntityHandle<CActor> m_hOwner;
  const char* m_szDamageVFX;
  const char* m_szTelegraphVFX;
  int m_nVFX;
  float m_fTimer;
  bool m_bSnapToGround;

 private:
  void vEnterState(int nState);
  void vStateProcess_Damage(float dt);
  bool bHasVictim(const CActor* victim) const;
  void vAddVictim(CActor* victim);
  // The recycler's area of the class, or a new one from the registry, set up; null after
  // the warning when that fails.
  static CAreaOfEffect* poTakeOrCreate(const char* szClassName, String& error, CStrList& warnings);

  // Actors the area has hurt (compared, never followed), beyond the query's ignore list.
  CActor* m_apoVictims[kMaxVictims];
  int m_nVictimCount;
};
