// The robot boss's tuning pages, as its class registration leaves them: kept at a test's
// start and, at its end, taken out of the tweak table and put back, so that no test sees
// another's tuning.
#pragma once

#include "framework/GlobalVarTable.h"
#include "game/enemies/VexlerMecha.h"
#include "game/weapons/AreaOfEffect.h"

class CVexlerMechaPages {
 public:
  CVexlerMechaPages() {
    m_oTweaks = CVexlerMecha::sGVar_oTweaks;
    for (int i = 0; i < 3; ++i) m_aoBeam[i] = CVexlerMecha::sGVar_aoBeam[i];
    // A game run earlier in the process read the disc's tweak file into the record.
    CVexlerMecha::sGVar_oTweaks = SVexlerMechaTweaks();
  }
  void restore() const {
    CVexlerMecha::sGVar_oTweaks = m_oTweaks;
    for (int i = 0; i < 3; ++i) CVexlerMecha::sGVar_aoBeam[i] = m_aoBeam[i];
    gGVars->removeByOwner(&CVexlerMecha::sGVar_oTweaks, sizeof(CVexlerMecha::sGVar_oTweaks));
    gGVars->removeByOwner(CVexlerMecha::sGVar_aoProjectile, sizeof(CVexlerMecha::sGVar_aoProjectile));
    gGVars->removeByOwner(CVexlerMecha::sGVar_aoBeam, sizeof(CVexlerMecha::sGVar_aoBeam));
    for (float* f : {&CVexlerMecha::sGvar_fDamageMtrlSwapTime, &CVexlerMecha::sGvar_fDamageMtrlFlashTime})
      gGVars->removeByOwner(f, sizeof(float));
    CVexlerMecha::sGvar_fDamageMtrlSwapTime = 0.1f;
    CVexlerMecha::sGvar_fDamageMtrlFlashTime = 1.0f;
    gGVars->removeByOwner(CAreaOfEffect::sGVar_aoTweaks, sizeof(CAreaOfEffect::sGVar_aoTweaks));
    for (CAreaOfEffect::STweaks& p : CAreaOfEffect::sGVar_aoTweaks) p.vInit();
  }

 private:
  SVexlerMechaTweaks m_oTweaks;
  SProjectileBeamTweaks m_aoBeam[3];
};
