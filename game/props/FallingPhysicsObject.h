// An object hanging or standing until it is hit: the hit wakes its body so that it falls
// (with a sound the first time), and when it dies it damages everything within its radius
// around the floor point below it.
#pragma once

#include "core/String.h"
#include "game/props/PhysicsObject.h"
#include "platform/sound/HSound.h"

class CCollisionInfo;
struct SDamageInfo;

class CFallingPhysicsObject : public CPhysicsObject {
 public:
  static CEntity* create();
  static CEntityClassType& registryEntry();
  static void initClass(CEntityClassTypeRegistry* registry);
  static void initProperties(CEntityClassType& type);
  static int fileVersion;
  CEntityClassType* getClassType() const override { return &registryEntry(); }

  CFallingPhysicsObject();
  ~CFallingPhysicsObject() override;

  // The physics object's set-up; the explosion effects and the start-falling sound cached.
  bool setup(String& error, CStrList& warnings) override;
  // No push from the hit; a sleeping body plays the start-falling sound and wakes.
  bool getHurt(SDamageInfo& damage) override;
  // Radius damage around the floor point below, then the physics object's death. The crash
  // counts as a hit when it hurts something besides the object.
  void die() override;

  // The height of the floor below the position: a ray from 10 above down 20 units, past
  // this object and characters; 10 below the position when nothing is hit. The actor's own
  // floor height stays reachable beside it.
  using CPhysicsObject::getFloorHeight;
  float getFloorHeight(const CVector& position);
  // The share of the damage at distance d from the centre for radius R, within 0.1 .. 1.
  static float fallingFalloff(float d, float radius);
  // Scales and pushes each hit of the crash for the query to deal.
  static bool fallingDamageCallback(const CCollisionInfo& hit, SDamageInfo* damage, void* user);
  // The crash is a strike where a hit changed what it struck, other than itself and its whole.
  static void fallingDamageTaken(CActor* victim, const SDamageInfo& dealt, void* user);

  // How often the start-falling sound was played.
  int getStartFallingCount() const { return m_nStartFallingCount; }

  // ---- Properties ----
  float m_fExplosionRadius;
  float m_fDamage;
  float m_fImpulseMagnitude;
  bool m_bDamagePlayers;
  DynamicString m_szStartFalling;
  HSound m_hStartFalling;
  CEventCommand explodeEvent;

 private:
  int m_nStartFallingCount;
  // The crash hurt something other than the object and its own pieces.
  bool m_bCrashHurt;
};
