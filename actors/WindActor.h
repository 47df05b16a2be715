// The wind: a direction from a heading and a pitch (degrees) and a magnitude that varies at
// random between a minimum and a maximum every frame. Levels place none (nothing registers
// the class); they all use the one global wind, reached through gWind, which scripts steer
// through the geometry set's global functions, and which the game asks for the wind at a
// point (CGameBase::getWindVel).
#pragma once

#include "core/math/Vector.h"
#include "game/actors/Actor.h"

class CWindActor : public CActor {
 public:
  static CEntity* create() { return new CWindActor; }
  static CEntityClassType& registryEntry();
  static int fileVersion;
  CEntityClassType* getClassType() const override { return &registryEntry(); }

  CVector m_vecSize = CVector(5.0f, 9.0f, 5.0f);
  float m_fRadius = 10.0f;
  float m_fHeading = 0.0f;       // degrees, 0 to 360
  float m_fPitch = 0.0f;         // degrees, -180 to 180
  float m_fMagnitudeMax = 0.0f;  // feet per second
  float m_fMagnitudeMin = 0.0f;
  CVector m_vecWind = CVector(0.0f, 0.0f, 0.0f);  // world space

  // Each setter ignores a value outside its range; an accepted one is stored and the wind
  // vector recomputed: the unit direction of the heading and pitch, scaled to the maximum,
  // turned by the actor's orientation. The minimum is not compared with the maximum.
  void setHeading(float heading);
  void setPitch(float pitch);
  void setMagnitudeMax(float magnitude);
  void setMagnitudeMin(float magnitude);
  // The wind vector rescaled to a magnitude drawn between the minimum and the maximum
  // (one draw of the engine's random numbers); a zero vector stays zero.
  void process(float dt) override;

  // Neither collided with nor listed for drawing; its box stands on its position; the
  // radius reaches 10 feet past the box's diagonal. Computes the wind vector.
  bool setup(String& error, CStrList& warnings) override;
  // The wind vector at a new random length between the minimum and the maximum, wherever
  // the point (the wind is the same everywhere). Always true.
  bool getWindVel(const CVector& position, CVector* velocity);
  // Its box, as a debug box.
  CDisplayListNode* addToDisplayList(CDisplayList& displayList) override;

 private:
  void computeWindVector();
  // The wind vector rescaled to a magnitude drawn between the minimum and the maximum.
  CVector drawWind() const;
};

// The level's global wind; made by initGlobalWind (at start-up), null before.
extern CWindActor* gWind;
void initGlobalWind();
