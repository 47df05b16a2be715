// A player-rolled ball: a rigid body built around its model that its player pushes with
// torque relative to the camera, makes jump and gives bursts of speed. The game camera
// follows the ball's centre rather than its position.
//
// The class has a factory but no registration in the game, so no level the game plays can
// name a ball; a program of its own registers the class where it wants one, and the game
// camera's drive command hands it the player's controls.
#pragma once

#include "actors/Vehicle.h"
#include "render/ModelInstance.h"

class CGameView;

class CPhysBallActor : public CVehicle {
 public:
  static CEntityClassType& registryEntry();
  static CEntity* CreateFunc();
  static int fileVersion;
  CEntityClassType* getClassType() const override { return &registryEntry(); }

  // A stick axis moves the ball past this much deflection.
  static constexpr float kStickDeadZone = 0.1f;

  CPhysBallActor();
  ~CPhysBallActor() override;

  // The body and its one box geom around the model; false when the model or the geometry
  // fails.
  bool setup(String& error, CStrList& warnings) override;
  void process(float dt) override;
  // The model under the actor's transform when its box is in a scene, casting a shadow when
  // it is opaque and the actor casts shadows; null when the box is out of every scene.
  CDisplayListNode* addToDisplayList(CDisplayList& displayList) override;
  // The model's display-list flags with the shadow bit added for an opaque model of an
  // actor that casts shadows.
  static int displayFlags(int modelFlags, bool bCastsShadows);
  // The actor's box: the model's.
  virtual void setMyBoundingBox();

  // The centre of the bounding box in the world.
  CVector getCenterOfBall() const;

  // A held button that was not held at its last press is pressed this frame; a released
  // one is forgotten. True on the press.
  static bool pressEdge(bool bDown, bool& bWasDown);
  // The camera's viewing direction without its vertical part, unit; zero looking straight
  // up or down.
  static CVector flatForward(const CVector& viewDirection);
  // The roll torque of the stick relative to the camera: the stick's z rolls about the
  // camera's side axis, its x about the camera's forward axis (reversed); axes within the
  // dead zone give nothing.
  static CVector rollTorque(const CVector& forward, float stickX, float stickZ, float torquePerUnit);

  CModelInstance m_oBallModel;
  float m_fBallMass = 5.0f;
  float m_fRollTorque = 500.0f;
  float m_fMaxAngularVel = 25.0f;
  float m_fMaxLinearVel = 50.0f;
  float m_fDampening = 0.99f;
  float m_fBurstForce = 5000.0f;
  float m_fJumpForce = 1000.0f;
  float m_fRadius = 2.0f;
  float m_fStickX = 0.0f;
  float m_fStickZ = 0.0f;
  float m_fCameraH = 0.0f;
  float m_fCameraP = 0.0f;
  bool m_bJumpDown = false;
  bool m_bBurstDown = false;
  bool m_bJumpWasDown = false;
  bool m_bBurstWasDown = false;
  bool m_bJumpPressed = false;
  bool m_bBurstPressed = false;
  // The game camera that follows the ball (not owned) and the view heading and pitch it
  // keeps here from frame to frame (radians).
  CGameView* m_poView = nullptr;
  float m_fCameraHeading = 0.0f;
  float m_fCameraPitch = 0.0f;
};
