// The shots that weapons, turrets and the mountable gun launch: a short-lived actor that
// takes its launch from a shot description, flies along it (accelerating, and homing when
// it is a missile), sweeps one ray per frame through the world, hurts or bounces off what
// it meets and dies back into the game's transient recycler. Launchers create shots
// through poCreate by class name, and pre-create one at set-up (bCreateTempAndCache) so
// that the first shot's assets are loaded before it is fired.
//
// A shot keeps its weapon, shooter and launcher as entity handles: any of them may be
// destroyed while the shot flies, and the shot then simply has none.
#pragma once

#include "collision/CollisionResult.h"
#include "core/math/XForm.h"
#include "entity/EntityHandle.h"
#include "game/actors/Actor.h"
#include "game/flow/DamageInfo.h"
#include "platform/sound/HSound.h"
#include "render/ModelInstance.h"

class CCollisionInfo;

// The shot types; they select the flight and the hit rules.
enum EShotType {
  eShotType_Plain = 0,   // bullets, most laser bolts, sonic waves
  eShotType_Rocket = 1,
  eShotType_Homing = 2,  // homing missile
  eShotType_Laser = 3
};

// The launch description; the constructor gives every field its default.
struct SShotInfo {
  SShotInfo();

  CActor* poWeapon;   // the launching weapon, turret or gun; a homing missile starts along its up axis
  CActor* poShooter;  // who fired
  CEntityHandle<CActor> hTarget;
  CVector vecTargetOffset;
  CXForm xfMuzzle;       // the shot starts at its translation, turned by its rotation
  CVector vecDirection;  // normalised by the shot; zero gives no velocity
  int nShotType;
  EDamageType eDamageType;
  int nMaxReflections;
  float fDamage;
  float fSpeed;  // feet per second
  float fAcceleration;
  float fTimeTillAccel;
  float fLifeTime;  // seconds
  float fTurnSpeedInitial;  // degrees per second
  float fTurnSpeedMid;
  float fTurnSpeedFinal;
  float fTurnTimeInitial;  // seconds since launch
  float fTurnTimeMid;
  float fTurnTimeFinal;
  float fTurnWaitTime;
  float fLaunchSpread;  // degrees
  float fMaxSpeed;
  float fPushTime;
  float fPushVelocity;
  bool bCollide;
};

class CShotBase : public CActor {
 public:
  static CEntity* CreateFunc() { return new CShotBase; }
  static CEntityClassType& registryEntry();
  static void initClass(CEntityClassTypeRegistry* registry);
  static int fileVersion;
  CEntityClassType* getClassType() const override { return &registryEntry(); }

  // The most hits one frame's ray keeps (the nearest ones).
  static constexpr int kMaxFrameHits = 20;
  // The ground type of reflective surfaces ("sh").
  static constexpr int kGroundReflective = 20;
  static constexpr int kGroundTypeCount = 34;

  CShotBase();
  // The trail goes with the shot: a shot deleted in flight (a level unload) leaves no
  // effect attached to its freed placement.
  ~CShotBase() override;

  // A shot of the class, taken from the transient recycler or created, set up, placed at
  // the muzzle, enabled and launched; null (with the reason in error) when the class
  // cannot be created or set up.
  static CShotBase* poCreate(String& error, CStrList& warnings, const char* className, const SShotInfo& info);
  // One shot of the class created, set up and put into the recycler, so that its assets
  // are loaded; true at once when the recycler already holds one.
  static bool bCreateTempAndCache(String& error, CStrList& warnings, const char* className);

  // Caches the model, the four effects and the sounds; false on a missing model or effect.
  bool setup(String& error, CStrList& warnings) override;
  // One frame of flight: steering, the ray sweep and the hit rules.
  void process(float dt) override;
  CDisplayListNode* addToDisplayList(CDisplayList& displayList) override;
  // Only rockets and homing missiles can be hit, and only by general, melee and shot queries.
  bool collideWithMe(CCollisionInfo& info) override;
  // A homing missile without a guaranteed target is destroyed by any damage (true);
  // every other shot shrugs damage off (false).
  bool getHurt(SDamageInfo& damage) override;
  CModelInstance* getModelInstancePtr() override;

