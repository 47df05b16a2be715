// The five registered beams. They differ only in their effects and two switches: the
// robot boss's laser orients its end effect and has a contest mode; the spotlight never
// collides and never runs out.
#pragma once

#include "game/weapons/BeamBase.h"

#define BEAM_KIND_DECLARATION(Name)                                \
 public:                                                          \
  static CEntity* CreateFunc() { return new Name; }               \
  static CEntityClassType& registryEntry();                       \
  static void initClass(CEntityClassTypeRegistry* registry);      \
  static int fileVersion;                                         \
  CEntityClassType* getClassType() const override { return &registryEntry(); }

// The laser turret's beam; it runs right after its turret and tells it when it ends.
class CTurretLaserBeam : public CBeamBase {
  BEAM_KIND_DECLARATION(CTurretLaserBeam)
  CTurretLaserBeam();
  void process(float dt) override;
  // The laser turret that made it forgets it, then the projectile's own ending.
  void OnDestroyed() override;
};

// The submarine boss's red laser.
class CBeamMorthaneSub : public CBeamBase {
  BEAM_KIND_DECLARATION(CBeamMorthaneSub)
  CBeamMorthaneSub();
};

// The laser boss's electric beam.
class CBeamDrevlin : public CBeamBase {
  BEAM_KIND_DECLARATION(CBeamDrevlin)
  CBeamDrevlin();
};

// The robot boss's laser, which also serves his beam contest with the hero.
class CBeamVexlerMecha : public CBeamBase {
  BEAM_KIND_DECLARATION(CBeamVexlerMecha)
  static const char* const c_szVexlerMiniGameVFX;
  CBeamVexlerMecha();
  // Names its effects again, leaves the contest and caches the contest effect (required).
  bool setup(String& error, CStrList& warnings) override;
  // In the contest the start effect becomes the tug effect and nothing deflects; after the
  // frame the robot that owns it places it again and the tug effect moves to the hero's
  // progress along it.
  void process(float dt) override;
};

// The robot boss's spotlight: drawn between the ends its owner sets, never hitting, bending
// or hurting anything, and never running out.
class CBeamVexlerSpotlight : public CBeamBase {
  BEAM_KIND_DECLARATION(CBeamVexlerSpotlight)
  static constexpr float kSpotlightLife = 99999.0f;
  CBeamVexlerSpotlight();
  void process(float dt) override;
};

#undef BEAM_KIND_DECLARATION
