#include "game/enemies/VexlerMecha.h"

#include "framework/GlobalVarTable.h"

float CVexlerMecha::sGvar_fDamageMtrlSwapTime = 0.1f;
float CVexlerMecha::sGvar_fDamageMtrlFlashTime = 1.0f;

void CVexlerMecha::vSetUpTweakValues_DamageMtrl() {
  if (!gGVars) return;
  gGVars->insertPersistentFloat("Enemy_VexlerMecha", "Mtrl Swap Time", &sGvar_fDamageMtrlSwapTime, 0.0f, 1.0f, 0.01f,
                                eUnitDimensionNone);
  gGVars->insertPersistentFloat("Enemy_VexlerMecha", "Mtrl Flash Time", &sGvar_fDamageMtrlFlashTime, 0.0f, 5.0f, 0.1f,
                                eUnitDimensionNone);
}
