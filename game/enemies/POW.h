// The rescuable prisoner. Its least form: what the hero's interact target asks of it. No
// prisoner is rescuable until the class is built here.
#pragma once

#include "game/actors/BCCharacter.h"

class CPOW : public CBCCharacter {
 public:
  // "POW"/"Rescue_Radius": how near the hero must stand to free a prisoner.
  static inline float sGVar_fRescue_Radius = 10.0f;
  static float fGetRescueRadius() { return sGVar_fRescue_Radius; }
  // Whether the prisoner's machine would take E_RESCUE now.
  virtual bool bRescuable() { return false; }
};
