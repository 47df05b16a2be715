// The collectable the hero gathers: health, focus, experience, relics, challenge tokens
// and three power-ups, one subclass per kind (PickupKinds.h). A pickup is placed in a level
// or thrown at run time; a thrown one flies with a small rigid body until it rests, shows
// its looping effect, blinks faster and faster before it expires, homes in on the hero
// once he comes within its suck radius and is collected when it touches him. Spawned
// pickups go back to the game's transient recycler and are handed out again.
//
// Saved state: one byte, set when the pickup is done, ahead of the game actor's record.
#pragma once

#include "collision/CollisionInfo.h"
#include "entity/EntityHandle.h"
#include "game/actors/Actor.h"
#include "platform/sound/HSound.h"

class CHarvik;
class CEntityClassTypeRegistry;
struct dxBody;
struct dxGeom;

// The kinds, as scripts see them ("EPickup"). Scripts and tuning pages hand over any int:
// the fixed type keeps each one a value of the enum, and szGetPickupClass refuses the
// ones that are no kind.
enum EPickup : int {
  c_ePickup_None = -1,
  c_ePickup_Challenge = 0,
  c_ePickup_Experience = 1,
  c_ePickup_Focus = 2,
  c_ePickup_Health = 3,
  c_ePickup_Relic = 4,
  c_ePickup_Invincible = 5,
  c_ePickup_SonicBlast = 6,
  c_ePickup_Invisible = 7
};

// Which of the eight tweak pages drives a pickup. Invincible and Relic run the reverse of
// their kinds' order.
enum EPickupTweakPage {
  c_ePickupTweakPage_Challenge = 0,
  c_ePickupTweakPage_Experience = 1,
  c_ePickupTweakPage_Focus = 2,
  c_ePickupTweakPage_Health = 3,
  c_ePickupTweakPage_Invincible = 4,
  c_ePickupTweakPage_Relic = 5,
  c_ePickupTweakPage_SonicBlast = 6,
  c_ePickupTweakPage_Invisible = 7
};

enum EPickupState {
  c_ePickupState_Start = 0,    // set up, not yet processed
  c_ePickupState_Done = 1,     // gone
  c_ePickupState_Thrown = 2,   // flying with a body
  c_ePickupState_Idle = 3,     // resting
  c_ePickupState_Suck = 4,     // homing in on the hero
  c_ePickupState_Collect = 5   // being collected; left within the frame
};

// One entry of a mixed drop.
struct SPickupAllocation {
  EPickup ePickup;
  int nQuantity;
};

// One row of the kind-to-class table.
struct SPickupDef {
  EPickup ePickup;
  const char* szClass;
};
const int c_nPickupDefs = 8;
extern const SPickupDef c_aoPickupDef[c_nPickupDefs];
// The class of a kind, or null (with a warning) for a kind out of range or not in the table.
const char* szGetPickupClass(int ePickup);

class CPickup : public CActor {
 public:
  static const int c_nTweakPages = 8;

  // One tweak page's values, in their registered order.
  struct STweaks {
    float fCollectRadius = 5.0f;
    float fExpireStartTime = 7.0f;
    float fExpireTime = 3.0f;
    int nPhysicsDirection = 2;
    float fPhysicsWeight = 1.0f;
    float fPreSuckTime = 0.0f;
    float fPulseAcceleration = 0.0f;
    float fPulseRate = 3.0f;
    float fPulseOpacityMax = 1.0f;
    float fPulseOpacityMin = 0.0f;
    float fSuckAcceleration = 5.0f;
    float fSuckHeading = 0.0f;
    float fSuckPitch = 0.0f;
    float fSuckRadius = 5.0f;
    float fSuckSpeedInitial = 5.0f;
    float fSuckSpeedMax = 5.0f;
    float fSuckTurnAcceleration = 5.0f;
    float fSuckTurnSpeedInitial = 5.0f;
    float fSuckTurnSpeedMax = 5.0f;
    float fValue = 100.0f;
    float fBlinkInitialIncrement = 0.5f;
    float fBlinkAcceleration = 0.1f;
  };
  static STweaks sGVar_aoTweaks[c_nTweakPages];
  static const char* const s_aszPickupTweakPage[c_nTweakPages];
  // The "Pickup" page: debug colours and the collision switch, read by no operation.
  static int sGVar_nDebugDrawColorA, sGVar_nDebugDrawColorR, sGVar_nDebugDrawColorG, sGVar_nDebugDrawColorB;
  static bool sGVar_bDebugDrawCollision;

  static CEntityClassType& registryEntry();
  // Registers the class (no factory: only the kinds are created) and the nine tweak pages.
  static void initClass(CEntityClassTypeRegistry* registry);
  static int fileVersion;
  // Registers one kind page's 22 variables; a page above 7 or a missing name is fatal.
  static void vSetupTweakPage(int nTweakPage, const char* szTweakPage);

