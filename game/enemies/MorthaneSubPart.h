// A detachable hull panel of the submarine boss: a physics object that rides one of the
// submarine model's tags. It is invulnerable until the level script opens the boss's
// vulnerable window; then the hero's shield can target and destroy it, and each panel
// destroyed shakes the submarine and counts off one open panel. The hero's sonic cannon
// aims its homing shots at a panel's homing offset.
#pragma once

#include "core/String.h"
#include "core/math/Vector.h"
#include "game/props/PhysicsObject.h"

class CMorthaneSub;

class CMorthaneSubPart : public CPhysicsObject {
 public:
  static CEntity* CreateFunc();
  static CEntityClassType& registryEntry();
  // Registers the class (after CPhysicsObject) with its two properties and exports
  // "vSetAttachToActor".
  static void initClass(CEntityClassTypeRegistry* registry);
  static int fileVersion;

  CMorthaneSubPart();
  ~CMorthaneSubPart() override;
  CEntityClassType* getClassType() const override { return &registryEntry(); }
  void createNetworkEntity(ENetCreateMode mode, CEntity* owner) override;
  // The physics object's set-up, then invulnerable and processed.
  bool setup(String& error, CStrList& warnings) override;
  // Until it rides something, a panel with a tag asks the first submarine of the level to
  // carry it there; then the physics object's frame.
  void process(float dt) override;
  // The submarine hears of it first (its damage animation, one open panel less).
  void die() override;

  // The script's "vSetAttachToActor": the actor carries the panel at its tag; null does
  // nothing.
  void vSetAttachToActor(CActor* pNewAttachToActor);
  // Where a homing shot aims, from the panel's position.
  const CVector& vecGetHomingOffset() const { return m_vecHomingOffset; }

  // The first submarine boss in the level's actor list, or null.
  static CMorthaneSub* poFindSubmarine();

  // Properties.
  DynamicString m_szTag;
  CVector m_vecHomingOffset = CVector(0.0f, 0.0f, 0.0f);
};
