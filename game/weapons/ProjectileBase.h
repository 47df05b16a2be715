// The base of the game's projectile actors (its only family so far: the beams). A
// projectile is a transient actor: created by class name, parked in the game's transient
// recycler when it dies and handed out again by the next creation of its class. It carries
// an optional model, a damage record, three effect wrappers (flight, extra, impact), the
// launcher's shared tweak sets, a limited life with a fade-out, and an explosion that hurts
// everything in a sphere through the world's damage query.
//
// The weapon and the owner are kept as entity handles: either may be destroyed while the
// projectile lives, and it then simply has none.
#pragma once

#include "entity/EntityHandle.h"
#include "game/actors/Actor.h"
#include "game/actors/VFXWrapper.h"
#include "game/flow/DamageInfo.h"
#include "render/ModelInstance.h"

class CCollisionInfo;
struct SDisplayListCallbackInfo;
struct SProjectileLightTweaks;
struct SProjectileTweaks;

class CProjectile_Base : public CActor {
 public:
  static CEntityClassType& registryEntry();
  // Registers the abstract class after CActor; declares the script class under "CActor".
  static void initClass(CEntityClassTypeRegistry* registry);
  static int fileVersion;
  CEntityClassType* getClassType() const override { return &registryEntry(); }

  // The running number that names created projectiles ("%s%d").
  static int kSpawnID;
  // Beyond this on any axis a projectile has left the world.
  static constexpr float kWorldLimit = 32767.0f;

  CProjectile_Base();
  ~CProjectile_Base() override;

  // A projectile of the class: the recycler's, or a new one created by name, named and
  // listed; null when the class cannot be created or is not a projectile. Not set up.
  static CProjectile_Base* CreateProjectile(const char* className);
  // Marks the actor for the recycler and sets it up; on failure it dies and says false.
  bool setupProjectile();
  void setLightTweaks(SProjectileLightTweaks* tweaks) { m_poLightTweaks = tweaks; }
  void setProjectileTweaks(SProjectileTweaks* tweaks) { m_poProjectileTweaks = tweaks; }

  // ---- Inherited operations ----
  // The model (when named) must cache; the effects need not.
  bool setup(String& error, CStrList& warnings) override;
  void process(float dt) override;
  void startProcessing() override;
  // The model twice, opaque then transparent, each node drawn at the projectile's opacity.
  CDisplayListNode* addToDisplayList(CDisplayList& displayList) override;
  CModelInstance* getModelInstancePtr() override { return m_bHasModel ? &m_modelInstance : nullptr; }

  // ---- The projectile's own operations ----
  // Ends a live projectile: detached, disabled and, when created at run time, parked.
  virtual void die();
  // When processing starts: a fresh damage record and the flight effect.
  virtual void OnCreated();
  // When it ends: the flight effect killed, the impact effect started where it is.
  virtual void OnDestroyed();
  // Ends at once without an impact.
  virtual void InstantKill();
  // Asked before an actor is damaged; true here.
  virtual bool bPreDamageActor(SDamageInfo& damage) { return true; }

  // Deals "Shot Explosion Damage" in a sphere of "Shot Explosion Radius" around the
  // projectile through the world's damage query.
  void damageWorld();
  // With m_bDebugDraw: where it is and how it is turned, drawn for this frame.
  void vDebugDraw() const;
  // The world's callback for each actor the explosion touches: the team and object filter,
  // then the record scaled by the fall-off.
  static bool explosionDamageCallback(const CCollisionInfo& hit, SDamageInfo* damage, void* user);
  // (R - min(d, R)) / R held to [0.1, 1]: a tenth at the edge, all at the centre.
  static float fExplosionFalloff(float distance, float radius);
  // Whether the explosion may hurt the victim: never a projectile, a teammate (by the two
  // team bits), a barrier or a door.
  bool bExplosionMayHurt(const CActor* victim) const;

  CActor* poGetWeapon() const { return m_hWeapon.ptr(); }
  CActor* poGetOwner() const { return m_hOwner.ptr(); }
  void setWeapon(CActor* weapon) { m_hWeapon = CEntityHandle<CActor>(weapon); }
  void setOwner(CActor* owner) { m_hOwner = CEntityHandle<CActor>(owner); }
  SProjectileTweaks* poGetProjectileTweaks() const { return m_poProjectileTweaks; }
  SProjectileLightTweaks* poGetLightTweaks() const { return m_poLightTweaks; }

  bool m_bDebugDraw;
  float m_fDamage;  // the beams: damage per interval
  bool m_bHasModel;
  CModelInstance m_modelInstance;
  float m_fAlpha;  // lowered by the fade-out
  float m_fLife;
  float m_fDamageTimer;  // time since the last damage dealt
  float m_fImpulseScaleDivisor;
  bool m_bExplode;  // explode at the next frame
  bool bIsParked() const { return m_bParked; }
  SDamageInfo m_damageInfo;
  CVFXWrapper m_vfxFlight;
  CVFXWrapper m_vfxExtra;
  CVFXWrapper m_vfxImpact;

 protected:
  // Detached, disabled and parked when run-time; the beams' own ending adds to it.
  void vPark();
  static void vOpaquePassCallback(SDisplayListCallbackInfo* info);
  static void vTransparentPassCallback(SDisplayListCallbackInfo* info);

  bool m_bParked;  // in the recycler since its last death
  CEntityHandle<CActor> m_hWeapon;
  CEntityHandle<CActor> m_hOwner;
  SProjectileLightTweaks* m_poLightTweaks;
  SProjectileTweaks* m_poProjectileTweaks;
};