  // ---- Creation (angles in radians) ----
  // That many pickups of one kind from the actor's bounds centre plus the offset.
  static void vCreateMultipleFromActor(EPickup ePickup, int nCount, float fSpread, CActor* poFromActor,
                                       float fHeadingOffset, float fPitchOffset, float fSpeed, bool bSuckImmediately,
                                       CVector vecOffset);
  // A mixed drop from the actor's bounds centre.
  static void vCreateMultipleTypesFromActor(const SPickupAllocation* paoAllocations, int nAllocations, float fSpread,
                                            CActor* poFromActor, float fHeadingOffset, float fPitchOffset,
                                            float fSpeed, bool bSuckImmediately);
  // Fans the drop evenly over the spread, centred on the velocity's heading; each slot
  // draws its kind among the entries still eligible.
  static void vCreateMultipleTypes(const SPickupAllocation* paoAllocations, int nAllocations, float fSpread,
                                   CVector vecPos, CVector vecVelocity, bool bSuckImmediately);
  static CPickup* poCreateOne(EPickup ePickup, CVector vecPos, CVector vecVelocity, bool bSuckImmediately);
  static CPickup* poCreateOne(const char* szClass, CVector vecPos, CVector vecVelocity, bool bSuckImmediately);
  static CVector vecGetSpawnPos(CActor* poFromActor, CVector vecOffset);
  static CVector vecGetSpawnVelocity(CActor* poFromActor, float fHeadingOffset, float fPitchOffset, float fSpeed);

  CPickup();
  // Destroys the body and geom.
  ~CPickup() override;
  CEntityClassType* getClassType() const override { return &registryEntry(); }

  // ---- Inherited actor operations ----
  void onEnabled(bool bEnabled) override;
  bool setup(String& error, CStrList& warnings) override;
  void process(float dt) override;
  int getSaveStateSize() override;
  void saveState(COutStream& stream) override;
  bool loadState(CInStream& stream, String& error) override;
  // "collected", or the state it is still in ("start", "gone", "thrown", "idle", "homing");
  // nothing for a thrown kind's pickup that was never thrown.
  bool bReportState(String& state) const override;

  // ---- New virtual operations ----
  virtual void vStateSetup_Idle();
  virtual void vStateProcess_Idle(float dt);
  // Homing toward the hero from the current (launch) velocity; only from Thrown or Idle.
  virtual void vForceSuck(CEntityHandle<CHarvik> hHero);

  // A page above 7 warns and keeps the old one.
  void vSetTweakPage(int eTweakPage);
  void vStateChange(EPickupState eState);
  // Show cuts the look effect's start delay to 0; hide holds it waiting and lets the trail go.
  void vShow(bool bShow);

  EPickup getPickupKind() const { return m_ePickup; }
  EPickupState getPickupState() const { return m_eState; }
  int getTweakPage() const { return m_eTweakPage; }
  const STweaks& tweaks() const { return sGVar_aoTweaks[m_eTweakPage]; }
  // What collecting gives: the "Value" of the pickup's own page.
  float fGetValue() const { return tweaks().fValue; }
  bool bIsDynamic() const { return (m_actorFlags & kFlagDynamic) != 0; }
  // Whether the look effect is held waiting (hidden).
  bool bLookEffectHidden() const;
  const CVector& getVelocity() const { return m_vecVelocity; }
  dxBody* getBody() const { return m_poBody; }

 protected:
  static CHarvik* poGetHero();
  static bool bCinematicRunning();
  void vCreateBody();
  void vCreateGeom();
  void vDestroyBodyAndGeom();
  void vKillEffects();
  void vStateExit(EPickupState eState);
  void vStateSetup_Thrown();
  void vStateSetup_Suck();
  void vStateSetup_Collect();
  void vStateSetup_Done();
  void vStateProcess_Thrown(float dt);
  void vStateProcess_Suck(float dt);
  void vUpdateSuckDetection(float dt);
  // The sphere query at the pickup with the radius, against the actor.
  bool bSphereTouches(CActor* poActor, float fRadius);
  void vPlaceEffects();

 public:
  int m_eTweakPage;
  CCollisionInfo m_oCollisionInfo;
  EPickupState m_eState;
  CEntityHandle<CHarvik> m_hHero;
  float m_fSuckDelay;
  float m_fBlinkTimer;
  float m_fBlinkInterval;
  CVector m_vecVelocity;
  float m_fTurnSpeed;
  dxBody* m_poBody;
  dxGeom* m_poGeom;
  int m_nEffect;
  int m_nTrailEffect;
  HSound m_oSound;
  EPickup m_ePickup;
  const char* m_szEffect;
  const char* m_szTrailEffect;
  const char* m_szSound;
  float m_fExpireStart;
  float m_fExpireTime;
  bool m_bSuckImmediately;
  // Set when the hero collected it, as against its expiring: for the closing report.
  bool m_bCollected = false;
};
