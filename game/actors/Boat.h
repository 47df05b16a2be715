// A floating vehicle: one rigid body shaped from its model's box, held up by six buoyancy
// contacts at the corners and middle of the hull, pushed by a propeller while the stern is
// under water, steered by a yaw torque, damped sideways and in rotation, and knocked about
// by damage.
//
// The class has a factory but no registration in the game, so no level the game plays can
// name a boat; a program of its own registers the class where it wants one.
#pragma once

#include "actors/Vehicle.h"
#include "render/ModelInstance.h"

struct dxJoint;

// One buoyancy point: a small body joined to the boat's body by a ball joint.
struct SBoatContact {
  static constexpr float kSpringTravel = 1.0f;
  static constexpr float kDampingRatio = 0.5f;
  static constexpr float kMaxDepth = 1.5f;
  static constexpr float kGravity = 32.0f;

  dxBody* body = nullptr;   // owned
  dxJoint* joint = nullptr;  // owned
  CVector offset = CVector(0.0f, 0.0f, 0.0f);  // in the boat's body space
  float weight = 0.0f;                         // pounds

  SBoatContact() = default;
  ~SBoatContact() { destroy(); }
  SBoatContact(const SBoatContact&) = delete;
  SBoatContact& operator=(const SBoatContact&) = delete;

  // A body of a sixth of the weight, without gravity, at the offset, ball-jointed to the
  // boat's body. Nothing when it already has a body; false when no joint can be made.
  bool setup(const CVector& boatPosition, const CMatrix& orientation, dxBody* boatBody, float fWeight);
  void destroy();
  // The physics step's force callback of the contact's body.
  static void derivativeCallback(void* context, float* force, float* torque, float step);
  // The force and torque of the water on the contact's body at the position.
  void applyBuoyancy(const CVector& position, CVector& force, CVector& torque) const;
  // The water's push on a contact of that mass at that depth under the surface: a spring
  // (its depth held at 1.5 feet) damped by the vertical speed but never pulling down, drag
  // against the velocity, and a torque against the spin.
  static void buoyancy(float depth, float mass, const CVector& velocity, const CVector& angularVelocity,
                       CVector& force, CVector& torque);
};

class CBoat : public CVehicle {
 public:
  static CEntityClassType& registryEntry();
  static CEntity* CreateFunc();
  static int fileVersion;
  CEntityClassType* getClassType() const override { return &registryEntry(); }

  static const int kContactCount = 6;
  static constexpr float kThrottleScale = 5.0f;

  CBoat();
  // The contacts, then the model.
  ~CBoat() override;

  // The hull body, its geometry and the six contacts (once); false when the model, the
  // geometry or a contact's joint fails.
  bool setup(String& error, CStrList& warnings) override;
  void process(float dt) override;
  CDisplayListNode* addToDisplayList(CDisplayList& displayList) override;
  // A repeated attack id, or a hit with neither source nor attacker, is not taken;
  // otherwise the hit's velocity pushes the hull.
  bool getHurt(SDamageInfo& damage) override;

  virtual void breakIt(const CVector& point) {}
  // The actor's box: the model part "body"; a model without it stops the program.
  virtual void setMyBoundingBox();

  CModelInstance m_oBoatModel;
  SBoatContact m_aContact[kContactCount];
  float m_fBoatWeight = 320.0f;
  float m_fContactHeight = 1.0f;
  int32_t m_nLastAttackId = 0;
};

// The world's water surface under the point; false where there is no water.
bool boatWaterHeight(const CVector& point, float* height);
