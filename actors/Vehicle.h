// The base of actors that are one rigid body of the physics world and can be driven by a
// local player (the game's boat and rolling ball derive from it). It keeps the body and
// its geoms in step with the actor, wakes the body when something touches it, lets
// characters push it, parks it when it falls out of the world and answers its speed. The
// derived vehicles make the body and the geometry and register themselves.
#pragma once

#include "game/actors/Actor.h"
#include "physics/GeomContainer.h"

class CVehicle : public CActor {
 public:
  static constexpr float kParkHeight = -1000.0f;

  static CEntityClassType& registryEntry();
  // Registers the class (after CActor) without a factory.
  static void initClass(CEntityClassTypeRegistry* registry);
  static int fileVersion;
  CEntityClassType* getClassType() const override { return &registryEntry(); }

  CVehicle() = default;
  // Leaves the hero list, then the body and the geometry go.
  ~CVehicle() override;

  // ---- Overrides ----
  // The actor base's move; a given position moves the body there with the actor's rotation.
  void setPos(const CVector* position, const CMatrix* rotation) override;
  int getLocalPlayerIndex() const override { return m_nLocalPlayerIndex; }
  void setLocalPlayerIndex(int index) override { m_nLocalPlayerIndex = index; }
  // Line-of-sight and camera queries pass through; others test the box, and a general
  // query that hits wakes the vehicle.
  bool collideWithMe(CCollisionInfo& info) override;
  bool isAIObstacle(CActor* actor) override { return true; }
  using CActor::warpTo;
  using CActor::collisionNotify;

  // ---- Added virtual operations, in slot order ----
  // The actor base's warp, then the body moved there with the actor's rotation.
  virtual void warpTo(const CVector& position, const CMatrix& rotation);
  // Wakes the vehicle; a character walking into it pushes it along the contact normal.
  virtual void collisionNotify(const SCollisionNotify& notify);
  // The actor follows the body; below the park height body and geometry are disabled.
  virtual void simUpdate();
  // The length of the body's velocity; 0 without a body.
  virtual float getSpeed() const;
  // (target velocity - body velocity) x impulse scalar x body mass.
  virtual void calcInertialForce(const CVector& targetVelocity, CVector& force);

  dxBody* getBody() const { return m_poBody; }

  CGeomContainer m_oGeoms;
  dxBody* m_poBody = nullptr;  // owned; made by the derived class
  CVector m_vecCentreOffset = CVector(0.0f, 0.0f, 0.0f);
  int m_nReserved = 0;

 protected:
  void enableBodyAndGeoms();
  void placeBody(const CVector& position);

  int m_nLocalPlayerIndex = -1;
};
