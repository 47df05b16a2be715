// A placed trap that is its own missile: hurt it or activate it from a script and it winds
// up for a set time, then launches along its forward axis (the model's +Z), speeds up
// toward a top speed trailing smoke, knocks down every character it passes through (each
// once) and explodes where it strikes level geometry or a physics object, or where its
// life runs out.
//
// Saved state: the state (4 bytes) and the starting position (12 bytes) before the actor's
// own record. A trap saved winding up or in flight comes back idle where it started; one
// saved spent stays spent.
#pragma once

#include "core/math/EulerAngles.h"
#include "core/math/Vector.h"
#include "core/String.h"
#include "game/actors/AnimatedActor.h"
#include "game/flow/DamageInfo.h"

class CMatrix;
struct SCollisionResult;

class CLineTrap : public CAnimatedActor {
 public:
  enum EState { eState_Idle = 0, eState_Perturbed = 1, eState_Firing = 2, eState_Spent = 3 };

  static const char* const kSmokeEffect;
  static const char* const kExplosionEffect;
  static const int kMaxHitsPerStep = 20;

  static CEntity* CreateFunc() { return new CLineTrap; }
  static CEntityClassType& registryEntry();
  // Registers the class (after CAnimatedActor) with its properties and exports "activate".
  static void initClass(CEntityClassTypeRegistry* registry);
  static int fileVersion;

  CLineTrap();
  ~CLineTrap() override;
  CEntityClassType* getClassType() const override { return &registryEntry(); }

  // False when the base set-up fails or either effect cannot be cached.
  bool setup(String& error, CStrList& warnings) override;
  void process(float dt) override;
  // Every query but a floor probe is tested against the trap's bounding box: a trap flying
  // over a character is no floor for it to stand on, nor for its shadow to lie on.
  bool collideWithMe(CCollisionInfo& info) override;
  // Any damage starts the wind-up unless the trap is in flight; always taken.
  bool getHurt(SDamageInfo& damage) override;
  int getSaveStateSize() override;
  void saveState(COutStream& stream) override;
  bool loadState(CInStream& stream, String& error) override;

  // Winds the trap up again from any state (the script method "activate"). The actor's
  // activation event stays reachable beside it.
  using CAnimatedActor::activate;
  void activate(bool bActive);
  // One flight step: accelerate, cast a ray along the step, hurt what it crosses, move.
  void updateShot(float dt);
  // Results nearest first: 1 when a lies farther than b, else -1.
  static int collisionResultCmpFunc(const void* a, const void* b);

  int getCurrState() const { return m_nCurrState; }
  // "idle", "winding up", "in flight" or "spent".
  bool bReportState(String& state) const override;

  // ---- Properties ----
  float m_fDmg = 2.0f;
  float m_fWindUpTime = 2.0f;
  // The level's value is the life of one flight; in flight it counts down.
  float m_fLifeTime = 20.0f;
  float m_fSpeed = 20.0f;
  float m_fAccelTime = 1.0f;
  DynamicString ignoredClasses;
  float m_fAcceleration = 50.0f;
  float m_fMaxSpeed = 50.0f;

  // ---- State ----
  int m_nAnimChannel = 0;
  int m_nCurrState = eState_Idle;
  int m_nSmokeEffect = 0;
  bool m_bReady = false;
  // One attack id for the trap's whole life: a character is hurt by it once.
  SDamageInfo m_oDamageInfo;
  float m_fWindUpTimer = 2.0f;
  float m_fLifeAtFiring = 0.0f;
  // From the origin to the front of the trap along its forward axis.
  float m_fNoseOffset = 0.0f;
  float m_fSavedLifeTime = 20.0f;
  CVector m_vecDirection;
  CVector m_vecVelocity;
  CVector m_vecOriginalPos;
  CEulerAngles m_angOriginalOrient;

 private:
  // Plays the named looping animation unless the model lacks it or already plays it.
  void keepPlaying(const char* name);
  void launch();
  void explode();
  // Whether the hit ends the flight; hurts what it hit as the rules say.
  bool handleHit(const SCollisionResult& result);
  // The rotation whose third axis is the direction (world x first when it points straight
  // up or down).
  static CMatrix rotationAlong(const CVector& direction);
};