  // Ends the flight: the trail killed, disabled, and a run-time shot back in the recycler.
  virtual void vDie();
  // After every shield reflection.
  virtual void vShieldReflected() {}
  // Sees the frame's damage record before any hit uses it.
  virtual void vOverrideDamageInfo(SDamageInfo& damage) {}

  // The shot classes name their assets (null for none); the names are not copied.
  void vSetAssets(const char* model, const char* trailVFX, const char* impactVFX, const char* shieldImpactVFX,
                  const char* reflectVFX, const char* fireSound);
  // Every member back to its initial value; the launch position is the current position.
  void vInit();
  // Takes the launch from the description.
  void vInit(SShotInfo info);
  int getShotType() const { return m_nShotType; }
  // The shot's query form: all hits, purpose 5, shooter, weapon and other shots ignored.
  void setupCollisionInfo(CCollisionInfo& query);

  // The new velocity direction after a shield reflection, of the velocity's length.
  CVector vGetShieldReflectionVec(const CVector& velocity, const CVector& shieldDirection);
  // Sweeps a sphere from the muzzle; an actor touched becomes the guaranteed target, hit
  // on the next frame.
  void vCheckMuzzleCollision(const CVector& start, const CVector& motion, float radius);
  // The shot will strike the actor at the point height feet above its position, and turns
  // toward it at once.
  void vSetGuaranteedTarget(CActor* actor, float height);
  CVector vecGetGuaranteedTargetPos();
  void vUpdateGuaranteedTargetTracking();

  // From moved toward to by at most |step| the short way round, landing exactly on to.
  static float fGoTowardsAng(float from, float to, float step);
  // The hit order: strictly nearer (smaller intersection fraction) first.
  static bool collisionResultCmpFunc(const SCollisionResult* a, const SCollisionResult* b);
  // Sorts the results nearest first; results at equal fractions keep their order.
  static void vSortResults(const SCollisionResult** results, int count);
  // The homing turn rate, degrees per second, at the age t (seconds since launch).
  float fGetTurnRate(float t) const;

  CActor* poGetWeapon() const { return m_hWeapon.ptr(); }
  CActor* poGetShooter() const { return m_hShooter.ptr(); }
  CActor* poGetLaunchWeapon() const { return m_hLaunchWeapon.ptr(); }
  CActor* poGetGuaranteedTarget() const { return m_hActor_GuaranteedTarget.ptr(); }

  CEntityHandle<CActor> m_hLaunchWeapon;  // kept for the whole flight
  bool m_bMuzzleHit;
  CModelInstance m_oModel;
  CEntityHandle<CActor> m_hWeapon;   // credited in the damage record; cleared once reflected
  CEntityHandle<CActor> m_hShooter;  // credited as who fired; cleared once reflected
  // The actor the shot was turned by last; a surface of the world has no actor, so the flag
  // tells a bounce off the world from no bounce yet, and the face that turned it is kept
  // by its room, its part of the room, the branch of the room's tree that holds it and its
  // triangle there (a triangle is numbered within its branch): another face of the world
  // turns the shot again, that one not at once.
  CEntityHandle<CActor> m_hLastReflector;
  bool m_bLastReflectorWorld = false;
  int m_nLastReflectorRoom = -1;
  int m_nLastReflectorPart = -1;
  int m_nLastReflectorTriangle = -1;
  const CBoundingVolumeNode* m_poLastReflectorNode = nullptr;  // compared, never followed
  CEntityHandle<CActor> m_hLastShield;  // the shield the shot bounced off last
  CEntityHandle<CActor> m_hTarget;
  CVector m_vecTargetOffset;
  CEntityHandle<CActor> m_hActor_GuaranteedTarget;
  float m_fGuaranteedTargetHeight;
  const char* m_szTrailVFX;
  const char* m_szImpactVFX;
  const char* m_szImpactVFXOverride;  // a victim may store one while it handles the hit
  const char* m_szShieldImpactVFX;
  const char* m_szReflectVFX;
  const char* m_szFireSound;
  CVector m_vecVelocity;
  CVector m_vecAcceleration;
  CVector m_vecLaunchPos;
  CVector m_vecStartPos;
  HSound m_hFireSound;
  HSound m_hShieldHitSound;
  HSound m_hShieldMissSound;
  HSound m_ahImpactSound[kGroundTypeCount];
  float m_fDamage;
  float m_fOpacity;
  float m_fLifeRemaining;
  float m_fLifeTime;
  float m_fSpeed;
  float m_fTimeTillAccel;
  float m_fAcceleration;
  float m_fTurnSpeedInitial;
  float m_fTurnSpeedMid;
  float m_fTurnSpeedFinal;
  float m_fTurnWaitTime;
  float m_fLaunchSpread;
  float m_fTurnTimeInitial;
  float m_fTurnTimeMid;
  float m_fTurnTimeFinal;
  float m_fMaxSpeed;
  float m_fPushTime;
  float m_fPushVelocity;
  int m_nTrailVFX;
  int m_nReflections;
  int m_nMaxReflections;
  bool m_bShieldContact;
  bool m_bCollide;
  int m_nShotType;
  EDamageType m_eDamageType;

