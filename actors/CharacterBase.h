// The engine's view of every character of the game: world actors and engine services (the
// trigger's filters, the physics contact step) ask a character what they need through
// this class, without knowing the game's character class. It also takes part in posing
// the character's skinned model through the poser interface.
#pragma once

#include "anim/DeformableModelPoser.h"
#include "game/actors/Actor.h"

class CGameView;
class CSoftBodySim;

class CCharacterBase : public CActor, public IDeformableModelPoser {
 public:
  static CEntityClassType& registryEntry();
  // Registers the abstract class (after CActor) and exports its script class.
  static void initClass(CEntityClassTypeRegistry* registry);
  static int fileVersion;
  CEntityClassType* getClassType() const override { return &registryEntry(); }

  CCharacterBase() = default;
  ~CCharacterBase() override = default;

  // Whether the character is dead: every concrete character answers it.
  int getDeadState() const override = 0;
  // The physics capsule's height and radius; 0 for a character without one.
  virtual float getCapsuleHeight() { return 0.0f; }
  virtual float getCapsuleRadius() { return 0.0f; }
  virtual bool isJumping() const = 0;
  // False without a soft-body simulation, else whether it runs.
  virtual bool isSoftBodyActive();

  // Made and destroyed by the derived character; not owned here.
  CSoftBodySim* m_poSoftBodySim = nullptr;
  // The view following this character (the view stores itself here); not owned.
  CGameView* m_poView = nullptr;
  // The body's centre of gravity from the feet, in the body's frame.
  CVector m_vecBodyCog = CVector(0.0f, 0.0f, 0.0f);
  // The velocity the character gives itself this frame (feet per second).
  CVector m_vecSelfPropelledVelocity = CVector(0.0f, 0.0f, 0.0f);
  // The world displacement of this frame, which characters write and their collision
  // handling consumes; zero after construction.
  CVector m_vecWorldDisp = CVector(0.0f, 0.0f, 0.0f);
  float m_fLastFloat = 0.25f;
};