 protected:
  // The state of one frame that the hit rules share.
  struct SFrame {
    CVector vecP0;
    CVector vecP1;
    CMatrix mOrientation;
    float fSpeedBeforeClamp;
    const char* szEffect;
    SDamageInfo oDamage;
    // The shot struck an actor this frame (the hero, his shield among them); the world is no
    // hit.
    bool bStruck = false;
  };
  // What a hit rule leaves the walk to do next.
  enum EHitOutcome {
    eHit_EndOfResult,  // clear the shield-contact latch, then the end check
    eHit_EndCheck,     // the end check alone: leave when the life is out
    eHit_Leave
  };

  // The walk of the frame's sorted hits.
  void vWalkHits(const SCollisionResult** results, int count, SFrame& frame);
  EHitOutcome eRocketRule(const SCollisionResult& result, SFrame& frame);
  EHitOutcome eShieldRule(const SCollisionResult& result, CActor* shield, SFrame& frame);
  EHitOutcome eHeroRule(const SCollisionResult& result, CActor* hero, SFrame& frame);
  EHitOutcome eReflectiveRule(const SCollisionResult& result, SFrame& frame);
  EHitOutcome eOtherRule(const SCollisionResult& result, bool bTeammate, SFrame& frame);
  // Hands the record to the victim; a victim may store a replacement impact effect.
  void vHurtVictim(CActor* victim, const SCollisionResult* result, SFrame& frame);
  // Pushes the hero away along the flight and tells him he deflected the shot.
  void vPushHero(CActor* hero);
  // Re-points the shot along direction at the speed, the trail restarted.
  void vBounce(const CVector& direction, float speed, SFrame& frame);
  // A reflected homing missile flies straight for the turn wait time again.
  void vPullBackHomingAge();
  // Bounces off the shield (met, or raised by the hero) toward where it sends the shot.
  EHitOutcome eShieldBounce(CActor* shield, SFrame& frame);
  // Another bounce is allowed; a laser always may off the shield of a hero who owns
  // "Shield_EnergyDeflection".
  bool bMayBounce() const;
  // What hears a shot strike where it ends: the hero is taken for its source.
  void vBroadcastHit(const CVector& position);
  void vRestartTrail();
  void vPlayImpactSound(int groundType, const CVector& position);

 private:
  // The recycler's shot of the class, or a new one from the registry with the shot
  // flags, set up; null when creation or set-up fails.
  static CShotBase* takeOrCreate(String& error, CStrList& warnings, const char* className);
};

// The hero's shield actor, known by its class name; a shot meets it as a shield.
bool bIsHeroShield(const CActor* actor);
